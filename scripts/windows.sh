#!/bin/sh
# Builds the Windows program and its zip here, on Debian 12, from a clean clone with one command:
# build-win/frostlume-<version>-windows-x64.zip (frostlume.exe, data\, LICENSE, README.txt).
# The generators (snowflake mesh, pictures, music) are the native build's: those in the folder
# given with --native DIR (its target native_generators built already, as the test command and
# the release do), or else the ones built first in build/. The libraries the program links statically are
# cross-built once from Debian's sources into build-win/deps/.
#   scripts/windows.sh                the zip
#   scripts/windows.sh --tests        the zip and the programs the Windows tests run (the native
#                                     build must have been configured with FROSTLUME_TESTS=ON for
#                                     the Linux side)
#   scripts/windows.sh --native DIR   with the generators already built in DIR
# The zip's entries are dated SOURCE_DATE_EPOCH, by default the last commit's time.
set -e
cd "$(dirname "$0")/.."
. ./scripts/source-date.sh
tests=OFF
native=""
while [ $# -gt 0 ]; do
    case $1 in
    --tests) tests=ON && shift ;;
    --native)
        [ -n "${2:-}" ] && native=$(cd "$2" && pwd) ||
            { echo "windows.sh: --native wants the folder of a native build" >&2 && exit 2; }
        shift 2
        ;;
    *) echo "usage: scripts/windows.sh [--tests] [--native DIR]" >&2 && exit 2 ;;
    esac
done
./scripts/install-deps.sh --windows
jobs=$(nproc)
if [ -z "$native" ]; then
    native=$(pwd)/build
    [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j"$jobs" --target native_generators
fi
./scripts/windows-deps.sh build-win/deps
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DFROSTLUME_NATIVE_BUILD="$native" -DFROSTLUME_TESTS=$tests >/dev/null
cmake --build build-win -j"$jobs"
ls build-win/frostlume-*-windows-x64.zip
