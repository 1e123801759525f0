#!/bin/bash
# The demo ended from outside: SIGINT, SIGTERM or SIGKILL at random moments, fullscreen and
# windowed, and while a message box is up. Every run must end within a bound, by the signal, with
# no process of it left (a box, the display guardian), no window of it on the screen, and the
# screen back in its own mode; where the mode had been switched, the guardian says it put it back.
# Then several fullscreen demos at once, ended one by one in every order, by Escape and by signals:
# while one still runs the screen keeps the switched mode, and after the last one the desktop's
# comes back. Then one demo ended with whatever shares its process group or its name, as a
# launcher, timeout or killall end programs.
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

# Several demos on one screen, all fullscreen: how they start (in turn, each once the one before
# runs, or at once, as a menu entry clicked twice) | how each one ends, in order: its number (in
# the order they started) and Escape or the signal it gets.
SHARED_TABLE='
in turn | 1 Escape, 2 Escape
in turn | 1 KILL, 2 KILL
in turn | 1 TERM, 2 Escape
in turn | 1 Escape, 2 KILL
in turn | 2 Escape, 1 Escape
in turn | 2 KILL, 1 KILL
in turn | 2 KILL, 1 Escape
in turn | 2 Escape, 1 TERM
at once | 1 KILL, 2 Escape
in turn | 1 Escape, 2 KILL, 3 Escape
in turn | 1 KILL, 3 Escape, 2 KILL
in turn | 2 Escape, 1 KILL, 3 KILL
in turn | 2 KILL, 3 Escape, 1 Escape
in turn | 3 Escape, 1 KILL, 2 Escape
in turn | 3 KILL, 2 Escape, 1 KILL
at once | 3 KILL, 1 Escape, 2 KILL
'
# One fullscreen demo killed together with what shares its process group or its name.
STOP_TABLE='
group
timeout
name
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

# descendants PID: every process PID started, and every one they started, down the tree.
descendants() {
    local pid
    for pid in $(pgrep -P "$1"); do
        echo "$pid"
        descendants "$pid"
    done
}

# reap_demo SECONDS WAY: waits, within the bound for SECONDS, for the demo ended by WAY; one still
# running is a hang, and the demo alone is killed (what it leaves behind is judged by the caller,
# and cleanup ends the rest). Reaps it, sets DEMO_RC and forgets its process group. (bash
# reports a child killed by a signal on its stderr when it reaps it: not news here.)
reap_demo() {
    if ! wait_for "$1" demo_gone 2>/dev/null; then
        bad hang "still running $(bound "$1") s after $2"
        kill -9 "$DEMO_PID" 2>/dev/null
    fi
    DEMO_RC=0
    { wait "$DEMO_PID"; } 2>/dev/null || DEMO_RC=$?
    forget_demo_group "$DEMO_PID"
}

