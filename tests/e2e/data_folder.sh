# Where the demo finds its data, one row per start: from an empty folder, from the repository's
# root and from the build folder it finds the build's data/ next to the program (no box, a
# textured backdrop); from a working directory deeper than PATH_MAX, whose absolute path cannot
# be made, it still reads the data/ there; a copy of the program with no data anywhere shows the
# eight "Failed to load data..." boxes and names every missing file on stderr. frostlume-capture,
# started from the empty folder, finds the data as the demo does, also with no /proc, started by
# a relative path.
. "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
PREFIX=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
ROW=""
eval "lib_$(declare -f fail)"
fail() { lib_fail "row $ROW: $*"; }

# A folder 24 levels of 200 characters below $WORK/deep: about 4 800 characters, past PATH_MAX.
DEEP_STEPS=""
for n in $(seq 24); do
    DEEP_STEPS="$DEEP_STEPS $(printf "%0200d" "$n")"
done
# sh -c "$IN_DEEP" sh "$DEEP_STEPS" COMMAND...: runs COMMAND in the deep folder, reached (and
# made) step by step, as no single path can name it.
# shellcheck disable=SC2016 # expanded by the inner shell
IN_DEEP='for step in $1; do mkdir -p "$step" && cd -P "$step" || exit 97; done; shift; exec "$@"'

# Each row has an X server of its own: the window ids of the row before may linger on the old one.

# textured_run: a textured scene with no box, and stderr names no file.
textured_run() {
    expect_textured_scene
    grep -q "cannot load" "$WORK/demo.err" && fail "stderr names a file it could not load"
    echo "ok: $ROW: data found, textured backdrop, no box"
}

mkdir -p "$WORK/empty"

ROW="empty-folder"
start_xvfb 1024x768
start_demo "$WORK/empty"
textured_run

ROW="repository-root"
start_xvfb 1024x768
[ -e "$SOURCE/data" ] && fail "the repository's root has a data/ folder of its own"
start_demo "$SOURCE"
textured_run

ROW="build-folder"
start_xvfb 1024x768
start_demo "$BUILD"
textured_run

ROW="deeper-than-PATH_MAX"
start_xvfb 1024x768
mkdir -p "$WORK/deep"
(cd "$WORK/deep" && sh -c "$IN_DEEP" sh "$DEEP_STEPS" cp -r "$BUILD/data" .) ||
    fail "cannot make the deep folder"
depth=$(cd "$WORK/deep" && sh -c "$IN_DEEP" sh "$DEEP_STEPS" sh -c 'pwd -P | wc -c')
[ "$depth" -gt 4096 ] || fail "the deep folder's path has only $depth characters"
start_demo_with "$WORK/deep" sh -c "$IN_DEEP" sh "$DEEP_STEPS" \
    env SDL_AUDIODRIVER=dummy "$BUILD/frostlume"
textured_run

ROW="capture-from-empty-folder"
# The capture program finds the data the same way, with no display at all.
(cd "$WORK/empty" && exec env -u DISPLAY "$BUILD/frostlume-capture" "$WORK/film.mp4" \
    --size 400x300 --seconds 0.5) >/dev/null 2>"$WORK/capture.err" ||
    fail "frostlume-capture failed: $(cat "$WORK/capture.err")"
grep -qE "cannot load|warning" "$WORK/capture.err" &&
    fail "frostlume-capture missed its data: $(cat "$WORK/capture.err")"
[ -s "$WORK/film.mp4" ] || fail "frostlume-capture wrote no film"
echo "ok: $ROW: the film has the demo's pictures and music"

ROW="capture-without-proc"
# With no /proc (an empty folder mounted over it, in a mount namespace of its own), the program
# started by a relative path from the empty folder still finds the data beside it.
if ! unshare -m true 2>/dev/null; then
    echo "skipped: $ROW: no mount namespace can be made here (unshare -m)"
elif ldd "$BUILD/frostlume-capture" 2>/dev/null | grep -q libasan; then
    # The sanitisers read their options and stop the threads through /proc.
    echo "skipped: $ROW: a sanitised build cannot run without /proc"
elif [ -e "$PREFIX/share/frostlume/data" ]; then
    echo "skipped: $ROW: $PREFIX/share/frostlume/data is installed on this machine"
else
    relative=$(realpath --relative-to="$WORK/empty" "$BUILD/frostlume-capture")
    (cd "$WORK/empty" && exec env -u DISPLAY unshare -m sh -c 'mount -t tmpfs none /proc &&
        [ ! -e /proc/self ] && exec "$@"' sh "$relative" "$WORK/film-noproc.mp4" --size 400x300 \
        --seconds 0.5) >/dev/null 2>"$WORK/capture.err" ||
        fail "frostlume-capture failed: $(cat "$WORK/capture.err")"
    grep -qE "cannot load|warning|no data folder" "$WORK/capture.err" &&
        fail "frostlume-capture missed its data: $(cat "$WORK/capture.err")"
    [ -s "$WORK/film-noproc.mp4" ] || fail "frostlume-capture wrote no film"
    echo "ok: $ROW: started as $relative, it found the data beside it"
fi

ROW="no-data-anywhere"
start_xvfb 1024x768
if [ -e "$PREFIX/share/frostlume/data" ]; then
    echo "skipped: $ROW: $PREFIX/share/frostlume/data is installed on this machine"
else
    mkdir -p "$WORK/lone"
    cp "$BUILD/frostlume" "$WORK/lone/frostlume"
    here=$(cd "$WORK/empty" && pwd -P)
    start_demo_with "$WORK/empty" env SDL_AUDIODRIVER=dummy "$WORK/lone/frostlume"
    answer_box "FullScreen?" Escape
    for n in 1 2 3 4 5 6 7 8; do
        answer_box "Error" Return
    done
    id=$(find_demo_window 5) || fail "no demo window after the eight boxes"
    wait_frames 2
    press_in_window "$id" Escape
    wait_demo_exit
    [ "$DEMO_RC" = 27 ] || fail "Escape gave exit status $DEMO_RC, not 27"
    files=$(cat "$BUILD/generated/data_files.txt") || fail "the build lists no data files"
    [ "$(wc -w <<<"$files")" = 9 ] || fail "the build lists $(wc -w <<<"$files") data files, not 9"
    for file in $files; do
        grep -qxF "frostlume: cannot load $here/data/$file: No such file or directory" \
            "$WORK/demo.err" || fail "stderr does not name $here/data/$file"
    done
    echo "ok: $ROW: eight boxes, every missing file named on stderr"
fi
