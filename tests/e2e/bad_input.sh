#!/bin/bash
# The real program against bad input: broken picture and music files and a hostile environment.
# Each row of the table below is one run in a fresh working directory made from the good data
# with one thing broken. Every row checks its own outcome and, on top of it, that the demo did not
# crash or hang (exact exit status, bounded waits) and wrote nothing: the working directory is
# unchanged entry for entry and byte for byte, and HOME, the XDG folders and TMPDIR point into a
# scratch folder that must stay empty.
# Usage: bad_input.sh <build dir> [row name...]; with names, only those rows run. A row that
# cannot be set up on this machine says why and counts as skipped, never as a failure.
# E2E_READ_ONLY_WAY=namespace|user picks how the read-only row makes its folder (default: the
# first that works here).
. "$(dirname "$0")/lib.sh"
GOOD=$BUILD/data
FIXTURES=$WORK/fixtures
CAPTURE=$WORK/capture.raw
SCRATCH=$WORK/scratch
ROW=""
ROW_EXPECT=""

# Every failure, also one found by a helper of lib.sh, names the row and what the row expected.
eval "lib_$(declare -f fail)"
fail() {
    if [ -n "$ROW" ]; then
        lib_fail "row $ROW (expected: $ROW_EXPECT): $*"
    else
        lib_fail "$@"
    fi
}

# The sound system opens at the very end of loading, so audio in the capture means loading is over.
capture_bytes() { stat -c %s "$CAPTURE" 2>/dev/null || echo 0; }
capture_has() { [ "$(capture_bytes)" -ge "$1" ]; }
capture_silent() { [ "$(tr -d '\0' <"$CAPTURE" | head -c 1 | wc -c)" = 0 ]; }

# --- fixtures, made once per run ---------------------------------------------------------------
# jpeg NAME SIZE OPTIONS...: an ImageMagick picture written as JPEG.
jpeg() {
    local name=$1 size=$2
    shift 2
    convert-im6.q16 -size "$size" "$@" -quality 95 "jpeg:$FIXTURES/$name" ||
        fail "could not make the fixture $name"
}

make_fixtures() {
    mkdir -p "$FIXTURES"
    jpeg one_pixel.jpg 1x1 xc:'rgb(200,60,40)'
    # Odd sides, the left half one colour and the right half another.
    jpeg npot.jpg 301x201 xc:'rgb(40,160,90)' -fill 'rgb(150,80,210)' -draw 'rectangle 151,0 300,200'
    jpeg gray.jpg 64x48 xc:'gray(110)' -colorspace Gray -type Grayscale
    jpeg progressive.jpg 256x192 xc:'rgb(230,170,30)' -interlace JPEG
    jpeg cmyk.jpg 64x48 xc:'rgb(30,90,220)' -colorspace CMYK
    convert-im6.q16 -size 64x48 xc:'rgb(30,90,220)' "png:$FIXTURES/png.jpg"
    # A good picture whose scan data is replaced by other compressed bytes after the header.
    local sos
    sos=$(LC_ALL=C grep -obUaP '\xff\xda' "$GOOD/1.jpg" | head -n1 | cut -d: -f1)
    [ -n "$sos" ] || fail "no scan in $GOOD/1.jpg"
    head -c $((sos + 64)) "$GOOD/1.jpg" >"$FIXTURES/corrupt.jpg"
    tail -c +300001 "$GOOD/namaste.mp3" | head -c 80000 >>"$FIXTURES/corrupt.jpg"
    printf '\xff\xd9' >>"$FIXTURES/corrupt.jpg"
    # A small baseline JPEG whose frame header claims 60000 x 60000 pixels.
    jpeg huge.jpg 16x16 xc:'rgb(30,90,220)'
    local sof
    sof=$(LC_ALL=C grep -obUaP '\xff\xc0' "$FIXTURES/huge.jpg" | head -n1 | cut -d: -f1)
    [ -n "$sof" ] || fail "no baseline frame header in the small JPEG"
    printf '\xea\x60\xea\x60' | dd of="$FIXTURES/huge.jpg" bs=1 seek=$((sof + 5)) conv=notrunc 2>/dev/null
    [ "$(od -An -tx1 -j $((sof + 5)) -N 4 "$FIXTURES/huge.jpg" | tr -d ' ')" = ea60ea60 ] ||
        fail "the patched header does not claim 60000x60000"
    echo "this is a text file, not an MP3" >"$FIXTURES/text.mp3"
    # 21 minutes at 32 kHz, past the 20 minutes the music is decoded to: 10 s of a tone repeated.
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=32000:duration=10" -ac 2 \
        -b:a 32k -write_xing 0 -id3v2_version 0 "$FIXTURES/tone32k.mp3" ||
        fail "could not make the fixture tone32k.mp3"
    for _ in $(seq 126); do cat "$FIXTURES/tone32k.mp3"; done >"$FIXTURES/long32k.mp3"
    # The system's font configuration with one element fontconfig does not know: it warns on
    # stderr and goes on.
    cat >"$FIXTURES/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <frostlume-unknown-element/>
</fontconfig>
CONF
}

