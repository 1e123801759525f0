# Without a display the demo says why on stderr and ends with status 1, at once:
#   no display at all      DISPLAY unset
#   a dead display         DISPLAY names a display no server answers on
#   display up too late    DISPLAY names a display that comes up a moment after the question
#                          found none: the demo must not go on to use it (nobody answered the
#                          question, and a fullscreen default would switch that display's mode)
# The first two also with a box program installed (a stand-in zenity first on PATH, as GNOME
# desktops have zenity): the demo never runs it, there being no display to show it on.
. "$(dirname "$0")/lib.sh"

mkdir "$WORK/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\necho "(zenity): Gtk-WARNING **: cannot open display" >&2\nexit 1\n' \
    "$WORK/zenity.log" >"$WORK/bin/zenity"
chmod +x "$WORK/bin/zenity"
dead=$(free_display) || fail "no free display number"

# the display (none: DISPLAY unset; dead: one no server answers on) | a box program on PATH
TABLE='
none | -
none | zenity
dead | -
dead | zenity
'
while IFS='|' read -r -u 3 display boxes; do
    display=${display//[[:space:]]/} boxes=${boxes//[[:space:]]/}
    [ -n "$display" ] || continue
    row="$display display, box program $boxes"
    path=$PATH
    [ "$boxes" = zenity ] && path=$WORK/bin:$PATH
    if [ "$display" = none ]; then
        start_demo_with "$BUILD" env -u DISPLAY -u WAYLAND_DISPLAY PATH="$path" \
            SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
        reason="no display found (is DISPLAY set?)"
    else
        start_demo_with "$BUILD" env -u WAYLAND_DISPLAY DISPLAY=":$dead" PATH="$path" \
            SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
        reason="no display found at :$dead when the question was asked"
    fi
    wait_demo_exit 20
    [ "$DEMO_RC" = 1 ] || fail "$row: exit status $DEMO_RC, not 1"
    [ ! -e "$WORK/zenity.log" ] || fail "$row: zenity was run: $(cat "$WORK/zenity.log")"
    # The question, then why the demo ends, and nothing after that.
    [ "$(head -n1 "$WORK/demo.err")" = "FullScreen?: Fullscreen?" ] ||
        fail "$row: the question is not the first line on stderr"
    [ "$(sed -n 2p "$WORK/demo.err")" = "frostlume: no display: $reason" ] ||
        fail "$row: the second line on stderr is not \"frostlume: no display: $reason\""
    [ "$(wc -l <"$WORK/demo.err")" = 2 ] || fail "$row: more than two lines on stderr"
    echo "ok: $row, exit status 1: $(sed -n 2p "$WORK/demo.err")"
done 3<<<"$TABLE"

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
