# A close request from the window system (WM_DELETE_WINDOW) ends the demo with exit status 0.
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
start_demo
answer_box "FullScreen?" Escape
id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
wait_frames 1
"$BUILD/tests/send_close" "$id" || fail "could not send the close request"
wait_demo_exit
[ "$DEMO_RC" = 0 ] || fail "closing gave exit status $DEMO_RC, not 0"
echo "ok: a close request exits 0"