# --- the table -----------------------------------------------------------------------------------
# row | what is broken: a shell command run in the row's working directory, which holds a copy of
#       the good data (no "|" in it; the helpers below break the start instead of the files)
#     | outcome and its arguments (see describe_outcome and check_outcome)
TABLE='
picture-missing      | rm data/1.jpg                                        | refused
picture-empty        | : >data/1.jpg                                        | refused
picture-truncated    | head -c 5000 "$GOOD/1.jpg" >data/1.jpg               | refused
picture-corrupt      | cp "$FIXTURES/corrupt.jpg" data/1.jpg                | refused
picture-png          | cp "$FIXTURES/png.jpg" data/1.jpg                    | refused
picture-directory    | rm data/1.jpg; mkdir data/1.jpg                      | refused
picture-fifo         | rm data/1.jpg; mkfifo data/1.jpg                     | refused
picture-dev-zero     | ln -sf /dev/zero data/1.jpg                          | refused
picture-60000        | cp "$FIXTURES/huge.jpg" data/1.jpg                   | refused
picture-cmyk         | cp "$FIXTURES/cmyk.jpg" data/1.jpg                   | refused
picture-1x1          | cp "$FIXTURES/one_pixel.jpg" data/1.jpg              | textured rgb(200,60,40)
picture-npot         | cp "$FIXTURES/npot.jpg" data/1.jpg                   | halves rgb(40,160,90) rgb(150,80,210)
picture-gray         | cp "$FIXTURES/gray.jpg" data/1.jpg                   | textured rgb(110,110,110)
picture-progressive  | cp "$FIXTURES/progressive.jpg" data/1.jpg            | textured rgb(230,170,30)
music-missing        | rm data/namaste.mp3                                  | silent
music-empty          | : >data/namaste.mp3                                  | silent
music-truncated      | head -c 100000 "$GOOD/namaste.mp3" >data/namaste.mp3 | runs
music-text           | cp "$FIXTURES/text.mp3" data/namaste.mp3             | silent
music-directory      | rm data/namaste.mp3; mkdir data/namaste.mp3          | silent
music-fifo           | rm data/namaste.mp3; mkfifo data/namaste.mp3         | silent
music-long-32k       | cp "$FIXTURES/long32k.mp3" data/namaste.mp3          | cut-music
no-display           | no_display                                           | no-display
no-audio-device      | no_audio_device                                      | sound-init-error
no-audio-no-stderr   | no_audio_device; close_descriptors 2                 | sound-init-error
no-output-fc-warning | fontconfig_warning; close_descriptors 1 2            | runs
fullscreen-refused   | true # the 1024x768 screen has no 800x600 mode       | fallback-windowed
fullscreen-declined  | true # the 1024x768 screen has no 800x600 mode       | fallback-declined
no-data-folder       | rm -r data; lone_program                             | eight-boxes-silent
read-only-directory  | read_only                                            | read-only
'

