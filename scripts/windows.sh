#!/bin/sh
# Builds the Windows program and its zip here, on Debian 12, from a clean clone with one command:
# build-win/frostlume-<version>-windows-x64.zip (frostlume.exe, data\, LICENSE, README.txt).
# The generators (snowflake mesh, pictures, music) are the native build's (scripts/native-build.sh):
# those in the folder given with --native DIR, built already, or else the ones built in build/.
# The libraries the program links statically are cross-built once from Debian's sources into
# build-win/deps/.
#   scripts/windows.sh                the zip
#   scripts/windows.sh --tests        the zip and the programs the Windows tests run (the native
#                                     build must have been configured with FROSTLUME_TESTS=ON for
#                                     the Linux side)
#   scripts/windows.sh --native DIR   with the generators already built in DIR
# The zip's entries are dated SOURCE_DATE_EPOCH, by default the last commit's time.
set -e
cd "$(dirname "$0")/.."
. ./scripts/source-date.sh
. ./scripts/native-build.sh
tests=OFF
[ "${1:-}" = --tests ] && tests=ON && shift
case ${1:-}/$# in
/0 | --native/2) ;;
*) echo "usage: scripts/windows.sh [--tests] [--native DIR]" >&2 && exit 2 ;;
esac
./scripts/install-deps.sh --windows
native_build "${2:-}"
jobs=$(nproc)
./scripts/windows-deps.sh build-win/deps
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DFROSTLUME_NATIVE_BUILD="$NATIVE" -DFROSTLUME_TESTS=$tests >/dev/null
cmake --build build-win -j"$jobs"
ls build-win/frostlume-*-windows-x64.zip
