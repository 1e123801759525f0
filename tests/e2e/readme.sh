# The README's headless lines, run as written from a folder laid out like the repository's root
# (build/ being the build under test): the question is answered in its box, the demo runs and
# Escape ends it with status 27. Only the display number is changed, to one that is free, so that
# runs on one machine do not meet. A table of rows:
#   as written     on the machine as it is
#   slow display   an X server that takes 5 s before it starts (a stand-in Xvfb first on the
#                  PATH), while every core is kept busy: the lines must wait for the display
#                  before they start the demo, and end
. "$(dirname "$0")/lib.sh"
README=$(dirname "$0")/../../README.md
awk '/^## Without a display or sound card/ {section = 1} section && /^```sh$/ {block = 1; next}
    block && /^```$/ {exit} block' "$README" >"$WORK/block.sh"
grep -q 'xdotool key --window' "$WORK/block.sh" || fail "no headless block with xdotool in README.md"
grep -q ':1\b' "$WORK/block.sh" || fail "the headless block names no display :1"

mkdir -p "$WORK/root" "$WORK/slow"
ln -s "$BUILD" "$WORK/root/build"
printf '#!/bin/sh\nsleep 5\nexec %s "$@"\n' "$(command -v Xvfb)" >"$WORK/slow/Xvfb"
chmod +x "$WORK/slow/Xvfb"

# Busy loops, one per core, for the slow row; ended by PID.
HOGS=""
eval "lib_$(declare -f cleanup)"
cleanup() {
    [ -n "$HOGS" ] && kill $HOGS 2>/dev/null
    lib_cleanup
}

# run_row NAME PATH BUSY: runs the block with PATH, with every core busy when BUSY is 1.
run_row() {
    local name=$1 path=$2 busy=$3 n display
    if [ "$busy" = 1 ]; then
        for n in $(seq "$(nproc)"); do
            (while :; do :; done) &
            HOGS="$HOGS $!"
        done
    fi
    display=$(free_display) || fail "$name: no free display number"
    sed "s/:1\b/:$display/g" "$WORK/block.sh" >"$WORK/row.sh"
    # The block starts its own Xvfb and demo; all of it runs in one process group, which the
    # harness ends if the block does not end by itself.
    start_demo_with "$WORK/root" env -u DISPLAY PATH="$path" bash "$WORK/row.sh"
    wait_demo_exit 300
    if [ -n "$HOGS" ]; then
        kill $HOGS 2>/dev/null
        wait $HOGS 2>/dev/null
        HOGS=""
    fi
    [ "$DEMO_RC" = 0 ] || fail "$name: the block ended with status $DEMO_RC"
    grep -qx "exit status 27" "$WORK/demo.out" ||
        fail "$name: the block did not report exit status 27: $(cat "$WORK/demo.out")"
    echo "ok: $name: the README's headless lines answer the box, run the demo and end it with 27"
}

run_row "as written" "$PATH" 0
run_row "slow display" "$WORK/slow:$PATH" 1