# What each outcome promises, for the failure message.
describe_outcome() {
    case $1 in
    refused) echo 'one "Failed to load data..." box (caption "Error"), then runs with a white backdrop; Escape exits 27' ;;
    textured) echo "no box, runs with the backdrop in $2; Escape exits 27" ;;
    halves) echo "no box, runs with the backdrop's left half in $2 and right half in $3; Escape exits 27" ;;
    silent) echo "no box, runs silent; Escape exits 27" ;;
    runs) echo "no box, runs (sound allowed); Escape exits 27" ;;
    cut-music) echo "no box, runs with music and says on stderr that only its first 20 minutes play; Escape exits 27" ;;
    no-display) echo 'exit status 1 at once, the question and "no display found" on stderr' ;;
    sound-init-error) echo 'after loading, one box (caption "Error"), then exit status 1' ;;
    fallback-windowed) echo 'the "GL" question; Yes runs in a centred 800x600 window; Escape exits 27' ;;
    fallback-declined) echo 'the "GL" question; No gives "Program will now close." (caption "ERROR"), exit status 1' ;;
    eight-boxes-silent) echo 'eight "Failed to load data..." boxes, then runs silent with a white backdrop; Escape exits 27' ;;
    read-only) echo "runs normally from a folder it cannot write to (backdrop textured, music audible); Escape exits 27" ;;
    esac
}

# --- what a row can break besides the files ---------------------------------------------------
# Each sets what launch reads; run_row resets them for every row. ROW_SKIP, when set, is why the
# row cannot be set up on this machine.
reset_row_start() {
    ROW_NO_DISPLAY="" ROW_NO_AUDIO="" ROW_CLOSE="" ROW_READ_ONLY="" ROW_SKIP="" ROW_PROGRAM=""
    ROW_ENV=()
}
# no_display: DISPLAY unset.
no_display() { ROW_NO_DISPLAY=1; }
# no_audio_device: no SDL_AUDIODRIVER, and every driver SDL has is pointed at nothing, also on a
# machine with a sound server (PulseAudio, PipeWire, ALSA, OSS, sndio).
no_audio_device() { ROW_NO_AUDIO=1; }
# close_descriptors N...: the demo starts with these of its descriptors 0-2 closed.
close_descriptors() { ROW_CLOSE="$*"; }
# lone_program: a copy of the program with no data/ beside it (the program looks there when the
# working directory has none).
lone_program() {
    mkdir -p "$WORK/lone" && cp "$BUILD/frostlume" "$WORK/lone/" && ROW_PROGRAM=$WORK/lone/frostlume
}
# fontconfig_warning: a font configuration that works but makes fontconfig warn on stderr.
fontconfig_warning() { ROW_ENV+=(FONTCONFIG_FILE="$FIXTURES/fonts.conf"); }
# read_only: the working directory cannot be written to. Root ignores file modes, so root either
# bind-mounts the folder read-only over itself in a mount namespace of the demo's own (where one
# can be made) or runs the demo as the unprivileged user nobody (where the demo is reachable for
# that user); anyone else simply runs it in a folder without write permission.
read_only() {
    ROW_READ_ONLY=${E2E_READ_ONLY_WAY:-}
    if [ "$(id -u)" != 0 ]; then
        ROW_READ_ONLY=modes
        chmod -R a-w .
        return
    fi
    if [ -z "$ROW_READ_ONLY" ] || [ "$ROW_READ_ONLY" = namespace ]; then
        if unshare -m true 2>/dev/null; then
            ROW_READ_ONLY=namespace
            return
        fi
        [ -n "$ROW_READ_ONLY" ] && { ROW_SKIP="no mount namespace can be made here (unshare -m)"; return; }
    fi
    ROW_READ_ONLY=user
    if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
        ROW_SKIP="no mount namespace can be made here (unshare -m), and no setpriv or no user nobody"
    elif ! as_nobody test -x "$BUILD/frostlume"; then
        ROW_SKIP="no mount namespace can be made here (unshare -m), and the user nobody cannot reach $BUILD/frostlume"
    else
        chmod -R a-w .
    fi
}
as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }

# break_row BREAK DIR: makes the working directory DIR for the row from the good data and runs
# the row's break in it, in this shell, so the helpers above can set what launch reads.
break_row() {
    local dir=$2
    mkdir -p "$dir"
    cp -r "$GOOD" "$dir/data"
    reset_row_start
    pushd "$dir" >/dev/null || fail "no folder $dir"
    eval "$1" || fail "could not break the row: $1"
    popd >/dev/null || fail "cannot go back from $dir"
}

