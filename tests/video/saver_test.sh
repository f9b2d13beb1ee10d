#!/usr/bin/env bash
# Video faces in the real full-screen saver on a real X display (run under
# tests/xvfb-run.sh):  saver_test.sh PAVOCUBE
# The faces name a clip that is red for a second, then blue for a second; the
# screen must show red faces and later blue ones, then a key press (real X
# input through xdotool) ends the saver cleanly: status 0 and no complaint
# from the allocator or a sanitizer on the way out.
set -u

pavocube="$1"
for tool in ffmpeg xdotool convert import; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

work="$(mktemp -d)"
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/err.txt" ] && cat "$work/err.txt" >&2
    exit 1
}

clip="$work/redblue.mp4"
ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i color=c=red:size=64x64:rate=15:duration=1 \
    -f lavfi -i color=c=blue:size=64x64:rate=15:duration=1 -filter_complex '[0][1]concat=n=2:v=1' \
    -c:v libx264 -pix_fmt yuv420p "$clip" || fail "ffmpeg could not make the clip"
{
    echo "[Cube]"
    echo "Number=2"
    for face in 1 2 3 4 5 6; do echo "Image$face=$clip"; done
    echo "[Box]"
    echo "Number=0"
    echo "[General]"
    echo "584912=1"
} >"$XDG_CONFIG_HOME/pavocube.INI"

# Pixels of one strong channel alone (above 24 %, the other two at most
# 10 %), on the whole screen. Built-in operators, not -fx: -fx interprets its
# expression for every pixel, which on a full 800x600 screen (the install
# test's) and a busy machine takes tens of seconds a picture.
count() { # colour: r or b
    local strong=0 other=2
    [ "$1" = b ] && strong=2 other=0
    convert "$work/shot.png" -alpha off -colorspace sRGB -separate \
        \( -clone $strong -threshold 24% \) \( -clone 1 -threshold 10% -negate \) \( -clone $other -threshold 10% -negate \) \
        -delete 0-2 -evaluate-sequence min -format '%[fx:round(mean*w*h)]' info:
}

xdotool mousemove 0 0
"$pavocube" /s >"$work/err.txt" 2>&1 &
pid=$!
seen_red=0
seen_blue=0
for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || fail "the saver ended by itself"
    import -window root "$work/shot.png" 2>/dev/null || { sleep 0.1; continue; }
    [ "$(count r)" -gt 100 ] && seen_red=1
    [ "$seen_red" = 1 ] && [ "$(count b)" -gt 100 ] && seen_blue=1
    [ "$seen_blue" = 1 ] && break
    sleep 0.1
done
[ "$seen_red" = 1 ] || fail "no red faces on the screen"
[ "$seen_blue" = 1 ] || fail "the faces never turned blue: the video does not play"

xdotool key space
for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "a key press did not end the saver"
wait "$pid"
status=$?
pid=""
[ "$status" = 0 ] || fail "the saver ended with status $status"
if grep -E -q 'double free|corrupt|AddressSanitizer|runtime error' "$work/err.txt"; then
    fail "trouble on the way out"
fi
echo "PASS"
