#!/bin/sh
# Installs what the benches need, builds them, and measures on a private Xvfb (Mesa llvmpipe):
# frame cost against a floor and a vertex-buffer reference, start-up by loading step, heap
# allocations in the frame path, and with --soak the 100 000-frame soak (about an hour) for
# memory. Raw outputs go to bench/results/, the figures with their goals to bench/RESULTS.md.
# A soak output from an earlier run is kept when --soak is not given.
set -e
cd "$(dirname "$0")/.."
soak=0
[ "${1:-}" = "--soak" ] && soak=1
./scripts/install-deps.sh --bench

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFROSTLUME_TESTS=ON
cmake --build build -j"$(nproc)"

. ./scripts/private-xvfb.sh

results=$(pwd)/bench/results
mkdir -p "$results"
echo "frame cost..."
(cd build && ./bench/bench_frame 10) >"$results/frame.txt"
echo "start-up..."
(cd build && ./bench/bench_startup 9 0) >"$results/startup-answer-at-once.txt"
(cd build && ./bench/bench_startup 9 1000) >"$results/startup-answer-after-1s.txt"
echo "the GL layer's own time per frame..."
(cd build && ./bench/bench_gl_layer 10) >"$results/gl-layer.txt"
echo "allocations..."
(cd build && ./bench/bench_alloc) >"$results/alloc.txt" || true
echo "capture (with a whole loop filmed into each container)..."
(cd build && ./bench/bench_capture 5 300 --sizes) >"$results/capture.txt" || true
echo "films per container at 800x600 and 1920x1080, and the x264 presets on two cores..."
bash bench/capture_films.sh build >"$results/capture-containers.txt" || true
bash bench/capture_films.sh build --turns 5 --sizes 1920x1080 >"$results/capture-turns.txt" || true
bash bench/capture_films.sh build --presets --cores 0,1 --sizes 800x600 \
    >"$results/capture-presets.txt" || true
echo "processor use while minimised (openbox)..."
bash bench/minimised_cpu.sh build 10 >"$results/minimised.txt" || true
echo "the browser's frame against its floor and the desktop's (headless chromium)..."
./scripts/web.sh >/dev/null
sh bench/web_frame.sh 3 >"$results/web-frame.txt" || true
echo "the browser's pace at 30, 60, 120 and 144 Hz and in a hidden tab (headless chromium)..."
sh bench/web_pacing.sh >"$results/web-pacing.txt" || true
echo "the Windows program's frame under Wine beside the Linux one..."
./scripts/windows.sh --tests >/dev/null
bash bench/windows_frame.sh 3 200 >"$results/windows-frame.txt" || true
if [ $soak = 1 ]; then
    echo "soak (about an hour)..."
    (cd build && ./bench/bench_soak) >"$results/soak.txt" || true
fi

# --- bench/RESULTS.md --------------------------------------------------------------------------
cpu=$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n1)
mesa=$(dpkg-query -W -f '${Version}' libgl1-mesa-dri 2>/dev/null || echo unknown)
load=$(cut -d' ' -f1-3 /proc/loadavg)
ratio=$(sed -n 's/^demo \/ reference: \([0-9.]*\) wall, \([0-9.]*\) processor.*/\2 (processor time), \1 (wall clock)/p' "$results/frame.txt")
startup_now=$(awk '$1 == "total" && NF == 5 {print $3; exit}' "$results/startup-answer-at-once.txt")
startup_1s=$(awk '$1 == "total" && NF == 5 {print $3; exit}' "$results/startup-answer-after-1s.txt")
floor_1s=$(awk '$1 == "floor" {print $3; exit}' "$results/startup-answer-after-1s.txt")
over_floor_1s=$(awk '$1 == "total" && $2 == "/" {print $5; exit}' "$results/startup-answer-after-1s.txt")
launch_1s=$(awk '$1 == "from" && $2 == "launch" {print $4; exit}' "$results/startup-answer-after-1s.txt")
loading_1s=$(awk '$1 == "loading" && NF == 5 {print $3; exit}' "$results/startup-answer-after-1s.txt")
allocs=$(sed -n 's/^made by project code: //p' "$results/alloc.txt")
gl_layer=$(awk '$1 == "processor" {print $3}' "$results/gl-layer.txt")
gl_layer_calls=$(sed -n 's/^per frame: \([0-9]*\) GL calls, \([0-9]*\) draws.*/\1 GL calls, \2 draws/p' "$results/gl-layer.txt")
gl_layer_allocs=$(sed -n 's/^heap allocations while the frames were drawn: //p' "$results/gl-layer.txt")
capture_ratio=$(sed -n 's/^capture \/ demo: //p' "$results/capture.txt")
capture_speed=$(sed -n 's/^real-time factor at 60 fps: \([0-9.]*\).*/\1/p' "$results/capture.txt")
capture_sizes=$(sed -n 's/^whole loop at the defaults, \(.[a-z0-9]*\): \([0-9.]* MB, [0-9.]* Mbit\/s\).*/\1 \2/p' \
    "$results/capture.txt" | paste -sd, - | sed 's/,/, /g')
