#!/bin/bash
# CPU time of the full-screen saver over a 10 s run on a 1920 x 1080 Xvfb.
#   bench/saver_cpu.sh [PAVOCUBE] [SECONDS]
# Prints the process's user and system time and the share of one core.
set -eu
PAVOCUBE=${1:-$(dirname "$0")/../build/pavocube}
RUN=${2:-10}
WORK=$(mktemp -d /tmp/pavo-bench.XXXXXX)
export HOME=$WORK XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 7 -screen 0 1920x1080x24 -br -nolisten tcp 7>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; wait $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 200); do [ -s "$WORK/display" ] && break; sleep 0.02; done
export DISPLAY=:$(head -1 "$WORK/display")

"$PAVOCUBE" /s >/dev/null 2>&1 &
PAVO=$!
ticks() { awk '{print $14 + $15}' "/proc/$PAVO/stat"; }
# Start-up (logo, tables, first full frame) is not what is measured.
sleep 1
before=$(ticks)
start=$(date +%s.%N)
sleep "$RUN"
after=$(ticks)
end=$(date +%s.%N)
kill -TERM "$PAVO"
wait "$PAVO" || true
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
    cpu = t / hz; wall = e - s;
    printf "saver CPU time %.2f s over %.2f s wall: %.1f%% of one core\n", cpu, wall, 100 * cpu / wall }'
