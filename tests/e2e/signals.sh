#!/bin/bash
# The demo ended from outside: SIGINT, SIGTERM or SIGKILL at random moments, fullscreen and
# windowed, and while a message box is up. Every run must end within a bound, by the signal, with
# no process of it left (a box, the display guardian), no window of it on the screen, and the
# screen back in its own mode; where the mode had been switched, the guardian says it put it back.
# The screen is 1024 x 768 with an 800 x 600 mode added, so fullscreen really switches the mode.
# Usage: signals.sh <build dir> [tries]   (tries per row and moment; default 2, or E2E_SIGNAL_TRIES)
# With E2E_SIGNAL_REPORT=1 no row stops the run: each outcome is counted and a summary printed
# (used to compare builds; the exit status is still non-zero if any run went wrong).
. "$(dirname "$0")/lib.sh"
TRIES=${2:-${E2E_SIGNAL_TRIES:-2}}
REPORT=${E2E_SIGNAL_REPORT:-}
CAPTURE=$WORK/capture.raw

# --- the tables ----------------------------------------------------------------------------------
# mode (the answer to "FullScreen?") | signal; each row runs TRIES times during loading and TRIES
# times while the scene runs, at a random moment.
RUN_TABLE='
fullscreen | INT
fullscreen | TERM
fullscreen | KILL
windowed   | INT
windowed   | TERM
windowed   | KILL
'
# the box that is up | mode | what the working directory lacks | signal
BOX_TABLE='
FullScreen? | -          | nothing      | TERM
FullScreen? | -          | nothing      | KILL
Error       | windowed   | data/1.jpg   | TERM
Error       | fullscreen | data/1.jpg   | INT
Error       | fullscreen | data/1.jpg   | KILL
'

declare -A SIGNAL_NUMBER=([INT]=2 [TERM]=15 [KILL]=9)
declare -A COUNT=()
BAD=0

# A wrong outcome fails the run, or, when reporting, is counted and the run goes on.
bad() {
    BAD=$((BAD + 1))
    COUNT["$RUN_KEY $1"]=$((${COUNT["$RUN_KEY $1"]:-0} + 1))
    if [ -z "$REPORT" ]; then
        fail "$RUN_KEY ($RUN_MOMENT): $2"
    fi
    echo "  $RUN_KEY ($RUN_MOMENT): $2" >&2
}

screen_mode() { xrandr 2>/dev/null | awk '/^Screen 0:/{print $8 "x" $10; exit}' | tr -d ,; }
mode_is_desktop() { [ "$(screen_mode)" = 1024x768 ]; }
capture_started() { [ "$(stat -c %s "$CAPTURE" 2>/dev/null || echo 0)" -gt 0 ]; }
window_gone() { [ -z "$(xdotool search --name '^Frostlume !!!$' 2>/dev/null)" ]; }
boxes_gone() { [ -z "$(box_id FullScreen?)" ] && [ -z "$(box_id Error)" ]; }
# processes_gone PID...: none of them runs any more (a zombie waiting for a parent that does not
# reap, as init in some containers, has ended).
processes_gone() {
    local pid
    for pid in "$@"; do
        kill -0 "$pid" 2>/dev/null || continue
        [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] || return 1
    done
    return 0
}

# end_and_check SIGNAL: sends SIGNAL to the demo alone and checks how everything ended.
end_and_check() {
    local signal=$1 children switched="" rc
    [ "$(screen_mode)" = 800x600 ] && switched=1
    children=$(pgrep -P "$DEMO_PID" | tr '\n' ' ')
    kill "-$signal" "$DEMO_PID"
    # (bash reports a child killed by a signal on its stderr when it reaps it: not news here)
    if ! wait_for 10 demo_gone 2>/dev/null; then
        bad hang "still running $(bound 10) s after SIG$signal"
        # The demo alone: what it leaves behind is judged below, and cleanup ends the rest.
        kill -9 "$DEMO_PID" 2>/dev/null
    fi
    DEMO_RC=0
    { wait "$DEMO_PID"; } 2>/dev/null || DEMO_RC=$?
    forget_demo_group "$DEMO_PID"
    DEMO_PID=""
    rc=$DEMO_RC
    if [ "$rc" != $((128 + SIGNAL_NUMBER[$signal])) ]; then
        if [ "$rc" -gt 128 ]; then
            bad "died-by-$(kill -l $((rc - 128)))" "exit status $rc after SIG$signal"
        else
            bad "exit-$rc" "exit status $rc after SIG$signal"
        fi
    fi
    check_sanitizer_reports
    # shellcheck disable=SC2086 # a list of PIDs
    wait_for 10 processes_gone $children || bad survivor "a child of the demo survived it ($children)"
    wait_for 10 window_gone || bad window "the demo's window stayed on the screen"
    wait_for 10 boxes_gone || bad box "a message box stayed on the screen"
    wait_for 10 mode_is_desktop || bad mode "the screen stayed at $(screen_mode)"
    if [ -n "$switched" ] && ! grep -q "its mode 1024x768 is back" "$WORK/demo.err"; then
        bad no-guardian "the mode was switched, but the guardian did not say it put it back"
    fi
    COUNT["$RUN_KEY runs"]=$((${COUNT["$RUN_KEY runs"]:-0} + 1))
}

