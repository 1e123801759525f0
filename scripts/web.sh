#!/bin/sh
# Builds the demo for the browser into build-web/site/: index.html, the program (frostlume.js,
# frostlume.wasm) and data/ (the pictures, the music and the recorded letters), every file but the
# page named by its content's hash, with a brotli (.br) and a gzip (.gz) copy beside the page, the
# program and the letters. Serve that folder with scripts/serve-web.sh.
# The generated tables and data come from the native build's generators (scripts/native-build.sh):
# those in the folder given with --native DIR, built already, or else the ones built in build/.
# Needs ./scripts/install-deps.sh --web. Prints the site's folder, and on stderr the bytes that
# travel as the files are, with gzip and with brotli.
#   scripts/web.sh [--native DIR]
set -e
cd "$(dirname "$0")/.."
. ./scripts/native-build.sh
case ${1:-}/$# in
/0 | --native/2) native_build "${2:-}" ;;
*) echo "usage: scripts/web.sh [--native DIR]" >&2 && exit 2 ;;
esac
# Debian's emscripten finds its JavaScript modules (acorn, ...) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc)
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
    -DFROSTLUME_NATIVE_BUILD="$NATIVE" >&2
cmake --build build-web -j"$jobs" >&2
site="$PWD/build-web/site"
# The compressed copies (the same bytes every build: gzip without name or time). A hashed name
# keeps its content, so its copies are made once; the page's are made every time. The pictures
# and the music are compressed already: they travel as they are.
for f in "$site"/*.html "$site"/*.js "$site"/*.wasm "$site"/data/*.bin; do
    [ -f "$f" ] || continue
    case "$f" in */index.html) rm -f "$f.gz" "$f.br" ;; esac
    [ -f "$f.gz" ] || gzip -9 -n -c "$f" >"$f.gz"
    [ -f "$f.br" ] || brotli -q 11 -c "$f" >"$f.br"
done
# What travels: each file as it is, or its smaller copy.
sizes() { # SUFFIX: the bytes of the site with that copy where there is one
    for f in "$site"/* "$site"/data/*; do
        case "$f" in *.br | *.gz) continue ;; esac
        [ -f "$f" ] || continue
        if [ -n "$1" ] && [ -f "$f$1" ]; then wc -c <"$f$1"; else wc -c <"$f"; fi
    done | awk '{s += $1} END {print s}'
}
echo "$site"
echo "site: $(sizes "") bytes as they are, $(sizes .gz) with gzip, $(sizes .br) with brotli" >&2
