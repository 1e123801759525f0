#!/bin/bash
# The real program on displays that cannot give it an OpenGL window: every row ends in the
# creation failure box (caption "ERROR") with the reason on one stderr line and exit status 1,
# never in an abort inside Xlib ("X Error of failed request") and never in a hang.
# Usage: gl_failure.sh <build dir> [row name...]; with names, only those rows run.
. "$(dirname "$0")/lib.sh"

# row | Xvfb's screen and options | the demo's environment | answer to "FullScreen?" | stderr reason
TABLE='
missing-driver      | 1024x768x24                 | LIBGL_DRIVERS_PATH=/nonexistent | Escape | cannot create the window: X error
indirect-glx        | 1024x768x24                 | LIBGL_ALWAYS_INDIRECT=1         | Escape | cannot create the window: X error
indirect-fullscreen | 800x600x24                  | LIBGL_ALWAYS_INDIRECT=1         | Return | cannot create the window: X error
no-glx              | 1024x768x24 -extension GLX  | -                               | Escape | cannot create the window: GLX
depth-8             | 800x600x8                   | -                               | Escape | cannot create the window: GLX
'

ROW_XVFB=""
stop_row_xvfb() {
    [ -n "$ROW_XVFB" ] || return 0
    kill "$ROW_XVFB" 2>/dev/null
    wait "$ROW_XVFB" 2>/dev/null
    ROW_XVFB=""
}
eval "lib_$(declare -f cleanup)"
cleanup() {
    lib_cleanup
    stop_row_xvfb
}
trap cleanup EXIT

# row_xvfb SCREEN OPTIONS...: a fresh X server with this screen and these options as DISPLAY.
row_xvfb() {
    stop_row_xvfb
    : >"$WORK/display"
    local screen=$1
    shift
    Xvfb -displayfd 5 -screen 0 "$screen" "$@" -nolisten tcp -noreset 5>"$WORK/display" \
        >"$WORK/xvfb.log" 2>&1 &
    ROW_XVFB=$!
    for _ in $(seq 300); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb $screen $* did not start"
    export DISPLAY=":$(head -n1 "$WORK/display" | tr -d '[:space:]')"
}

# run_row ROW SCREEN+OPTIONS ENV ANSWER REASON
run_row() {
    local row=$1 env=$3 answer=$4 reason=$5 start=$SECONDS
    # shellcheck disable=SC2086 # the screen and its options are words
    row_xvfb $2
    local vars=(SDL_AUDIODRIVER=dummy)
    [ "$env" = - ] || vars+=("$env")
    start_demo_with "$BUILD" env "${vars[@]}" "$BUILD/frostlume"
    answer_box "FullScreen?" "$answer"
    answer_box "ERROR" Return
    wait_demo_exit 60
    [ "$DEMO_RC" = 1 ] || fail "row $row: exit status $DEMO_RC, expected 1"
    ! grep -q "X Error of failed request" "$WORK/demo.err" ||
        fail "row $row: Xlib's error handler ended the demo"
    local lines
    lines=$(grep -c '^frostlume: ' "$WORK/demo.err")
    [ "$lines" = 1 ] || fail "row $row: $lines reason lines on stderr, expected one"
    grep -q "^frostlume: $reason" "$WORK/demo.err" ||
        fail "row $row: no reason \"frostlume: $reason...\" on stderr"
    echo "ok $row ($((SECONDS - start)) s): $(grep '^frostlume: ' "$WORK/demo.err")"
}

shift
while IFS='|' read -r -u 3 row screen env answer reason; do
    row=${row//[[:space:]]/}
    [ -n "$row" ] || continue
    if [ $# -gt 0 ] && [[ " $* " != *" $row "* ]]; then
        continue
    fi
    # Trims the cells' padding; the screen cell keeps its inner spaces between options.
    read -r screen <<<"$screen"
    read -r env <<<"$env"
    read -r answer <<<"$answer"
    reason=$(sed 's/^ *//; s/ *$//' <<<"$reason")
    run_row "$row" "$screen" "$env" "$answer" "$reason"
done 3<<<"$TABLE"
echo "PASS"
