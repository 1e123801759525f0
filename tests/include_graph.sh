#!/bin/bash
# include_graph.sh [source dir]: lists the #include "..." arrows between the demo's own files and
# fails on an arrow that points up or a cycle. The layers, top to bottom, are
# app -> scene -> assets -> platform; an arrow may stay in its layer or point down. Above them
# stand the hosts, each program's own folder (hostFolders below: capture/, desktop/, web/). A host
# may include any layer; the demo's core (app/, scene/, assets/) and platform/ never include a
# host. A file and its header count as one module when looking for
# cycles. tools/, tests/ and bench/ stand outside the layers and are not checked. A test seam
# x_testing.h is for tests and benches: inside the layers only the file that implements it
# (x.cpp, x_*.cpp beside it; in platform/, in any of its folders) may include it. platform/ is
# one layer: its folders (one per host or system) are rooms of it, not layers of their own.
set -u
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$src" || exit 2

# The folders of the hosts; a new host adds its folder here.
hostFolders="capture desktop web"

rank() {
    case $1 in
    app/*) echo 3 ;;
    scene/*) echo 2 ;;
    assets/*) echo 1 ;;
    platform/*) echo 0 ;;
    *)
        local folder
        for folder in $hostFolders; do
            [[ $1 == "$folder"/* ]] && { echo 4; return; }
        done
        echo x
        ;;
    esac
}

# Whether file $1 implements test seam $2 (x_testing.h: x.cpp or x_*.cpp beside it; in platform/,
# in any of its folders: platform/linux/sound_mixer.cpp for platform/desktop/sound_testing.h).
implements_seam() {
    local stem=${2##*/}
    stem=${stem%_testing.h}
    [[ ${1##*/} == "$stem"*.cpp ]] || return 1
    [[ ${1%/*} == "${2%/*}" || ($1 == platform/* && $2 == platform/*) ]]
}

edges=$(grep -H -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' \
    $(find app scene assets platform $hostFolders -name '*.cpp' -o -name '*.h' | sort) |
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
    elif [ "$to_rank" = 4 ] && [ "$from_rank" != 4 ]; then
        mark="   <- a host included from the demo's core"
        bad=1
    elif [ "$to_rank" -gt "$from_rank" ]; then
        mark="   <- UP"
        bad=1
    elif [[ $to == *_testing.h ]] && ! implements_seam "$from" "$to"; then
        mark="   <- test seam outside its own file"
        bad=1
    fi
    echo "  $from -> $to$mark"
done <<<"$edges"

# The same arrows between folders.
echo "folders:"
echo "$edges" | awk 'NF == 2 {
        from = substr($1, 1, index($1, "/") - 1)
        to = substr($2, 1, index($2, "/") - 1)
        if (from != to) print "  " from " -> " to
    }' | sort -u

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
