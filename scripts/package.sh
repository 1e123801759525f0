#!/bin/sh
# Builds the Debian package: a release build for the prefix /usr in build-deb/ (or the folder
# given), then CPack. Prints the package's path. Install it with apt-get install ./<file>.
set -e
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$(cd "$dir" && pwd)"/frostlume_*_amd64.deb
