# The Windows program under Wine, as the Linux end-to-end tests drive the Linux one: both answers
# to "FullScreen?", the textured scene, Escape (27), a close request (0), the switch to 800 x 600
# and the desktop's mode back after it, no data (eight "Failed to load data..." boxes, then the
# demo runs on), no sound device (the sound error, exit 1); and frame N of the Windows build byte
# for byte equal to the same frame drawn on Linux for the same seed.
# Before them the unit and GL tests cross-built with the program run through Wine under CTest.
# Usage: windows.sh WINDOWS_BUILD NATIVE_BUILD. Wine runs in a prefix made afresh by this script
# in its own work folder, with a wineserver of its own kept running for the whole script.
. "$(dirname "$0")/lib.sh"
NATIVE=$(cd "${2:?usage: windows.sh <windows build> <native build>}" && pwd)
started=$SECONDS

export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# A silent sound device: ALSA's null output in a home of the test's own.
export HOME="$WORK/home"
mkdir -p "$HOME"
echo 'pcm.!default { type null }' >"$HOME/.asoundrc"
WINESERVER_STARTED=""
stop_wineserver() {
    [ -n "$WINESERVER_STARTED" ] && wineserver -k 2>/dev/null
    WINESERVER_STARTED=""
}
trap 'stop_wineserver; cleanup' EXIT

# --- The manifest, read back from the built program: per-monitor DPI aware, Windows 7 to 11 -------
x86_64-w64-mingw32-windres -i "$BUILD/frostlume.exe" -O rc >"$WORK/resources.rc" ||
    fail "cannot read the resources of frostlume.exe"
python3 - "$WORK/resources.rc" <<'EOF' || fail "frostlume.exe's manifest is missing or incomplete"
import re, sys, xml.etree.ElementTree as tree
rc = open(sys.argv[1]).read()
# The manifest is resource 1 of type 24; windres writes it as C string pieces with "" for ".
block = re.search(r'^1 24 .*?\nBEGIN\n(.*?)\nEND', rc, re.S | re.M)
if not block:
    sys.exit("no resource 1 of type 24 (RT_MANIFEST)")
text = ''.join(bytes(piece.replace('""', '"'), 'ascii').decode('unicode_escape')
               for piece in re.findall(r'"((?:[^"]|"")*)"', block.group(1)))
root = tree.fromstring(text)
def texts(name):
    return [e.text.strip() for e in root.iter() if e.tag.endswith('}' + name)]
def ids():
    return {e.get('Id') for e in root.iter() if e.tag.endswith('}supportedOS')}
wanted_os = {'{35138b9a-5d96-4fbd-8e2d-a2440225f93a}', '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'}
problems = []
if not any(t.split(',')[0].strip() == 'PerMonitorV2' for t in texts('dpiAwareness')):
    problems.append('dpiAwareness is not PerMonitorV2 first: %s' % texts('dpiAwareness'))
if 'true/pm' not in texts('dpiAware'):
    problems.append('dpiAware is not true/pm: %s' % texts('dpiAware'))
if not wanted_os <= ids():
    problems.append('Windows 7 or 10 missing from the supported versions: %s' % sorted(ids()))
if problems:
    sys.exit('; '.join(problems))
EOF
echo "ok: frostlume.exe carries its manifest (PerMonitorV2, Windows 7 to 11)"

# The prefix is made on its own display, before any row's X server: wineboot opens none.
start_xvfb 1024x768
# A wineserver that stays for the whole script, started before anything else of Wine's.
mkdir -p "$WINEPREFIX"
wineserver -p || fail "wineserver did not start"
WINESERVER_STARTED=1
wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot could not make a prefix"
# Without a window manager, let Wine place its windows itself; otherwise DestroyWindow waits.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    fail "cannot set the prefix's registry"
echo "prefix made in $((SECONDS - started)) s"

# --- The unit and GL tests, cross-built, through Wine (CTest's emulator) -------------------------
# The prefix's own services, started by the first program above, hold no pipe of CTest's.
(cd "$BUILD" && ctest --output-on-failure -L 'unit|gl') || fail "the Windows unit and GL tests"
echo "ok: unit and GL tests under Wine ($((SECONDS - started)) s so far)"

# start_wine_demo DIR [EXE]: runs the Windows program (default the build's) with DIR as its
# working directory.
start_wine_demo() {
    start_demo_with "$1" wine "${2:-$BUILD/frostlume.exe}"
}

