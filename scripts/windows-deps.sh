#!/bin/sh
# Builds the libraries the Windows program links statically (TurboJPEG, FreeType, libmpg123 and
# Mesa's GLU) from Debian's own source packages, of the same versions as the Linux build links,
# with the mingw-w64 cross compiler: scripts/windows-deps.sh [DIR] (default build-win/deps).
# The sources come through apt-get with a source list of this script's own inside DIR, so the
# machine's apt settings stay as they are; DIR/prefix receives include/ and lib/. It builds once:
# a later run with the same versions does nothing.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(mkdir -p "${1:-build-win/deps}" && cd "${1:-build-win/deps}" && pwd)
jobs=$(nproc)
triple=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64.cmake"

# Source package and version of what the Linux build links.
source_version() {
    dpkg-query -W -f='${source:Package}=${source:Version}' "$1"
}
wanted="$(source_version libturbojpeg0) $(source_version libfreetype6) \
$(source_version libmpg123-0) $(source_version libglu1-mesa)"
# What the libraries are built from, and how: a change to either builds them again.
recipe="$wanted, folders mapped out"
stamp="$out/prefix/built-from"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    exit 0
fi
echo "windows-deps: building $wanted for $triple" >&2
rm -rf "$out/prefix" "$out/src" "$out/build"
mkdir -p "$out/apt/lists/partial" "$out/apt/cache/archives/partial" "$out/apt/parts" \
    "$out/src" "$out/build" "$out/prefix/include" "$out/prefix/lib"

# A deb-src list beside the machine's own: the same archives, suites and keys.
system_sources=/etc/apt/sources.list.d/debian.sources
if [ -f "$system_sources" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$system_sources" >"$out/apt/parts/frostlume-src.sources"
else
    echo "deb-src http://deb.debian.org/debian bookworm main" >"$out/apt/parts/frostlume-src.list"
    echo "deb-src http://deb.debian.org/debian-security bookworm-security main" \
        >>"$out/apt/parts/frostlume-src.list"
fi
apt_private() {
    apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$out/apt/parts" \
        -o Dir::State::Lists="$out/apt/lists" -o Dir::Cache="$out/apt/cache" \
        -o Debug::NoLocking=true "$@"
}
apt_private update >&2
cd "$out/src"
# A missing detached signature makes apt-get source fail after the files it needs have arrived.
apt_private source --download-only $wanted >&2 || true

# Unpacks a source package with Debian's patches applied.
unpack() {
    dsc=$(ls "$1"_*.dsc | head -n1)
    dpkg-source --no-check -x "$dsc" "$1" >&2 && return 0
    # dpkg-source wants every file the .dsc names: unpack the two tarballs by hand.
    rm -rf "$1" && mkdir "$1"
    tar -xf "$(ls "$1"_*.orig.tar.* | grep -v '\.asc$' | head -n1)" -C "$1" --strip-components=1
    debian=$(ls "$1"_*.debian.tar.* 2>/dev/null | head -n1)
    diff=$(ls "$1"_*.diff.gz 2>/dev/null | head -n1)
    if [ -n "$debian" ]; then
        tar -xf "$debian" -C "$1"
    elif [ -n "$diff" ]; then
        zcat "$diff" | patch -d "$1" -p1 -s
    else
        echo "windows-deps: $1: Debian's changes did not arrive; building the upstream source" >&2
    fi
    if [ -f "$1/debian/patches/series" ]; then
        grep -v '^#' "$1/debian/patches/series" | while read -r patch _; do
            [ -n "$patch" ] && patch -d "$1" -p1 -s <"$1/debian/patches/$patch"
        done
    fi
}
for package in libjpeg-turbo freetype mpg123 libglu; do
    unpack "$package"
done

# The folder they are built in stays out of the libraries (mpg123 names its source files in its
# messages), so that the program is the same bytes whichever folder built them. CMake takes the
# map as a compile option of each project's C (a folder's name may have spaces).
mapped="-ffile-prefix-map=$out=deps"
printf 'add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:%s>")\n' "$mapped" \
    >"$out/build/prefix-map.cmake"
cross_cmake() {
    name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$out/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_PROJECT_INCLUDE="$out/build/prefix-map.cmake" "$@" >&2
}
cross_cmake libjpeg-turbo "$out/src/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF
cmake --build "$out/build/libjpeg-turbo" -j"$jobs" --target turbojpeg-static >&2
cp "$out/src/libjpeg-turbo/turbojpeg.h" "$out/prefix/include/"
cp "$out/build/libjpeg-turbo/libturbojpeg.a" "$out/prefix/lib/"

cross_cmake freetype "$out/src/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake --build "$out/build/freetype" -j"$jobs" --target install >&2

cross_cmake mpg123 "$out/src/mpg123/ports/cmake" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF \
    -DNETWORK=OFF
cmake --build "$out/build/mpg123" -j"$jobs" --target install >&2

# Mesa's GLU: the matrix helpers, mipmaps and the tessellator (all the program uses), as plain C.
# mingw's gl.h stops at OpenGL 1.1; the pixel types of later versions that the mipmap code
# names come from its glext.h, and glTexImage3D is looked up when called (never, here).
glu="$out/src/libglu"
# Its header would import GLU from a DLL wherever the C runtime is one (mingw's _DLL): here it is
# linked in.
sed -i 's/defined(__MINGW32__)) \&\& defined(_DLL)/defined(__MINGW32__)) \&\& defined(_DLL) \&\& 0/' \
    "$glu/include/GL/glu.h"
mkdir -p "$out/build/libglu"
for file in "$glu"/src/libutil/*.c "$glu"/src/libtess/*.c; do
    object="$out/build/libglu/$(basename "$file" .c).o"
    $triple-gcc-posix -O2 "$mapped" -DNDEBUG -DLIBRARYBUILD -DRESOLVE_3D_TEXTURE_SUPPORT -I"$glu/include" -I"$glu/src/include" \
        -include windows.h -include GL/gl.h -include GL/glext.h -c "$file" -o "$object" &
    [ "$(jobs -p | wc -l)" -lt "$jobs" ] || wait
done
wait
$triple-ar rcs "$out/prefix/lib/libGLU.a" "$out"/build/libglu/*.o
mkdir -p "$out/prefix/include/GL"
cp "$glu/include/GL/glu.h" "$out/prefix/include/GL/"

echo "$recipe" >"$stamp"
