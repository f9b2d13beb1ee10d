#!/usr/bin/env bash
# A picture folder whose picture takes a decoder long to read, on a real X
# display (run under tests/xvfb-run.sh at 1024x768):
#   folder_test.sh PAVOCUBE CASE
# CASE: saver  - /s ends soon after a key while the picture is being
#                decoded, and a second /s right after it runs;
#         dialog - ticking Smooth pictures (which rebuilds the folder) leaves
#                the dialog answering at once.
# The picture: a 4096 x 4096 grey progressive JPEG whose smallest scan is
# repeated 20000 times (0.7 MB, about 40 s of decoding were it not cut).
set -u

pavocube="$1"
case_name="$2"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../processes.sh
. "$here/../processes.sh"

work="$(mktemp -d)"
unset XSCREENSAVER_WINDOW
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/photos"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out.txt" ] && sed 's/^/  pavocube: /' "$work/out.txt" >&2
    exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }


alive() { kill -0 "$1" 2>/dev/null; }
ended() { ! alive "$1"; }
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 | grep -q .; }
dialog_up() { xdotool search --onlyvisible --name '^Pavo Cube v1\.04$' 2>/dev/null | head -1 | grep -q .; }
# The picture worker of process $1 has spent half a second decoding.
decoding() {
    local task
    for task in /proc/"$1"/task/*; do
        [ "$(cat "$task/comm" 2>/dev/null)" = pavo-pictures ] || continue
        local ticks
        ticks="$(sed 's/.*) //' "$task/stat" 2>/dev/null | awk '{ print $12 }')" # utime, field 14
        [ "${ticks:-0}" -ge 50 ] && return 0
    done
    return 1
}

convert -size 4096x4096 xc:gray50 -colorspace Gray -interlace JPEG -quality 90 "$work/flat.jpg" ||
    fail "ImageMagick made no progressive JPEG"
perl "$here/scanbomb.pl" "$work/flat.jpg" 20000 "$work/photos/scans.jpg" || fail "no repeated scans"
printf '[Cube]\nNumber=3\nFolder=%s\n[Box]\nNumber=0\n' "$work/photos" >"$XDG_CONFIG_HOME/pavocube.INI"

start() {
    xdotool mousemove 0 0
    "$pavocube" "$@" >>"$work/out.txt" 2>&1 &
    pid=$!
    pids+=("$pid")
}

case "$case_name" in
saver)
    start /s
    wait_for 10 window_of "$pid" || fail "/s opened no window"
    wait_for 20 decoding "$pid" || fail "/s is not decoding the picture"
    xdotool key --clearmodifiers space
    t0=$(now_ms)
    # A hang check, not a speed test: the decode is cut or left behind.
    wait_for 10 ended "$pid" || fail "/s was still running 10 s after the key"
    echo "ok: /s ended $(($(now_ms) - t0)) ms after the key, in the middle of a decode"
    start /s
    wait_for 10 window_of "$pid" || fail "a /s right after the first opened no window"
    xdotool key --clearmodifiers space
    wait_for 10 ended "$pid" || fail "the second /s did not end after a key"
    echo "ok: a second /s right after it ran"
    ;;
dialog)
    start /c
    wait_for 10 dialog_up || fail "no dialog"
    dlg="$(xdotool search --onlyvisible --name '^Pavo Cube v1\.04$' | head -1)"
    eval "$(xdotool getwindowgeometry --shell "$dlg")"
    wait_for 20 decoding "$pid" || fail "the dialog's preview is not decoding the picture"
    # Smooth pictures, off: the preview's folder is made again.
    xdotool mousemove $((X + 15 * WIDTH / 244)) $((Y + 237 * HEIGHT / 248)) click 1
    xdotool key --clearmodifiers Escape
    t0=$(now_ms)
    wait_for 10 ended "$pid" || fail "the dialog did not answer Escape within 10 s of the click"
    echo "ok: the dialog ended $(($(now_ms) - t0)) ms after Smooth pictures and Escape"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
