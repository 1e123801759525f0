#!/bin/bash
# The Windows program's frame beside the Linux one, in the same run: tests/frame_dump draws frames
# 1..N of the demo for a fixed seed on each (natively from build/, under Wine from build-win/),
# and the processor time of a run of N + 1 frames less that of a run of 1 frame, divided by N,
# is one frame's cost (llvmpipe's rasterising threads included). The two alternate, ROUNDS times;
# the medians and their ratio are printed. Usage: bench/windows_frame.sh [ROUNDS [N]] from the
# repository's root, after scripts/windows.sh --tests; makes its own display and Wine prefix.
set -eu
rounds=${1:-3}
frames=${2:-200}
root=$(pwd)
work=$(mktemp -d)
. scripts/private-xvfb.sh
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$work"
echo 'pcm.!default { type null }' >"$work/.asoundrc"
trap 'wineserver -k 2>/dev/null; private_xvfb_stop; rm -rf "$work"' EXIT
# A wineserver that stays for the whole run, started before anything else of Wine's.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# cpu_seconds DIR COMMAND...: the processor time (user + system) COMMAND takes, run in DIR.
cpu_seconds() {
    local dir=$1 TIMEFORMAT='%U %S' t
    shift
    t=$( { time (cd "$dir" && "$@" >/dev/null 2>&1); } 2>&1 )
    awk -v t="$t" 'BEGIN{split(t, p, " "); printf "%.3f\n", p[1] + p[2]}'
}
# frame_ms DIR COMMAND...: one frame's processor time in ms.
frame_ms() {
    local dir=$1 one many
    shift
    one=$(cpu_seconds "$dir" "$@" 7 1 "$work/f.ppm")
    many=$(cpu_seconds "$dir" "$@" 7 $((frames + 1)) "$work/f.ppm")
    awk -v a="$one" -v b="$many" -v n="$frames" 'BEGIN{printf "%.2f\n", (b - a) * 1000 / n}'
}
median() { sort -n | awk '{v[NR] = $1} END{print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

linux=""
windows=""
for round in $(seq "$rounds"); do
    l=$(frame_ms "$root/build" "$root/build/tests/frame_dump")
    w=$(frame_ms "$root/build-win" wine "$root/build-win/frame_dump.exe")
    echo "round $round: linux $l ms, windows $w ms of processor time per frame"
    linux="$linux $l"
    windows="$windows $w"
done
l=$(echo $linux | tr ' ' '\n' | median)
w=$(echo $windows | tr ' ' '\n' | median)
echo "linux: $l ms per frame (median of $rounds, $frames frames each)"
echo "windows under wine: $w ms per frame"
awk -v l="$l" -v w="$w" 'BEGIN{printf "windows / linux: %.2f\n", w / l}'
