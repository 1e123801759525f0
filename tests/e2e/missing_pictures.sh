# With an empty data folder each of the eight pictures costs one "Failed to load data..." box,
# answered with Return, and then the demo runs (in silence: the music is missing too). The same
# with stderr a pipe that its reader closes after the first line (`frostlume 2>&1 | head -n1`):
# the lines after it are lost, and the demo goes on all the same.
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
mkdir -p "$WORK/run/data"
mkfifo "$WORK/stderr.pipe"
for row in file closed-pipe; do
    if [ $row = file ]; then
        start_demo "$WORK/run"
    else
        head -n1 <"$WORK/stderr.pipe" >"$WORK/first-line" &
        # shellcheck disable=SC2016
        start_demo_with "$WORK/run" sh -c 'exec "$@" 2>"$0"' "$WORK/stderr.pipe" \
            env SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
    fi
    answer_box "FullScreen?" Escape
    for n in 1 2 3 4 5 6 7 8; do
        answer_box "Error" Return
    done
    id=$(find_demo_window 5) || fail "$row: no demo window after the eight boxes (waited up to $(bound 5) s)"
    find_box "Error" 2 >/dev/null && fail "$row: a ninth box came"
    wait_frames 2
    kill -0 "$DEMO_PID" || fail "$row: the demo died"
    press_in_window "$id" Escape
    wait_demo_exit
    [ "$DEMO_RC" = 27 ] || fail "$row: Escape gave exit status $DEMO_RC, not 27"
    if [ $row = closed-pipe ]; then
        grep -q "^frostlume: cannot load .*data/1.jpg" "$WORK/first-line" ||
            fail "$row: the first line was not the first picture's: $(cat "$WORK/first-line")"
    fi
    echo "ok: $row: eight boxes, then the demo runs"
done
