#!/bin/bash
# Makes docs/pictures.png, a contact sheet of the generated pictures: pictures-sheet.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --docs
data=${1:-$root/build}/data
font=$(fc-match -f '%{file}' 'Liberation Sans:bold')
captions=("" "1 backdrop" "2 flake" "3 flake" "4 flake" "5 letters" "6 snowflake" "7 logo" "8 logo mask")
tiles=()
for n in 1 2 3 4 5 6 7 8; do
  size=128x128; [ "$n" = 1 ] && size=171x128   # the backdrop is seen at 4:3
  tiles+=( \( "$data/$n.jpg" -resize "$size!" -background '#101522' -fill '#c8d8ff' -font "$font"
              -pointsize 12 -gravity south -splice 0x18 -annotate +0+2 "${captions[$n]}" \) )
done
mkdir -p "$root/docs"
convert-im6.q16 -background '#101522' "${tiles[@]}" -bordercolor '#101522' -border 4 +append \
  -border 4 -strip "$root/docs/pictures.png"
