#!/bin/sh
# Makes docs/preview.webp, the README's animated preview, with the capture program: the first
# seconds of the demo filmed at its 60 fps pace, shown at 12 fps, 320 x 240, looping.
# preview.sh [build dir] (built already; default build/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --docs
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && ./frostlume-capture "$work/preview.mkv" --lossless --seed 2026 --seconds 6 \
    --size 400x300)
mkdir -p "$root/docs"
ffmpeg -v error -y -i "$work/preview.mkv" -an -vf "fps=12,scale=320:240:flags=lanczos" \
    -c:v libwebp_anim -lossless 0 -quality 45 -compression_level 6 -loop 0 \
    "$root/docs/preview.webp"
ls -l "$root/docs/preview.webp"
