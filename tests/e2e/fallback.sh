# Fullscreen on a display without an 800 x 600 mode: the fallback question comes; Yes goes on in
# a centred window, No says "Program will now close." and ends with exit status 1.
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768

start_demo
answer_box "FullScreen?" Return
answer_box "GL" Return
id=$(find_demo_window) || fail "no window after choosing windowed mode (waited up to $(bound 120) s)"
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x $y $w $h" = "112 84 800 600" ] || fail "fallback window at $x,$y size ${w}x$h"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"

start_demo
answer_box "FullScreen?" Return
answer_box "GL" Escape
answer_box "ERROR" Return
wait_demo_exit
[ "$DEMO_RC" = 1 ] || fail "refusing both gave exit status $DEMO_RC, not 1"
# The screen is still at its own size.
xdpyinfo | grep -q "dimensions: *1024x768" || fail "the display mode changed"
echo "ok: fallback Yes runs windowed, No exits 1"
