#!/bin/bash
# minimised_cpu.sh <build dir> [seconds] [program]: processor use of the real demo while its
# window is shown and while it is minimised, on a private Xvfb with the openbox window manager
# (a bare Xvfb has no one to minimise a window). The demo (default <build dir>/frostlume) is
# answered No (windowed); once the scene runs, its processor time (all threads) and the X
# server's are sampled over the given seconds (default 10) in each state, and its frames counted
# through a preloaded glClear counter (bench/frame_counter.so). The window is minimised through
# the window manager (xdotool windowminimize), which is what a viewer's click does: the demo
# then sees its minimised state. Prints one line per state, in cores busy (processor seconds
# per wall-clock second) and frames per second.
set -u
BUILD=$(cd "${1:?usage: minimised_cpu.sh <build dir> [seconds] [program]}" && pwd)
SECONDS_PER_STATE=${2:-10}
PROGRAM=${3:-$BUILD/frostlume}
COUNTER=$BUILD/bench/frame_counter.so
WORK=$(mktemp -d)
DEMO_PID=""
WM_PID=""
. "$(dirname "$0")/../scripts/private-xvfb.sh"
XVFB_PID=$PRIVATE_XVFB_PID
stop_all() {
    [ -n "$DEMO_PID" ] && kill -9 -- "-$DEMO_PID" 2>/dev/null
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
    rm -rf "$WORK"
    private_xvfb_stop
}
trap stop_all EXIT

die() {
    echo "minimised_cpu: $*" >&2
    exit 1
}

command -v openbox >/dev/null || die "openbox is not installed (scripts/install-deps.sh --bench)"
[ -f "$COUNTER" ] || die "no $COUNTER (build the benches)"
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
sleep 1

# The demo leads a process group of its own: its message boxes run in children.
(cd "$BUILD" && exec setsid env SDL_AUDIODRIVER=dummy LD_PRELOAD="$COUNTER" \
    FRAME_COUNT_FILE="$WORK/frames" "$PROGRAM") >"$WORK/demo.out" 2>"$WORK/demo.err" &
DEMO_PID=$!

box=""
for _ in $(seq 1800); do
    box=$(xwininfo -root -tree 2>/dev/null | awk 'index($0, "\"FullScreen?\"") {print $1; exit}')
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || die "no \"FullScreen?\" box"
sleep 0.5
for _ in $(seq 20); do
    xdotool key --window "$box" Escape 2>/dev/null
    sleep 0.5
    xwininfo -root -tree 2>/dev/null | grep -q '"FullScreen?"' || break
done

frames() {
    local count
    count=$(tr -d ' \n' 2>/dev/null <"$WORK/frames")
    echo "${count:-0}"
}
# Processor seconds so far of a process and all its threads (utime + stime).
cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); print ($12 + $13) / hz}' "/proc/$1/stat"
}

window=""
for _ in $(seq 1800); do
    window=$(xdotool search --name '^Frostlume !!!$' 2>/dev/null | head -n1)
    [ -n "$window" ] && [ "$(frames)" -gt 100 ] && break
    kill -0 "$DEMO_PID" 2>/dev/null || die "the demo ended: $(cat "$WORK/demo.err")"
    sleep 0.1
done
[ "$(frames)" -gt 100 ] || die "the scene did not start"

# measure STATE: one line of figures for the next SECONDS_PER_STATE seconds.
measure() {
    local frames0 demo0 x0 start frames1 demo1 x1 wall
    sleep 2
    frames0=$(frames)
    demo0=$(cpu_seconds "$DEMO_PID")
    x0=$(cpu_seconds "$XVFB_PID")
    start=$(date +%s.%N)
    sleep "$SECONDS_PER_STATE"
    frames1=$(frames)
    demo1=$(cpu_seconds "$DEMO_PID")
    x1=$(cpu_seconds "$XVFB_PID")
    wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
    awk -v s="$1" -v f=$((frames1 - frames0)) -v d="$(awk -v a="$demo0" -v b="$demo1" 'BEGIN {print b - a}')" \
        -v x="$(awk -v a="$x0" -v b="$x1" 'BEGIN {print b - a}')" -v w="$wall" 'BEGIN {
        printf "%-10s %6.1f frames/s, demo %.2f cores, X server %.2f cores, together %.2f cores\n",
            s ":", f / w, d / w, x / w, (d + x) / w }'
}

[ -n "$XVFB_PID" ] || die "no PID of the X server"
echo "over ${SECONDS_PER_STATE} s each, $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg) at the start"
measure shown
xdotool windowminimize --sync "$window" 2>/dev/null || xdotool windowminimize "$window"
sleep 1
xprop -id "$window" WM_STATE | grep -q Iconic || die "the window manager did not minimise the window"
measure minimised
