# Answering No gives an 800 x 600 window titled "Frostlume !!!" that shows the backdrop and the
# logo in the lower left corner; Escape ends the demo with exit status 27.
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
start_demo
answer_box "FullScreen?" Escape
id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
read -r x y w h <<<"$(window_geometry "$id")"
[ "$w" = 800 ] && [ "$h" = 600 ] || fail "client area is ${w}x$h, not 800x600"
# A window of its own, centred on the 1024 x 768 screen.
[ "$x" = 112 ] && [ "$y" = 84 ] || fail "window at $x,$y, not centred"
wait_frames 4
screenshot "$WORK/shot.png"
[ -n "${E2E_KEEP_SHOT:-}" ] && cp "$WORK/shot.png" "$E2E_KEEP_SHOT"
check_backdrop_textured "$WORK/shot.png" "$x" "$y"
# The logo sits in the lower left corner: its mask blanks the scene under it, its colour is bright gold.
logo=$(convert-im6.q16 "$WORK/shot.png" -crop "150x110+$x+$((y + 490))" \
    -format '%[fx:minima.intensity*255] %[fx:maxima.r*255] %[fx:maxima.b*255]' info:)
read -r darkest reddest bluest <<<"$logo"
awk -v d="$darkest" -v r="$reddest" 'BEGIN{exit !(d < 20 && r > 200)}' \
    || fail "no logo in the lower left corner (darkest $darkest, reddest $reddest)"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
echo "ok: windowed, backdrop and logo shown, Escape exits 27"
