#!/usr/bin/env bash
# Start-up on an X server that resets when its last client goes (Xvfb
# without -noreset, as some desktops run theirs), run under
# tests/xvfb-run.sh --reset:
#   display_reset_test.sh PAVOCUBE XCBTRACE_LIBRARY CASE
# CASE: held   the program's own display check keeps its connection until
#              Qt has connected: from the first connection it opens to the
#              last, it always has one open (traced through XCBTRACE_LIBRARY);
#              a gap there lets the server reset under Qt's connect
#       starts 20 starts in a row each come up and end by SIGTERM with status
#              0, never the abort of a Qt that found no display
set -u
pavocube="$1"
trace_library="$2"
work="$(mktemp -d)"
WORK="$work"
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XSCREENSAVER_WINDOW
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Whether process $1 is past its start-up, seen without an X client of our
# own (which would keep the server from resetting): Qt's xcb thread runs, so
# Qt has connected, and SIGTERM is caught, so it ends the program cleanly.
started() {
    grep -qx QXcbEventQueue /proc/"$1"/task/*/comm 2>/dev/null || return 1
    local caught
    caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
    [ -n "$caught" ] && (((0x$caught >> 14) & 1))
}
# Starts the program in the root window, waits until it is past its
# start-up (or has ended), ends it by SIGTERM and prints its status.
start_and_end() {
    "$@" "$pavocube" -root >>"$work/log" 2>&1 &
    local pid=$!
    STARTED+=("$pid")
    wait_for 10 started "$pid" || gone "$pid" || fail "the program did not get past its start-up"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    echo $?
}

case "$3" in
held)
    status=$(start_and_end env LD_PRELOAD="$trace_library" PAVO_XCB_TRACE="$work/trace")
    [ "$status" = 0 ] || fail "status $status: $(cat "$work/log")"
    [ -s "$work/trace" ] || fail "no X connection traced"
    # The number open after each step, up to the last open.
    last_open=$(grep -n '^open ' "$work/trace" | tail -1 | cut -d: -f1)
    gap=$(head -n "$last_open" "$work/trace" | awk '
        $1 == "open" { if (!($2 in open)) { open[$2] = 1; n++ } }
        $1 == "close" { if ($2 in open) { delete open[$2]; n-- } if (n == 0) { print NR; exit } }')
    [ -z "$gap" ] || fail "no connection open after line $gap of the trace, before the last one opened: $(paste -sd ' ' "$work/trace")"
    [ "$last_open" -ge 2 ] || echo "note: one connection only: $(paste -sd ' ' "$work/trace")"
    ;;
starts)
    for i in $(seq 20); do
        status=$(start_and_end)
        [ "$status" = 0 ] || fail "start $i: status $status: $(tail -3 "$work/log")"
    done
    grep -q 'could not connect' "$work/log" && fail "$(grep 'could not connect' "$work/log")"
    ;;
*) fail "unknown case $3" ;;
esac
echo PASS
