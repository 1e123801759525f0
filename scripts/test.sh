#!/bin/sh
# Installs what the tests need, builds the demo and every test, and runs them all: unit and GL
# tests (on Mesa llvmpipe under a private Xvfb) in a normal build and again under AddressSanitizer
# and UBSan, then the end-to-end tests, which drive the real program under Xvfb servers of their
# own, first build/frostlume and then the sanitised build-asan/frostlume.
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

status=0
(cd build && ctest --output-on-failure -j2 -L 'unit|gl') || status=1
(cd build-asan && ctest --output-on-failure -j2 -L 'unit|gl') || status=1
(cd build && ctest --output-on-failure -L e2e) || status=1
# The sanitised program checks for leaks itself before it closes the display (which unloads the
# GL driver); the scripts fail on any report it writes.
(cd build-asan && ctest --output-on-failure -L e2e) || status=1
# A minute of fuzzing the picture decoder from the seed corpus (clang, libFuzzer, ASan + UBSan).
./scripts/fuzz.sh 60 || status=1
exit $status
