#!/bin/sh
# Makes the seed corpus of the picture decoder's fuzz target (tests/fuzz/corpus/). It was run once
# and its output committed; neither the build nor the tests run it. Needs ImageMagick 6,
# libjpeg-turbo-progs (cjpeg, jpegtran) and python3, which scripts/install-deps.sh --docs installs.
#
# The entropy-coding variants (progressive, arithmetic, restart markers, optimised tables) are
# lossless jpegtran rewrites of baseline_444.jpg, so they decode to exactly its pixels.
set -e
"$(dirname "$0")/../../scripts/install-deps.sh" --docs
IM=convert-im6.q16
out="$(cd "$(dirname "$0")" && pwd)/corpus"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# Source pictures: a fixed-seed colour fractal, so every seed has real detail to code.
$IM -size 32x24 -seed 7 plasma:fractal "$tmp/src.ppm"
$IM -size 17x9 -seed 11 plasma:fractal "$tmp/odd.ppm"
$IM -size 1x1 xc:'#c04020' "$tmp/one.ppm"

cjpeg -quality 75 -sample 1x1 -outfile "$out/baseline_444.jpg" "$tmp/src.ppm"
cjpeg -quality 75 -sample 2x2 -outfile "$out/baseline_420.jpg" "$tmp/src.ppm"
cjpeg -quality 75 -sample 2x1 -outfile "$out/baseline_422.jpg" "$tmp/src.ppm"
cjpeg -quality 75 -sample 1x2 -outfile "$out/baseline_440.jpg" "$tmp/src.ppm"
cjpeg -quality 75 -sample 4x1 -outfile "$out/baseline_411.jpg" "$tmp/src.ppm"
cjpeg -quality 75 -grayscale -outfile "$out/grayscale.jpg" "$tmp/src.ppm"
cjpeg -quality 90 -sample 2x2 -outfile "$out/odd_17x9_420.jpg" "$tmp/odd.ppm"
cjpeg -quality 90 -sample 2x1 -progressive -outfile "$out/odd_17x9_422_progressive.jpg" "$tmp/odd.ppm"
cjpeg -quality 90 -outfile "$out/one_pixel.jpg" "$tmp/one.ppm"

jpegtran -copy none -progressive -outfile "$out/progressive.jpg" "$out/baseline_444.jpg"
jpegtran -copy none -arithmetic -outfile "$out/arithmetic.jpg" "$out/baseline_444.jpg"
jpegtran -copy none -arithmetic -progressive -outfile "$out/arithmetic_progressive.jpg" \
    "$out/baseline_444.jpg"
jpegtran -copy none -restart 1 -outfile "$out/restart_every_row.jpg" "$out/baseline_444.jpg"
jpegtran -copy none -optimize -outfile "$out/optimized.jpg" "$out/baseline_444.jpg"

# Colour spaces TurboJPEG cannot turn into RGBA: refused, not decoded.
$IM "$tmp/src.ppm" -colorspace CMYK -quality 75 "$out/cmyk.jpg"

# Not a JPEG, or a broken one: each must be refused cleanly.
$IM "$tmp/src.ppm" -depth 8 -define png:exclude-chunk=date,time "$out/picture.png"
: >"$out/empty"
head -c 300 "$out/baseline_420.jpg" >"$out/truncated.jpg"
# A frame header claiming 60000 x 60000 pixels (height and width follow the precision byte).
python3 - "$out/baseline_420.jpg" "$out/huge_header.jpg" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
sof = data.index(b"\xff\xc0")
data[sof + 5:sof + 9] = (60000).to_bytes(2, "big") * 2
open(sys.argv[2], "wb").write(data)
PY
