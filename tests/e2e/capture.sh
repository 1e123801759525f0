# frostlume-capture from the outside, with no display at all: the bad-input table (each row's
# exit status, its one line on stderr, and no file left behind where none belongs), missing
# data, a closed stderr, the seed, the progress line on a terminal, and every way a capture can
# end in the middle: each signal that ends a process, SIGKILL and faults (the partial film has a
# duration, seeks in chromium, and the next run keeps it), a second run to the same target and
# one to another container beside it, -y and Ctrl-C, a 255-byte name, a full disk, the file size
# limit and the target's folder removed.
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
1|: the name is longer than its folder takes \(256 bytes, at most 255\)|$WORK/out/$(printf 'n%.0s' $(seq 252)).mp4 $small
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

# Something that is not a film at the partial film's name is left alone, and said.
echo keep >"$WORK/out/blocked.mp4.partial.mkv"
capture "$WORK/full" "$WORK/out/blocked.mp4" $small
[ $RC = 1 ] && grep -q "blocked.mp4: something that is not a film is in the way" "$WORK/demo.err" &&
    [ "$(cat "$WORK/out/blocked.mp4.partial.mkv")" = keep ] && [ ! -e "$WORK/out/blocked.mp4" ] ||
    fail "a file in the partial film's way: status $RC"
rm "$WORK/out/blocked.mp4.partial.mkv"
echo "ok: a file in the partial film's way is left alone"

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
# The film's duration in its container ("N/A" where it has none).
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
# wait_partial FILE: waits until the film being made in FILE (a name in $WORK/out) holds frames
# (two minutes, stretched by SLOWDOWN): past its header, with the room for the index of a minute,
# a second of them at 400 x 300; false when none came.
wait_partial() {
    for _ in $(seq $((1200 * SLOWDOWN))); do
        [ -n "$(find "$WORK/out" -name "$1" -size +500k)" ] && return 0
        sleep 0.1
    done
    return 1
}
# reported_at_least N: whether the capture on the terminal ($WORK/tty) said it made N frames.
reported_at_least() {
    [ "$(tr '\r' '\n' <"$WORK/tty" 2>/dev/null | grep -oE '^frame [0-9]+ of' | tail -n1 |
        tr -dc 0-9)" -ge "$1" ] 2>/dev/null
}
# A random moment once frames are being written: 0 to 2 s later.
random_pause() { sleep "$((RANDOM % 21 / 10)).$((RANDOM % 10))"; }
# ended_by SIGNAL: sends it to the capture started with start_demo_with and reaps it; sets RC.
ended_by() {
    kill -"$1" "$DEMO_PID"
    { wait "$DEMO_PID"; } 2>/dev/null # the shell's own line for a job killed outright
    RC=$?
    forget_demo_group "$DEMO_PID"
    DEMO_PID=""
}

# Each signal that would end a process from outside finishes the film at its target: exit 1,
# the frames made so far said and all of them in the file, nothing else left. SIGPIPE does not
# end the capture at all: the row sends it first, then SIGINT.
for signal in HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF IO PWR XCPU STKFLT RTMIN RTMAX PIPE; do
    rm -f "$WORK/out/stopped.mp4"
    start_demo_with "$WORK/full" "$CAPTURE" "$WORK/out/stopped.mp4" --size 400x300 --seconds 60
    wait_partial stopped.mp4.partial.mkv || fail "SIG$signal: no frames were written within two minutes"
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
    ended_by "$signal"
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

# Chromium, driven by puppeteer-core at the version tests/web pins, seeks a film; without node
# or chromium the rows that need it say they are skipped.
NPM_DIR=$BUILD/npm
seek_in_chromium() {
    FROSTLUME_NPM_DIR=$NPM_DIR timeout "$(bound 300)" node "$(dirname "$0")/seek_film.mjs" "$@"
}
chromium_ready() {
    command -v node >/dev/null && [ -x /usr/bin/chromium ] || return 1
    "$(dirname "$0")/../web/install-puppeteer.sh" "$NPM_DIR" >/dev/null ||
        fail "npm ci of puppeteer-core"
}