# A run that left the screen switched (counted already) must not spoil the next one.
desktop_mode_back() { mode_is_desktop || xrandr --output screen --mode 1024x768; }

# One run of RUN_TABLE: MODE SIGNAL MOMENT (loading or scene).
run_once() {
    local mode=$1 signal=$2 moment=$3 answer=Return
    [ "$mode" = windowed ] && answer=Escape
    RUN_KEY="$mode SIG$signal" RUN_MOMENT=$moment
    desktop_mode_back
    rm -f "$CAPTURE"
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$CAPTURE SDL_DISKAUDIODELAY=10 start_demo
    answer_box "FullScreen?" "$answer"
    if [ "$moment" = loading ]; then
        # Loading takes a second or two here: anywhere from at once to the sound starting.
        sleep "$((RANDOM % 15 / 10)).$((RANDOM % 10))"
        capture_started && RUN_MOMENT="loading, though the sound had started"
    else
        wait_for 120 capture_started || fail "$RUN_KEY: no sound within $(bound 120) s"
        sleep "$((RANDOM % 3)).$((RANDOM % 10))"
    fi
    end_and_check "$signal"
}

# One row of BOX_TABLE.
run_box() {
    local caption=$1 mode=$2 lacks=$3 signal=$4 dir=$WORK/box
    RUN_KEY="\"$caption\" box, $mode SIG$signal" RUN_MOMENT="box up"
    desktop_mode_back
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -r "$BUILD/data" "$dir/"
    [ "$lacks" = nothing ] || rm -r "${dir:?}/$lacks"
    start_demo "$dir"
    if [ "$caption" != FullScreen? ]; then
        local answer=Return
        [ "$mode" = windowed ] && answer=Escape
        answer_box "FullScreen?" "$answer"
    fi
    find_box "$caption" >/dev/null || fail "$RUN_KEY: no \"$caption\" box (waited up to $(bound 60) s)"
    # A box that has just appeared may still be drawing itself; a moment later it waits for keys.
    sleep "0.$((RANDOM % 10))"
    end_and_check "$signal"
}

start_xvfb 1024x768
xrandr --newmode 800x600_frostlume 40 800 840 968 1056 600 601 605 628 +hsync +vsync &&
    xrandr --addmode screen 800x600_frostlume || fail "cannot add an 800x600 mode to Xvfb"
mode_is_desktop || fail "the screen is not at 1024x768 to begin with"

while IFS='|' read -r -u 3 mode signal; do
    mode=${mode//[[:space:]]/} signal=${signal//[[:space:]]/}
    [ -n "$mode" ] || continue
    for moment in loading scene; do
        for _ in $(seq "$TRIES"); do
            run_once "$mode" "$signal" "$moment"
        done
    done
    echo "ok $mode SIG$signal: $((TRIES * 2)) runs"
done 3<<<"$RUN_TABLE"

while IFS='|' read -r -u 3 caption mode lacks signal; do
    caption=${caption//[[:space:]]/} mode=${mode//[[:space:]]/}
    lacks=${lacks//[[:space:]]/} signal=${signal//[[:space:]]/}
    [ -n "$caption" ] || continue
    run_box "$caption" "$mode" "$lacks" "$signal"
    echo "ok $RUN_KEY"
done 3<<<"$BOX_TABLE"

if [ -n "$REPORT" ]; then
    echo "--- outcomes (runs, then each kind of wrong outcome)"
    for key in "${!COUNT[@]}"; do echo "$key: ${COUNT[$key]}"; done | LC_ALL=C sort
fi
[ "$BAD" = 0 ] || fail "$BAD wrong outcomes"
echo "PASS"
