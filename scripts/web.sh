#!/bin/sh
# Builds the demo for the browser into build-web/site/: index.html, frostlume.js, frostlume.wasm
# and data/ (the pictures, the music and the recorded letters). Serve that folder over HTTP:
#   python3 -m http.server -d build-web/site
# The generated tables and data come from the native build's generators (in build/, made first).
# Needs ./scripts/install-deps.sh --web. Prints the site's folder and its size.
set -e
cd "$(dirname "$0")/.."
# Debian's emscripten finds its JavaScript modules (acorn, ...) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc)
# build/ is shared with scripts/windows.sh, which the test command runs beside this script: one
# cmake at a time works in it (flock). A build/ configured already (the test command's, with its
# tests) is kept as it is.
mkdir -p build
exec 9>build/.cmake-lock
flock 9
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build -j"$jobs" --target snowflake_tables pictures music glyphs >&2
exec 9>&-
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
    -DFROSTLUME_NATIVE_BUILD="$PWD/build" >&2
cmake --build build-web -j"$jobs" >&2
site="$PWD/build-web/site"
compressed=$(for f in "$site"/* "$site"/data/*; do [ -f "$f" ] && gzip -9c "$f" | wc -c; done |
    awk '{s += $1} END {print s}')
echo "$site"
echo "site: $(du -sb "$site" | cut -f1) bytes, $compressed bytes compressed (gzip -9, file by file)" >&2
