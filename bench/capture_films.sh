#!/bin/bash
# capture_films.sh <build dir> [--cores LIST] [--seconds S] [--sizes "WxH ..."] [--presets]:
# what frostlume-capture's films cost and how good they are, with no display.
#   (default)  for each size (default "800x600 1920x1080"), the film in each container at the
#              defaults (.mp4, .webm, and --lossless .mkv) of S seconds (default: the whole loop):
#              its size, bit rate, filming time (wall clock and processor) and the ratio of each
#              filming time to the .mp4's; the lossy films' quality against the lossless one,
#              which holds the very frames drawn (SSIM and Y-PSNR in the films' own 4:2:0 BT.709
#              video range, as the encoders were given them).
#   --presets  for each size, the .mp4 of S seconds (default 12) with each x264 preset from
#              superfast to medium: bytes, SSIM and Y-PSNR against the lossless film, and
#              filming time: what the default preset is chosen from.
#   --turns N  for each size, N turns of the three films of S seconds (default 12), one after
#              the other in each turn, so that a busy machine's load falls on all alike: the
#              median filming time (wall clock and processor) of each and its ratio to the .mp4's.
#   --cores LIST  runs every capture on those cores only (taskset -c), e.g. 0,1 for two.
# Every film has --seed 2026 at 60 fps. Prints the machine's load at the start and the end.
set -u
BUILD=$(cd "${1:?usage: capture_films.sh <build dir> [--cores LIST] [--seconds S] [--sizes LIST] [--presets]}" && pwd)
shift
CORES=""
SECONDS_FILMED=""
SIZES="800x600 1920x1080"
PRESETS=0
TURNS=0
while [ $# -gt 0 ]; do
    case "$1" in
    --cores) CORES=$2 && shift ;;
    --seconds) SECONDS_FILMED=$2 && shift ;;
    --sizes) SIZES=$2 && shift ;;
    --presets) PRESETS=1 ;;
    --turns) TURNS=$2 && shift ;;
    *) echo "capture_films: unknown argument $1" >&2 && exit 2 ;;
    esac
    shift
done
[ -z "$SECONDS_FILMED" ] && { [ "$PRESETS" = 1 ] || [ "$TURNS" -gt 0 ]; } && SECONDS_FILMED=12
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM
PIN=()
[ -n "$CORES" ] && PIN=(taskset -c "$CORES")

# film NAME ARGS...: films $WORK/NAME; sets WALL and CPU (seconds, processor of all threads).
film() {
    local name=$1
    shift
    local length=()
    [ -n "$SECONDS_FILMED" ] && length=(--seconds "$SECONDS_FILMED")
    /usr/bin/time -f "%e %U %S" -o "$WORK/time" "${PIN[@]}" env -u DISPLAY \
        "$BUILD/frostlume-capture" "$WORK/$name" --seed 2026 "${length[@]}" -y "$@" \
        >/dev/null 2>"$WORK/capture.err" || {
        echo "capture_films: $name failed:" >&2
        cat "$WORK/capture.err" >&2
        exit 1
    }
    read -r WALL user system <"$WORK/time"
    CPU=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.1f", u + s }')
}

# quality FILM REFERENCE: "SSIM Y-PSNR" of FILM against the lossless REFERENCE, frame by frame in
# order (the containers' time bases differ, so frames are paired by number).
quality() {
    ffmpeg -nostats -hide_banner -i "$1" -i "$2" -lavfi "[1:v]scale=out_color_matrix=bt709:\
out_range=tv:flags=bilinear+accurate_rnd+full_chroma_inp,format=yuv420p[ref];\
[0:v]settb=1/60,setpts=N,split[a][b];[ref]settb=1/60,setpts=N,split[c][d];[a][c]ssim;[b][d]psnr" \
        -f null - 2>&1 | awk '/SSIM/ { for (i = 1; i <= NF; i++) if ($i ~ /^All:/) ssim = substr($i, 5) }
            /PSNR/ { for (i = 1; i <= NF; i++) if ($i ~ /^y:/) psnr = substr($i, 3) }
            END { printf "%s %s", ssim, psnr }'
}

# rate FILE: bit rate in Mbit/s over the film's length.
rate() {
    local seconds
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
    awk -v b="$(stat -c %s "$1")" -v s="$seconds" 'BEGIN { printf "%.2f", b * 8 / s / 1e6 }'
}

