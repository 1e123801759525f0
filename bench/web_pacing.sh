#!/bin/sh
# bench/web_pacing.sh: the browser's pace, measured by tests/web/pacing.mjs in headless chromium
# on the site in build-web/site/ (served by scripts/serve-web.sh): the scene's frames per wall
# second at animation rates of 30, 60, 120 and 144 Hz, the frames and the frames drawn per
# animation frame, and in a hidden tab the frames and music stopped and how much further apart
# picture and music are once it is shown again. Prints the script's lines with what it measured,
# then one summary line each.
# Run from the repository's root after scripts/web.sh.
set -eu
npm_dir=$PWD/build-web/npm
tests/web/install-puppeteer.sh "$npm_dir" || exit 1
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    server=""
    rm -rf "$work"
}
trap cleanup EXIT

scripts/serve-web.sh 0 >"$work/server.log" 2>&1 &
server=$!
port=""
i=0
while [ -z "$port" ] && [ $i -lt 300 ] && kill -0 "$server" 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
    port=$(sed -n 's|^serving .* on http://127.0.0.1:\([0-9][0-9]*\)/$|\1|p' "$work/server.log" | head -n1)
done
[ -n "$port" ] || { echo "web_pacing.sh: the web server did not start" >&2; exit 1; }
echo "chromium $(chromium --version 2>/dev/null | awk '{print $2}'), swiftshader, load $(cut -d' ' -f1-3 /proc/loadavg)"
FROSTLUME_NPM_DIR="$npm_dir" node tests/web/pacing.mjs "http://127.0.0.1:$port/" >"$work/out.txt" || true
cat "$work/out.txt"
echo
for hz in 30 60 120 144; do
    sed -n "s/^[a-zA-Z]*: $hz Hz: the scene advances no faster.*(\(.*\))$/$hz Hz: \1/p" "$work/out.txt"
done
sed -n 's/^[a-zA-Z]*: hidden tab: picture and music .*(\(.*\))$/hidden tab, shown again: picture and music \1/p' \
    "$work/out.txt"
