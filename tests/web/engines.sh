#!/bin/sh
# The site in build-web/site/ (scripts/web.sh) played side by side in Chromium, Firefox ESR,
# WebKitGTK and WPE WebKit 2.38 (tests/web/engines.mjs): Firefox and WebKitGTK each under an Xvfb
# of their own, a private PulseAudio with a null sink for the rows with sound, one Firefox
# without any sound server. The desktop's decoded pictures, the bytes the browser's must equal,
# come from build/tests/picture_dump. Run from the repository's root after scripts/web.sh and a
# build of build/ with its tests. FROSTLUME_ROWS picks rows (default all of them).
set -u
cd "$(dirname "$0")/../.."
site=$PWD/build-web/site
npm_dir=build-web/npm-engines
[ -f "$site/index.html" ] || { echo "FAIL: no site in $site (scripts/web.sh makes it)"; exit 1; }
[ -x build/tests/picture_dump ] || { echo "FAIL: no build/tests/picture_dump"; exit 1; }
# Every wait is a bound stretched by FROSTLUME_TEST_SLOWDOWN and the machine's load per core.
slow=$(awk -v f="${FROSTLUME_TEST_SLOWDOWN:-1}" -v c="$(nproc)" \
    '{l = int(($1 + c - 1) / c); if (l < 1) l = 1; if (l > 4) l = 4; print f * l}' /proc/loadavg)

# puppeteer-core at the version the lock file pins, no browser download (a folder of its own:
# tests/web/site.sh may be installing into its own at the same time).
tests/web/install-puppeteer.sh "$npm_dir" || exit 1

work=$(mktemp -d)
pulse=""
servers=""
node=""
cleanup() {
    for pid in $node $pulse $servers; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    node=""
    pulse=""
    servers=""
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -p "$work/reference"
set --
for n in 1 2 3 4 5 6 7 8; do
    set -- "$@" "build/data/$n.jpg" "$work/reference/$n.rgba"
done
build/tests/picture_dump "$@" || { echo "FAIL: the desktop's pictures"; exit 1; }

# One X server per engine that needs a display.
PRIVATE_XVFB_FUNCTIONS_ONLY=1 . scripts/private-xvfb.sh
for name in FIREFOX SILENT WEBKITGTK; do
    private_xvfb_start 1280x1024 "$work/xvfb-$name.log" || { echo "FAIL: Xvfb did not start"; exit 1; }
    servers="$servers $PRIVATE_XVFB_PID"
    eval "${name}_DISPLAY=\$DISPLAY"
    export "${name}_DISPLAY"
done
unset DISPLAY

# The sound server: a null sink that plays nowhere, reached only through its socket.
mkdir -p "$work/pulse/home" "$work/pulse/runtime"
XDG_RUNTIME_DIR="$work/pulse/runtime" HOME="$work/pulse/home" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no --system=no \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=null" -L module-always-sink >"$work/pulse.log" 2>&1 &
pulse=$!
i=0
while [ ! -S "$work/pulse/native" ] && [ $i -lt $((300 * slow)) ] && kill -0 "$pulse" 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
done
[ -S "$work/pulse/native" ] || { echo "FAIL: PulseAudio did not start"; cat "$work/pulse.log"; exit 1; }

# No engine may find another sound server of its own, nor start one.
printf 'autospawn = no\n' >"$work/pulse/client.conf"
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
FROSTLUME_SITE="$site" FROSTLUME_REFERENCE="$work/reference" FROSTLUME_NPM_DIR="$PWD/$npm_dir" \
    SOUND_SERVER="unix:$work/pulse/native" PULSE_CLIENTCONFIG="$work/pulse/client.conf" \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" FROSTLUME_TEST_SLOWDOWN="$slow" \
    timeout $((900 * slow)) node tests/web/engines.mjs &
node=$!
wait "$node"
status=$?
node=""
exit $status
