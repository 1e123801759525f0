#!/bin/sh
# Installs the Debian 12 packages needed to build and run the demo, and with an option those
# that one kind of script needs besides; every tool a script of the project calls comes from here.
#   (none)     build and run (scripts/run.sh)
#   --package  also build the Debian package (scripts/package.sh: CPack's Debian generator needs
#              file and dpkg-shlibdeps; git gives the last commit's date, which the package's
#              files carry)
#   --windows  also cross-build the Windows program and its zip (scripts/windows.sh): mingw-w64
#              with POSIX threads, nasm for TurboJPEG's SIMD code, dpkg-dev and the unpackers
#              for Debian's source packages of the libraries it links statically, python3 to
#              pack the zip
#   --test     also run every test (scripts/test.sh), the package test's lintian included, the
#              Windows program's tests under Wine, and diffoscope to show how two builds of the
#              release differ
#   --bench    also run the benches (scripts/bench.sh)
#   --docs     also make the README's pictures and the fuzz seed corpus (scripts/screenshot.sh,
#              preview.sh, pictures-sheet.sh, tests/fuzz/make_corpus.sh)
#   --web      also build the demo for the browser (scripts/web.sh: Debian's emscripten) and serve
#              it (python3)
# The browser's tests (in --test) drive Debian's chromium and firefox-esr with puppeteer-core, which npm installs
# from the lock file tests/web/package-lock.json into build-web/npm/ when the test runs.
set -e
export DEBIAN_FRONTEND=noninteractive
PKGS="build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libgl-dev libglu1-mesa-dev \
libgl1-mesa-dri libturbojpeg0-dev libfreetype-dev libfontconfig-dev fonts-liberation libmp3lame-dev \
libmpg123-dev libegl-dev libegl-mesa0 libavformat-dev libavcodec-dev libavutil-dev libswscale-dev \
libswresample-dev libpng-dev libx11-dev libxrandr-dev libgles-dev libebur128-dev"
PACKAGE_PKGS="dpkg-dev file git"
TEST_PKGS="$PACKAGE_PKGS googletest libgtest-dev xvfb xauth xfonts-base xdotool x11-utils \
imagemagick libx11-dev clang libclang-rt-14-dev ffmpeg desktop-file-utils appstream \
x11-xserver-utils procps lintian diffoscope-minimal"
# Two monitors: an Xorg with the dummy driver (it runs headless, as root); a window manager to
# minimise the demo under and close its boxes through (wmctrl), beside another client (xeyes).
TEST_PKGS="$TEST_PKGS xserver-xorg-core xserver-xorg-video-dummy openbox wmctrl x11-apps"
# emscripten 3.1.6 compiles offline with its system libraries prebuilt; brotli and gzip make the
# site's precompressed copies; npm for puppeteer-core.
WEB_PKGS="emscripten python3 brotli"
# The other engines the site is played in: Firefox ESR (headful under Xvfb, a private
# PulseAudio null sink for its sound), WebKitGTK (WebKitWebDriver with MiniBrowser) and WPE
# WebKit 2.38 (WPEWebDriver with cog, headless).
WEB_TEST_PKGS="$WEB_PKGS chromium firefox-esr pulseaudio webkit2gtk-driver cog wpewebkit-driver"
WINDOWS_PKGS="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
nasm dpkg-dev xz-utils bzip2 patch python3"
TEST_PKGS="$TEST_PKGS $WINDOWS_PKGS wine wine64"
# The benches also minimise the demo's window, which needs a window manager.
BENCH_PKGS="openbox"
# fc-match for the picture sheet's font; cjpeg, jpegtran and python3 for the seed corpus.
DOCS_PKGS="ffmpeg imagemagick fontconfig libjpeg-turbo-progs python3"
case "${1:-}" in
  --package) PKGS="$PKGS $PACKAGE_PKGS" ;;
  --windows) PKGS="$PKGS $WINDOWS_PKGS" ;;
  --test) PKGS="$PKGS $TEST_PKGS $WEB_TEST_PKGS" ;;
  --bench) PKGS="$PKGS $TEST_PKGS $WEB_TEST_PKGS $BENCH_PKGS" ;;
  --web) PKGS="$PKGS $WEB_PKGS" ;;
  --docs) PKGS="$PKGS $DOCS_PKGS" ;;
  "") ;;
  *) echo "usage: $0 [--package | --windows | --test | --bench | --docs | --web]" >&2; exit 2 ;;
esac
# npm comes with Node.js from elsewhere when that is installed; Debian's otherwise.
case "$PKGS" in
  *chromium*) command -v npm >/dev/null 2>&1 || PKGS="$PKGS npm" ;;
esac
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  # Another install running on the machine holds dpkg's lock: wait for it rather than fail.
  LOCK="-o DPkg::Lock::Timeout=900"
  $SUDO apt-get $LOCK update -q
  $SUDO apt-get $LOCK install -y -q --no-install-recommends $missing
fi
