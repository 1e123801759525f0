# The README's headless lines, run as written from a folder laid out like the repository's root
# (build/ being the build under test): the question is answered in its box, the demo runs and
# Escape ends it with status 27. Only the display number is changed, to one that is free, so that
# runs on one machine do not meet.
. "$(dirname "$0")/lib.sh"
README=$(dirname "$0")/../../README.md
awk '/^## Without a display or sound card/ {section = 1} section && /^```sh$/ {block = 1; next}
    block && /^```$/ {exit} block' "$README" >"$WORK/block.sh"
grep -q 'xdotool key --window' "$WORK/block.sh" || fail "no headless block with xdotool in README.md"
grep -q ':1\b' "$WORK/block.sh" || fail "the headless block names no display :1"

display=""
for n in $(shuf -i 100-999 -n 50); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=$n
        break
    fi
done
[ -n "$display" ] || fail "no free display number"
sed -i "s/:1\b/:$display/g" "$WORK/block.sh"

mkdir -p "$WORK/root"
ln -s "$BUILD" "$WORK/root/build"
# The block starts its own Xvfb and demo; all of it runs in one process group, which the
# harness ends if the block does not end by itself.
start_demo_with "$WORK/root" env -u DISPLAY bash "$WORK/block.sh"
wait_demo_exit 300
[ "$DEMO_RC" = 0 ] || fail "the block ended with status $DEMO_RC"
grep -qx "exit status 27" "$WORK/demo.out" ||
    fail "the block did not report exit status 27: $(cat "$WORK/demo.out")"
echo "ok: the README's headless lines answer the box, run the demo and end it with 27"
