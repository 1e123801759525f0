#!/bin/bash
# The demo's music end to end, through SDL's disk audio driver (raw S16LE stereo to a file):
#  1. the track is audible from the end of loading and loops with no gap or click at its seam;
#  2. without the music file the demo runs silently and says nothing;
#  3. a sound system that cannot start tells "Error" and the process ends with status 1.
# Usage: music.sh <build dir>. FROSTLUME_DISKAUDIODELAY (ms per 2048-frame buffer, default 2)
# sets how fast the driver writes; 46 plays in real time.
set -u
BUILD=$(cd "$1" && pwd)
DEMO=$BUILD/frostlume
CHECK=$BUILD/tests/music_seam_check
DELAY=${FROSTLUME_DISKAUDIODELAY:-2}
WORK=$(mktemp -d)
XVFB_PID=
DEMO_PID=

cleanup() {
    [ -n "$DEMO_PID" ] && kill -- -"$DEMO_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# Polls a command every half second until it succeeds; false after the given seconds.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 2))
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -le 0 ] && return 1
        sleep 0.5
    done
}

# The id of the top-level window with this title (message box captions included).
window_titled() {
    xwininfo -root -tree | awk -v title="\"$1\"" 'index(tolower($0), tolower(title)) {print $1; exit}'
}
has_window_titled() { [ -n "$(window_titled "$1")" ]; }
demo_window() { xdotool search --name 'Frostlume' 2>/dev/null | head -1; }
has_demo_window() { [ -n "$(demo_window)" ]; }
demo_gone() { ! kill -0 "$DEMO_PID" 2>/dev/null; }

# Presses a key in the box with this caption until the box is gone: a box takes keys only once
# it is mapped and has drawn itself, which takes a while on a busy machine.
answer_box() {
    local id tries
    id=$(window_titled "$1")
    for tries in $(seq 20); do
        xdotool key --window "$id" "$2" 2>/dev/null
        sleep 0.5
        xwininfo -id "$id" >/dev/null 2>&1 || return 0
    done
    fail "the \"$1\" box stayed after $tries presses of $2"
}

# Starts the demo in its own process group: start_demo <working dir> <capture file> <driver>.
start_demo() {
    (cd "$1" && SDL_AUDIODRIVER=$3 SDL_DISKAUDIOFILE=$2 SDL_DISKAUDIODELAY=$DELAY \
        exec setsid "$DEMO") &
    DEMO_PID=$!
    wait_for 60 has_window_titled "FullScreen?" || fail "no fullscreen question"
    answer_box "FullScreen?" Escape
}

# Waits for the demo to end and checks its exit status.
expect_exit() {
    wait_for 30 demo_gone || fail "the demo did not end"
    wait "$DEMO_PID"
    local status=$?
    DEMO_PID=
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

quit_with_escape() {
    local id tries
    id=$(demo_window)
    for tries in $(seq 10); do
        xdotool key --window "$id" Escape 2>/dev/null
        wait_for 3 demo_gone && break
    done
    expect_exit 27
}

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
exec 3>&-
wait_for 20 test -s "$WORK/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$WORK/display")
export DISPLAY

echo "--- the music loops"
start_demo "$BUILD" "$WORK/music.raw" disk
wait_for 60 has_demo_window || fail "no demo window"
wait_for 150 "$CHECK" ready "$WORK/music.raw" || fail "no loop of music captured"
quit_with_escape
"$CHECK" check "$WORK/music.raw" || fail "the music does not loop cleanly"

echo "--- without the music file"
mkdir -p "$WORK/silent/data"
for n in 1 2 3 4 5 6 7 8; do
    ln -s "$BUILD/data/$n.jpg" "$WORK/silent/data/$n.jpg"
done
start_demo "$WORK/silent" "$WORK/silent.raw" disk
wait_for 60 has_demo_window || fail "no demo window"
# The sound system opens at the end of loading; give a message a second to show up after that.
capture_has_seconds() { [ "$(stat -c %s "$WORK/silent.raw" 2>/dev/null || echo 0)" -ge $(($1 * 176400)) ]; }
wait_for 90 capture_has_seconds 2 || fail "the sound system did not start"
sleep 1
has_window_titled "Error" && fail "a message was shown"
demo_gone && fail "the demo did not run on"
quit_with_escape
"$CHECK" quiet "$WORK/silent.raw" || fail "sound without a music file"

echo "--- a sound system that does not start"
start_demo "$BUILD" "$WORK/none.raw" no_such_driver
wait_for 90 has_window_titled "Error" || fail "no error message"
answer_box "Error" Return
expect_exit 1

echo "PASS"
