# frostlume-capture from the outside, with no display at all: the bad-input table (each row's
# exit status, its one line on stderr, and no file left behind where none belongs), missing
# data, a closed stderr, the seed, the progress line on a terminal, and every way a capture can
# end in the middle: each signal that ends a process, SIGKILL, and a second run to the same target.
# Each run's stderr is $WORK/demo.err, which a failure shows (base.sh).
. "$(dirname "$0")/base.sh"
CAPTURE=$BUILD/frostlume-capture
unset DISPLAY WAYLAND_DISPLAY

# capture DIR ARGS...: runs the capture in DIR; sets RC.
capture() {
    local dir=$1
    shift
    (cd "$dir" && "$CAPTURE" "$@") >"$WORK/demo.out" 2>"$WORK/demo.err"
    RC=$?
}

# A folder with the demo's data, or with part of it.
mkdir -p "$WORK/full/data" "$WORK/no-pictures/data" "$WORK/no-music/data" "$WORK/out"
cp "$BUILD"/data/*.jpg "$WORK/full/data/"
cp "$BUILD"/data/*.jpg "$WORK/no-music/data/"
cp "$BUILD/data/namaste.mp3" "$WORK/full/data/"
cp "$BUILD/data/namaste.mp3" "$WORK/no-pictures/data/"
small="--size 400x300 --seconds 0.5"

# --- help and version --------------------------------------------------------------------------
capture "$WORK/full" --help
[ $RC = 0 ] && grep -q "^Usage: frostlume-capture OUTPUT" "$WORK/demo.out" || fail "--help (status $RC)"
capture "$WORK/full" --version
[ $RC = 0 ] && grep -qE "^frostlume-capture [0-9]+\.[0-9]+" "$WORK/demo.out" || fail "--version"

# --- bad input: status, the line that says why, nothing written --------------------------------
echo keep >"$WORK/out/exists.mp4"
mkdir "$WORK/out/folder.mp4"
while IFS='|' read -r status pattern args; do
    [ -n "$status" ] || continue
    # shellcheck disable=SC2086
    capture "$WORK/full" $args
    row="'$args'"
    [ "$RC" = "$status" ] || fail "$row: exit status $RC, expected $status"
    grep -qE "^frostlume-capture: .*$pattern" "$WORK/demo.err" || fail "$row: no line matching '$pattern'"
    [ "$(wc -l <"$WORK/demo.err")" -le 2 ] || fail "$row: more than the seed line and one reason"
    check_sanitizer_reports "$row"
    [ "$(cat "$WORK/out/exists.mp4")" = keep ] || fail "$row: the existing file was touched"
    leftovers=$(find "$WORK/out" -mindepth 1 ! -name exists.mp4 ! -name folder.mp4)
    [ -z "$leftovers" ] || fail "$row: left behind: $leftovers"
    echo "ok: $row -> $RC: $(grep -v ': seed ' "$WORK/demo.err" | head -n1)"
done <<ROWS
2|exists \(use -y|$WORK/out/exists.mp4 $small
2|folder.mp4 is a folder|$WORK/out/folder.mp4 -y $small
2|unknown container|$WORK/out/film.avi $small
2|--fps 0: give a whole number from 1 to 240|$WORK/out/film.mp4 --fps 0
2|--pace 241: give a whole number from 1 to 240|$WORK/out/film.mp4 --pace 241
2|--seconds -1: give a decimal length above 0|$WORK/out/film.mp4 --seconds -1
2|--size 801x600: give width x height in even pixels|$WORK/out/film.mp4 --size 801x600
2|--size 0x0: give width x height in even pixels|$WORK/out/film.mp4 --size 0x0
2|--size 6x4: give at least 8x6|$WORK/out/film.mp4 --size 6x4
2|--size 16384x12288: larger than this renderer's limit of 4096x4096|$WORK/out/film.mp4 --size 16384x12288
2|--size 1431655768x1073741826: larger than this renderer's limit|$WORK/out/film.mp4 --size 1431655768x1073741826
2|--crf 4.5: give a whole number, 0 to 51 for H.264 or 0 to 63 for VP9|$WORK/out/film.mp4 --crf 4.5
2|--crf -1: this codec takes 0 to 51|$WORK/out/film.mp4 --crf -1
2|--crf 60: this codec takes 0 to 51|$WORK/out/film.mp4 --crf 60
2|--crf 64: this codec takes 0 to 63|$WORK/out/film.webm --crf 64
2|--preset slowest: give one of ultrafast, |$WORK/out/film.mp4 --preset slowest
2|--preset and --lossless exclude each other|$WORK/out/film.mkv --lossless --preset fast
2|--lossless: .*film.mp4: .*use .mkv|$WORK/out/film.mp4 --lossless
2|--lossless: .*film.webm: .*use .mkv|$WORK/out/film.webm --lossless
2|unknown option --frames|$WORK/out/film.mp4 --frames 10
2|unknown option -film.mp4 \(see --help; a film named so is given as ./-film.mp4\)|-film.mp4 $small
2|unknown option -yZ|$WORK/out/film.mp4 -yZ
2|--seconds 0x10: give a decimal length|$WORK/out/film.mp4 --seconds 0x10
2|--seconds 1e-300: give a decimal length|$WORK/out/film.mp4 --seconds 1e-300
2|--seconds 0.01: shorter than one frame at 60 fps \(give at least 0.0167\)|$WORK/out/film.mp4 --seconds 0.01
2|--seconds 0.3: shorter than one frame at 3 fps \(give at least 0.3334\)|$WORK/out/film.mp4 --seconds 0.3 --fps 3
2|--seed \+3: give a whole number|$WORK/out/film.mp4 --seed +3
2|--pace 0x3c: give a whole number|$WORK/out/film.mp4 --pace 0x3c
2|/.mp4: give the film a name before its extension|$WORK/out/.mp4 $small
2|/out/: give the film a name$|$WORK/out/ $small
2|no output file given|--fps 30
1|cannot write beside .*No such file or directory|$WORK/out/missing-folder/film.mp4 $small
1|cannot write beside /proc/|/proc/frostlume-capture-test.mp4 $small
ROWS

# A leading space is not part of a number.
capture "$WORK/full" "$WORK/out/film.mp4" --fps " 30" $small
[ $RC = 2 ] && grep -q "^frostlume-capture: --fps  30: give a whole number" "$WORK/demo.err" ||
    fail "--fps ' 30': status $RC"
[ -z "$(find "$WORK/out" -mindepth 1 ! -name exists.mp4 ! -name folder.mp4)" ] ||
    fail "--fps ' 30': left a file behind"
echo "ok: --fps ' 30' -> 2"

# --- no display: same seed, same frames; another seed moves only the logo in its corner --------
for name in a b c; do
    seed=7
    [ $name = c ] && seed=8
    capture "$WORK/full" "$WORK/out/$name.mkv" --lossless --seed $seed $small
    [ $RC = 0 ] || fail "lossless capture with seed $seed: status $RC"
    grep -q "seed $seed" "$WORK/demo.err" || fail "the seed $seed is not printed"
    check_sanitizer_reports "seed $seed"
done
# The logo lies within 100 x 75 pixels of the lower left corner at 400 x 300.
frames() { ffmpeg -v error -i "$1" -vf "$2" -f framemd5 - | grep -v '^#'; }
logo_hidden="drawbox=x=0:y=225:w=100:h=75:color=black:t=fill"
if [ "$(frames "$WORK/out/a.mkv" null)" != "$(frames "$WORK/out/b.mkv" null)" ]; then
    fail "two captures with seed 7 differ"
fi
if [ "$(frames "$WORK/out/a.mkv" null)" = "$(frames "$WORK/out/c.mkv" null)" ]; then
    fail "seeds 7 and 8 give the same frames"
fi
if [ "$(frames "$WORK/out/a.mkv" $logo_hidden)" != "$(frames "$WORK/out/c.mkv" $logo_hidden)" ]; then
    fail "seeds 7 and 8 differ outside the logo's corner"
fi
echo "ok: seed 7 twice gives the same frames, seed 8 changes only the logo's corner"
tags=$(ffprobe -v error -select_streams v -show_entries \
    stream=codec_name,pix_fmt,color_range,color_space,color_transfer,color_primaries -of csv=p=0 \
    "$WORK/out/a.mkv")
[ "$tags" = "ffv1,bgr0,pc,gbr,iec61966-2-1,bt709" ] || fail "the lossless film's colour tags: $tags"
echo "ok: the lossless film is tagged full-range RGB in sRGB: $tags"

# --- missing data: a video all the same ------------------------------------------------------
capture "$WORK/no-pictures" "$WORK/out/no-pictures.mp4" $small
[ $RC = 0 ] || fail "missing pictures: status $RC"
for n in 1 2 3 4 5 6 7 8; do
    grep -q "warning: data/$n.jpg: Failed to load data" "$WORK/demo.err" || fail "data/$n.jpg not named"
done
[ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of csv=p=0 "$WORK/out/no-pictures.mp4")" = 30 ] || fail "missing pictures: not 30 frames"
[ "$(grep -c "data/1.jpg" "$WORK/demo.err")" = 1 ] || fail "missing pictures: data/1.jpg said more than once"
grep -q "^frostlume: " "$WORK/demo.err" && fail "missing pictures: a line under the demo's name"
echo "ok: missing pictures: eight warnings naming the files, each once, and a video"

# --- a closed stderr (and stdout): the messages must not land in the film ----------------------
# A closed pipe on stderr: the capture goes on and finishes its film.
closed_run() {
    # shellcheck disable=SC2086
    (cd "$WORK/no-pictures" && "$CAPTURE" "$WORK/out/closed.mp4" $small)
    echo $? >"$WORK/rc"
}
for closed in "2>&-" ">&- 2>&-" "2>&1 | head -n1"; do
    rm -f "$WORK/out/closed.mp4"
    case $closed in
    "2>&-") closed_run 2>&- ;;
    ">&- 2>&-") closed_run >&- 2>&- ;;
    *) closed_run 2>&1 | head -n1 >/dev/null ;;
    esac
    RC=$(cat "$WORK/rc")
    [ "$RC" = 0 ] || fail "stderr $closed: exit status $RC"
    [ -z "$(ffmpeg -v error -i "$WORK/out/closed.mp4" -f null - 2>&1)" ] ||
        fail "stderr $closed: the film does not decode cleanly"
    grep -qa "frostlume\|warning" "$WORK/out/closed.mp4" && fail "stderr $closed: messages in the film"
    echo "ok: stderr $closed: a clean film with no message in it"
done

capture "$WORK/no-music" "$WORK/out/no-music.mp4" $small
[ $RC = 0 ] || fail "missing music: status $RC"
grep -q "warning: the music is missing or unreadable" "$WORK/demo.err" || fail "no music warning"
ffmpeg -v info -i "$WORK/out/no-music.mp4" -map 0:a -af volumedetect -f null - 2>"$WORK/volume"
grep -q "max_volume: -91.0 dB" "$WORK/volume" || fail "missing music: the sound is not silent"
echo "ok: missing music: a warning and a silent sound track"

# --- on a terminal: the first progress line gives the whole filming time expected -----------------
(cd "$WORK/full" && script -qec "'$CAPTURE' '$WORK/out/terminal.mp4' $small" /dev/null) \
    </dev/null >"$WORK/demo.err" 2>&1
first=$(tr '\r' '\n' <"$WORK/demo.err" | grep -m1 '^frame ')
echo "$first" | grep -qE '^frame [0-9]+ of 30, [0-9.]+ fps, about [0-9]+:[0-9]{2} in all, [0-9]+:[0-9]{2} left' ||
    fail "on a terminal the first progress line is '$first'"
check_sanitizer_reports "on a terminal"
echo "ok: on a terminal the first progress line says: $first"

# --- however a capture ends, a film that plays ---------------------------------------------------
frame_count() {
    ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
        -of csv=p=0 "$1"
}
# wait_partial NAME: waits until the partial copy of NAME.mp4 holds frames (a generous bound);
# false when none came.
wait_partial() {
    for _ in $(seq 1200); do
        [ -n "$(find "$WORK/out" -name "$1.partial.mkv" -size +100k)" ] && return 0
        sleep 0.1
    done
    return 1
}
# A random moment once frames are being written: 0 to 2 s later.
random_pause() { sleep "$((RANDOM % 21 / 10)).$((RANDOM % 10))"; }

# Each signal that would end a process from outside finishes the film at its target: exit 1,
# the frames made so far said and all of them in the file, nothing else left. SIGPIPE does not
# end the capture at all: the row sends it first, then SIGINT.
for signal in HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF IO PWR XCPU STKFLT RTMIN RTMAX PIPE; do
    rm -f "$WORK/out/stopped.mp4"
    start_demo_with "$WORK/full" "$CAPTURE" "$WORK/out/stopped.mp4" --size 400x300 --seconds 60
    wait_partial stopped || fail "SIG$signal: no frames were written within two minutes"
    random_pause
    row="SIG$signal" name=SIG$signal
    case $signal in
    IO) name=SIGPOLL ;;
    RT*) name="signal $(kill -l "$signal")" ;;
    PIPE)
        kill -PIPE "$DEMO_PID"
        sleep 1
        demo_gone && fail "SIGPIPE ended the capture"
        signal=INT name=SIGINT
        ;;
    esac
    kill -"$signal" "$DEMO_PID"
    wait "$DEMO_PID"
    RC=$?
    forget_demo_group "$DEMO_PID"
    DEMO_PID=""
    [ $RC = 1 ] || fail "$row: exit status $RC, expected 1"
    said=$(grep -oE "stopped by $name after [0-9]+ of 3600 frames: .* is finished and playable" \
        "$WORK/demo.err")
    [ -n "$said" ] || fail "$row: not said"
    made=$(echo "$said" | sed -E 's/.* after ([0-9]+) of.*/\1/')
    counted=$(frame_count "$WORK/out/stopped.mp4")
    [ "$counted" = "$made" ] || fail "$row: $made frames said, $counted in the file"
    [ -z "$(ffmpeg -v error -i "$WORK/out/stopped.mp4" -f null - 2>&1)" ] ||
        fail "$row: the file does not decode cleanly"
    left=$(find "$WORK/out" -name 'stopped*' ! -name stopped.mp4)
    [ -z "$left" ] || fail "$row: left beside the film: $left"
    check_sanitizer_reports "$row"
    echo "ok: $row ($name) after $made frames: a playable film at the target with exactly those frames"
