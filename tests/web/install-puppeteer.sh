#!/bin/sh
# install-puppeteer.sh DIR: puppeteer-core at the version tests/web/package-lock.json pins, in
# DIR/node_modules, with no browser download (the tests drive Debian's own browsers). Nothing is
# done when DIR already holds that version; a failed install says so and exits with status 1.
set -u
web=$(dirname "$0")
dir=$1
if ! cmp -s "$web/package-lock.json" "$dir/package-lock.json" ||
    [ ! -d "$dir/node_modules/puppeteer-core" ]; then
    mkdir -p "$dir"
    cp "$web/package.json" "$web/package-lock.json" "$dir/"
    (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts) >/dev/null ||
        { echo "FAIL: npm ci of puppeteer-core into $dir"; exit 1; }
fi
exit 0
