# Helpers for the end-to-end scripts: a private Xvfb, the demo, its boxes and its window.
# Each script sources this with the build directory as $1.
# The helpers end only what they started: the X server by its PID, and each demo together with
# the message boxes it forked by the demo's own process group. The display guardian leaves that
# group; it ends by itself once its demo has gone, or with the X server.
# Every wait is a bound, never an expectation of speed: each is given in seconds for an idle
# machine and stretched by SLOWDOWN (below). A wait that runs out says what it waited for.
set -u
BUILD=$(cd "${1:?usage: script.sh <build dir>}" && pwd)
WORK=$(mktemp -d)
DEMO_PID=""
DEMO_GROUPS=""
PRIVATE_XVFB_FUNCTIONS_ONLY=1 . "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
XVFB_PID=""

# SLOWDOWN: FROSTLUME_TEST_SLOWDOWN (a whole number, default 1), times 3 for a sanitised build,
# times the machine's load per core at the start (rounded up, at most 4).
slowdown_factor() {
    local factor=${FROSTLUME_TEST_SLOWDOWN:-1} cores load
    case $factor in '' | *[!0-9]* | 0) factor=1 ;; esac
    grep -q '^FROSTLUME_ASAN:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null && factor=$((factor * 3))
    cores=$(nproc 2>/dev/null || echo 1)
    load=$(awk -v c="$cores" '{l = int(($1 + c - 1) / c); print (l < 1) ? 1 : (l > 4) ? 4 : l}' \
        /proc/loadavg 2>/dev/null || echo 1)
    echo $((factor * load))
}
SLOWDOWN=$(slowdown_factor)
export FROSTLUME_TEST_SLOWDOWN=$SLOWDOWN

# bound SECONDS: the bound for a wait of SECONDS on an idle machine.
bound() { echo $(($1 * SLOWDOWN)); }

cleanup() {
    local group
    for group in $DEMO_GROUPS; do
        pgrep -g "$group" >/dev/null && kill -9 -- "-$group" 2>/dev/null
    done
    private_xvfb_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
    echo "FAIL: $*" >&2
    [ -s "$WORK/demo.err" ] && { echo "--- demo stderr:" >&2; cat "$WORK/demo.err" >&2; }
    exit 1
}

# start_xvfb WIDTHxHEIGHT: a fresh X server on a free display, exported as DISPLAY; one started
# before by this script is stopped first.
start_xvfb() {
    private_xvfb_stop
    private_xvfb_start "$1" "$WORK/xvfb.log" || fail "Xvfb did not start within $(bound 30) s"
    XVFB_PID=$PRIVATE_XVFB_PID
}