# median: the middle of the numbers on stdin (the mean of the two middle ones for an even count).
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores${CORES:+, filming on cores $CORES}"
if [ "$TURNS" -gt 0 ]; then
    for size in $SIZES; do
        echo "$size, $TURNS turns of ${SECONDS_FILMED} s films at the defaults, medians:"
        printf '  %-16s %10s %10s %9s\n' film "wall s" "cpu s" "/ .mp4"
        : >"$WORK/turns"
        for turn in $(seq "$TURNS"); do
            for name in film.mp4 film.webm lossless.mkv; do
                lossless=()
                [ "$name" = lossless.mkv ] && lossless=(--lossless)
                film "$name" --size "$size" "${lossless[@]}"
                echo "$name $WALL $CPU" >>"$WORK/turns"
                rm -f "$WORK/$name"
            done
        done
        mp4=$(awk '$1 == "film.mp4" { print $2 }' "$WORK/turns" | median)
        for name in film.mp4 film.webm lossless.mkv; do
            wall=$(awk -v n="$name" '$1 == n { print $2 }' "$WORK/turns" | median)
            cpu=$(awk -v n="$name" '$1 == n { print $3 }' "$WORK/turns" | median)
            printf '  %-16s %10s %10s %9.2f\n' "${name/lossless.mkv/--lossless .mkv}" "$wall" "$cpu" \
                "$(awk -v w="$wall" -v m="$mp4" 'BEGIN { print w / m }')"
        done
    done
    echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi
for size in $SIZES; do
    film reference.mkv --lossless --size "$size"
    lossless_wall=$WALL lossless_cpu=$CPU
    if [ "$PRESETS" = 1 ]; then
        echo "$size, ${SECONDS_FILMED} s, .mp4 by preset:"
        printf '  %-10s %9s %8s %7s %8s %10s %10s\n' preset MB Mbit/s SSIM Y-PSNR "wall s" "cpu s"
        for preset in superfast veryfast faster fast medium; do
            film "$preset.mp4" --size "$size" --preset "$preset"
            read -r ssim psnr <<<"$(quality "$WORK/$preset.mp4" "$WORK/reference.mkv")"
            printf '  %-10s %9.2f %8s %7.4f %8.2f %10s %10s\n' "$preset" \
                "$(awk -v b="$(stat -c %s "$WORK/$preset.mp4")" 'BEGIN { print b / 1e6 }')" \
                "$(rate "$WORK/$preset.mp4")" "$ssim" "$psnr" "$WALL" "$CPU"
            rm -f "$WORK/$preset.mp4"
        done
    else
        echo "$size, ${SECONDS_FILMED:-whole loop} at the defaults:"
        printf '  %-14s %9s %8s %7s %8s %10s %10s %9s\n' film MB Mbit/s SSIM Y-PSNR "wall s" "cpu s" "/ .mp4"
        for name in film.mp4 film.webm; do
            film "$name" --size "$size"
            eval "${name#film.}_wall=\$WALL"
            read -r ssim psnr <<<"$(quality "$WORK/$name" "$WORK/reference.mkv")"
            printf '  %-14s %9.1f %8s %7.4f %8.2f %10s %10s %9.2f\n' "$name" \
                "$(awk -v b="$(stat -c %s "$WORK/$name")" 'BEGIN { print b / 1e6 }')" \
                "$(rate "$WORK/$name")" "$ssim" "$psnr" "$WALL" "$CPU" \
                "$(awk -v w="$WALL" -v m="$mp4_wall" 'BEGIN { print w / m }')"
            rm -f "$WORK/$name"
        done
        printf '  %-14s %9.1f %8s %7s %8s %10s %10s %9.2f\n' "--lossless .mkv" \
            "$(awk -v b="$(stat -c %s "$WORK/reference.mkv")" 'BEGIN { print b / 1e6 }')" \
            "$(rate "$WORK/reference.mkv")" - - "$lossless_wall" "$lossless_cpu" \
            "$(awk -v w="$lossless_wall" -v m="$mp4_wall" 'BEGIN { print w / m }')"
    fi
    rm -f "$WORK/reference.mkv"
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
