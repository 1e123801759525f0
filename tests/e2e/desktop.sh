#!/bin/bash
# The demo on a desktop, and the desktop going away under it. Each row runs on an X server of its
# own, 1024 x 768 with an 800 x 600 mode added, so that fullscreen really switches the mode:
#   the question's box closed by the window manager (openbox): taken as No, a window
#   the question asked through zenity (a stand-in, the X server having no core fonts for SDL's own
#   box) and left with Escape: taken as No, a window
#   the X connection cut (XKillClient, as a desktop's force-quit does) while fullscreen
#   the window destroyed under the demo (xdotool windowclose), windowed and fullscreen
#   the demo's process group killed while fullscreen, as a launcher ends what it started, on a
#   display with no session bus (none is started)
#   fullscreen under openbox, minimised, or another window (xeyes) given the focus: the desktop's
#   own mode while the demo is away, 800 x 600 again once it is activated
# A lost display ends the demo at once with status 1 and a line that says so; in every row the
# desktop's own mode is back afterwards and nothing of the demo is left running.
. "$(dirname "$0")/lib.sh"

WM_PID=""
screen_mode() { xrandr 2>/dev/null | awk '/^Screen 0:/{print $8 "x" $10; exit}' | tr -d ,; }
mode_is_desktop() { [ "$(screen_mode)" = 1024x768 ]; }
mode_is_switched() { [ "$(screen_mode)" = 800x600 ]; }

# start_desktop [openbox]: a fresh X server with the 800 x 600 mode, with a window manager when
# asked (its own HOME, so no settings of the machine's user count).
start_desktop() {
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null && wait "$WM_PID" 2>/dev/null
    WM_PID=""
    start_xvfb 1024x768
    xrandr --newmode 800x600_frostlume 40 800 840 968 1056 600 601 605 628 +hsync +vsync &&
        xrandr --addmode screen 800x600_frostlume || fail "cannot add an 800x600 mode to Xvfb"
    if [ "${1:-}" = openbox ]; then
        mkdir -p "$WORK/home"
        HOME=$WORK/home openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
        WM_PID=$!
        wait_for 30 wmctrl -m || fail "openbox did not start within $(bound 30) s"
    fi
}

# start_marked_demo: the demo with a mark in its environment that everything it starts inherits,
# so that whatever is left of it can be found afterwards (marked_processes).
start_marked_demo() {
    start_demo_with "$BUILD" env FROSTLUME_E2E_MARK="$WORK" SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
}
marked_processes() {
    grep -lzx "FROSTLUME_E2E_MARK=$WORK" /proc/[0-9]*/environ 2>/dev/null |
        awk -F/ '{printf "%s ", $3}'
}
nothing_left() { [ -z "$(marked_processes)" ]; }

# expect_ended_without_display WHY: the demo ends within the bound, with status 1, the line WHY on
# stderr, the desktop's mode back and nothing of it left.
expect_ended_without_display() {
    wait_demo_exit 20
    [ "$DEMO_RC" = 1 ] || fail "$ROW: exit status $DEMO_RC, not 1"
    grep -q "^frostlume: $1" "$WORK/demo.err" || fail "$ROW: no \"$1\" on stderr"
    wait_for 10 mode_is_desktop || fail "$ROW: the screen stayed at $(screen_mode)"
    wait_for 10 nothing_left || fail "$ROW: processes of the demo were left: $(marked_processes)"
    echo "ok: $ROW: status 1, $(grep "^frostlume: $1" "$WORK/demo.err")"
}

# The box closed through the window manager, as its title bar's close button does.
ROW="the question's box closed by openbox"
start_desktop openbox
start_marked_demo
find_box "FullScreen?" >/dev/null || fail "$ROW: no \"FullScreen?\" box (waited up to $(bound 60) s)"
wait_for 30 eval 'wmctrl -l | grep -q "FullScreen?$"' || fail "$ROW: openbox does not manage the box"
wmctrl -c "FullScreen?"
id=$(find_demo_window) || fail "$ROW: no demo window (waited up to $(bound 120) s)"
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x $y" != "0 0" ] && [ "$w $h" = "800 600" ] || fail "$ROW: a window at $x,$y size ${w}x$h"
find_box "GL" 1 >/dev/null && fail "$ROW: the fallback question came"
mode_is_desktop || fail "$ROW: the screen went to $(screen_mode)"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "$ROW: Escape gave exit status $DEMO_RC, not 27"
echo "ok: $ROW: windowed at $x,$y, Escape exits 27"

# The question through zenity, left with Escape: zenity ends with status 1 and names no button.
ROW="the question through zenity, Escape"
start_desktop
xset fp= built-ins || fail "$ROW: cannot take the core fonts away"
mkdir -p "$WORK/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$WORK/zenity.log" >"$WORK/bin/zenity"
chmod +x "$WORK/bin/zenity"
start_demo_with "$BUILD" env PATH="$WORK/bin:$PATH" SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
id=$(find_demo_window) || fail "$ROW: no demo window (waited up to $(bound 120) s)"
grep -q -- "--title FullScreen?" "$WORK/zenity.log" || fail "$ROW: the question did not go to zenity"
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x $y $w $h" = "112 84 800 600" ] || fail "$ROW: a window at $x,$y size ${w}x$h"
mode_is_desktop || fail "$ROW: the screen went to $(screen_mode)"
[ "$(wc -l <"$WORK/zenity.log")" = 1 ] || fail "$ROW: zenity asked more: $(cat "$WORK/zenity.log")"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "$ROW: Escape gave exit status $DEMO_RC, not 27"
echo "ok: $ROW: windowed at $x,$y, Escape exits 27"