# What cannot be caught, or a fault, ends the capture outright: the film made so far stays in
# its partial file, with a duration and an index, and holds at least the frames reported on the
# terminal before the end, less one second. A second run to the same target meanwhile is
# refused; one to another container of the same name is not. The next run to the target keeps
# the partial film under a name it says, with the frames it says.
for signal in KILL SEGV ABRT; do
    rm -f "$WORK/out/killed".*
    # The capture runs on the terminal script makes, in a session of its own: it is ended by its
    # PID whatever happens, script with the process group start_demo_with gave it.
    # shellcheck disable=SC2016
    start_demo_with "$WORK" script -qfec "echo \$\$ >'$WORK/pid'; cd '$WORK/full' && exec \
        '$CAPTURE' '$WORK/out/killed.mp4' --size 400x300 --seconds 60" "$WORK/tty"
    if ! wait_partial killed.mp4.partial.mkv; then
        kill -9 "$(cat "$WORK/pid")" 2>/dev/null
        fail "SIG$signal: no frames were written within two minutes"
    fi
    # Seven seconds filmed (the terminal's progress says so), for the seeks to 2 and 5 s.
    if ! wait_for 120 reported_at_least 420; then
        kill -9 "$(cat "$WORK/pid")" 2>/dev/null
        fail "SIG$signal: not 420 frames filmed within $(bound 120) s"
    fi
    row="SIG$signal"
    if [ $signal = KILL ]; then
        capture "$WORK/full" "$WORK/out/killed.mp4" $small
        [ $RC = 1 ] && grep -q "killed.mp4: another capture is filming to it now" "$WORK/demo.err" ||
            fail "a second run to the same target: status $RC, $(cat "$WORK/demo.err")"
        inode=$(stat -c %i "$WORK/out/killed.mp4.partial.mkv")
        capture "$WORK/full" "$WORK/out/killed.webm" $small
        [ $RC = 0 ] && [ "$(frame_count "$WORK/out/killed.webm")" = 30 ] ||
            fail "a run to killed.webm beside one to killed.mp4: status $RC"
        [ "$(stat -c %i "$WORK/out/killed.mp4.partial.mkv")" = "$inode" ] ||
            fail "the run to killed.webm touched killed.mp4's partial film"
        rm "$WORK/out/killed.webm"
        echo "ok: a second run to killed.mp4 is refused, one to killed.webm beside it films"
    fi
    random_pause
    kill -$signal "$(cat "$WORK/pid")"
    wait "$DEMO_PID"
    forget_demo_group "$DEMO_PID"
    DEMO_PID=""
    reported=$(tr '\r' '\n' <"$WORK/tty" | grep -oE '^frame [0-9]+ of' | tail -n1 | tr -dc 0-9)
    left=$(cd "$WORK/out" && find . -name '*killed*' | sort | tr '\n' ' ')
    partial=$WORK/out/killed.mp4.partial.mkv
    [ "$left" = "./killed.mp4.partial.mkv " ] || fail "$row: left: $left"
    counted=$(frame_count "$partial")
    [ -n "$reported" ] && [ "${counted:-0}" -ge $((reported - 60)) ] ||
        fail "$row: ${reported:-no} frames reported, $counted in the partial film"
    duration=$(duration_of "$partial")
    awk -v d="$duration" -v n="$counted" 'BEGIN { exit !(d != "N/A" && d - n / 60 < 0.3 && n / 60 - d < 0.3) }' ||
        fail "$row: a duration of $duration for $counted frames"
    [ -z "$(ffmpeg -v error -i "$partial" -f null - 2>&1)" ] || fail "$row: the partial film does not decode cleanly"
    if [ $signal = KILL ]; then
        if chromium_ready; then
            seek_in_chromium "$partial" 2 5 >"$WORK/seek" 2>&1 || fail "$row: chromium: $(cat "$WORK/seek")"
            for at in 2 5; do
                grep -qE "^seeked $at: at $at\.0[0-9]*, mean ([1-9][0-9]|[5-9])" "$WORK/seek" ||
                    fail "$row: the seek to $at s in chromium: $(cat "$WORK/seek")"
            done
            echo "ok: $row: chromium plays the partial film and seeks it: $(tr '\n' ' ' <"$WORK/seek")"
        else
            echo "skip: $row: the seeks in chromium need node and /usr/bin/chromium"
        fi
    fi
    capture "$WORK/full" "$WORK/out/killed.mp4" $small
    kept=$WORK/out/killed.mp4.cut-short.mkv
    [ $RC = 0 ] && grep -q "kept $partial, which a capture cut short left, as $kept: $counted frames" \
        "$WORK/demo.err" || fail "$row: the next run: status $RC"
    [ "$(frame_count "$kept")" = "$counted" ] || fail "$row: the kept film does not hold $counted frames"
    left=$(cd "$WORK/out" && find . -name '*killed*' | sort | tr '\n' ' ')
    [ "$left" = "./killed.mp4 ./killed.mp4.cut-short.mkv " ] || fail "$row: the next run left: $left"
    echo "ok: $row after ${reported:-no} reported frames: the partial film plays $counted frames" \
        "($duration s), and the next run keeps them in killed.mp4.cut-short.mkv"
