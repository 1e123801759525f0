#!/bin/bash
# Faults from outside the demo: each ends cleanly, or goes on, and says why on stderr.
# - Another client removes or overwrites the root window's note of the desktop's mode while the
#   demo runs fullscreen: the desktop's mode still comes back, by the demo after Escape or by its
#   guardian after a kill, from the demo's own record.
# - A data file whose opening stalls: Escape and close still end the demo at once.
# - A busy X server drops the demo's first connection, or the one of its question's box: the box
#   is still shown, and answered.
# - The window minimised under a window manager: the demo is near idle, and draws at its size again
#   once it is shown.
# - A second X screen (DISPLAY=:N.1) with an 800 x 600 mode: fullscreen switches that screen, the
#   one the demo runs on, and leaves the first one alone.
# - Limits and missing services (no thread to be had, a small address space, no sound system, no
#   fonts): each that costs the demo something is said in one line on stderr (a small address
#   space costs nothing: it says nothing), the demo's own boxes stay as they are, and it ends with
#   its status, never by an abort.
# The screen is 1024 x 768 with an 800 x 600 mode added, so fullscreen really switches the mode.
. "$(dirname "$0")/lib.sh"

# The sanitised build loads on the window's thread alone (its allocator is not safe beside the
# boxes' forks), and its shadow memory needs terabytes of address space: the rows of a stalled read
# and of a small address space are the plain build's.
SANITISED=""
grep -q '^FROSTLUME_ASAN:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null && SANITISED=1

screen_mode() { xrandr 2>/dev/null | awk '/^Screen [0-9]+:/{print $8 "x" $10; exit}' | tr -d ,; }
mode_is() { [ "$(screen_mode)" = "$1" ]; }

# add_small_mode: an 800 x 600 mode on the Xvfb screen, for a real switch.
add_small_mode() {
    xrandr --newmode 800x600_frostlume 40 800 840 968 1056 600 601 605 628 +hsync +vsync &&
        xrandr --addmode screen 800x600_frostlume || fail "cannot add an 800x600 mode to Xvfb"
}

# --- the note of the desktop's mode, changed by another client -----------------------------------
# what the other client does to the note | how the demo ends
NOTE_TABLE='
removed     | Escape
overwritten | Escape
removed     | KILL
overwritten | KILL
'
start_xvfb 1024x768
add_small_mode
while IFS='|' read -r what way; do
    what=$(echo $what) way=$(echo $way)
    [ -n "$what" ] || continue
    row="note $what, demo ended by $way"
    start_demo
    answer_box "FullScreen?" Return
    id=$(find_demo_window) || fail "$row: no demo window (waited up to $(bound 120) s)"
    wait_for 30 mode_is 800x600 || fail "$row: the screen never switched to 800x600"
    xprop -root _FROSTLUME_DESKTOP_MODE | grep -q = || fail "$row: no note on the root window"
    if [ "$what" = removed ]; then
        xprop -root -remove _FROSTLUME_DESKTOP_MODE
    else
        xprop -root -f _FROSTLUME_DESKTOP_MODE 32c -set _FROSTLUME_DESKTOP_MODE 800
    fi
    wait_frames 1
    if [ "$way" = Escape ]; then
        press_in_window "$id" Escape
        wait_demo_exit
        [ "$DEMO_RC" = 27 ] || fail "$row: exit status $DEMO_RC, not 27"
    else
        { kill -KILL "$DEMO_PID" && wait "$DEMO_PID"; } 2>/dev/null
        forget_demo_group "$DEMO_PID"
    fi
    wait_for 30 mode_is 1024x768 || fail "$row: the screen stayed at $(screen_mode)"
    grep -q "note of the desktop's mode was gone" "$WORK/demo.err" ||
        fail "$row: nothing said of the note that was gone"
    xprop -root _FROSTLUME_DESKTOP_MODE | grep -q = && fail "$row: a note was left on the root"
    echo "ok: $row: the desktop's mode came back from the demo's own record"
done <<<"$NOTE_TABLE"

