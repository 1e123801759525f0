#!/bin/sh
# The site in build-web/site/ (scripts/web.sh) played in Debian's chromium, headless, driven by
# puppeteer-core (tests/web/package.json, installed into build-web/npm/), served on the loopback
# address by scripts/serve-web.sh, as the README says. Frame 119 of the scene is compared with
# the desktop demo's frame 119 of the same seed, filmed losslessly by build/frostlume-capture;
# then the scene's pace at each display rate and in a hidden tab (pacing.mjs).
# Run from the repository's root after scripts/web.sh and a build of build/.
set -u
cd "$(dirname "$0")/../.."
site=build-web/site
npm_dir=build-web/npm
frame=119
seed=20261216
slow=${FROSTLUME_TEST_SLOWDOWN:-1}
[ -f "$site/index.html" ] || { echo "FAIL: no site in $site (scripts/web.sh makes it)"; exit 1; }
[ -x build/frostlume-capture ] || { echo "FAIL: no build/frostlume-capture"; exit 1; }

# puppeteer-core at the version the lock file pins, no browser download.
tests/web/install-puppeteer.sh "$npm_dir" || exit 1

work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    server=""
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The desktop's frame, bottom row first, and the track's length as the desktop decodes it.
env -u DISPLAY build/frostlume-capture "$work/reference.mkv" --lossless --seconds 2.5 \
    --seed "$seed" 2>"$work/capture.err" ||
    { echo "FAIL: the reference capture"; cat "$work/capture.err"; exit 1; }
ffmpeg -v error -i "$work/reference.mkv" -vf "select='eq(n\\,$frame)',vflip" -fps_mode passthrough \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 "$work/reference.rgb" ||
    { echo "FAIL: frame $frame from the reference"; exit 1; }
track=$(($(ffmpeg -v error -i build/data/namaste.mp3 -f s16le - | wc -c) / 4))

scripts/serve-web.sh 0 >"$work/server.log" 2>&1 &
server=$!
port=""
i=0
while [ -z "$port" ] && [ $i -lt $((300 * slow)) ] && kill -0 "$server" 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
    port=$(sed -n 's|^serving .* on http://127.0.0.1:\([0-9][0-9]*\)/$|\1|p' "$work/server.log" | head -n1)
done
[ -n "$port" ] || { echo "FAIL: the web server did not start"; cat "$work/server.log"; exit 1; }

status=0
FROSTLUME_NPM_DIR="$PWD/$npm_dir" timeout $((900 * slow)) \
    node tests/web/site.mjs "http://127.0.0.1:$port/" "$work/reference.rgb" "$frame" "$seed" \
    "$track" || status=1
# The scene's speed at each display rate and the hidden tab (about 40 s).
FROSTLUME_NPM_DIR="$PWD/$npm_dir" timeout $((600 * slow)) \
    node tests/web/pacing.mjs "http://127.0.0.1:$port/" || status=1
exit $status
