# The Debian package on this machine: built with scripts/package.sh, lintian-clean at error and
# warning level, its desktop entry and AppStream metadata validated, installed with apt-get, the
# installed program started the way the desktop entry's Exec line says, from a home folder,
# reaching the textured scene (no box) and ending with 27 on Escape; then purged, leaving no file
# of it behind. It installs into the system, so it needs root and takes a lock against another
# run of itself; it runs only where no other copy of frostlume is there to be replaced or
# removed (no frostlume package in any state, none of the package's files on disk), and purges
# its own whatever way it ends.
# Exit status 77: skipped, with the reason on stdout.
. "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
command -v apt-get >/dev/null || skip "no apt-get here"

exec 9>/var/lock/frostlume-package-test.lock
flock -w "$(bound 1800)" 9 || fail "another package test held the lock for $(bound 1800) s"
# dpkg knows the package in any state but "not-installed" (config-files, half-installed...).
state=$(dpkg-query -W -f='${db:Status-Status}' frostlume 2>/dev/null) || state=not-installed
[ "$state" = not-installed ] ||
    skip "dpkg knows a frostlume package ($state); this test leaves it alone"

INSTALLED=""
eval "lib_$(declare -f cleanup)"
cleanup() {
    [ -n "$INSTALLED" ] && apt-get -o DPkg::Lock::Timeout=900 purge -y -q frostlume >/dev/null 2>&1
    lib_cleanup
}
APT="apt-get -o DPkg::Lock::Timeout=900 -q -y"

deb=$("$SOURCE/scripts/package.sh" "$WORK/build-deb" 2>"$WORK/package.log") ||
    { cat "$WORK/package.log" >&2; fail "scripts/package.sh failed"; }
[ "$(basename "$deb")" = "frostlume_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
    "$WORK/build-deb/CMakeCache.txt")_amd64.deb" ] || fail "the package is called $deb"
# A copy installed without the package (cmake --install into /usr) would be overwritten, then
# removed with the package.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' >"$WORK/contents"
while read -r file; do
    [ -e "$file" ] || [ -L "$file" ] && skip "$file is there already; this test leaves it alone"
done <"$WORK/contents"
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$WORK/lintian.log" 2>&1 ||
    { cat "$WORK/lintian.log" >&2; fail "lintian finds errors or warnings in the package"; }
dpkg-deb -f "$deb" Section | grep -qx graphics || fail "the package's section is not graphics"
dpkg-deb -f "$deb" Depends | grep -q "fonts-liberation" || fail "the package needs no fonts-liberation"
dpkg-deb -f "$deb" Depends | grep -q "libsdl2" || fail "the package's library dependencies are missing"

INSTALLED=1
$APT install "$deb" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log" >&2; fail "apt-get install failed"; }
dpkg-query -L frostlume >"$WORK/files" || fail "dpkg knows no files of frostlume"
desktop=/usr/share/applications/frostlume.desktop
metainfo=/usr/share/metainfo/io.github.frostlume.frostlume.metainfo.xml
for file in /usr/bin/frostlume /usr/bin/frostlume-capture "$desktop" "$metainfo" \
    /usr/share/man/man6/frostlume.6.gz /usr/share/man/man1/frostlume-capture.1.gz \
    /usr/share/doc/frostlume/changelog.gz \
    /usr/share/icons/hicolor/256x256/apps/frostlume.png /usr/share/doc/frostlume/copyright \
    /usr/share/frostlume/data/1.jpg /usr/share/frostlume/data/namaste.mp3; do
    grep -qxF "$file" "$WORK/files" || fail "the package does not install $file"
done
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
appstreamcli validate --no-net "$metainfo" >"$WORK/appstream.log" 2>&1 ||
    { cat "$WORK/appstream.log" >&2; fail "appstreamcli validate refuses $metainfo"; }
[ "$(command -v frostlume)" = /usr/bin/frostlume ] || fail "frostlume is not on the PATH"

# As the menu starts it: the Exec line, run from a home folder with no data/ of its own.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
mkdir -p "$WORK/home"
start_xvfb 1024x768
# shellcheck disable=SC2086 # the Exec line is split into words as the desktop does
start_demo_with "$WORK/home" env HOME="$WORK/home" SDL_AUDIODRIVER=dummy $exec_line
expect_textured_scene
grep -q "cannot load" "$WORK/demo.err" && fail "the installed program could not load its data"

$APT purge frostlume >"$WORK/remove.log" 2>&1 || { cat "$WORK/remove.log" >&2; fail "apt-get purge failed"; }
INSTALLED=""
left=""
while read -r file; do
    [ -e "$file" ] && [ ! -d "$file" ] && left="$left $file"
done <"$WORK/files"
for dir in /usr/share/frostlume /usr/share/doc/frostlume; do
    [ -e "$dir" ] && left="$left $dir"
done
[ -z "$left" ] || fail "apt-get purge left:$left"
echo "ok: the package builds, is lintian-clean, validates, installs, runs from its menu entry and goes away whole"
