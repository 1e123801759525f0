# Helpers for the end-to-end scripts: a private Xvfb, the demo, its boxes and its window.
# Each script sources this with the build directory as $1.
set -u
BUILD=$(cd "${1:?usage: script.sh <build dir>}" && pwd)
WORK=$(mktemp -d)
XVFB_PID=""
DEMO_PID=""

cleanup() {
    [ -n "$DEMO_PID" ] && kill -9 "$DEMO_PID" 2>/dev/null
    # Message boxes run in a child process of the demo.
    pkill -9 -f "$BUILD/frostlume" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$WORK/demo.err" ] && { echo "--- demo stderr:" >&2; cat "$WORK/demo.err" >&2; }
    exit 1
}

# start_xvfb WIDTHxHEIGHT: a fresh X server on a free display, exported as DISPLAY. It never
# resets: a server that resets when its last client leaves refuses whoever connects meanwhile.
start_xvfb() {
    exec 5<> "$WORK/display"
    Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local n
    for n in $(seq 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$WORK/display" | tr -d '[:space:]')"
}

# start_demo [dir]: runs the demo with dir (default the build folder) as working directory.
start_demo() {
    local dir=${1:-$BUILD}
    (cd "$dir" && exec env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$BUILD/frostlume") \
        >"$WORK/demo.out" 2>"$WORK/demo.err" &
    DEMO_PID=$!
}

# find_box CAPTION [seconds]: prints the X window id of the message box with this caption.
find_box() {
    local caption=$1 tries=$((${2:-20} * 10)) id
    for _ in $(seq "$tries"); do
        id=$(xwininfo -root -tree 2>/dev/null | awk -v c="\"$caption\"" 'index($0, c) {print $1; exit}')
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$DEMO_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# answer_box CAPTION KEY: waits for the box, presses KEY in it until it is gone. A box lives in
# a child process of the demo, and the next box may reuse the X window id, so the box counts as
# gone when its process has ended. A box takes keys only once it has drawn itself, which takes a
# while on a busy machine: the key is pressed again while the same box stays.
answer_box() {
    local id box
    id=$(find_box "$1") || fail "no \"$1\" box"
    box=$(pgrep -P "$DEMO_PID" | head -n1)
    [ -n "$box" ] || fail "the \"$1\" box has no process"
    sleep 0.3
    for _ in $(seq 10); do
        xdotool key --window "$id" "$2" 2>/dev/null
        for _ in $(seq 20); do
            kill -0 "$box" 2>/dev/null || return 0
            sleep 0.1
        done
    done
    fail "the \"$1\" box stayed after $2"
}

# find_demo_window [seconds]: prints the id of the window titled "Frostlume !!!".
find_demo_window() {
    local tries=$((${1:-60} * 10)) id
    for _ in $(seq "$tries"); do
        id=$(xdotool search --name '^Frostlume !!!$' 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$DEMO_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# check_sanitizer_reports: fails when a sanitised build of the demo reported an error or a leak
# on its stderr (the plain build never writes these).
check_sanitizer_reports() {
    if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer" \
        "$WORK/demo.err" 2>/dev/null; then
        fail "the sanitisers reported a fault"
    fi
}

# wait_demo_exit [seconds]: sets DEMO_RC to the demo's exit status; fails if it does not end in
# time. Not to be called in a subshell: only this shell can wait for the demo.
DEMO_RC=""
wait_demo_exit() {
    local tries=$((${1:-30} * 10))
    for _ in $(seq "$tries"); do
        if ! kill -0 "$DEMO_PID" 2>/dev/null; then
            DEMO_RC=0
            wait "$DEMO_PID" || DEMO_RC=$?
            DEMO_PID=""
            check_sanitizer_reports
            return 0
        fi
        sleep 0.1
    done
    fail "the demo did not end"
}

# window_geometry ID: prints "x y width height" of a window's client area on the screen.
window_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# screenshot FILE: the whole screen as PNG.
screenshot() {
    import-im6.q16 -display "$DISPLAY" -window root "$1" 2>/dev/null || fail "screenshot failed"
}

# press_in_window ID KEY: sends a key to the demo's window.
press_in_window() {
    xdotool key --window "$1" "$2"
}

# wait_frames SECONDS: lets the demo draw for a while (llvmpipe is slow).
wait_frames() {
    sleep "$1"
}

# start_demo_with DIR COMMAND...: like start_demo, but runs COMMAND, which must end by executing
# the demo in its own process (env, unshare and "sh -c 'exec ...'" do), so DEMO_PID is the demo.
start_demo_with() {
    local dir=$1
    shift
    (cd "$dir" && exec "$@") >"$WORK/demo.out" 2>"$WORK/demo.err" &
    DEMO_PID=$!
}

# tree_manifest DIR: every entry below DIR with its type, size, mode, mtime and link target, then
# the checksum of every regular file. Two equal manifests mean nothing in DIR was written. FIFOs
# and links are listed, never read.
tree_manifest() {
    (cd "$1" && find . -printf '%p %y %s %m %T@ %l\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
