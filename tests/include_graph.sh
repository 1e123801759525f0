#!/bin/bash
# include_graph.sh [source dir]: lists the #include "..." arrows between the demo's own files and
# fails on an arrow that points up or a cycle. The layers, top to bottom, are
# app -> scene -> assets -> platform; an arrow may stay in its layer or point down. A file and
# its header count as one module when looking for cycles. tools/, tests/ and bench/ stand
# outside the layers and are not checked. A test seam x_testing.h is for tests and benches:
# inside the layers only the file that implements it (x.cpp, x_*.cpp) may include it.
set -u
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$src" || exit 2

rank() {
    case $1 in
    app/*) echo 3 ;;
    scene/*) echo 2 ;;
    assets/*) echo 1 ;;
    platform/*) echo 0 ;;
    *) echo x ;;
    esac
}

edges=$(grep -H -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' \
    $(find app scene assets platform -name '*.cpp' -o -name '*.h' | sort) |
    sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)"/ \1/')

bad=0
echo "arrows:"
while read -r from to; do
    [ -n "$from" ] || continue
    from_rank=$(rank "$from")
    to_rank=$(rank "$to")
    mark=""
    if [ "$to_rank" = x ]; then
        mark="   <- outside the layers"
        bad=1
    elif [ "$to_rank" -gt "$from_rank" ]; then
        mark="   <- UP"
        bad=1
    elif [[ $to == *_testing.h && ! ($from == "${to%_testing.h}"*.cpp) ]]; then
        mark="   <- test seam outside its own file"
        bad=1
    fi
    echo "  $from -> $to$mark"
done <<<"$edges"

# Cycles between modules (a.cpp and a.h are module a); tsort names the files of each loop.
loops=$(echo "$edges" | sed -E 's/\.(cpp|h)( |$)/\2/g' | awk '$1 != $2' |
    tsort 2>&1 >/dev/null | grep -v 'input contains a loop' | sed -E 's/^tsort: /  /')
if [ -n "$loops" ]; then
    echo "modules in a cycle:"
    echo "$loops"
    bad=1
else
    echo "no cycles"
fi
[ "$bad" = 0 ] && echo "every arrow points down" || echo "FAIL: the includes break the layers"
exit "$bad"
