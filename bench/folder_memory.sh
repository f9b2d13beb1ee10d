#!/bin/bash
# Peak memory and time of pavocube-render --frames 60 over a picture folder
# of costly pictures, one picture at a time and all together.
#   bench/folder_memory.sh [PAVOCUBE-RENDER] [PICTURE...]
# Without pictures: two 8000 x 6000 JPEGs made here, and the hostile
# pictures of ../shared/fixtures when that folder is there (a 16384 x 8192
# progressive 4:4:4 JPEG, a 4000 x 4000 16-bit RGBA PNG, a JPEG of 2000
# repeated scans). Needs ImageMagick and GNU time (/usr/bin/time).
set -u
RENDER=$(readlink -f "${1:-$(dirname "$0")/../build/pavocube-render}")
shift $(($# > 0 ? 1 : 0))
WORK=$(mktemp -d /tmp/pavo-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/all"
if [ $# -eq 0 ]; then
    convert -size 8000x6000 gradient:red-blue -attenuate 0.3 +noise Gaussian -quality 88 "$WORK/all/photo1.jpg"
    convert -size 6000x8000 gradient:yellow-green -quality 92 "$WORK/all/photo2.jpg"
    fixtures="$(dirname "$0")/../../shared/fixtures"
    for f in j16k_prog_444.jpg p4000_rgba16.png scanbomb_16k.jpg; do
        [ -f "$fixtures/$f" ] && cp "$fixtures/$f" "$WORK/all/"
    done
else
    cp "$@" "$WORK/all/"
fi
run() {
    printf '[Cube]\nNumber=3\nFolder=%s\n' "$1" >"$WORK/profile.ini"
    /usr/bin/time -f '%M %e' -o "$WORK/time.txt" "$RENDER" --ini "$WORK/profile.ini" --frames 60 >/dev/null 2>&1
    read -r kb seconds <"$WORK/time.txt"
    printf '%-24s peak %4d MB  %6.2f s\n' "$2" $((kb / 1024)) "$seconds"
}
for f in "$WORK"/all/*; do
    mkdir -p "$WORK/one" && rm -f "$WORK"/one/* && cp "$f" "$WORK/one/"
    run "$WORK/one" "$(basename "$f")"
done
run "$WORK/all" "all together"