# end_and_check SIGNAL [COMMAND...]: sends SIGNAL to the demo alone (or runs COMMAND, which ends
# it with SIGNAL) and checks how everything ended.
end_and_check() {
    local signal=$1 children switched="" rc
    shift
    [ "$(screen_mode)" = 800x600 ] && switched=1
    children=$(descendants "$DEMO_PID" | tr '\n' ' ')
    if [ $# -gt 0 ]; then
        "$@" 2>/dev/null
    else
        kill "-$signal" "$DEMO_PID"
    fi
    reap_demo 10 "SIG$signal"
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

# --- several demos at once ------------------------------------------------------------------
declare -a PIDS=() WINDOWS=()

# start_instance N: starts demo N, its stderr in demoN.err (DEMO_PID is demo N).
start_instance() {
    start_demo_with "$BUILD" sh -c 'exec env SDL_AUDIODRIVER=dummy "$1" 2>"$2"' sh \
        "$BUILD/frostlume" "$WORK/demo$1.err"
    PIDS[$1]=$DEMO_PID
}

# instance_window N: waits for demo N's window, fullscreen in the switched mode.
instance_window() {
    local id
    DEMO_PID=${PIDS[$1]}
    id=$(wait_for_output 120 xdotool search --all --pid "$DEMO_PID" --name '^Frostlume !!!$') ||
        fail "$RUN_KEY: no window of demo $1 (waited up to $(bound 120) s)"
    WINDOWS[$1]=$id
    RUN_MOMENT="demo $1 started"
    wait_for 10 eval '[ "$(screen_mode)" = 800x600 ]' ||
        bad mode-lost "demo $1 runs fullscreen, but the screen is at $(screen_mode)"
}

# wait_for_output SECONDS COMMAND...: like wait_for, and prints the first line COMMAND printed.
wait_for_output() {
    local end=$(($(date +%s) + $(bound "$1"))) line
    shift
    while :; do
        line=$("$@" 2>/dev/null | head -n1)
        [ -n "$line" ] && { echo "$line"; return 0; }
        [ "$(date +%s)" -ge "$end" ] && return 1
        demo_gone && return 1
        sleep 0.2
    done
}

# answer_any_boxes COUNT: answers Yes in COUNT "FullScreen?" boxes, whichever demo shows each.
answer_any_boxes() {
    local left=$1 id end=$((SECONDS + $(bound 120)))
    while [ "$left" -gt 0 ]; do
        [ "$SECONDS" -lt "$end" ] || fail "$RUN_KEY: $left \"FullScreen?\" boxes never came or went"
        id=$(box_id "FullScreen?")
        if [ -z "$id" ]; then
            sleep 0.1
            continue
        fi
        sleep 0.3
        xdotool key --window "$id" Return 2>/dev/null
        wait_for 3 eval "[ -z \"\$(xwininfo -root -tree | grep -w '$id')\" ]" && left=$((left - 1))
    done
}

# end_instance N WAY LAST: ends demo N by WAY (Escape or a signal); nothing of it may be left.
# Then while other demos run the screen keeps the switched mode; after the last one (LAST set)
# the desktop's mode is back, and when a signal ended it the guardian says so.
end_instance() {
    local n=$1 way=$2 last=$3 family expected
    DEMO_PID=${PIDS[$n]}
    RUN_MOMENT="demo $n ended by $way"
    family=$(descendants "$DEMO_PID" | tr '\n' ' ')
    if [ "$way" = Escape ]; then
        press_in_window "${WINDOWS[$n]}" Escape
        expected=27
    else
        kill "-$way" "$DEMO_PID"
        expected=$((128 + SIGNAL_NUMBER[$way]))
    fi
    reap_demo 30 "$way"
    # The sanitised demo checks for leaks on its way out after Escape. LeakSanitizer's own tracer
    # sometimes crashes there while other demos hold the display ("Tracer caught signal 11"):
    # the way out was taken, only the tool's check could not finish; it is said, not failed.
    if [ "$DEMO_RC" = 1 ] && [ "$way" = Escape ] &&
        grep -q "LeakSanitizer has encountered a fatal error" "$WORK/demo$n.err"; then
        echo "  $RUN_KEY: demo $n left after Escape; LeakSanitizer's tracer crashed in its check" >&2
        DEMO_RC=$expected
    fi
    if [ "$DEMO_RC" != "$expected" ]; then
        cat "$WORK/demo$n.err" >&2
        bad "exit-$DEMO_RC" "exit status $DEMO_RC after $way"
    fi
    if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$WORK/demo$n.err"; then
        cat "$WORK/demo$n.err" >&2
        fail "$RUN_KEY: the sanitisers reported a fault in demo $n"
    fi
    # shellcheck disable=SC2086 # a list of PIDs
    wait_for 10 processes_gone $family || bad survivor "a child of demo $n survived it ($family)"
    if [ -n "$last" ]; then
        wait_for 10 mode_is_desktop || bad mode "the last demo ended, the screen stayed at $(screen_mode)"
        wait_for 10 window_gone || bad window "a demo's window stayed on the screen"
        if [ "$way" != Escape ] && ! grep -q "its mode 1024x768 is back" "$WORK/demo$n.err"; then
            bad no-guardian "the guardian of the last demo did not say it put the mode back"
        fi
    else
        # A guardian that has ended has done all it does; a demo that puts the mode back does it
        # before it ends.
        [ "$(screen_mode)" = 800x600 ] ||
            bad mode-lost "the screen went to $(screen_mode) while another demo runs fullscreen"
    fi
}

# One row of SHARED_TABLE: START ENDINGS.
run_shared() {
    local start=$1 endings=$2 count n step way steps
    RUN_KEY="$start: $endings" RUN_MOMENT="start"
    desktop_mode_back
    IFS=',' read -r -a steps <<<"$endings"
    count=${#steps[@]}
    for n in $(seq "$count"); do
        start_instance "$n"
        if [ "$start" = "in turn" ]; then
            answer_box "FullScreen?" Return
            instance_window "$n"
        fi
    done
    if [ "$start" = "at once" ]; then
        answer_any_boxes "$count"
        for n in $(seq "$count"); do instance_window "$n"; done
    fi
    sleep "0.$((RANDOM % 10))"
    for step in $(seq 0 $((count - 1))); do
        read -r n way <<<"${steps[$step]}"
        end_instance "$n" "$way" "$([ "$step" = $((count - 1)) ] && echo 1)"
    done
    COUNT["$RUN_KEY runs"]=$((${COUNT["$RUN_KEY runs"]:-0} + 1))
}

# --- a demo killed with its process group or by its name -------------------------------------
# kill_by_name: SIGKILL to each process of this run that `pgrep -x frostlume` lists (what
# killall -9 frostlume does, kept to the processes this script started).
kill_by_name() {
    local pid
    for pid in $DEMO_PID $(descendants "$DEMO_PID"); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = frostlume ] && kill -9 "$pid" 2>/dev/null
    done
    return 0
}

# One row of STOP_TABLE.
run_stop() {
    local how=$1 timeout_pid
    RUN_KEY="fullscreen, killed by $how" RUN_MOMENT="scene"
    desktop_mode_back
    case $how in
    group | name)
        start_demo
        answer_box "FullScreen?" Return
        find_demo_window >/dev/null || fail "$RUN_KEY: no demo window (waited up to $(bound 120) s)"
        wait_for 30 eval '[ "$(screen_mode)" = 800x600 ]' || fail "$RUN_KEY: the mode never switched"
        sleep "0.$((RANDOM % 10))"
        if [ "$how" = group ]; then
            end_and_check KILL kill -9 -- "-$DEMO_PID"
        else
            end_and_check KILL kill_by_name
        fi
        ;;
    timeout)
        # setsid timeout -s KILL 12 frostlume: timeout kills its whole process group.
        start_demo_with "$BUILD" timeout -s KILL "$(bound 12)" \
            env SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
        timeout_pid=$DEMO_PID
        DEMO_PID=$(wait_for_output 30 pgrep -P "$timeout_pid") || fail "$RUN_KEY: no demo"
        answer_box "FullScreen?" Return
        find_demo_window >/dev/null || fail "$RUN_KEY: no demo window (waited up to $(bound 120) s)"
        [ "$(screen_mode)" = 800x600 ] || fail "$RUN_KEY: timeout came before the switch"
        DEMO_PID=$timeout_pid
        end_and_check KILL wait_for 60 demo_gone
        ;;
    esac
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

while IFS='|' read -r -u 3 start endings; do
    start=$(echo $start) endings=$(echo $endings)
    [ -n "$start" ] || continue
    run_shared "$start" "$endings"
    echo "ok $RUN_KEY"
done 3<<<"$SHARED_TABLE"

while read -r -u 3 how; do
    [ -n "$how" ] || continue
    run_stop "$how"
    echo "ok $RUN_KEY"
done 3<<<"$STOP_TABLE"

if [ -n "$REPORT" ]; then
    echo "--- outcomes (runs, then each kind of wrong outcome)"
    for key in "${!COUNT[@]}"; do echo "$key: ${COUNT[$key]}"; done | LC_ALL=C sort
fi
[ "$BAD" = 0 ] || fail "$BAD wrong outcomes"
echo "PASS"