done

# -y and then Ctrl-C: the film that was there stays as it was, the new frames are finished beside
# it under the name said.
capture "$WORK/full" "$WORK/out/old.mp4" $small
sum=$(md5sum <"$WORK/out/old.mp4")
start_demo_with "$WORK/full" "$CAPTURE" "$WORK/out/old.mp4" -y --size 400x300 --seconds 60
wait_partial old.mp4.partial.mkv || fail "-y then SIGINT: no frames were written within two minutes"
ended_by INT
aside=$WORK/out/old.mp4.stopped.mp4
said=$(grep -oE "stopped by SIGINT after [0-9]+ of 3600 frames: $aside is finished and playable" \
    "$WORK/demo.err" | sed -E 's/.* after ([0-9]+) of.*/\1/')
[ $RC = 1 ] && [ -n "$said" ] && grep -q "$WORK/out/old.mp4 is left as it was" "$WORK/demo.err" ||
    fail "-y then SIGINT: status $RC"
[ "$(md5sum <"$WORK/out/old.mp4")" = "$sum" ] || fail "-y then SIGINT: the old film changed"
[ "$(frame_count "$aside")" = "$said" ] || fail "-y then SIGINT: $said frames said, not in $aside"
[ "$(cd "$WORK/out" && find . -name 'old*' | sort | tr '\n' ' ')" = "./old.mp4 ./old.mp4.stopped.mp4 " ] ||
    fail "-y then SIGINT left: $(find "$WORK/out" -name 'old*')"
echo "ok: -y then SIGINT: old.mp4 as it was, the $said new frames in old.mp4.stopped.mp4"

# A target name as long as ext4 takes (255 bytes, two-byte letters): the film, -y over it, and
# the partial film of a killed run, which the next run keeps, all under names that fit.
long=$WORK/out/$(printf 'é%.0s' $(seq 125))x.mp4
capture "$WORK/full" "$long" $small
[ $RC = 0 ] || fail "a 255-byte name: status $RC"
capture "$WORK/full" "$long" -y $small
[ $RC = 0 ] || fail "a 255-byte name with -y over the film: status $RC"
start_demo_with "$WORK/full" "$CAPTURE" "$long" -y --size 400x300 --seconds 60
wait_partial "é*~*.partial.mkv" || fail "a 255-byte name: no partial film within two minutes"
ended_by KILL
leftover=$(find "$WORK/out" -name "é*~*.partial.mkv")
[ "$(basename "$leftover" | wc -c)" -le 256 ] && [ "$(frame_count "$leftover")" -gt 0 ] ||
    fail "a 255-byte name: the partial film $(basename "$leftover") of a killed run"
capture "$WORK/full" "$long" -y $small
[ $RC = 0 ] && grep -q "kept $leftover, which a capture cut short left, as $WORK/out/\(é\)*~[0-9a-f]*\.cut-short\.mkv" \
    "$WORK/demo.err" || fail "a 255-byte name: the run after a killed one: status $RC"
[ "$(find "$WORK/out" -name 'é*' | wc -l)" = 2 ] || fail "a 255-byte name left: $(find "$WORK/out" -name 'é*')"
rm -f "$WORK/out/é"*
echo "ok: a 255-byte name films, is replaced with -y, and its killed run's frames are kept"