# launch ROW DIR: starts the demo for the row with a clean environment: only what the row needs,
# HOME, XDG folders and TMPDIR in the scratch folder, sound to the capture file.
launch() {
    local dir=$2
    local vars=(PATH="$PATH" HOME="$SCRATCH" TMPDIR="$SCRATCH" XDG_RUNTIME_DIR="$SCRATCH"
        XDG_CONFIG_HOME="$SCRATCH/config" XDG_CACHE_HOME="$SCRATCH/cache"
        XDG_DATA_HOME="$SCRATCH/data" XDG_STATE_HOME="$SCRATCH/state"
        # Mesa (llvmpipe) otherwise keeps its shader cache in $XDG_CACHE_HOME/mesa_shader_cache.
        MESA_SHADER_CACHE_DISABLE=true)
    local name
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        [ -n "${!name:-}" ] && vars+=("$name=${!name}")
    done
    [ -n "$ROW_NO_DISPLAY" ] || vars+=(DISPLAY="$DISPLAY")
    if [ -n "$ROW_NO_AUDIO" ]; then
        vars+=(PULSE_SERVER=unix:/nonexistent/frostlume PULSE_CLIENTCONFIG=/dev/null
            PIPEWIRE_REMOTE=/nonexistent/frostlume PIPEWIRE_RUNTIME_DIR=/nonexistent/frostlume
            ALSA_CONFIG_PATH=/dev/null AUDIODEV=/nonexistent/frostlume
            AUDIODEVICE=/nonexistent/frostlume)
    else
        vars+=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$CAPTURE" SDL_DISKAUDIODELAY=10)
    fi
    vars+=("${ROW_ENV[@]}")
    local run=(env -i "${vars[@]}" "${ROW_PROGRAM:-$BUILD/frostlume}")
    if [ -n "$ROW_CLOSE" ]; then
        local closing="" n
        for n in $ROW_CLOSE; do closing="$closing $n>&-"; done
        # shellcheck disable=SC2016 # expanded by the inner shell
        run=(sh -c "exec $closing; exec \"\$@\"" sh "${run[@]}")
    fi
    case $ROW_READ_ONLY in
    namespace)
        # The folder is bind-mounted read-only over itself in a mount namespace of the demo's own;
        # the shell enters it again (its old handle is writable) and refuses to start the demo
        # unless writing there is really refused.
        # shellcheck disable=SC2016 # expanded by the inner shell
        run=(unshare -m sh -c 'mount --bind "$1" "$1" &&
            mount -o remount,ro,bind "$1" && cd "$1" && [ ! -w . ] || {
                echo "cannot make $1 read-only" >&2; exit 97; }
            shift; exec "$@"' sh "$dir" "${run[@]}") ;;
    user | modes)
        # Every folder on the way must let the user pass; the capture file is the only thing the
        # demo may write, and the scratch folder is the user's own (it must stay empty).
        chmod a+x "$WORK"
        if [ "$ROW_READ_ONLY" = user ]; then
            : >"$CAPTURE"
            chown nobody "$CAPTURE" "$SCRATCH"
            as_nobody test -w "$dir" && fail "the user nobody can write to $dir"
            # shellcheck disable=SC2016 # expanded by the inner shell
            run=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "${run[@]}")
        else
            [ -w "$dir" ] && fail "$dir is still writable"
        fi ;;
    esac
    start_demo_with "$dir" "${run[@]}"
}

# --- checks -------------------------------------------------------------------------------------
# fraction_near X Y W H COLOUR: the share of screen pixels in the rectangle within 10 % of COLOUR.
fraction_near() {
    convert-im6.q16 "$WORK/shot.png" -crop "$3x$4+$1+$2" +repage -fuzz 10% \
        -fill black +opaque "$5" -fill white -opaque "$5" -colorspace gray -format '%[fx:mean]' info:
}

