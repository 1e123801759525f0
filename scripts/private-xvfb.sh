# Sourced by the test and bench scripts: starts a private Xvfb on a free display, exports it as
# DISPLAY with SDL's dummy sound driver, and stops it when the calling script exits.
# -noreset: a server that resets when its last client leaves refuses whoever connects meanwhile.
display_file=$(mktemp)
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
DISPLAY=":$(head -n1 "$display_file")"
export DISPLAY SDL_AUDIODRIVER=dummy
