#!/bin/bash
# The release is the same bytes from any clean build: scripts/release.sh runs in two fresh clones
# of this checkout's commit (HEAD), one after the other, and their SHA256SUMS must be equal. The
# second build differs from the first in what a rebuild elsewhere would:
#   what          first build              second build
#   folder        WORK/first/frostlume     "WORK/second build/src/frostlume-2" (deeper, a space)
#   umask         022                      077
#   time zone     UTC                      UTC+14 (LINT-14)
#   locale        C                        C.UTF-8
#   processors    all                      at most half of them (taskset)
#   file dates    as cloned                every source file dated 2001-02-03
#   time          first                    later
# Nothing is shared between the two: each builds its native programs, its Windows libraries from
# Debian's sources, its site and its film. For a file that differs, diffoscope says how (its
# report's start here, the whole in build/release-differences/). Then the Matroska, WebM and
# lossless films are the same bytes twice from one seed, the release's package and AppStream
# file name no address, and a build given a home page names it in a file that appstreamcli
# accepts.
set -u
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
commit=$(git -C "$SOURCE" rev-parse HEAD) || fail "$SOURCE is no git checkout"
[ -z "$(git -C "$SOURCE" status --porcelain --untracked-files=no)" ] ||
    echo "note: the checkout has changes that are not committed; the release is made of $commit"

# release NAME FOLDER UMASK TZ LOCALE CPUS SOURCE_DATES: clones the commit into FOLDER, dates its
# files SOURCE_DATES (or leaves them), and makes the release there into FOLDER/release, on CPUS
# (a taskset list, or "all"), its output in WORK/NAME.log.
release() {
    local name=$1 folder=$2 mask=$3 zone=$4 locale=$5 cpus=$6 dates=$7 start pin=()
    mkdir -p "$(dirname "$folder")"
    git clone -q --no-hardlinks "$SOURCE" "$folder" && git -C "$folder" checkout -q "$commit" ||
        fail "cannot clone $SOURCE at $commit"
    [ "$dates" = as-cloned ] ||
        find "$folder" -path "$folder/.git" -prune -o -exec touch -h -d "$dates" {} +
    [ "$cpus" = all ] || pin=(taskset -c "$cpus")
    start=$(date +%s)
    (cd "$folder" && umask "$mask" && exec env -u SOURCE_DATE_EPOCH -u LANGUAGE TZ="$zone" \
        LC_ALL="$locale" LANG="$locale" "${pin[@]}" ./scripts/release.sh "$folder/release") \
        >"$WORK/$name.log" 2>&1 || { tail -n 60 "$WORK/$name.log" >&2; fail "the $name release failed"; }
    echo "the $name release took $(($(date +%s) - start)) s"
}
cores=$(nproc)
half="all"
pin=()
if [ "$cores" -gt 1 ]; then
    half="0-$((cores / 2 - 1))"
    pin=(taskset -c "$half")
fi
first="$WORK/first/frostlume"
second="$WORK/second build/src/frostlume-2"
release first "$first" 022 UTC C all as-cloned
release second "$second" 077 LINT-14 C.UTF-8 "$half" "2001-02-03 04:05:06"

version=$(sed -n 's/^project(frostlume VERSION \([0-9.]*\) .*/\1/p' "$first/CMakeLists.txt")
names="frostlume_${version}_amd64.deb frostlume-$version-windows-x64.zip \
frostlume-$version-web.tar.gz frostlume-$version.mp4"
for build in "$first" "$second"; do
    [ "$(cd "$build/release" && LC_ALL=C ls)" = "$(printf '%s\n' $names SHA256SUMS | LC_ALL=C sort)" ] ||
        fail "$build/release holds $(ls "$build/release" | tr '\n' ' '), not the four files and SHA256SUMS"
    (cd "$build/release" && sha256sum --quiet -c SHA256SUMS) || fail "$build/release: the sums do not hold"
