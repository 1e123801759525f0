# Helpers for every end-to-end script, with a display or without one: the build and a scratch
# folder, bounded waits, failing, the program under test started in a process group of its own
# and ended with it, the sanitisers' reports. lib.sh adds a private X server, the demo's boxes
# and its window. A script sources this (or lib.sh) with the build directory as $1.
# The helpers end only what they started: each program by its own process group, the X server
# by its PID. Every wait is a bound, never an expectation of speed: each is given in seconds for
# an idle machine and stretched by SLOWDOWN (below). A wait that runs out says what it waited for.
set -u
BUILD=$(cd "${1:?usage: script.sh <build dir>}" && pwd)
WORK=$(mktemp -d)
DEMO_PID=""
DEMO_GROUPS=""

# SLOWDOWN: FROSTLUME_TEST_SLOWDOWN (a whole number, default 1), times 3 for a sanitised build,
# times the machine's load per core at the start (rounded up, at most 4).
slowdown_factor() {
    local factor=${FROSTLUME_TEST_SLOWDOWN:-1} cores load
    case $factor in '' | *[!0-9]* | 0) factor=1 ;; esac
    grep -q '^FROSTLUME_ASAN:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null && factor=$((factor * 3))
    cores=$(nproc 2>/dev/null || echo 1)
    load=$(awk -v c="$cores" '{l = int(($1 + c - 1) / c); print (l < 1) ? 1 : (l > 4) ? 4 : l}' \
        /proc/loadavg 2>/dev/null || echo 1)
    echo $((factor * load))
}
SLOWDOWN=$(slowdown_factor)
export FROSTLUME_TEST_SLOWDOWN=$SLOWDOWN

# bound SECONDS: the bound for a wait of SECONDS on an idle machine.
bound() { echo $(($1 * SLOWDOWN)); }

cleanup() {
    local group
    for group in $DEMO_GROUPS; do
        pgrep -g "$group" >/dev/null && kill -9 -- "-$group" 2>/dev/null
    done
    # The X server, when lib.sh started one.
    declare -F private_xvfb_stop >/dev/null && private_xvfb_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# fail WHAT: says what failed, shows the stderr of the program under test ($WORK/demo.err), and
# ends the script with status 1.
fail() {
    echo "FAIL: $*" >&2
    [ -s "$WORK/demo.err" ] && { echo "--- its stderr:" >&2; cat "$WORK/demo.err" >&2; }
    exit 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; false when the bound
# for SECONDS runs out.
wait_for() {
    local end=$((SECONDS + $(bound "$1")))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}

demo_gone() { ! kill -0 "$DEMO_PID" 2>/dev/null; }

# start_demo_with DIR COMMAND...: like start_demo, but runs COMMAND, which must end by executing
# the demo in its own process (env, unshare and "sh -c 'exec ...'" do), so DEMO_PID is the demo.
# The demo leads a session and process group of its own (setsid execs in place: the subshell
# leads no group), which cleanup ends. SIGINT and SIGQUIT are set back to their default actions:
# a background command has them ignored, and a shell that started with them ignored cannot undo
# that with trap (perl, which Debian always has, can).
start_demo_with() {
    local dir=$1
    shift
    (cd "$dir" && exec setsid perl -e '$SIG{INT} = $SIG{QUIT} = "DEFAULT";
        exec {$ARGV[0]} @ARGV or die "cannot run $ARGV[0]: $!\n"' -- "$@") \
        >"$WORK/demo.out" 2>"$WORK/demo.err" &
    DEMO_PID=$!
    DEMO_GROUPS="$DEMO_GROUPS $DEMO_PID"
}

# forget_demo_group GROUP: after its demo has been reaped, forgets the demo's process group once
# nothing is left in it. An empty group's number is free for the system to give again, perhaps
# to another run's demo, and cleanup must never signal that. A group with something left in it
# (a box that outlived the demo) keeps its number, and cleanup ends it.
forget_demo_group() {
    pgrep -g "$1" >/dev/null && return
    DEMO_GROUPS=$(echo " $DEMO_GROUPS " | sed "s/ $1 / /")
}

# check_sanitizer_reports [WHAT]: fails (naming WHAT, the run) when a sanitised build of the
# program reported an error or a leak on its stderr (the plain build never writes these).
check_sanitizer_reports() {
    if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer" \
        "$WORK/demo.err" 2>/dev/null; then
        fail "${1:+$1: }the sanitisers reported a fault"
    fi
}

# wait_demo_exit [seconds]: sets DEMO_RC to the demo's exit status; fails if it does not end
# within the bound (default 60 s). Not to be called in a subshell: only this shell can wait for
# the demo.
DEMO_RC=""
wait_demo_exit() {
    wait_for "${1:-60}" demo_gone ||
        fail "the demo did not end (waited up to $(bound "${1:-60}") s)"
    DEMO_RC=0
    { wait "$DEMO_PID"; } 2>/dev/null || DEMO_RC=$?
    forget_demo_group "$DEMO_PID"
    DEMO_PID=""
    check_sanitizer_reports
}

# tree_manifest DIR: every entry below DIR with its type, size, mode, mtime and link target, then
# the checksum of every regular file. Two equal manifests mean nothing in DIR was written. FIFOs
# and links are listed, never read.
tree_manifest() {
    (cd "$1" && find . -printf '%p %y %s %m %T@ %l\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