capture_presets=$(awk '/by preset:/ && !done {seconds = $2 + 0; on = 1} /^load at the end/ && on {on = 0; done = 1}
    on && $1 ~ /^(superfast|faster|fast|medium)$/ {printf "%s%s %.2f", n++ ? ", " : "", $1, seconds / $6}
    END {if (n) print " (default faster)"}' \
    "$results/capture-presets.txt" 2>/dev/null)
capture_1080=$(awk '$1 == "film.webm" {w = $NF} $1 == "--lossless" {l = $NF}
    END {if (w) printf ".webm %s, --lossless .mkv %s", w, l}' "$results/capture-turns.txt" 2>/dev/null)
if [ -s "$results/soak.txt" ]; then
    memory=$(sed -n 's/^VmHWM (peak): //p' "$results/soak.txt")
    soak_verdict=$(sed -n 's/^verdict: //p' "$results/soak.txt")
else
    memory="not measured (run scripts/bench.sh --soak)"
    soak_verdict="not run"
fi
web_frame=$(sed -n 's/^above the floor (finished frames): \(.*\)/\1/p' "$results/web-frame.txt")
web_free=$(sed -n 's/^demo - floor, free: \(.*\)/\1/p' "$results/web-frame.txt")
web_wasm=$(awk '$1 == "wasm" && $2 == "finished" {print $4}' "$results/web-frame.txt")
web_pace=$(sed -n 's/^\([0-9]* Hz\): \([0-9.]*\) frames a second.*/\1 \2/p' "$results/web-pacing.txt" |
    paste -sd, - | sed 's/,/, /g')
web_hidden=$(sed -n 's/^hidden tab, shown again: picture and music \(.*\)/\1/p' "$results/web-pacing.txt")
capture_half=$(sed -n 's/^at 30 fps (every other demo frame stepped, not drawn): //p' "$results/capture.txt")
windows_frame=$(awk '/^linux:/ {l = $2} /^windows under wine:/ {w = $4} /^windows \/ linux:/ {r = $4}
    END {if (r) printf "%s (%s ms under Wine, %s ms on Linux)", r, w, l}' "$results/windows-frame.txt" 2>/dev/null)
minimised=$(sed -n 's/^minimised: *\([0-9.]*\) frames\/s.*together \([0-9.]*\) cores/\1 frames\/s, \2 cores/p' "$results/minimised.txt" 2>/dev/null)
{
    echo "# Measurements"
    echo
    echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo
    echo "Machine: $(nproc) cores, $cpu; Mesa $mesa llvmpipe under Xvfb, 800 × 600;" \
        "load average $load when the summary was written."
    echo
    echo "| Figure | Goal | Measured |"
    echo "|---|---|---|"
    echo "| Frame cost, demo / reference (medians) | ≤ 1.05 | $ratio |"
    echo "| Start-up, answer to first scene frame presented (median ms) | < 500 | $startup_now answered at once, $startup_1s answered after 1 s |"
    echo "| Start-up over its floor (window and context, the six bar frames, the first frame), answered after 1 s (median of the runs' ratios) | — (≤ 1.15 while a second context filled the lists) | $over_floor_1s (floor $floor_1s ms; the loading's own steps $loading_1s ms; from launch, the answer's second included, $launch_1s ms; see startup-answer-after-1s, startup-one-context, startup-prepared) |"
    echo "| GL layer over OpenGL ES 2: its own processor time per frame (median ms; the scene's work included, no drawing), and what it sends | — (prototype in the browser 0.35–0.61) | $gl_layer ms; $gl_layer_calls; $gl_layer_allocs heap allocations in the frames |"
    echo "| Heap allocations by project code in 1 000 steady frames | 0 | $allocs |"
    echo "| Peak resident memory, after loading → after the soak's frames | no growth | $memory |"
    echo "| Soak: GL errors, clock stepping, scroller wrap, memory | clean | $soak_verdict |"
    echo "| Capture, cost per video frame / the demo's frame (800 × 600, 60 fps, MP4) | ≤ 1.3 | $capture_ratio |"
    echo "| Capture, real-time factor (video seconds per wall second) | — | $capture_speed |"
    echo "| Capture at 30 fps, the dropped demo frames stepped without drawing | — | $capture_half |"
    echo "| Capture, a whole loop at the defaults: file size, bit rate | ≤ 8 Mbit/s | $capture_sizes |"
    echo "| Capture at 1920 × 1080 on all cores: filming time / the .mp4's (medians of 5 turns of 12 s) | .webm ≤ 1.3, --lossless ≤ 1.6 | $capture_1080 (see capture-turns, capture-containers) |"
    echo "| Capture on two cores (taskset -c 0,1), 12 s at 800 × 600: real-time factor by x264 preset | ≥ 1.2 for the default | $capture_presets (see capture-presets) |"
    echo "| While minimised: timer frames per second, processor use (demo + X server) | ≤ 100 frames/s | $minimised |"
    echo "| Browser: what the demo adds above its floor (a cleared WebGL canvas), against the desktop's above its own (clear and backdrop), each frame drawn to its end | ≤ 1.5 | $web_frame; free-running, the browser adds $web_free |"
    echo "| Browser: the demo's own time per frame in the wasm (scene, GL layer, calls into WebGL), median | — | $web_wasm ms |"
    echo "| Browser: the scene's frames per wall second at each animation rate | 60 | $web_pace |"
    echo "| Browser: a tab hidden for 3 s, then shown: how much further apart picture and music are | small | $web_hidden |"
    echo "| Windows program under Wine: its frame's processor time / the Linux one's, same run (medians) | ≤ 1.15 | $windows_frame |"
    for name in frame gl-layer startup-answer-at-once startup-answer-after-1s startup-one-context startup-prepared alloc capture capture-containers capture-turns capture-presets capture-films soak minimised web-frame web-pacing windows-frame worst-music worst-pictures pictures-layout; do
        [ -s "$results/$name.txt" ] || continue
        echo
        echo "## $name"
        echo
        echo '```'
        cat "$results/$name.txt"
        echo '```'
    done
} >bench/RESULTS.md
echo "written: bench/RESULTS.md"
