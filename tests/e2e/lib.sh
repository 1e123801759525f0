# Helpers for the end-to-end scripts that run the demo: a private Xvfb, the demo, its boxes and
# its window, over base.sh (the build, waits, failing, process groups, the sanitisers' reports).
# Each script sources this with the build directory as $1. The display guardian leaves the
# demo's process group; it ends by itself once its demo has gone, or with the X server.
. "$(dirname "${BASH_SOURCE[0]}")/base.sh"
PRIVATE_XVFB_FUNCTIONS_ONLY=1 . "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
XVFB_PID=""

# start_xvfb WIDTHxHEIGHT: a fresh X server on a free display, exported as DISPLAY; one started
# before by this script is stopped first.
start_xvfb() {
    private_xvfb_stop
    private_xvfb_start "$1" "$WORK/xvfb.log" || fail "Xvfb did not start within $(bound 30) s"
    XVFB_PID=$PRIVATE_XVFB_PID
}

# free_display: a display number no X server uses now.
free_display() {
    local n
    for n in $(shuf -i 100-999 -n 50); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

# start_demo [dir]: runs the demo with dir (default the build folder) as working directory.
start_demo() {
    start_demo_with "${1:-$BUILD}" env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$BUILD/frostlume"
}

# box_id CAPTION: the X window id of the message box with this caption, if one is on screen.
box_id() {
    xwininfo -root -tree 2>/dev/null | awk -v c="\"$1\"" 'index($0, c) {print $1; exit}'
}

# find_box CAPTION [seconds]: prints the X window id of the message box with this caption;
# false when the demo ends or the bound (default 60 s) runs out first.
find_box() {
    local end=$((SECONDS + $(bound "${2:-60}"))) id
    while :; do
        id=$(box_id "$1")
        [ -n "$id" ] && { echo "$id"; return 0; }
        demo_gone && return 1
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

# answer_box CAPTION KEY: waits for the box, presses KEY in it until it is gone. A box lives in
# a child process of the demo, and the next box may reuse the X window id, so the box counts as
# gone when its process has ended. The box answered before may linger for a moment, its process
# not yet reaped and its window not yet gone: a box counts only with a live process other than
# that one, and its window is looked up again before each press. A box takes keys only once it
# has drawn itself, which takes a while on a busy machine: the key is pressed again while the
# same box stays.
ANSWERED_BOX=""
answer_box() {
    local id box end
    id=$(find_box "$1") || fail "no \"$1\" box (waited up to $(bound 60) s)"
    end=$((SECONDS + $(bound 30)))
    while :; do
        box=$(box_process) && [ "$box" != "$ANSWERED_BOX" ] &&
            [ "$(ps -o stat= -p "$box" 2>/dev/null | cut -c1)" != Z ] && break
        demo_gone && fail "the demo ended before its \"$1\" box"
        [ "$SECONDS" -ge "$end" ] && fail "the \"$1\" box has no process"
        sleep 0.1
    done
    sleep 0.3
    end=$((SECONDS + $(bound 30)))
    while [ "$SECONDS" -lt "$end" ]; do
        id=$(box_id "$1")
        [ -n "$id" ] && xdotool key --window "$id" "$2" 2>/dev/null
        if wait_for 2 eval "! kill -0 $box"; then
            ANSWERED_BOX=$box
            return 0
        fi
    done
    fail "the \"$1\" box stayed for $(bound 30) s of pressing $2"
}

# box_process: the PID of the demo's child that shows its message box (the newest child: the
# display guardian, when there is one, was started before any box of the running demo).
box_process() {
    local pid
    pid=$(pgrep -n -P "$DEMO_PID") || return 1
    echo "$pid"
}

# find_demo_window [seconds]: prints the id of the window titled "Frostlume !!!"; false when
# the demo ends or the bound (default 120 s) runs out first.
find_demo_window() {
    local end=$((SECONDS + $(bound "${1:-120}"))) id
    while :; do
        id=$(xdotool search --name '^Frostlume !!!$' 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        demo_gone && return 1
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

# window_geometry ID: prints "x y width height" of a window's client area on the screen.
window_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# screenshot FILE: the whole screen as PNG.
screenshot() {
    import-im6.q16 -display "$DISPLAY" -window root "$1" 2>/dev/null || fail "screenshot failed"
}

# check_backdrop_textured SHOT X Y: the backdrop in the screenshot SHOT of the window whose client
# area starts at X,Y is a picture, not one flat colour: the upper half of the window varies.
check_backdrop_textured() {
    local spread
    spread=$(convert-im6.q16 "$1" -crop "800x300+$2+$3" -colorspace gray \
        -format '%[fx:standard_deviation*255]' info:)
    awk -v s="$spread" 'BEGIN{exit !(s > 8)}' || fail "the backdrop looks flat (spread $spread)"
}

# expect_textured_scene: answers "FullScreen?" with No; the demo's window must come with no
# "Error" box on the way, show a textured backdrop (its upper half varies, not one flat colour)
# and end with status 27 on Escape.
expect_textured_scene() {
    local id x y
    answer_box "FullScreen?" Escape
    id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
    wait_frames 4
    [ -z "$(box_id Error)" ] || fail "a \"Failed to load data...\" box came"
    read -r x y _ _ <<<"$(window_geometry "$id")"
    screenshot "$WORK/shot.png"
    check_backdrop_textured "$WORK/shot.png" "$x" "$y"
    press_in_window "$id" Escape
    wait_demo_exit
    [ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
}

# press_in_window ID KEY: sends a key to the demo's window. A key that ends the demo can stay
# held in the server: the window is gone before xdotool sends the release, which then finds no
# window. The next demo on the display reads the held key when its window takes the focus (as
# an Escape, it ends at once with 27), so the key is released again.
press_in_window() {
    xdotool key --window "$1" "$2"
    xdotool keyup "$2" 2>/dev/null
}

# wait_frames SECONDS: lets the demo draw for a while (llvmpipe is slow).
wait_frames() {
    sleep "$1"
}