# --- a data file whose opening stalls (a hung or slow mount) -------------------------------------
# The loading answers Escape and a close request however long the read takes: sent every second
# from the moment the window shows, it ends the demo within a few seconds, with its exit status,
# and a fullscreen demo's mode comes back; the stalled read is left to the process's end.
# the file that stalls | the answer to "FullScreen?" | what is sent | the exit status
STALL_TABLE='
data/3.jpg       | Escape | Escape | 27
data/3.jpg       | Escape | close  | 0
data/3.jpg       | Return | Escape | 27
data/namaste.mp3 | Escape | Escape | 27
data/namaste.mp3 | Escape | close  | 0
'
while IFS='|' read -r file answer send status; do
    file=$(echo $file) answer=$(echo $answer) send=$(echo $send) status=$(echo $status)
    [ -n "$file" ] || continue
    [ -n "$SANITISED" ] && { echo "skipped in the sanitised build: $file stalls"; continue; }
    row="$file stalls, $send sent ($([ "$answer" = Return ] && echo fullscreen || echo windowed))"
    start_demo_with "$BUILD" env SDL_AUDIODRIVER=dummy LD_PRELOAD="$BUILD/tests/stall_open.so" \
        STALL_FILE="$file" STALL_SECONDS=40 STALL_MARK="$WORK/stalled" "$BUILD/frostlume"
    answer_box "FullScreen?" "$answer"
    id=$(find_demo_window) || fail "$row: no demo window (waited up to $(bound 120) s)"
    wait_for 30 test -e "$WORK/stalled" || fail "$row: the opening of $file never stalled"
    rm -f "$WORK/stalled"
    first=$SECONDS
    end=$((SECONDS + $(bound 5)))
    while ! demo_gone && [ "$SECONDS" -lt "$end" ]; do
        if [ "$send" = Escape ]; then
            press_in_window "$id" Escape 2>/dev/null
        else
            "$BUILD/tests/send_close" "$id" 2>/dev/null
        fi
        wait_for 1 demo_gone
    done
    demo_gone || fail "$row: still loading $(bound 5) s after the first $send"
    wait_demo_exit 5
    [ "$DEMO_RC" = "$status" ] || fail "$row: exit status $DEMO_RC, not $status"
    mode_is 1024x768 || fail "$row: the screen stayed at $(screen_mode)"
    echo "ok: $row: ended $((SECONDS - first)) s after the first $send, status $status"
done <<<"$STALL_TABLE"

# --- a busy X server drops a connection ----------------------------------------------------------
# With many clients connecting at once an X server now and then drops a new connection during its
# setup. The connections are counted over the demo and its box's process: the first looks for the
# display before the question; the box's own comes next. Either dropped, the box is still shown
# and Escape in it still means a window (where the box was taken as not shown: no display said,
# or its default answer, fullscreen).
# the connections dropped | what they are
DROP_TABLE='
1   | the connection that first looks for the display
2   | the connection of the box
2,4 | the connection of the box, twice
'
while IFS='|' read -r dropped what; do
    dropped=$(echo $dropped) what=$(echo $what)
    [ -n "$dropped" ] || continue
    row="the X server drops $what"
    rm -f "$WORK/connections"
    # The sanitised program takes a library preloaded before its sanitiser's runtime when told to.
    start_demo_with "$BUILD" env SDL_AUDIODRIVER=dummy LD_PRELOAD="$BUILD/tests/drop_x_connection.so" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        DROP_X_CONNECTIONS="$dropped" DROP_X_COUNT="$WORK/connections" "$BUILD/frostlume"
    answer_box "FullScreen?" Escape
    id=$(find_demo_window) || fail "$row: no demo window (waited up to $(bound 120) s)"
    mode_is 1024x768 || fail "$row: the screen switched to $(screen_mode): the answer was lost"
    press_in_window "$id" Escape
    wait_demo_exit
    [ "$DEMO_RC" = 27 ] || fail "$row: exit status $DEMO_RC, not 27"
    grep -qE "no display|FullScreen\?: " "$WORK/demo.err" && fail "$row: the box was taken as not shown"
    echo "ok: $row: the box is shown and answered"
done <<<"$DROP_TABLE"

