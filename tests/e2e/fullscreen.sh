# Fullscreen on a display that offers 800 x 600: Yes gives a window covering the whole screen,
# and no further question is asked; Escape or a termination signal end it.
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600
start_demo
answer_box "FullScreen?" Return
id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x $y $w $h" = "0 0 800 600" ] || fail "fullscreen window at $x,$y size ${w}x$h"
find_box "GL" 1 >/dev/null && fail "the fallback question came although 800x600 is offered"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"

# Ended by a signal while fullscreen: the signal ends the process as it would any other (status
# 128 + 15), at once and without hanging (signals.sh checks that the mode comes back).
start_demo
answer_box "FullScreen?" Return
id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
kill -TERM "$DEMO_PID"
wait_demo_exit 10
[ "$DEMO_RC" = 143 ] || fail "SIGTERM gave exit status $DEMO_RC, not 143"
echo "ok: fullscreen at 800x600, Escape exits 27, SIGTERM ends it as a signal"
