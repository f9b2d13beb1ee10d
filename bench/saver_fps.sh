#!/bin/bash
# Frame rate of the full-screen saver on a 1920 x 1080 Xvfb, for three scenes:
# the default one (1 cube, 6 boxes), 3 cubes with 18 boxes, 16 cubes with 256
# boxes. Each runs for SECONDS with "General" "ReportSpeed" on; the saver
# writes "frames=N ms=M fps=F" to standard error as SIGTERM closes it.
#   bench/saver_fps.sh [PAVOCUBE] [SECONDS]
# A frame every 15 ms is 66.7 per second, the most the saver draws.
set -eu
PAVOCUBE=${1:-$(dirname "$0")/../build/pavocube}
RUN=${2:-10}
. "$(dirname "$0")/bench_display.sh"

# name, then the profile's [Cube] and [Box] numbers ("" for the default).
scenes=("default||" "3 cubes, 18 boxes|3|18" "16 cubes, 256 boxes|16|256")
for scene in "${scenes[@]}"; do
    IFS='|' read -r name cubes boxes <<<"$scene"
    {
        echo "[General]"
        echo "ReportSpeed=1"
        [ -n "$cubes" ] && printf '[Cube]\nNumber=%s\n' "$cubes"
        [ -n "$boxes" ] && printf '[Box]\nNumber=%s\n' "$boxes"
    } >"$XDG_CONFIG_HOME/pavocube.INI"
    "$PAVOCUBE" /s 2>"$WORK/report" &
    PAVO=$!
    sleep "$RUN"
    kill -TERM "$PAVO"
    wait "$PAVO" || true
    report=$(grep -E '^frames=' "$WORK/report" || echo "no report")
    awk -v name="$name" -v r="$report" 'BEGIN {
        n = split(r, f, /[ =]/)
        if (n < 6) { printf "%-20s %s\n", name, r; exit }
        printf "%-20s %s  (a frame every %.1f ms)\n", name, r, f[4] / (f[2] ? f[2] : 1) }'
done
