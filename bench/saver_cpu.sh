#!/bin/bash
# CPU time of the full-screen saver over a 10 s run on a 1920 x 1080 Xvfb.
#   bench/saver_cpu.sh [PAVOCUBE] [SECONDS]
# Prints the process's user and system time and the share of one core.
set -eu
PAVOCUBE=${1:-$(dirname "$0")/../build/pavocube}
RUN=${2:-10}
. "$(dirname "$0")/bench_display.sh"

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