# Away from the fullscreen demo and back: how it is left (minimised, or the focus given to another
# client; openbox refuses to activate another window over a fullscreen one).
for away in minimised "another window focused"; do
    ROW="fullscreen under openbox, $away"
    start_desktop openbox
    start_marked_demo
    answer_box "FullScreen?" Return
    id=$(find_demo_window) || fail "$ROW: no demo window (waited up to $(bound 120) s)"
    wait_for 30 mode_is_switched || fail "$ROW: the mode did not switch"
    wait_frames 2
    if [ "$away" = minimised ]; then
        xdotool windowminimize "$id"
    else
        xeyes >/dev/null 2>&1 &
        eyes=$!
        wait_for 30 xdotool search --onlyvisible --class xeyes ||
            fail "$ROW: no xeyes window (waited up to $(bound 30) s)"
        eyes_id=$(xdotool search --onlyvisible --class xeyes | head -n1)
        xdotool windowfocus "$eyes_id"
    fi
    wait_for 10 mode_is_desktop || fail "$ROW: the screen stayed at $(screen_mode) while away"
    xdotool windowactivate "$id"
    wait_for 10 mode_is_switched || fail "$ROW: the screen stayed at $(screen_mode) on return"
    wait_for 10 eval '[ "$(window_geometry "$id")" = "0 0 800 600" ]' ||
        fail "$ROW: back at $(window_geometry "$id"), not covering the screen"
    wait_frames 1
    # Ended by Escape, or killed: the guardian made for the new switch puts the mode back.
    if [ "$away" = minimised ]; then
        press_in_window "$id" Escape
        wait_demo_exit
        [ "$DEMO_RC" = 27 ] || fail "$ROW: Escape gave exit status $DEMO_RC, not 27"
        end=Escape
    else
        kill -KILL "$DEMO_PID"
        wait_for 10 demo_gone 2>/dev/null # (bash reports the kill when it reaps the demo)
        wait_demo_exit 10
        [ "$DEMO_RC" = 137 ] || fail "$ROW: SIGKILL gave exit status $DEMO_RC, not 137"
        kill "$eyes" && wait "$eyes" 2>/dev/null
        end=SIGKILL
    fi
    wait_for 10 mode_is_desktop || fail "$ROW: the screen stayed at $(screen_mode) after $end"
    wait_for 10 nothing_left || fail "$ROW: processes of the demo were left: $(marked_processes)"
    echo "ok: $ROW: the desktop's mode while away, 800x600 on return, and after $end its own"
done

# The connection cut, and the window destroyed: mode (the question's answer) | what is done to the
# demo's window | the line the demo ends with.
TABLE='
fullscreen | windowkill  | lost the connection to the display
fullscreen | windowclose | the window was destroyed
windowed   | windowclose | the window was destroyed
windowed   | windowkill  | lost the connection to the display
'
while IFS='|' read -r -u 3 mode action why; do
    mode=${mode//[[:space:]]/} action=${action//[[:space:]]/} why=${why#"${why%%[![:space:]]*}"}
    [ -n "$mode" ] || continue
    ROW="$mode, xdotool $action"
    start_desktop
    start_marked_demo
    answer=Escape
    [ "$mode" = fullscreen ] && answer=Return
    answer_box "FullScreen?" "$answer"
    id=$(find_demo_window) || fail "$ROW: no demo window (waited up to $(bound 120) s)"
    if [ "$mode" = fullscreen ]; then
        wait_for 30 mode_is_switched || fail "$ROW: the mode did not switch"
    fi
    wait_frames 2
    xdotool "$action" "$id"
    expect_ended_without_display "$why"
done 3<<<"$TABLE"

# Killed with its whole process group while fullscreen, on a display with no session bus: D-Bus's
# library would start one with dbus-launch (found on PATH; here a stand-in that notes its run),
# whose daemon outlives the group.
ROW="the process group killed, fullscreen, no session bus"
start_desktop
mkdir -p "$WORK/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$WORK/dbus-launch.log" >"$WORK/bin/dbus-launch"
chmod +x "$WORK/bin/dbus-launch"
start_demo_with "$BUILD" env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR PATH="$WORK/bin:$PATH" \
    FROSTLUME_E2E_MARK="$WORK" SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
answer_box "FullScreen?" Return
find_demo_window >/dev/null || fail "$ROW: no demo window (waited up to $(bound 120) s)"
wait_for 30 mode_is_switched || fail "$ROW: the mode did not switch"
wait_frames 2
kill -KILL -- "-$DEMO_PID"
wait_for 10 demo_gone 2>/dev/null || fail "$ROW: the demo outlived SIGKILL"
{ wait "$DEMO_PID"; } 2>/dev/null
forget_demo_group "$DEMO_PID"
DEMO_PID=""
wait_for 10 mode_is_desktop || fail "$ROW: the screen stayed at $(screen_mode)"
wait_for 10 nothing_left || fail "$ROW: processes of the demo were left: $(marked_processes)"
[ ! -e "$WORK/dbus-launch.log" ] || fail "$ROW: a session bus was started: $(cat "$WORK/dbus-launch.log")"
echo "ok: $ROW: the mode back, nothing left, no bus started"
