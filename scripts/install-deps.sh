#!/bin/sh
# Installs the Debian 12 packages needed to build, run and test the demo.
set -e
export DEBIAN_FRONTEND=noninteractive
PKGS="build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libgl-dev libglu1-mesa-dev \
libgl1-mesa-dri libturbojpeg0-dev libfreetype-dev libfontconfig-dev fonts-liberation libmp3lame-dev \
libmpg123-dev libegl-dev libegl-mesa0 libavformat-dev libavcodec-dev libavutil-dev libswscale-dev \
libswresample-dev libpng-dev libx11-dev libxrandr-dev"
TEST_PKGS="googletest libgtest-dev xvfb xauth xfonts-base xdotool x11-utils imagemagick libx11-dev \
clang libclang-rt-14-dev dpkg-dev ffmpeg desktop-file-utils appstream x11-xserver-utils procps"
# The benches also minimise the demo's window, which needs a window manager.
BENCH_PKGS="openbox"
case "${1:-}" in
  --test) PKGS="$PKGS $TEST_PKGS" ;;
  --bench) PKGS="$PKGS $TEST_PKGS $BENCH_PKGS" ;;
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
