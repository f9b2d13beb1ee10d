#!/bin/bash
# Runs one command on a private Xvfb (black root, 24-bit) and ends the
# server afterwards: with_xvfb.sh COMMAND ARGS...
WORK=$(mktemp -d /tmp/pavo-xvfb.XXXXXX)
Xvfb -displayfd 7 -screen 0 "${SCREEN:-640x480x24}" -br -nolisten tcp 7>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; wait $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 200); do [ -s "$WORK/display" ] && break; sleep 0.02; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -1 "$WORK/display") XDG_RUNTIME_DIR=$WORK
"$@"
