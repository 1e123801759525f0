#!/bin/bash
# The demo's music end to end, through SDL's disk audio driver (raw S16LE stereo to a file):
#  1. the track is audible from the end of loading and loops with no gap or click at its seam;
#  2. without the music file the demo runs silently and says nothing;
#  3. a sound system that cannot start tells "Error" and the process ends with status 1.
# Usage: music.sh <build dir>. FROSTLUME_DISKAUDIODELAY (ms per 2048-frame buffer, default 2)
# sets how fast the driver writes; 46 plays in real time.
. "$(dirname "$0")/lib.sh"
CHECK=$BUILD/tests/music_seam_check
DELAY=${FROSTLUME_DISKAUDIODELAY:-2}

# Starts the demo writing its sound to a capture file: start_music <working dir> <capture> <driver>.
start_music() {
    SDL_AUDIODRIVER=$3 SDL_DISKAUDIOFILE=$2 SDL_DISKAUDIODELAY=$DELAY start_demo "$1"
    answer_box "FullScreen?" Escape
}

# Escape in the demo's window until it ends; the exit status must be 27.
quit_with_escape() {
    local id
    id=$(find_demo_window) || fail "no demo window (waited up to $(bound 120) s)"
    local end=$((SECONDS + $(bound 60)))
    while [ "$SECONDS" -lt "$end" ]; do
        press_in_window "$id" Escape 2>/dev/null
        wait_for 3 demo_gone && break
    done
    wait_demo_exit
    [ "$DEMO_RC" = 27 ] || fail "exit status $DEMO_RC, expected 27"
}

start_xvfb 1024x768

echo "--- the music loops"
start_music "$BUILD" "$WORK/music.raw" disk
find_demo_window >/dev/null || fail "no demo window (waited up to $(bound 120) s)"
wait_for 150 "$CHECK" ready "$WORK/music.raw" ||
    fail "no loop of music captured within $(bound 150) s"
quit_with_escape
"$CHECK" check "$WORK/music.raw" || fail "the music does not loop cleanly"

echo "--- without the music file"
mkdir -p "$WORK/silent/data"
for n in 1 2 3 4 5 6 7 8; do
    ln -s "$BUILD/data/$n.jpg" "$WORK/silent/data/$n.jpg"
done
start_music "$WORK/silent" "$WORK/silent.raw" disk
find_demo_window >/dev/null || fail "no demo window (waited up to $(bound 120) s)"
# The sound system opens at the end of loading; give a message a second to show up after that.
capture_has_seconds() { [ "$(stat -c %s "$WORK/silent.raw" 2>/dev/null || echo 0)" -ge $(($1 * 176400)) ]; }
wait_for 90 capture_has_seconds 2 ||
    fail "the sound system did not start: no 2 s of sound captured within $(bound 90) s"
sleep 1
find_box "Error" 1 >/dev/null && fail "a message was shown"
demo_gone && fail "the demo did not run on"
quit_with_escape
"$CHECK" quiet "$WORK/silent.raw" || fail "sound without a music file"

echo "--- a sound system that does not start"
start_music "$BUILD" "$WORK/none.raw" no_such_driver
answer_box "Error" Return
wait_demo_exit
[ "$DEMO_RC" = 1 ] || fail "exit status $DEMO_RC, expected 1"

echo "PASS"