done
echo "the first build's release:"
(cd "$first/release" && for name in $names; do
    printf '  %-36s %9d bytes  %s\n' "$name" "$(stat -c %s "$name")" "$(sha256sum <"$name" | cut -c1-64)"
done)

if ! cmp -s "$first/release/SHA256SUMS" "$second/release/SHA256SUMS"; then
    reports="$SOURCE/build/release-differences"
    rm -rf "$reports" && mkdir -p "$reports"
    echo "FAIL: the two builds differ in:" >&2
    for name in $names; do
        cmp -s "$first/release/$name" "$second/release/$name" && continue
        echo "  $name ($(stat -c %s "$first/release/$name") against $(stat -c %s "$second/release/$name") bytes)" >&2
        if command -v diffoscope >/dev/null; then
            timeout 600 diffoscope --no-progress --text "$reports/$name.txt" \
                "$first/release/$name" "$second/release/$name" >/dev/null 2>&1
            sed -n '1,40p' "$reports/$name.txt" | sed 's/^/    /' >&2
            echo "    (diffoscope's whole report: $reports/$name.txt)" >&2
        fi
    done
    exit 1
fi
echo "the two builds' SHA256SUMS are equal"

# The other films are the same bytes twice from the same seed, whatever the processors: the
# containers carry no random identifiers or date, and the sound is resampled without a random
# dither. (H.264 at a quality of its own, as the release's film: x264 on several threads holds
# the default's cap on the rate differently from run to run.)
capture="$first/build/frostlume-capture"
for kind in "mkv --crf 20" "webm" "mkv --lossless"; do
    set -- $kind
    film=("${@:2}" --seconds 1 --seed 7 --size 160x120 -y)
    "$capture" "$WORK/film-1.$1" "${film[@]}" 2>"$WORK/film.log" &&
        "${pin[@]}" "$capture" "$WORK/film-2.$1" "${film[@]}" 2>>"$WORK/film.log" ||
        { cat "$WORK/film.log" >&2; fail "the capture program could not film a $kind"; }
    cmp "$WORK/film-1.$1" "$WORK/film-2.$1" >&2 || fail "two films ($kind) of the same seed differ"
done

# No address unless a build gives one.
deb="$first/release/frostlume_${version}_amd64.deb"
metainfo=./usr/share/metainfo/io.github.frostlume.frostlume.metainfo.xml
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "the package names a home page: $(dpkg-deb -f "$deb" Homepage)"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$metainfo" >"$WORK/release.metainfo.xml" ||
    fail "the package has no $metainfo"
grep -q 'https\?:' "$WORK/release.metainfo.xml" && fail "the AppStream file names an address"
appstreamcli validate --no-net "$WORK/release.metainfo.xml" >"$WORK/appstream.log" 2>&1 ||
    { cat "$WORK/appstream.log" >&2; fail "appstreamcli refuses the package's AppStream file"; }
cmake -S "$first" -B "$WORK/homepage" -DCMAKE_BUILD_TYPE=Release \
    -DFROSTLUME_HOMEPAGE=https://frostlume.example.org/ >"$WORK/homepage.log" 2>&1 ||
    { cat "$WORK/homepage.log" >&2; fail "a build with a home page does not configure"; }
given="$WORK/homepage/generated/io.github.frostlume.frostlume.metainfo.xml"
grep -qF '<url type="homepage">https://frostlume.example.org/</url>' "$given" &&
    grep -qF '<image>https://frostlume.example.org/screenshot.jpg</image>' "$given" ||
    fail "the AppStream file of a build with a home page does not name it: $(cat "$given")"
grep -qF 'CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://frostlume.example.org/"' \
    "$WORK/homepage/CPackConfig.cmake" || fail "the package of a build with a home page does not name it"
appstreamcli validate --no-net "$given" >"$WORK/appstream.log" 2>&1 ||
    { cat "$WORK/appstream.log" >&2; fail "appstreamcli refuses the AppStream file with a home page"; }
echo "ok: the release is the same bytes from both builds, and names no address unless given one"
