#!/bin/sh
# bench/web_frame.sh [rounds]: the browser's frame against the desktop's, in one run. First the
# desktop's own (build/bench/bench_frame: its floor, clear and backdrop, and RenderFrame, on
# llvmpipe under the caller's X display), then in headless chromium (swiftshader, no frame-rate
# limit) a page that only clears a WebGL canvas and the site in build-web/site/, in alternating
# turns (bench/web/frame.mjs). Prints both and what each adds above its floor.
# Run from the repository's root with DISPLAY set, after scripts/web.sh.
set -eu
rounds=${1:-3}
npm_dir=$PWD/build-web/npm
tests/web/install-puppeteer.sh "$npm_dir" || exit 1
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    server=""
    rm -rf "$work"
}
trap cleanup EXIT

native=$(cd build && ./bench/bench_frame "$rounds")
echo "desktop (build/bench/bench_frame $rounds, llvmpipe):"
echo "$native" | sed -n '/^frame /,/^demo \//p'

cp bench/web/floor.html "$work/"
ln -s "$PWD/build-web/site" "$work/site"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work" >"$work/server.log" 2>&1 &
server=$!
port=""
i=0
while [ -z "$port" ] && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
    port=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n1)
done
echo
echo "browser (chromium $(chromium --version 2>/dev/null | awk '{print $2}'), swiftshader):"
browser=$(FROSTLUME_NPM_DIR="$npm_dir" node bench/web/frame.mjs "http://127.0.0.1:$port/" 200 "$rounds")
echo "$browser"

native_floor=$(echo "$native" | awk '$1 == "floor" {print $3}')
native_demo=$(echo "$native" | awk '$1 == "demo" && NF == 6 {print $3}')
web_floor=$(echo "$browser" | awk '$1 == "floor" && $2 == "finished" {print $4}')
web_demo=$(echo "$browser" | awk '$1 == "demo" && $2 == "finished" {print $4}')
echo
awk -v nf="$native_floor" -v nd="$native_demo" -v wf="$web_floor" -v wd="$web_demo" 'BEGIN {
    printf "above the floor (finished frames): desktop %.2f ms, browser %.2f ms; browser / desktop: %.2f\n",
        nd - nf, wd - wf, (wd - wf) / (nd - nf) }'
