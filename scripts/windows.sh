#!/bin/sh
# Builds the Windows program and its zip here, on Debian 12, from a clean clone with one command:
# build-win/frostlume-<version>-windows-x64.zip (frostlume.exe, data\, LICENSE, README.txt).
# The generators (snowflake mesh, pictures, music) run natively in build/; the libraries the
# program links statically are cross-built once from Debian's sources into build-win/deps/.
#   scripts/windows.sh           the zip
#   scripts/windows.sh --tests   the zip and the programs the Windows tests run (build/ must
#                                have been configured with FROSTLUME_TESTS=ON for the Linux side)
# The zip's entries are dated SOURCE_DATE_EPOCH, by default the last commit's time.
set -e
cd "$(dirname "$0")/.."
. ./scripts/source-date.sh
tests=OFF
[ "${1:-}" = --tests ] && tests=ON
./scripts/install-deps.sh --windows
jobs=$(nproc)
# build/ is shared with scripts/web.sh, which the test command runs beside this script: one cmake
# at a time works in it (flock). A build/ configured already (the test command's, with its
# tests) is kept as it is.
mkdir -p build
exec 9>build/.cmake-lock
flock 9
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target snowflake_tables pictures music
exec 9>&-
./scripts/windows-deps.sh build-win/deps
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DFROSTLUME_NATIVE_BUILD="$(pwd)/build" -DFROSTLUME_TESTS=$tests >/dev/null
cmake --build build-win -j"$jobs"
ls build-win/frostlume-*-windows-x64.zip