# answer_wine_box CAPTION KEY: waits for the box, presses KEY in it until it is gone. A box that
# closes on a key press leaves the key held in the server (its release finds no window): it is
# released again.
answer_wine_box() {
    local id end
    id=$(find_box "$1") || fail "no \"$1\" box (waited up to $(bound 60) s)"
    sleep 0.3
    end=$((SECONDS + $(bound 30)))
    while [ "$SECONDS" -lt "$end" ]; do
        xdotool key --window "$id" "$2" 2>/dev/null
        xdotool keyup "$2" 2>/dev/null
        wait_for 2 eval "! xwininfo -id $id 2>/dev/null | grep -q IsViewable" && return 0
    done
    fail "the \"$1\" box stayed for $(bound 30) s of pressing $2"
}

# backdrop_spread X Y: how much the upper half of the window at X,Y varies in a screenshot.
backdrop_spread() {
    screenshot "$WORK/shot.png"
    convert-im6.q16 "$WORK/shot.png" -crop "800x300+$1+$2" -colorspace gray \
        -format '%[fx:standard_deviation*255]' info:
}

# client_geometry ID: "x y width height" of the window's client area on the screen; Wine draws
# the title bar and border itself, around an X window of the client area's own.
client_geometry() {
    xwininfo -children -id "$1" | awk '/^ +0x[0-9a-f]+ .*[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+/ {
        split($(NF - 1), size, /[x+]/); split($NF, at, /\+/); print at[2], at[3], size[1], size[2]
        exit }'
}

# screen_size: the X screen's current size, as WIDTHxHEIGHT.
screen_size() {
    xdpyinfo | awk '/dimensions:/ {print $2; exit}'
}

# --- No: a centred window with the textured scene; Escape ends it with 27 ---------------------
start_wine_demo "$BUILD"
answer_wine_box "FullScreen?" n
id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
wait_frames 4
read -r x y _ _ <<<"$(window_geometry "$id")"
# Centred by the client area's size on the 1024 x 768 screen, the title bar and border outside.
[ "$x" = 112 ] && [ "$y" = 84 ] || fail "window at $x,$y, not centred"
read -r x y w h <<<"$(client_geometry "$id")"
[ "$w" = 800 ] && [ "$h" = 600 ] || fail "client area is ${w}x$h, not 800x600"
[ -z "$(box_id Error)" ] || fail "an \"Error\" box came"
spread=$(backdrop_spread "$x" "$y")
awk -v s="$spread" 'BEGIN{exit !(s > 8)}' || fail "the backdrop looks flat (spread $spread)"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
echo "ok: windowed, textured scene shown, Escape exits 27"

# --- At 192 DPI (200 %) the window and its picture are as at 96 ------------------------------
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 ||
    fail "cannot set the prefix's DPI"
start_wine_demo "$BUILD"
answer_wine_box "FullScreen?" n
id=$(find_demo_window) || fail "192 DPI: no demo window (waited up to $(bound 120) s)"
wait_frames 4
read -r x y w h <<<"$(client_geometry "$id")"
[ "$w" = 800 ] && [ "$h" = 600 ] || fail "192 DPI: client area is ${w}x$h, not 800x600"
spread=$(backdrop_spread "$x" "$y")
awk -v s="$spread" 'BEGIN{exit !(s > 8)}' || fail "192 DPI: the backdrop looks flat (spread $spread)"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "192 DPI: Escape gave exit status $DEMO_RC, not 27"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1 ||
    fail "cannot set the prefix's DPI back"
echo "ok: at 192 DPI the client area is 800x600 and the scene textured"

# --- A close request ends it with 0 (the question answered with Escape: No, a window) ----------
start_wine_demo "$BUILD"
answer_wine_box "FullScreen?" Escape
id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
wait_frames 2
"$NATIVE/tests/send_close" "$id" || fail "could not send the close request"
wait_demo_exit
[ "$DEMO_RC" = 0 ] || fail "closing gave exit status $DEMO_RC, not 0"
echo "ok: closing the window exits 0"

# --- Yes on a screen that has no 800 x 600 mode: the "GL" question, and both of its answers -----
start_wine_demo "$BUILD"
answer_wine_box "FullScreen?" Return
answer_wine_box "GL" n
answer_wine_box "ERROR" Return
wait_demo_exit
[ "$DEMO_RC" = 1 ] || fail "refusing both gave exit status $DEMO_RC, not 1"
start_wine_demo "$BUILD"
answer_wine_box "FullScreen?" Return
answer_wine_box "GL" Return
id=$(find_demo_window) || fail "no demo window after the windowed fallback"
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x" = 112 ] && [ "$y" = 84 ] || fail "fallback window at $x,$y, not centred"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
echo "ok: no 800x600 mode: the GL question, No closes, Yes runs windowed"

