# Without a display the demo says why on stderr and ends with a non-zero status, at once:
#   no display at all      DISPLAY unset
#   display up too late    DISPLAY names a display that comes up a moment after the question
#                          found none: the demo must not go on to use it (nobody answered the
#                          question, and a fullscreen default would switch that display's mode)
. "$(dirname "$0")/lib.sh"

unset DISPLAY WAYLAND_DISPLAY
start_demo
wait_demo_exit 20
[ "$DEMO_RC" != 0 ] || fail "exit status 0 without a display"
grep -q "FullScreen?: Fullscreen?" "$WORK/demo.err" || fail "the question was not written to stderr"
grep -q "ERROR: " "$WORK/demo.err" || fail "no reason given on stderr"
echo "ok: no display, exit status $DEMO_RC: $(grep 'ERROR: ' "$WORK/demo.err" | head -n1)"

# The display comes up while the demo writes the unanswered question on stderr: stderr is a
# FIFO whose pipe is full, so that write waits until the display answers and the FIFO is read.
display=$(free_display) || fail "no free display number"
mkfifo "$WORK/err.fifo"
exec 5<>"$WORK/err.fifo"
perl -e 'use Fcntl; open(my $f, ">&=", 5) or die "fd 5: $!\n";
    my $flags = fcntl($f, F_GETFL, 0); fcntl($f, F_SETFL, $flags | O_NONBLOCK);
    1 while syswrite($f, "\n" x 4096); fcntl($f, F_SETFL, $flags);' ||
    fail "cannot fill the pipe"
start_demo_with "$BUILD" env DISPLAY=":$display" SDL_AUDIODRIVER=dummy \
    sh -c 'exec "$0" 2>"$1"' "$BUILD/frostlume" "$WORK/err.fifo"
# Blocked in write(2, ...): the question's box has failed.
wait_for 60 grep -q '^1 0x2 ' "/proc/$DEMO_PID/syscall" ||
    fail "the demo did not write to stderr (waited up to $(bound 60) s): $(cat "/proc/$DEMO_PID/syscall")"
# (5>&-: see the reader below.)
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 5>&- &
PRIVATE_XVFB_PID=$!
export DISPLAY=":$display"
wait_for 30 xdpyinfo || fail "Xvfb :$display did not start within $(bound 30) s"
# Neither the reader nor the X server may hold the FIFO open for writing, or it never ends.
cat "$WORK/err.fifo" 5>&- >"$WORK/err.out" &
reader=$!
exec 5>&-
wait_for 60 demo_gone || {
    grep -v '^$' "$WORK/err.out" >"$WORK/demo.err"
    fail "the demo went on to the display$([ -n "$(box_id GL)" ] && echo ' (a "GL" box)')"
}
wait_demo_exit 10
wait "$reader"
grep -v '^$' "$WORK/err.out" >"$WORK/demo.err"
[ "$DEMO_RC" = 1 ] || fail "a display up too late gave exit status $DEMO_RC, not 1"
grep -q "no display found at :$display" "$WORK/demo.err" || fail "no \"no display found\" on stderr"
xdpyinfo | grep -q "dimensions: *1024x768" || fail "the display mode changed"
echo "ok: display up too late, exit status 1: $(grep 'no display found' "$WORK/demo.err")"
