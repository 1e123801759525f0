# Sourced by scripts/web.sh and scripts/windows.sh, whose tables and data come from a native
# build's generators.
#   native_build DIR    DIR: the folder given with --native, or empty
# sets NATIVE to DIR, whose target native_generators is built already (the test command and the
# release build it once, then run both scripts side by side), or, for an empty DIR, to build/,
# where it builds the generators first. False for a DIR that is no folder.
native_build() {
    if [ -n "$1" ]; then
        NATIVE=$(cd "$1" 2>/dev/null && pwd) || { echo "no folder $1" >&2 && return 1; }
        return 0
    fi
    NATIVE=$(pwd)/build
    [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >&2 || return 1
    cmake --build build -j"$(nproc)" --target native_generators >&2
}