# --- the window minimised under a window manager -------------------------------------------------
# Minimised, the demo draws only the timer's frames (at most 100 a second) into a client area of
# 0 x 0, and waits between them: its CPU time over 20 s stays under one core (about 2.8 cores
# went while the loop spun and each timer frame filled the whole window). Shown again, it draws
# the textured scene at its size.
WM_PID=""
stop_window_manager() {
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null && wait "$WM_PID" 2>/dev/null
    WM_PID=""
}
trap 'stop_window_manager; cleanup' EXIT
openbox >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
wait_for 30 eval "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window" ||
    fail "openbox did not start"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$DEMO_PID/stat"; }
start_demo
answer_box "FullScreen?" Escape
id=$(find_demo_window) || fail "minimised: no demo window (waited up to $(bound 120) s)"
wait_frames 2
xdotool windowminimize "$id"
wait_for 30 eval "xprop -id $id WM_STATE | grep -q Iconic" || fail "the window was not minimised"
wait_frames 1
before=$(cpu_ticks)
sleep 20
used=$(($(cpu_ticks) - before))
ticks=$(getconf CLK_TCK)
cores=1
[ -n "$SANITISED" ] && cores=3 # every frame costs about three times as much
[ "$used" -lt $((20 * ticks * cores)) ] ||
    fail "minimised: $used CPU ticks in 20 s, $(awk -v u="$used" -v t="$ticks" 'BEGIN{printf "%.2f", u / t / 20}') cores"
xdotool windowactivate "$id" 2>/dev/null || xdotool windowmap "$id"
wait_for 30 eval "xprop -id $id WM_STATE | grep -q Normal" || fail "the window did not come back"
wait_frames 2
read -r x y _ _ <<<"$(window_geometry "$id")"
screenshot "$WORK/shown.png"
check_backdrop_textured "$WORK/shown.png" "$x" "$y"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "minimised, then Escape: exit status $DEMO_RC, not 27"
echo "ok: minimised for 20 s: $(awk -v u="$used" -v t="$ticks" 'BEGIN{printf "%.2f", u / t / 20}') cores, the scene drawn whole once shown"