# A full disk, and the file size limit: the film filled the space alone, and the frames said are
# those that decode. The disk is a 3 MB tmpfs in a mount namespace of the test's own.
# on_small_disk NAME ARGS...: runs the capture with ARGS on such a disk, its files copied into
# $WORK/NAME before the namespace, and the mount with it, goes; sets RC.
on_small_disk() {
    local name=$1
    shift
    mkdir -p "$WORK/disk" "$WORK/$name"
    (cd "$WORK/full" && exec unshare -m sh -c 'disk=$1 kept=$2 && shift 2 &&
        mount -t tmpfs -o size=3m tmpfs "$disk" || exit 99
        "$@"; status=$?; cp "$disk"/* "$kept"; exit $status' \
        -- "$WORK/disk" "$WORK/$name" "$CAPTURE" "$@") >"$WORK/demo.out" 2>"$WORK/demo.err"
    RC=$?
}
if unshare -m true 2>/dev/null; then
    on_small_disk full "$WORK/disk/full.mp4" --size 400x300 --seconds 60
    said=$(grep -oE "No space left on device; the [0-9]+ frames made so far \([0-9.]+ s\) are in $WORK/disk/full.mp4.partial.mkv" \
        "$WORK/demo.err" | sed -E 's/.* the ([0-9]+) frames.*/\1/')
    kept=$WORK/full/full.mp4.partial.mkv
    [ $RC = 1 ] && [ -n "$said" ] && [ "$(frame_count "$kept")" = "$said" ] ||
        fail "a full disk: status $RC, $said frames said, $(frame_count "$kept") kept"
    size=$(stat -c %s "$kept")
    [ "$size" -ge $((3 * 1024 * 1024 * 85 / 100)) ] || fail "a full disk: the film took only $size of 3 MB"
    echo "ok: a full 3 MB disk: the film alone filled it ($size bytes), the $said frames said decode"
    # A film that fits once but not twice: its copy into MP4 fails, the finished Matroska stays.
    on_small_disk half "$WORK/disk/half.mp4" --size 400x300 --seconds 5
    kept=$WORK/half/half.mp4.partial.mkv
    [ $RC = 1 ] && grep -qE "cannot finish $WORK/disk/half.mp4: its .mp4 copy needs [0-9.]+ MB, the disk has [0-9.]+ MB free; the 300 frames made so far \(5.00 s\) are in $WORK/disk/half.mp4.partial.mkv, which plays" \
        "$WORK/demo.err" && [ "$(frame_count "$kept")" = 300 ] &&
        awk -v d="$(duration_of "$kept")" 'BEGIN { exit !(d >= 5 && d < 5.1) }' ||
        fail "a disk too small for the copy into MP4: status $RC"
    [ "$(ls "$WORK/half")" = half.mp4.partial.mkv ] || fail "a disk too small for the copy left: $(ls "$WORK/half")"
    echo "ok: a disk too small for the copy into MP4: the finished film stays in half.mp4.partial.mkv"
else
    echo "skip: a full disk: no mount namespace here (unshare -m is refused)"
fi
(cd "$WORK/full" && ulimit -f 2000 && exec "$CAPTURE" "$WORK/out/limit.webm" --size 400x300 --seconds 60) \
    >"$WORK/demo.out" 2>"$WORK/demo.err"
RC=$?
said=$(grep -oE "File too large; the [0-9]+ frames made so far \([0-9.]+ s\) are in $WORK/out/limit.webm.partial.webm" \
    "$WORK/demo.err" | sed -E 's/.* the ([0-9]+) frames.*/\1/')
[ $RC = 1 ] && [ -n "$said" ] && [ "$(frame_count "$WORK/out/limit.webm.partial.webm")" = "$said" ] ||
    fail "the file size limit: status $RC"
rm -f "$WORK/out/limit.webm.partial.webm"
echo "ok: the file size limit: the $said frames said decode"

# The target's folder, or only the partial film, removed while filming: what is said of the
# film is true.
for removed in folder partial; do
    mkdir "$WORK/out/doomed"
    start_demo_with "$WORK/full" "$CAPTURE" "$WORK/out/doomed/film.mkv" --size 400x300 --seconds 60
    for _ in $(seq $((1200 * SLOWDOWN))); do
        [ -n "$(find "$WORK/out/doomed" -name 'film.mkv.partial.mkv' -size +500k)" ] && break
        sleep 0.1
    done
    case $removed in
    folder) rm -r "$WORK/out/doomed" && why="its folder is gone" ;;
    partial) rm "$WORK/out/doomed/film.mkv.partial.mkv" && why="its partial film was removed while filming" ;;
    esac
    ended_by INT
    [ $RC = 1 ] && grep -q "in place: $why; no frame of the film is left" "$WORK/demo.err" ||
        fail "the $removed removed while filming: status $RC"
    rm -rf "$WORK/out/doomed"
    echo "ok: the $removed removed while filming: said that nothing is left"
done
