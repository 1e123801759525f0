#!/bin/sh
# Makes docs/screenshot.jpg, one frame of the demo with the message under way in the scroller:
#   screenshot.sh [build dir] [frame]   (default: build/, frame 1900)
# frostlume-capture films the demo's own frames offscreen (no display needed) with a fixed seed,
# so a build gives the same picture every time. Filming the frames up to the one kept takes a few
# minutes on a software renderer.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --docs
build=$(cd "${1:-$root/build}" && pwd)
frame=${2:-1900}
fps=240
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=$(awk -v f="$frame" -v r="$fps" 'BEGIN { printf "%.4f", (f + 1) / r }')
(cd "$build" && ./frostlume-capture "$work/film.mkv" --lossless --pace "$fps" --fps "$fps" \
    --seconds "$seconds" --seed 2026 -y >/dev/null)
ffmpeg -v error -i "$work/film.mkv" -vf "select=eq(n\,$frame)" -frames:v 1 "$work/frame.png"
mkdir -p "$root/docs"
convert-im6.q16 "$work/frame.png" -strip -quality 90 "$root/docs/screenshot.jpg"
