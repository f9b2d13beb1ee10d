#!/usr/bin/env bash
# Runs one command on a private Xvfb display and ends the server afterwards:
#   tests/xvfb-run.sh [--screen WxHxD] [--no-shm] [--reset] COMMAND [ARGS...]
# Xvfb picks a free display number itself (-displayfd), so tests can run in
# parallel. DISPLAY is exported to the command; its exit status is returned.
# Default screen: 1280x1024x24 (or $PAVO_XVFB_SCREEN).
set -u

screen="${PAVO_XVFB_SCREEN:-1280x1024x24}"
# MIT-SHM is on unless asked otherwise: --no-shm gives a server without it,
# as a remote display or some containers are. --reset: a server that resets
# whenever its last client goes, as Xvfb does without -noreset.
shm=+extension
noreset=-noreset
while [ $# -gt 0 ]; do
    case "$1" in
    --screen) screen="$2"; shift 2 ;;
    --no-shm) shm=-extension; shift ;;
    --reset) noreset=""; shift ;;
    *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--screen WxHxD] [--no-shm] [--reset] COMMAND [ARGS...]" >&2
    exit 2
fi

fifo_dir="$(mktemp -d)"
mkfifo "$fifo_dir/displayfd"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp ${noreset:+"$noreset"} "$shm" MIT-SHM 3>"$fifo_dir/displayfd" \
    >"$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!

# A killed runner (a test's time-out) cannot run its trap: a watchdog ends
# the server once the runner is gone.
runner=$$
(
    while kill -0 "$runner" 2>/dev/null; do sleep 1; done
    kill "$xvfb_pid" 2>/dev/null
) </dev/null >/dev/null 2>&1 &
watchdog=$!

cleanup() {
    kill "$watchdog" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -rf "$fifo_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

display=""
if read -r -t 20 display <"$fifo_dir/displayfd" && [ -n "$display" ]; then
    :
else
    echo "xvfb-run.sh: Xvfb did not start" >&2
    cat "$fifo_dir/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$display"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
"$@"
