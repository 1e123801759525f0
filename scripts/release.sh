#!/bin/sh
# Makes every release file of the commit checked out here into one folder (default release/):
#   frostlume_VERSION_amd64.deb          the Debian package (scripts/package.sh)
#   frostlume-VERSION-windows-x64.zip    the Windows program (scripts/windows.sh)
#   frostlume-VERSION-web.tar.gz         the site for the browser (scripts/web.sh)
#   frostlume-VERSION.mp4                ten seconds of the demo, filmed by frostlume-capture
#   SHA256SUMS                           the checksums of the four
# Run it in a clean clone: scripts/release.sh [FOLDER]. It installs what it needs, as those
# scripts do, builds in build/, build-win/ and build-web/, and says what it does on stderr; stdout
# gets only the folder's path. The version is the project's own (CMakeLists.txt, dist/changelog).
# The files are the same bytes from any clean clone of the same commit, in any folder, at any
# time: their dates are SOURCE_DATE_EPOCH, the last commit's time unless set. A home page is
# named in the package only when FROSTLUME_HOMEPAGE gives one.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-release}
say() { echo "release.sh: $*" >&2; }
fail() {
    say "$*"
    exit 1
}
# git first: the commit's state and date come from it.
./scripts/install-deps.sh --package >&2
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    fail "the checkout has changes that are not committed: a release is made of a commit"
fi
. ./scripts/source-date.sh
[ -n "${SOURCE_DATE_EPOCH:-}" ] || fail "no SOURCE_DATE_EPOCH, and this is no git checkout"
say "making the release of $(git log -1 --format='%h, %cd' --date=iso-strict 2>/dev/null ||
    echo "this source") into $out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/frostlume* "$out/SHA256SUMS"
logs="$root/build/release-logs"
mkdir -p "$logs"

# The package first: its build in build/ is the native build whose generators the Windows
# program and the site take their tables and data from.
deb=$(./scripts/package.sh build) || fail "the package did not build"
cmake --build build -j"$(nproc)" --target native_generators >&2 || fail "the generators did not build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
cp "$deb" "$out/"

# Then the Windows program, the site and the film side by side, each with its log.
say "building the Windows program and the site, and filming, side by side (logs in $logs)"
./scripts/install-deps.sh --windows >&2
./scripts/install-deps.sh --web >&2
./scripts/windows.sh --native build >"$logs/windows.log" 2>&1 &
windows=$!
./scripts/web.sh --native build >"$logs/web.log" 2>&1 &
web=$!
# The film at a quality of its own (the capture's default, 20) rather than under the default's
# cap on the rate: x264 on several threads holds such a cap differently from run to run.
film="$out/frostlume-$version.mp4"
build/frostlume-capture "$film" --seconds 10 --seed 2027 --size 800x600 --crf 20 --overwrite \
    >"$logs/film.log" 2>&1 &
filming=$!
# finish PID WHAT LOG: waits for the job; on a failure shows the end of its log.
failed=""
finish() {
    if wait "$1"; then
        say "$2: done"
    else
        tail -n 30 "$3" >&2
        failed="$failed $2"
    fi
}
finish $windows "the Windows program" "$logs/windows.log"
finish $web "the site" "$logs/web.log"
finish $filming "the film" "$logs/film.log"
[ -z "$failed" ] || fail "failed:$failed"
cp "build-win/frostlume-$version-windows-x64.zip" "$out/"

# The site as one archive: its files in the order of their names, dated SOURCE_DATE_EPOCH, with
# fixed modes and no owner, compressed with no name or time of its own.
site="frostlume-$version-web"
tar -C build-web --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
    --numeric-owner --mode='u=rwX,go=rX' --transform="s,^site,$site," -cf - site |
    gzip -9n >"$out/$site.tar.gz"

chmod 644 "$out"/frostlume*
(cd "$out" && LC_ALL=C sha256sum "frostlume_${version}_amd64.deb" \
    "frostlume-$version-windows-x64.zip" "$site.tar.gz" "frostlume-$version.mp4" >SHA256SUMS)
say "done:"
(cd "$out" && LC_ALL=C ls -l frostlume* SHA256SUMS >&2)
echo "$out"