# free_display: a display number no X server uses now.
free_display() {
    local n
    for n in $(shuf -i 100-999 -n 50); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; false when the bound
# for SECONDS runs out.
wait_for() {
    local end=$((SECONDS + $(bound "$1")))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}

demo_gone() { ! kill -0 "$DEMO_PID" 2>/dev/null; }

# start_demo [dir]: runs the demo with dir (default the build folder) as working directory.
start_demo() {
    start_demo_with "${1:-$BUILD}" env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$BUILD/frostlume"
}

# start_demo_with DIR COMMAND...: like start_demo, but runs COMMAND, which must end by executing
# the demo in its own process (env, unshare and "sh -c 'exec ...'" do), so DEMO_PID is the demo.
# The demo leads a session and process group of its own (setsid execs in place: the subshell
# leads no group), which cleanup ends. SIGINT and SIGQUIT are set back to their default actions:
# a background command has them ignored, and a shell that started with them ignored cannot undo
# that with trap (perl, which Debian always has, can).
start_demo_with() {
    local dir=$1
    shift
    (cd "$dir" && exec setsid perl -e '$SIG{INT} = $SIG{QUIT} = "DEFAULT";
        exec {$ARGV[0]} @ARGV or die "cannot run $ARGV[0]: $!\n"' -- "$@") \
        >"$WORK/demo.out" 2>"$WORK/demo.err" &
    DEMO_PID=$!
    DEMO_GROUPS="$DEMO_GROUPS $DEMO_PID"
}

# forget_demo_group GROUP: after its demo has been reaped, forgets the demo's process group once
# nothing is left in it. An empty group's number is free for the system to give again, perhaps
# to another run's demo, and cleanup must never signal that. A group with something left in it
# (a box that outlived the demo) keeps its number, and cleanup ends it.
forget_demo_group() {
    pgrep -g "$1" >/dev/null && return
    DEMO_GROUPS=$(echo " $DEMO_GROUPS " | sed "s/ $1 / /")
}

# box_id CAPTION: the X window id of the message box with this caption, if one is on screen.
box_id() {
    xwininfo -root -tree 2>/dev/null | awk -v c="\"$1\"" 'index($0, c) {print $1; exit}'
}

# find_box CAPTION [seconds]: prints the X window id of the message box with this caption;
# false when the demo ends or the bound (default 60 s) runs out first.
find_box() {
    local end=$((SECONDS + $(bound "${2:-60}"))) id
    while :; do
        id=$(box_id "$1")
        [ -n "$id" ] && { echo "$id"; return 0; }
        demo_gone && return 1
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

# answer_box CAPTION KEY: waits for the box, presses KEY in it until it is gone. A box lives in
# a child process of the demo, and the next box may reuse the X window id, so the box counts as
# gone when its process has ended. A box takes keys only once it has drawn itself, which takes a
# while on a busy machine: the key is pressed again while the same box stays.
answer_box() {
    local id box end
    id=$(find_box "$1") || fail "no \"$1\" box (waited up to $(bound 60) s)"
    box=$(box_process) || fail "the \"$1\" box has no process"
    sleep 0.3
    end=$((SECONDS + $(bound 30)))
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool key --window "$id" "$2" 2>/dev/null
        wait_for 2 eval "! kill -0 $box" && return 0
    done
    fail "the \"$1\" box stayed for $(bound 30) s of pressing $2"
}

# box_process: the PID of the demo's child that shows its message box (the newest child: the
# display guardian, when there is one, was started before any box of the running demo).
box_process() {
    local pid
    pid=$(pgrep -n -P "$DEMO_PID") || return 1
    echo "$pid"
}

# find_demo_window [seconds]: prints the id of the window titled "Frostlume !!!"; false when
# the demo ends or the bound (default 120 s) runs out first.
find_demo_window() {
    local end=$((SECONDS + $(bound "${1:-120}"))) id
    while :; do
        id=$(xdotool search --name '^Frostlume !!!$' 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        demo_gone && return 1
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

# check_sanitizer_reports: fails when a sanitised build of the demo reported an error or a leak
# on its stderr (the plain build never writes these).
check_sanitizer_reports() {
    if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer" \
        "$WORK/demo.err" 2>/dev/null; then
        fail "the sanitisers reported a fault"
    fi
}

# wait_demo_exit [seconds]: sets DEMO_RC to the demo's exit status; fails if it does not end
# within the bound (default 60 s). Not to be called in a subshell: only this shell can wait for
# the demo.
DEMO_RC=""
wait_demo_exit() {
    wait_for "${1:-60}" demo_gone ||
        fail "the demo did not end (waited up to $(bound "${1:-60}") s)"
    DEMO_RC=0
    { wait "$DEMO_PID"; } 2>/dev/null || DEMO_RC=$?
    forget_demo_group "$DEMO_PID"
    DEMO_PID=""
    check_sanitizer_reports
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

# expect_textured_scene: answers "FullScreen?" with No; the demo's window must come with no
# "Error" box on the way, show a textured backdrop (its upper half varies, not one flat colour)
# and end with status 27 on Escape.
expect_textured_scene() {
    local id x y spread
    answer_box "FullScreen?" Escape
    id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
    wait_frames 4
    [ -z "$(box_id Error)" ] || fail "a \"Failed to load data...\" box came"
    read -r x y _ _ <<<"$(window_geometry "$id")"
    screenshot "$WORK/shot.png"
    spread=$(convert-im6.q16 "$WORK/shot.png" -crop "800x300+$x+$y" -colorspace gray \
        -format '%[fx:standard_deviation*255]' info:)
    awk -v s="$spread" 'BEGIN{exit !(s > 8)}' || fail "the backdrop looks flat (spread $spread)"
    press_in_window "$id" Escape
    wait_demo_exit
    [ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
}

# press_in_window ID KEY: sends a key to the demo's window.
press_in_window() {
    xdotool key --window "$1" "$2"
}

# wait_frames SECONDS: lets the demo draw for a while (llvmpipe is slow).
wait_frames() {
    sleep "$1"
}

# tree_manifest DIR: every entry below DIR with its type, size, mode, mtime and link target, then
# the checksum of every regular file. Two equal manifests mean nothing in DIR was written. FIFOs
# and links are listed, never read.
tree_manifest() {
    (cd "$1" && find . -printf '%p %y %s %m %T@ %l\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
