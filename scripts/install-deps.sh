#!/bin/sh
# Installs the Debian 12 packages needed to build, run and test the demo.
set -e
export DEBIAN_FRONTEND=noninteractive
PKGS="build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libgl-dev libglu1-mesa-dev \
libgl1-mesa-dri libturbojpeg0-dev libfreetype-dev libfontconfig-dev fonts-liberation libmp3lame-dev \
libmpg123-dev"
TEST_PKGS="googletest libgtest-dev xvfb xauth xfonts-base xdotool x11-utils imagemagick libx11-dev \
clang libclang-rt-14-dev dpkg-dev"
case "${1:-}" in
  --test) PKGS="$PKGS $TEST_PKGS" ;;
esac
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
