# Sourced by the saver benchmarks: a scratch home and profile folder in WORK
# and a private Xvfb as DISPLAY (BENCH_SIZE, 1920x1080 unless set), both gone
# when the script ends.
WORK=$(mktemp -d /tmp/pavo-bench.XXXXXX)
export HOME=$WORK XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 7 -screen 0 "${BENCH_SIZE:-1920x1080}x24" -br -nolisten tcp 7>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; wait $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 200); do [ -s "$WORK/display" ] && break; sleep 0.02; done
export DISPLAY=:$(head -1 "$WORK/display")