done

# What cannot be caught, or a fault, ends the capture outright: the partial copy stays, plays,
# and holds at least the frames reported on the terminal before the end, less one second. A
# second run to the same target meanwhile is refused; a later one clears the partial copy.
for signal in KILL SEGV ABRT; do
    rm -f "$WORK/out/killed".*
    # The capture runs on the terminal script makes, in a session of its own: it is ended by its
    # PID whatever happens, script with the process group start_demo_with gave it.
    # shellcheck disable=SC2016
    start_demo_with "$WORK" script -qfec "echo \$\$ >'$WORK/pid'; cd '$WORK/full' && exec \
        '$CAPTURE' '$WORK/out/killed.mp4' --size 400x300 --seconds 60" "$WORK/tty"
    if ! wait_partial killed; then
        kill -9 "$(cat "$WORK/pid")" 2>/dev/null
        fail "SIG$signal: no frames were written within two minutes"
    fi
    # The terminal's first progress line comes after a second of filming; the row needs one to
    # compare the partial film with.
    for _ in $(seq 1200); do
        grep -qE 'frame [0-9]+ of' "$WORK/tty" 2>/dev/null && break
        sleep 0.1
    done
    row="SIG$signal"
    if [ $signal = KILL ]; then
        capture "$WORK/full" "$WORK/out/killed.mp4" $small
        [ $RC = 1 ] && grep -q "another capture is filming to the same file" "$WORK/demo.err" ||
            fail "a second run to the same target: status $RC, $(cat "$WORK/demo.err")"
    fi
    random_pause
    kill -$signal "$(cat "$WORK/pid")"
    wait "$DEMO_PID"
    forget_demo_group "$DEMO_PID"
    DEMO_PID=""
    reported=$(tr '\r' '\n' <"$WORK/tty" | grep -oE '^frame [0-9]+ of' | tail -n1 | tr -dc 0-9)
    left=$(cd "$WORK/out" && find . -name '*killed*' | sort | tr '\n' ' ')
    [ "$left" = "./killed.partial.mkv " ] || fail "$row: left: $left"
    counted=$(frame_count "$WORK/out/killed.partial.mkv")
    [ -n "$reported" ] && [ "${counted:-0}" -ge $((reported - 60)) ] ||
        fail "$row: ${reported:-no} frames reported, $counted in the partial film"
    echo "ok: $row after ${reported:-no} reported frames: killed.partial.mkv plays $counted frames"
done
capture "$WORK/full" "$WORK/out/killed.mp4" $small
[ $RC = 0 ] && grep -q "removed .*killed.partial.mkv, left by a capture that was cut short" \
    "$WORK/demo.err" || fail "the run after one cut short: status $RC"
[ "$(cd "$WORK/out" && find . -name '*killed*')" = ./killed.mp4 ] ||
    fail "the run after one cut short left: $(find "$WORK/out" -name '*killed*')"
echo "ok: the run after one cut short clears its partial film"

