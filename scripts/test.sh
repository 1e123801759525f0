#!/bin/sh
# Installs what the tests need, builds the demo and every test, and runs them all: unit and GL
# tests (on Mesa llvmpipe under a private Xvfb) in a normal build and again under AddressSanitizer
# and UBSan, then the end-to-end tests, which drive the real program under Xvfb servers of their
# own, build/frostlume and the sanitised build-asan/frostlume; the browser's build, played in
# headless chromium and in every other engine the tests have; and the Windows program,
# cross-built, under Wine (its unit, GL and end-to-end tests, and its frames against Linux's).
# Every wait in the end-to-end scripts is a bound that grows with the machine's load (and three
# times for the sanitised build); FROSTLUME_TEST_SLOWDOWN=N stretches them all, and the fuzzer's
# hang bound, N times more on a machine known to be slow.
#
# What runs beside what (each stage's time is printed as "test.sh: STAGE took N s"): after the
# normal build, these lines of work side by side, each a job this script waits for,
#   - the sanitised build, both unit and GL suites, then both end-to-end suites (side by side)
#     with, beside them, the Windows build and the Windows tests under Wine; then a minute of
#     fuzzing;
#   - the browser's build, then its test in headless chromium beside the one in every engine;
#   - the fuzzer's build;
#   - the release made twice from fresh clones of the commit, its two SHA256SUMS compared
#     (tests/release/reproducible.sh, in folders of its own).
# The builds beside the suites run at a lower priority (nice): the suites come first.
# Each suite has its own build folder, and each end-to-end script its own X servers (on display
# numbers the server picks, or a free one drawn at random), scratch folder and, for Wine, prefix
# and wineserver; the browser's and the Windows builds take the generators the normal build made
# in build/ (its target native_generators, handed over with --native build) and build nothing
# there. The package test, in the normal suite only,
# takes a lock of its own. A job in the background
# writes to its log, shown when it is done; a failed job fails the run.
set -e
cd "$(dirname "$0")/.."
run_start=$(date +%s)

# timed STAGE COMMAND...: runs COMMAND, then prints how long it took; its exit status.
timed() {
    timed_stage=$1
    shift
    timed_start=$(date +%s)
    timed_status=0
    "$@" || timed_status=$?
    echo "test.sh: $timed_stage took $(($(date +%s) - timed_start)) s$(
        [ "$timed_status" = 0 ] || echo " and failed (exit status $timed_status)")"
    return "$timed_status"
}

# in_background LOG COMMAND...: runs COMMAND in the background, its output in LOG; JOB is its
# PID.
in_background() {
    in_background_log=$1
    shift
    "$@" >"$in_background_log" 2>&1 &
    JOB=$!
}
# finish JOB LOG [--brief]: waits for the job and shows its log (with --brief only its last
# line, the time, unless it failed: then its last 40 lines); its exit status.
finish() {
    finish_status=0
    wait "$1" || finish_status=$?
    if [ "${3:-}" != --brief ]; then
        cat "$2"
    elif [ "$finish_status" = 0 ]; then
        tail -n 1 "$2"
    else
        tail -n 40 "$2"
    fi
    return "$finish_status"
}

timed "installing the packages" ./scripts/install-deps.sh --test

# (A function run by timed runs without set -e: its steps are chained.)
build_plain() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFROSTLUME_TESTS=ON &&
        cmake --build build -j"$(nproc)" --target all native_generators
}
build_sanitised() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFROSTLUME_TESTS=ON \
        -DFROSTLUME_ASAN=ON && cmake --build build-asan -j"$(nproc)"
}
timed "the normal build" build_plain

