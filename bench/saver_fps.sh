#!/bin/bash
# Frame rate of the full-screen saver on an Xvfb screen, for three scenes:
# the default one (1 cube, 6 boxes), 3 cubes with 18 boxes, 16 cubes with 256
# boxes; with "photos" the busy and crowd scenes of scene_bench instead (3 cubes
# of size 2 and 18 boxes, 16 cubes of 1.25 and 256 boxes), six different
# 1024 x 768 photos on the faces (ImageMagick's plasma), opaque and see-through.
# Each runs for SECONDS with "General" "ReportSpeed" on; the saver writes
# "frames=N ms=M fps=F" to standard error as SIGTERM closes it.
#   [BENCH_SIZE=WxH] bench/saver_fps.sh [PAVOCUBE] [SECONDS] [photos]
# A frame every 15 ms is 66.7 per second, the most the saver draws.
set -eu
PAVOCUBE=${1:-$(dirname "$0")/../build/pavocube}
RUN=${2:-10}
. "$(dirname "$0")/bench_display.sh"

# name, then the profile's [Cube] number and size, [Box] number and the
# transparency ("" for the defaults).
scenes=("default|||||" "3 cubes, 18 boxes|3||18|" "16 cubes, 256 boxes|16||256|")
photoKeys=""
if [ "${3:-}" = photos ]; then
    scenes=("busy|3|2.0|18|0" "busy, see-through|3|2.0|18|1" "crowd|16|1.25|256|0" "crowd, see-through|16|1.25|256|1")
    for i in 1 2 3 4 5 6; do
        convert -size 1024x768 -seed "$i" plasma:fractal -type TrueColor "BMP3:$WORK/photo$i.bmp"
        photoKeys+="Image$i=$WORK/photo$i.bmp"$'\n'
    done
fi
for scene in "${scenes[@]}"; do
    IFS='|' read -r name cubes size boxes transparency <<<"$scene"
    {
        echo "[General]"
        echo "ReportSpeed=1"
        [ -n "$transparency" ] && echo "Transparency=$transparency"
        [ -n "$boxes" ] && printf '[Box]\nNumber=%s\n' "$boxes"
        [ -n "$cubes" ] && printf '[Cube]\nNumber=%s\n' "$cubes"
        [ -n "$size" ] && echo "Size=$size"
        printf '%s' "$photoKeys"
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