# backdrop_is KIND ARGS: one screenshot of the demo's window judged by KIND:
#   white                 most of the window is plain white (the backdrop drew untextured)
#   colour C              most of the window is C and little is white
#   halves A B            the left quarter is mostly A and the right quarter mostly B
#   picture               the good backdrop: little white, the upper half varies
WIN_X=0 WIN_Y=0 WIN_W=0 WIN_H=0
backdrop_is() {
    screenshot "$WORK/shot.png"
    local x=$WIN_X y=$WIN_Y w=$WIN_W h=$WIN_H q=$((WIN_W / 4)) white
    white=$(fraction_near "$x" "$y" "$w" "$h" white)
    LAST_LOOK="white share $white"
    case $1 in
    white) awk -v f="$white" 'BEGIN{exit !(f > 0.7)}' ;;
    colour)
        local share
        share=$(fraction_near "$x" "$y" "$w" "$h" "$2")
        LAST_LOOK="$LAST_LOOK, share of $2 $share"
        awk -v f="$share" -v wh="$white" 'BEGIN{exit !(f > 0.6 && wh < 0.1)}' ;;
    halves)
        local left right
        left=$(fraction_near "$x" "$y" "$q" "$h" "$2")
        right=$(fraction_near $((x + w - q)) "$y" "$q" "$h" "$3")
        LAST_LOOK="$LAST_LOOK, left share of $2 $left, right share of $3 $right"
        awk -v l="$left" -v r="$right" -v wh="$white" 'BEGIN{exit !(l > 0.6 && r > 0.6 && wh < 0.1)}' ;;
    picture)
        local spread
        spread=$(convert-im6.q16 "$WORK/shot.png" -crop "${w}x$((h / 2))+$x+$y" -colorspace gray \
            -format '%[fx:standard_deviation*255]' info:)
        LAST_LOOK="$LAST_LOOK, upper half spread $spread"
        awk -v s="$spread" -v wh="$white" 'BEGIN{exit !(s > 8 && wh < 0.2)}' ;;
    esac
}

# expect_backdrop KIND ARGS: frames keep coming, so looks are allowed for a while before judging.
expect_backdrop() {
    local end=$((SECONDS + $(bound 20)))
    while :; do
        backdrop_is "$@" && return 0
        demo_gone && fail "the demo died before the backdrop showed as $*"
        [ "$SECONDS" -ge "$end" ] && break
        sleep 1
    done
    fail "the backdrop is not $* after $(bound 20) s of looking ($LAST_LOOK)"
}

# Waits for the demo's window and notes where it is.
take_window() {
    WIN_ID=$(find_demo_window 120) || fail "no demo window (waited up to $(bound 120) s)"
    read -r WIN_X WIN_Y WIN_W WIN_H <<<"$(window_geometry "$WIN_ID")"
}

# Waits until loading is over (the sound system has written a second of audio).
loaded_or_gone() { capture_has 176400 || demo_gone; }
wait_loaded() {
    wait_for 120 loaded_or_gone ||
        fail "loading did not end: no second of audio captured within $(bound 120) s"
    if demo_gone; then
        wait_demo_exit 1
        fail "the demo ended with status $DEMO_RC while loading"
    fi
}

# Escape in the demo's window until it ends; the exit status must be 27.
quit_with_escape() {
    local end=$((SECONDS + $(bound 60)))
    while [ "$SECONDS" -lt "$end" ]; do
        press_in_window "$WIN_ID" Escape 2>/dev/null
        wait_for 5 demo_gone && break
    done
    wait_demo_exit 30
    [ "$DEMO_RC" = 27 ] || fail "exit status $DEMO_RC, expected 27"
}

no_more_boxes() {
    find_box "Error" 1 >/dev/null && fail "an unexpected \"Error\" box"
    demo_gone && fail "the demo did not run on"
    return 0
}

