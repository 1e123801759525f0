#!/bin/sh
# Builds the Debian package: installs what that needs (scripts/install-deps.sh --package), makes a
# release build for the prefix /usr in build-deb/ (or the folder given), then runs CPack. Each
# step and the build's progress go to stderr; stdout gets only the package's path. Install it
# with apt-get install ./<file>.
# The package names a home page only when FROSTLUME_HOMEPAGE says one. Its files are dated
# SOURCE_DATE_EPOCH, by default the last commit's time, so a rebuild gives the same bytes.
set -e
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
say() { echo "package.sh: $*" >&2; }
. ./scripts/source-date.sh
# CPack takes the modes of the package's folders and of its own members from the disk: under a
# narrow umask (077) /usr/share would go into the package as drwx------.
umask 022
./scripts/install-deps.sh --package >&2
say "configuring a release build for /usr in $dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DFROSTLUME_HOMEPAGE="${FROSTLUME_HOMEPAGE:-}" >/dev/null
say "building (a few minutes; the percentage is the share of the steps done)"
cmake --build "$dir" -j"$(nproc)" >&2
say "making the package"
(cd "$dir" && cpack -G DEB >&2)
ls "$(cd "$dir" && pwd)"/frostlume_*_amd64.deb
