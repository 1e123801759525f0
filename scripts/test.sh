#!/bin/sh
# Installs what the tests need, builds the demo and every test, and runs them all: unit and GL
# tests (on Mesa llvmpipe under a private Xvfb) in a normal build and again under AddressSanitizer
# and UBSan, then the end-to-end tests, which drive the real program under Xvfb servers of their
# own, first build/frostlume and then the sanitised build-asan/frostlume; the browser's build,
# played in headless chromium; and the Windows program, cross-built, under Wine (its unit, GL and
# end-to-end tests, and its frames against Linux's).
# Every wait in the end-to-end scripts is a bound that grows with the machine's load (and three
# times for the sanitised build); FROSTLUME_TEST_SLOWDOWN=N stretches them all, and the fuzzer's
# hang bound, N times more on a machine known to be slow.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFROSTLUME_TESTS=ON
cmake --build build -j"$(nproc)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFROSTLUME_TESTS=ON -DFROSTLUME_ASAN=ON
cmake --build build-asan -j"$(nproc)"

# A private X server for the GL tests; no sound card is needed anywhere.
. ./scripts/private-xvfb.sh
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"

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

status=0
# The browser's build (scripts/web.sh) played in headless chromium (tests/web/site.sh), beside
# the GL tests; its lines come when it is done.
web_test=""
mkdir -p build-web
if ./scripts/web.sh >/dev/null; then
    tests/web/site.sh >build-web/site-test.log 2>&1 &
    web_test=$!
else
    echo "test.sh: the site for the browser did not build"
    status=1
fi
# The Windows program and its tests, cross-built in build-win/ (the libraries it links built once
# from Debian's sources) while the GL tests run (after the browser's build,
# which configures build/ again); its log is shown if it fails.
mkdir -p build-win
./scripts/windows.sh --tests >build-win/windows-build.log 2>&1 &
windows_build=$!
(cd build && ctest --output-on-failure -j2 -L 'unit|gl') || status=1
if wait $windows_build; then
    # Under Wine on Xvfb servers of its own, in a Wine prefix it makes afresh.
    bash tests/e2e/windows.sh build-win build || status=1
else
    echo "test.sh: the Windows build failed:"; tail -n 40 build-win/windows-build.log; status=1
fi
sanitised_ctest -j2 -L 'unit|gl' || status=1
if [ -n "$web_test" ]; then
    wait "$web_test" || status=1
    cat build-web/site-test.log
fi
(cd build && ctest --output-on-failure -L e2e) || status=1
# The sanitised program checks for leaks itself before it closes the display (which unloads the
# GL driver); the scripts fail on any report it writes.
sanitised_ctest -L e2e || status=1
# A minute of fuzzing the picture decoder from the seed corpus (clang, libFuzzer, ASan + UBSan).
./scripts/fuzz.sh 60 || status=1
exit $status