# check_outcome OUTCOME ARGS: drives the demo through the row's outcome.
check_outcome() {
    local outcome=$1
    shift
    case $outcome in
    no-display)
        wait_demo_exit 30
        [ "$DEMO_RC" = 1 ] || fail "exit status $DEMO_RC"
        grep -q "FullScreen?: Fullscreen?" "$WORK/demo.err" || fail "the question is not on stderr"
        grep -q "no display found" "$WORK/demo.err" || fail "no reason on stderr"
        return ;;
    fallback-windowed | fallback-declined)
        answer_box "FullScreen?" Return
        if [ "$outcome" = fallback-declined ]; then
            answer_box "GL" Escape
            answer_box "ERROR" Return
            wait_demo_exit 30
            [ "$DEMO_RC" = 1 ] || fail "exit status $DEMO_RC, expected 1"
            return
        fi
        answer_box "GL" Return
        take_window
        [ "$WIN_X $WIN_Y $WIN_W $WIN_H" = "112 84 800 600" ] ||
            fail "window at $WIN_X,$WIN_Y size ${WIN_W}x$WIN_H"
        wait_loaded
        expect_backdrop picture
        quit_with_escape
        return ;;
    esac
    answer_box "FullScreen?" Escape
    case $outcome in
    refused) answer_box "Error" Return ;;
    eight-boxes-silent) for _ in 1 2 3 4 5 6 7 8; do answer_box "Error" Return; done ;;
    sound-init-error)
        take_window
        answer_box "Error" Return
        wait_demo_exit 30
        [ "$DEMO_RC" = 1 ] || fail "exit status $DEMO_RC, expected 1"
        return ;;
    esac
    take_window
    wait_loaded
    no_more_boxes
    case $outcome in
    refused | eight-boxes-silent) expect_backdrop white ;;
    textured) expect_backdrop colour "$1" ;;
    halves) expect_backdrop halves "$1" "$2" ;;
    read-only | silent | runs | cut-music) expect_backdrop picture ;;
    esac
    quit_with_escape
    case $outcome in
    silent | eight-boxes-silent) capture_silent || fail "sound was played" ;;
    read-only) capture_silent && fail "no music was played" ;;
    cut-music)
        capture_silent && fail "no music was played"
        grep -q "is longer than 20 minutes: only its first 20 minutes play" "$WORK/demo.err" ||
            fail "no word on stderr that the music is cut" ;;
    esac
    return 0
}

# run_row ROW BREAK OUTCOME ARGS: one row from a fresh working directory to the checks that
# nothing was written.
SKIPPED=""
run_row() {
    ROW=$1
    local brk=$2
    shift 2
    ROW_EXPECT="$brk: $(describe_outcome "$@")"
    local dir=$WORK/run-$ROW start=$SECONDS
    rm -rf "$SCRATCH" "$CAPTURE"
    mkdir -m 700 "$SCRATCH"
    break_row "$brk" "$dir"
    if [ -n "$ROW_SKIP" ]; then
        echo "skip $ROW: $ROW_SKIP"
        SKIPPED="$SKIPPED $ROW"
        chmod -R u+w "$dir"
        rm -rf "$dir"
        return
    fi
    local before
    before=$(tree_manifest "$dir")
    launch "$ROW" "$dir"
    check_outcome "$@"
    [ "$(tree_manifest "$dir")" = "$before" ] ||
        fail "the working directory changed: $(diff <(echo "$before") <(tree_manifest "$dir") | head -n 5)"
    [ -z "$(ls -A "$SCRATCH")" ] ||
        fail "written to the home and XDG folders: $(find "$SCRATCH" -mindepth 1 | head -n 5)"
    chmod -R u+w "$dir"
    rm -rf "$dir" "$CAPTURE"
    echo "ok $ROW ($((SECONDS - start)) s): $ROW_EXPECT"
}

make_fixtures
shift
while IFS='|' read -r -u 3 row brk outcome; do
    row=${row//[[:space:]]/}
    [ -n "$row" ] || continue
    if [ $# -gt 0 ] && [[ " $* " != *" $row "* ]]; then
        continue
    fi
    # A new X server for each row, so no key or focus state of one row reaches the next. It runs
    # with -noreset, so it stays up between the demo's clients (boxes, window) with none connected.
    start_xvfb 1024x768
    brk=${brk#"${brk%%[![:space:]]*}"}
    # shellcheck disable=SC2086 # the outcome's words are its arguments
    run_row "$row" "${brk%"${brk##*[![:space:]]}"}" $outcome
done 3<<<"$TABLE"
if [ -n "$SKIPPED" ]; then
    echo "PASS (skipped:$SKIPPED)"
else
    echo "PASS"
fi
