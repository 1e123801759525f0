# With an empty data folder each of the eight pictures costs one "Failed to load data..." box,
# answered with Return, and then the demo runs (in silence: the music is missing too).
. "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
mkdir -p "$WORK/run/data"
start_demo "$WORK/run"
answer_box "FullScreen?" Escape
for n in 1 2 3 4 5 6 7 8; do
    answer_box "Error" Return
done
id=$(find_demo_window 5) || fail "no demo window after the eight boxes (waited up to $(bound 5) s)"
find_box "Error" 2 >/dev/null && fail "a ninth box came"
wait_frames 2
kill -0 "$DEMO_PID" || fail "the demo died"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
echo "ok: eight boxes, then the demo runs"