# --- limits and missing services -----------------------------------------------------------------
stop_window_manager
# press_box CAPTION KEY: presses KEY in the box with this caption until it is gone (a box shown
# in the demo's own process, as where no process can be forked).
press_box() {
    local id end=$((SECONDS + $(bound 60)))
    id=$(find_box "$1") || fail "$row: no \"$1\" box (waited up to $(bound 60) s)"
    while [ -n "$(box_id "$1")" ]; do
        [ "$SECONDS" -lt "$end" ] || fail "$row: the \"$1\" box stayed"
        xdotool key --window "$id" "$2" 2>/dev/null
        xdotool keyup "$2" 2>/dev/null
        sleep 0.5
    done
}
echo '<?xml version="1.0"?><fontconfig><dir>/nonexistent</dir></fontconfig>' >"$WORK/fonts.conf"
# what is short (the row's name) | the command before the demo | the boxes and the keys for them, in order | the
# exit status | what stderr must say ("nothing": no line of the demo's own)
LIMIT_TABLE='
no thread      | setpriv --reuid=nobody --regid=nogroup --clear-groups prlimit --nproc=1 | FullScreen? Escape, ERROR Return | 1  | cannot start a thread to decode .* ahead|cannot start the video: .*thread
1 GiB to use   | prlimit --as=1073741824                                                  | FullScreen? Escape, scene         | 27 | nothing
no sound       | env SDL_AUDIODRIVER=no_such_driver                                       | FullScreen? Escape, Error Return  | 1  | cannot start the sound system: .*no_such_driver
no fonts       | env FONTCONFIG_FILE=$WORK/fonts.conf                                     | FullScreen? Escape, scene         | 27 | no font for the letters
'
while IFS='|' read -r what before steps status says; do
    what=$(echo $what) status=$(echo $status)
    [ -n "$what" ] || continue
    row=$what
    [ "$what" = "1 GiB to use" ] && [ -n "$SANITISED" ] &&
        { echo "skipped in the sanitised build: $row"; continue; }
    # The limit on processes binds only a user without root's powers: the row runs as nobody,
    # on a copy of the program and its data where that user cannot reach the build (a clone
    # under /root, say).
    dir=$BUILD
    if [ "$what" = "no thread" ]; then
        id nobody >/dev/null 2>&1 || { echo "skipped: $row: no user nobody"; continue; }
        if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$dir/frostlume"; then
            dir=$WORK/reachable
            mkdir -p "$dir" && cp -r "$BUILD/frostlume" "$BUILD/data" "$dir/" &&
                chmod -R a+rX "$WORK" || fail "$row: no copy of the program for nobody"
        fi
    fi
    before=${before//\$WORK/$WORK}
    # shellcheck disable=SC2086
    start_demo_with "$dir" env SDL_AUDIODRIVER=dummy $before "$dir/frostlume"
    IFS=',' read -ra step_list <<<"$steps"
    for step in "${step_list[@]}"; do
        read -r caption key <<<"$step"
        if [ "$caption" = scene ]; then
            id=$(find_demo_window) || fail "$row: no demo window (waited up to $(bound 120) s)"
            wait_frames 3
            read -r x y _ _ <<<"$(window_geometry "$id")"
            screenshot "$WORK/limit.png"
            check_backdrop_textured "$WORK/limit.png" "$x" "$y"
            press_in_window "$id" Escape
        else
            press_box "$caption" "$key"
        fi
    done
    wait_demo_exit 60
    [ "$DEMO_RC" = "$status" ] || fail "$row: exit status $DEMO_RC, not $status"
    if [ "$(echo $says)" = nothing ]; then
        grep "^frostlume:" "$WORK/demo.err" && fail "$row: stderr says the above"
        lines=()
    else
        IFS='|' read -ra lines <<<"$says"
    fi
    for line in "${lines[@]}"; do
        line=$(sed 's/^ *//; s/ *$//' <<<"$line")
        # The sanitised build decodes the music ahead on no thread of its own.
        [ -n "$SANITISED" ] && [[ $line == *" ahead"* ]] && continue
        grep -qE "^frostlume: $line" "$WORK/demo.err" || fail "$row: stderr does not say \"$line\""
    done
    grep -q "no display" "$WORK/demo.err" && fail "$row: it said there was no display"
    echo "ok: $row: said on stderr, exit status $status"
done <<<"$LIMIT_TABLE"

# --- a second X screen ---------------------------------------------------------------------------
private_xvfb_stop
SCREENS_PID=""
trap '[ -n "$SCREENS_PID" ] && kill "$SCREENS_PID" 2>/dev/null; cleanup' EXIT
Xvfb -displayfd 5 -screen 0 1024x768x24 -screen 1 1024x768x24 -nolisten tcp -noreset \
    5>"$WORK/screens" >"$WORK/screens.log" 2>&1 &
SCREENS_PID=$!
wait_for 30 test -s "$WORK/screens" || fail "Xvfb with two screens did not start"
export DISPLAY=":$(head -n1 "$WORK/screens" | tr -d '[:space:]').1"
add_small_mode
start_demo
answer_box "FullScreen?" Return
id=$(find_demo_window) || fail "second screen: no demo window (waited up to $(bound 120) s)"
wait_for 30 mode_is 800x600 || fail "second screen: its mode stayed $(screen_mode)"
find_box "GL" 1 >/dev/null && fail "second screen: the fallback question came: the first screen was asked"
[ "$(DISPLAY=${DISPLAY%.1}.0 xrandr | awk '/^Screen 0:/{print $8 "x" $10; exit}' | tr -d ,)" = 1024x768 ] ||
    fail "second screen: the first screen's mode changed"
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x $y $w $h" = "0 0 800 600" ] || fail "second screen: fullscreen window at $x,$y size ${w}x$h"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "second screen: Escape gave exit status $DEMO_RC, not 27"
wait_for 30 mode_is 1024x768 || fail "second screen: the screen stayed at $(screen_mode)"
echo "ok: second screen: fullscreen switched the screen the demo runs on, the first untouched"