# --- Yes with an 800 x 600 mode: the screen switches, and is back after Escape -----------------
xrandr --newmode frostlume800 40 800 840 968 1056 600 601 605 628 +hsync +vsync >/dev/null 2>&1
xrandr --addmode screen frostlume800 2>/dev/null || fail "cannot add the 800x600 mode to Xvfb"
before=$(screen_size)
start_wine_demo "$BUILD"
answer_wine_box "FullScreen?" Return
if ! id=$(find_demo_window); then
    echo "--- captions on the display:" >&2
    xwininfo -root -tree 2>/dev/null | grep -o '"[^"]*"' | sort -u | head -n 20 >&2
    fail "no demo window in fullscreen (the screen is $(screen_size))"
fi
wait_for 30 eval '[ "$(screen_size)" = 800x600 ]' ||
    fail "the screen is $(screen_size) in fullscreen, not 800x600"
wait_frames 2
read -r x y w h <<<"$(window_geometry "$id")"
[ "$x" = 0 ] && [ "$y" = 0 ] && [ "$w" = 800 ] && [ "$h" = 600 ] ||
    fail "fullscreen window is ${w}x$h at $x,$y"
spread=$(backdrop_spread 0 0)
awk -v s="$spread" 'BEGIN{exit !(s > 8)}' || fail "the fullscreen backdrop looks flat ($spread)"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
wait_for 30 eval '[ "$(screen_size)" = "$before" ]' ||
    fail "the screen stayed $(screen_size) after the demo, not $before"
echo "ok: fullscreen switches to 800x600 and the desktop's $before comes back"

# --- No data: eight "Failed to load data..." boxes, then the demo runs on ---------------------
mkdir -p "$WORK/nodata"
cp "$BUILD/frostlume.exe" "$WORK/nodata/"
start_wine_demo "$WORK/nodata" "$WORK/nodata/frostlume.exe"
answer_wine_box "FullScreen?" n
for n in 1 2 3 4 5 6 7 8; do
    answer_wine_box "Error" Return
done
id=$(find_demo_window) || fail "no demo window after the eight boxes"
wait_frames 2
[ -z "$(box_id Error)" ] || fail "a ninth \"Error\" box came"
kill -0 "$DEMO_PID" 2>/dev/null || fail "the demo did not run on without its data"
press_in_window "$id" Escape
wait_demo_exit
[ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
echo "ok: no data: eight boxes, then the demo runs on"

# --- No sound device: the sound error, then exit 1 --------------------------------------------
# Wine's audio driver list made empty: no sound device at all. The key is read back, for a reg
# that failed would leave the sound working and the row waiting for a box that never comes.
audio_key='HKCU\Software\Wine\Drivers'
for attempt in 1 2 3; do
    wine reg add "$audio_key" /v Audio /d '' /f >/dev/null 2>&1
    wine reg query "$audio_key" /v Audio 2>/dev/null | grep -q Audio && break
    [ "$attempt" = 3 ] && fail "the prefix's sound could not be turned off"
done
start_wine_demo "$BUILD"
answer_wine_box "FullScreen?" n
if ! id=$(find_box "Error" 120); then
    echo "--- the audio key: $(wine reg query "$audio_key" /v Audio 2>&1 | tr -s '\r\n' ' ')" >&2
    kill -0 "$DEMO_PID" 2>/dev/null && echo "--- the demo still runs" >&2 ||
        echo "--- the demo has ended" >&2
    echo "--- captions on the display:" >&2
    xwininfo -root -tree 2>/dev/null | grep -o '"[^"]*"' | sort -u | head -n 20 >&2
    fail "no sound error box"
fi
xwininfo -id "$id" | grep -q . || fail "the sound error box went away"
answer_wine_box "Error" Return
wait_demo_exit
[ "$DEMO_RC" = 1 ] || fail "the sound error gave exit status $DEMO_RC, not 1"
wine reg delete "$audio_key" /v Audio /f >/dev/null 2>&1
echo "ok: no sound device: the sound error, exit 1"

# --- Frame N for the same seed, Windows and Linux ------------------------------------------------
for frame in 1 700; do
    (cd "$NATIVE" && "$NATIVE/tests/frame_dump" 7 "$frame" "$WORK/linux-$frame.ppm") ||
        fail "the Linux frame_dump failed"
    (cd "$BUILD" && wine "$BUILD/frame_dump.exe" 7 "$frame" "$WORK/windows-$frame.ppm") ||
        fail "the Windows frame_dump failed"
    if ! cmp -s "$WORK/linux-$frame.ppm" "$WORK/windows-$frame.ppm"; then
        differing=$(compare-im6.q16 -metric AE "$WORK/linux-$frame.ppm" \
            "$WORK/windows-$frame.ppm" null: 2>&1)
        fail "frame $frame differs from Linux in $differing pixels"
    fi
done
echo "ok: frames 1 and 700 (letters on screen) for seed 7 are byte for byte the Linux ones"
echo "windows e2e: $((SECONDS - started)) s"
