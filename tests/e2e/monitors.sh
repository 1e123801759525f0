#!/bin/bash
# Two monitors side by side, the primary on the right: Xorg with the dummy driver, outputs
# DUMMY0 (1920 x 1080 at 0,0) and DUMMY1 (1280 x 1024 at 1920,0, primary). Windowed, the window
# opens centred on the primary output; fullscreen switches that output alone to 800 x 600 and
# shows the scene there, the other output untouched; after Escape, and after a kill (by the
# guardian), the layout is exactly as before. Xorg runs headless only as root and outside most
# containers: where it cannot start the script says why and reports itself skipped (77).
. "$(dirname "$0")/lib.sh"

skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "Xorg with the dummy driver runs headless only as root"
command -v Xorg >/dev/null || skip "no Xorg (xserver-xorg-core)"
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    skip "no dummy video driver (xserver-xorg-video-dummy)"

# The dummy driver's screen: room for both outputs, each with 800 x 600 among its modes.
cat >"$WORK/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 512000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
    Modes "1920x1080" "1280x1024" "800x600"
  EndSubSection
EndSection
EOF

XORG_PID=""
stop_xorg() {
    [ -n "$XORG_PID" ] && kill "$XORG_PID" 2>/dev/null && wait "$XORG_PID" 2>/dev/null
    XORG_PID=""
}
trap 'stop_xorg; cleanup' EXIT
n=$(free_display) || skip "no free display number"
Xorg ":$n" -config "$WORK/xorg.conf" -noreset -nolisten tcp -logfile "$WORK/xorg.log" \
    >"$WORK/xorg.out" 2>&1 &
XORG_PID=$!
export DISPLAY=":$n"
if ! wait_for 30 xrandr; then
    reason=$(grep -m1 -E "\(EE\)|Fatal" "$WORK/xorg.log" "$WORK/xorg.out" 2>/dev/null | tail -n1)
    skip "Xorg with the dummy driver did not start: ${reason:-no answer in $(bound 30) s}"
fi
xrandr --addmode DUMMY1 1280x1024 &&
    xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 \
        --output DUMMY1 --mode 1280x1024 --right-of DUMMY0 --primary ||
    fail "cannot lay out the two outputs"

# layout: the screen's size and each connected output's mode and place.
layout() {
    xrandr | awk '/^Screen 0:/{print $7 $8 $9 $10} / connected/{print $1, ($3 == "primary") ? $4 : $3}' |
        tr -d ,
}
DESKTOP=$(layout)
echo "$DESKTOP" | grep -qx "DUMMY1 1280x1024+1920+0" || fail "unexpected layout: $DESKTOP"
output_is() { layout | grep -qx "$1 $2"; }

# Windowed: centred on the primary output, by the client size.
start_demo
answer_box "FullScreen?" Escape
id=$(find_demo_window) || fail "windowed: no demo window (waited up to $(bound 120) s)"
wait_frames 3
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x $y $w $h" = "2160 212 800 600" ] ||
    fail "windowed: the window is at $x,$y (${w}x$h), not centred on the primary output (2160,212)"
screenshot "$WORK/windowed.png"
check_backdrop_textured "$WORK/windowed.png" "$x" "$y"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "windowed: Escape gave exit status $DEMO_RC, not 27"
[ "$(layout)" = "$DESKTOP" ] || fail "windowed: the layout changed: $(layout)"
echo "ok: windowed: the window centred on the primary output at $x,$y"

# Fullscreen, ended by Escape and by SIGKILL (the guardian lets go).
for way in Escape KILL; do
    start_demo
    answer_box "FullScreen?" Return
    id=$(find_demo_window) || fail "fullscreen ($way): no demo window (waited up to $(bound 120) s)"
    wait_for 30 output_is DUMMY1 800x600+1920+0 ||
        fail "fullscreen ($way): the primary output did not switch: $(layout)"
    wait_frames 3
    output_is DUMMY0 1920x1080+0+0 || fail "fullscreen ($way): the other output changed: $(layout)"
    read -r x y w h <<<"$(window_geometry "$id")"
    [ "$x $y $w $h" = "1920 0 800 600" ] ||
        fail "fullscreen ($way): the window is at $x,$y (${w}x$h), not on the primary output"
    screenshot "$WORK/fullscreen.png"
    check_backdrop_textured "$WORK/fullscreen.png" 1920 0
    if [ "$way" = Escape ]; then
        press_in_window "$id" Escape
        wait_demo_exit
        [ "$DEMO_RC" = 27 ] || fail "fullscreen: Escape gave exit status $DEMO_RC, not 27"
    else
        { kill -KILL "$DEMO_PID" && wait "$DEMO_PID"; } 2>/dev/null
        forget_demo_group "$DEMO_PID"
    fi
    wait_for 30 eval '[ "$(layout)" = "$DESKTOP" ]' ||
        fail "fullscreen ($way): the layout did not come back: $(layout)"
    echo "ok: fullscreen ($way): the primary output alone switched, the scene on it, the layout back"
done
