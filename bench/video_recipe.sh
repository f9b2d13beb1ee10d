#!/usr/bin/env bash
# A video of the saver two ways, timed: PNG frames joined by ffmpeg (the old
# recipe) and pavocube-render --video in one go.
#   bench/video_recipe.sh BUILD_DIR [FRAMES] [WxH]
# Prints the seconds each takes and the files' sizes; needs ffmpeg and a few
# GB of free space in $TMPDIR for the PNG frames.
set -eu
build="$1"
frames="${2:-1500}"
size="${3:-1920x1080}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '[Cube]\nNumber=3\n' >"$work/p.ini"
seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc; }
png=$(seconds "$build/pavocube-render" --ini "$work/p.ini" --out "$work/png" --size "$size" --frames "$frames" --format png)
pngsize=$(du -sm "$work/png" | cut -f1)
join=$(seconds ffmpeg -y -framerate 200/3 -i "$work/png/frame_%04d.png" -c:v libx264 -pix_fmt yuv420p "$work/joined.mp4")
rm -rf "$work/png"
video=$(seconds "$build/pavocube-render" --ini "$work/p.ini" --size "$size" --frames "$frames" --video "$work/direct.mp4")
printf 'PNG frames: %.1f s (%s MB), ffmpeg join: %.1f s, together %.1f s\n' "$png" "$pngsize" "$join" \
    "$(echo "$png + $join" | bc)"
printf -- '--video: %.1f s (%s MB); %.1fx faster\n' "$video" "$(du -m "$work/direct.mp4" | cut -f1)" \
    "$(echo "($png + $join) / $video" | bc -l)"