status=0
# The browser's build (scripts/web.sh; its generated data come from build/, built now), then
# the site played in headless chromium (tests/web/site.sh) and, beside it, in Chromium, Firefox
# ESR, WebKitGTK and WPE WebKit side by side (tests/web/engines.sh).
build_site() {
    nice ./scripts/web.sh --native build >build-web/web-build.log 2>&1
}
web() {
    if ! timed "the browser's build" build_site; then
        echo "test.sh: the site for the browser did not build:"
        tail -n 40 build-web/web-build.log
        return 1
    fi
    in_background build-web/engines.log timed "the browser engines' test" tests/web/engines.sh
    web_engines=$JOB
    web_status=0
    timed "the browser's test" tests/web/site.sh || web_status=1
    finish $web_engines build-web/engines.log || web_status=1
    return $web_status
}
mkdir -p build-web
in_background build-web/web.log web
web_job=$JOB
# The Windows program and its tests, cross-built in build-win/ (the libraries it links built
# once from Debian's sources), then run under Wine on Xvfb servers of their own, in a Wine prefix
# made afresh: started once the unit and GL suites are done, beside the end-to-end suites.
build_windows() {
    nice ./scripts/windows.sh --tests --native build >build-win/windows-build.log 2>&1
}
windows() {
    if ! timed "the Windows build" build_windows; then
        echo "test.sh: the Windows build failed:"
        tail -n 40 build-win/windows-build.log
        return 1
    fi
    timed "the Windows tests" bash tests/e2e/windows.sh build-win build
}
mkdir -p build-win
# The fuzz target (clang, libFuzzer, ASan + UBSan, against TurboJPEG built once from its Debian
# source), made ready for the minute of fuzzing at the end.
mkdir -p build-fuzz
in_background build-fuzz/fuzz-build.log timed "the fuzzer's build" \
    nice ./scripts/fuzz.sh --build-only
fuzz_build=$JOB
# The release, twice from fresh clones in a scratch folder of their own: the same bytes.
in_background build/release.log timed "the release's reproducibility" \
    nice bash tests/release/reproducible.sh
release_job=$JOB

if ! timed "the sanitised build" build_sanitised; then
    echo "test.sh: the sanitised build failed; the jobs in the background end first"
    wait
    exit 1
fi

# A private X server for the GL tests; no sound card is needed anywhere.
. ./scripts/private-xvfb.sh
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"

plain_ctest() {
    (cd build && ctest --output-on-failure "$@")
}
# sanitised_ctest ARGS: ctest in build-asan. LeakSanitizer's own tracer now and then crashes
# while it stops the threads ("Tracer caught signal 11", then "LeakSanitizer has encountered a
# fatal error"): that says nothing about the program, so when it happened in a run, the tests
# that failed in it run once more. Any other failure stands, and a real fault fails again.
sanitised_ctest() {
    { (cd build-asan && ctest --output-on-failure "$@"); echo $? >build-asan/ctest.status; } 2>&1 |
        tee build-asan/ctest.log
    [ "$(cat build-asan/ctest.status)" = 0 ] && return 0
    grep -q "LeakSanitizer has encountered a fatal error" build-asan/ctest.log || return 1
    echo "test.sh: LeakSanitizer's tracer crashed in this run; its failed tests run once more"
    (cd build-asan && ctest --output-on-failure --rerun-failed)
}

timed "the unit and GL tests" plain_ctest -j2 -L 'unit|gl' || status=1
timed "the sanitised unit and GL tests" sanitised_ctest -j2 -L 'unit|gl' || status=1

in_background build-win/windows.log windows
windows_job=$JOB
# The end-to-end suites: each runs its scripts one at a time (a script's fullscreen rows switch
# the mode of its own X server), the two suites side by side. The sanitised program checks for
# leaks itself before it closes the display (which unloads the GL driver); the scripts fail on
# any report it writes.
in_background build/e2e.log timed "the end-to-end tests" plain_ctest -L e2e
plain_e2e=$JOB
timed "the sanitised end-to-end tests" sanitised_ctest -L e2e || status=1
finish $plain_e2e build/e2e.log || status=1
finish $windows_job build-win/windows.log || status=1

# A minute of fuzzing the picture decoder from the seed corpus.
if finish $fuzz_build build-fuzz/fuzz-build.log --brief; then
    timed "a minute of fuzzing" ./scripts/fuzz.sh 60 || status=1
else
    echo "test.sh: the fuzzer did not build"
    status=1
fi
finish $web_job build-web/web.log || status=1
finish $release_job build/release.log || status=1
echo "test.sh: the whole run took $(($(date +%s) - run_start)) s"
exit $status
