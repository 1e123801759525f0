# A private X server on a free display, for the test and bench scripts and the end-to-end helpers.
#   . scripts/private-xvfb.sh
#       starts a 1024 x 768 server at once, exports it as DISPLAY with SDL's dummy sound driver,
#       and stops it when the calling script exits (its EXIT trap).
#   PRIVATE_XVFB_FUNCTIONS_ONLY=1 . scripts/private-xvfb.sh
#       only defines the two functions below; the caller starts and stops servers itself.
# -noreset: a server that resets when its last client leaves refuses whoever connects meanwhile;
# with it the server keeps running with no client at all, so no client needs to stay connected.
# Plain POSIX sh: the test and bench scripts are sh, the end-to-end helpers bash.

# private_xvfb_start WIDTHxHEIGHT [LOG]: starts Xvfb (24-bit) on a free display and exports DISPLAY;
# sets PRIVATE_XVFB_PID. Returns 1 if no display number came within the bound (30 s, times
# FROSTLUME_TEST_SLOWDOWN); the server's output goes to LOG (default: nowhere).
private_xvfb_start() {
    private_xvfb_file=$(mktemp)
    Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp -noreset 5>"$private_xvfb_file" \
        >"${2:-/dev/null}" 2>&1 &
    PRIVATE_XVFB_PID=$!
    private_xvfb_end=$(($(date +%s) + 30 * ${FROSTLUME_TEST_SLOWDOWN:-1}))
    while [ ! -s "$private_xvfb_file" ] && [ "$(date +%s)" -lt "$private_xvfb_end" ]; do
        kill -0 "$PRIVATE_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$private_xvfb_file" ]; then
        rm -f "$private_xvfb_file"
        return 1
    fi
    DISPLAY=":$(head -n1 "$private_xvfb_file" | tr -d '[:space:]')"
    export DISPLAY
    rm -f "$private_xvfb_file"
}

# private_xvfb_stop: ends the server private_xvfb_start started (by its PID) and waits for it.
private_xvfb_stop() {
    [ -n "${PRIVATE_XVFB_PID:-}" ] || return 0
    kill "$PRIVATE_XVFB_PID" 2>/dev/null
    wait "$PRIVATE_XVFB_PID" 2>/dev/null
    PRIVATE_XVFB_PID=""
}

if [ -z "${PRIVATE_XVFB_FUNCTIONS_ONLY:-}" ]; then
    trap private_xvfb_stop EXIT
    private_xvfb_start 1024x768 || { echo "private-xvfb: Xvfb did not start" >&2; exit 1; }
    SDL_AUDIODRIVER=dummy
    export SDL_AUDIODRIVER
fi
