# Without any X display the demo says why on stderr and ends with a non-zero status, at once.
. "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY
start_demo
wait_demo_exit 20
[ "$DEMO_RC" != 0 ] || fail "exit status 0 without a display"
grep -q "FullScreen?: Fullscreen?" "$WORK/demo.err" || fail "the question was not written to stderr"
grep -q "ERROR: " "$WORK/demo.err" || fail "no reason given on stderr"
echo "ok: no display, exit status $DEMO_RC: $(grep 'ERROR: ' "$WORK/demo.err" | head -n1)"
