#!/usr/bin/env bash
# The cost of pavocube-render --video: frames per second and peak memory
# (maximum resident set, from GNU time) at each size asked for.
#   bench/video_memory.sh PAVOCUBE_RENDER [FRAMES] [WxH...]
# Defaults: 600 frames at 1920x1080 and 3840x2160 of the default scene with
# three cubes. Each size runs twice and the better rate counts (the machine
# is shared; memory barely varies).
set -eu
render="$1"
frames="${2:-600}"
shift $(($# > 1 ? 2 : 1))
[ $# -gt 0 ] || set -- 1920x1080 3840x2160
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '[Cube]\nNumber=3\n' >"$work/p.ini"
for size in "$@"; do
    best=0 rss=0
    for _ in 1 2; do
        /usr/bin/time -f '%M' -o "$work/time" "$render" --ini "$work/p.ini" --size "$size" --frames "$frames" \
            --video "$work/v.mp4" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
        fps=$(grep -o '([0-9.]* fps)' "$work/err" | tr -dc '0-9.')
        kb=$(tail -1 "$work/time")
        best=$(awk -v a="$best" -v b="$fps" 'BEGIN { print (b > a ? b : a) }')
        rss=$(awk -v a="$rss" -v b="$kb" 'BEGIN { print (b > a ? b : a) }')
    done
    printf '%s: %s fps, peak RSS %d MB, %d kB a frame in the file\n' "$size" "$best" "$((rss / 1024))" \
        "$(($(stat -c %s "$work/v.mp4") / frames / 1024))"
done
