#!/usr/bin/env bash
# The hack options end to end (run under tests/xvfb-run.sh):
#   hackoptions_test.sh PAVOCUBE PAVOCUBE_RENDER CASE
# CASE: usage    --help and --version print a short form and exit 0, display or not
#       refused  bad values: status 2, one line on stderr, no window
#       scene    each scene option, in the hack: it runs, draws and leaves the
#                profile alone; in pavocube-render: the frame it gives is the
#                frame of a profile holding the value (clamped as the dialog
#                clamps), and not the frame without it
#       fps      -fps: the panel in the corner and the rate on stderr at exit
set -u
pavocube="$1"
render="$2"
case_name="$3"

work="$(mktemp -d)"
WORK="$work"
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh"
unset XSCREENSAVER_WINDOW
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
profile="$XDG_CONFIG_HOME/pavocube.INI"
printf '; mine\n[Cube]\nNumber=2\n' >"$profile"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the hack in the root window with the options for a second and a half;
# fails unless it stays up and draws there. The picture is left in $work/shot.png.
run_hack() {
    "$pavocube" -root "$@" 2>"$work/hack.err" &
    local pid=$!
    STARTED+=("$pid")
    sleep 1.5
    kill -0 "$pid" 2>/dev/null || fail "the hack with $* ended: $(cat "$work/hack.err")"
    import -window root "$work/shot.png"
    kill -TERM "$pid"
    wait "$pid"
    local rc=$?
    [ "$rc" = 0 ] || fail "the hack with $* ended with status $rc"
    [ "$(convert "$work/shot.png" -format '%[fx:maxima]' info:)" != 0 ] || fail "the hack with $* drew nothing"
}

# Frame 25 of pavocube-render with a profile ($1, text) and options; prints
# the frame's file.
frame() {
    local ini="$work/r$RANDOM.ini" out="$work/r$RANDOM"
    printf '%b' "$1" >"$ini"
    shift
    "$render" --ini "$ini" --out "$out" --size 160x120 --frames 1 --start 0.5 "$@" >/dev/null 2>"$work/render.err" ||
        fail "pavocube-render $* failed: $(cat "$work/render.err")"
    echo "$out/frame_0000.bmp"
}

case "$case_name" in
usage)
    for display in "$DISPLAY" ""; do
        out="$(DISPLAY=$display "$pavocube" --help)" || fail "--help failed"
        for want in "usage: pavocube" "-cubes N" "-[no-]transparency" "-fps" "pavocube(6)"; do
            grep -qF -- "$want" <<<"$out" || fail "--help does not show $want"
        done
        [ "$(DISPLAY=$display "$pavocube" --version)" = "Pavo Cube 1.04" ] || fail "--version"
    done
    ;;
refused)
    while IFS='|' read -r args; do
        # shellcheck disable=SC2086
        "$pavocube" $args >"$work/out" 2>"$work/err" &
        pid=$!
        STARTED+=("$pid")
        for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$pid" 2>/dev/null && fail "$args: still running"
        wait "$pid"
        rc=$?
        [ "$rc" = 2 ] || fail "$args: status $rc"
        [ "$(wc -l <"$work/err")" = 1 ] || fail "$args: not one line: $(cat "$work/err")"
        grep -q '^pavocube: ' "$work/err" || fail "$args: $(cat "$work/err")"
        [ -s "$work/out" ] && fail "$args: wrote to standard output"
    done <<'ARGS'
-root -cubes
-root -cubes abc
-root -cubes 2.5
-window-id 0x1 -cube-size 1.5x
/s -box-speed nan
/p 1 -box-size 1e999
-root -box-spacing -
-cubes 3
/c -transparency
/a -fps
/s -cube 4
-root -Cubes 3
-root -bogus
-root --cubes
--bogus /s
ARGS
    # A value with a newline is quoted, so the refusal stays one line.
    "$pavocube" -root --cubes "$(printf '4\n5')" 2>"$work/err"
    rc=$?
    [ "$rc" = 2 ] || fail "a value with a newline: status $rc"
    [ "$(cat "$work/err")" = "pavocube: --cubes wants a whole number (1 to 16): '4\n5'" ] ||
        fail "a value with a newline: $(cat "$work/err")"
    "$pavocube" -root -cube 4 2>"$work/err"
    [ "$(cat "$work/err")" = "pavocube: unknown option -cube (pavocube --help lists them)" ] ||
        fail "-cube: $(cat "$work/err")"
    xdotool search --name '.' >/dev/null 2>&1 &&
        [ -n "$(xdotool search --onlyvisible --classname pavocube 2>/dev/null)" ] && fail "a window opened"
    [ "$(cat "$profile")" = "$(printf '; mine\n[Cube]\nNumber=2\n')" ] || fail "the profile changed"
    ;;
scene)
    # option | value | the profile that means the same (the base's Number=2 kept)
    while IFS='|' read -r option value key; do
        args=("$option")
        [ -n "$value" ] && args+=("$value")
        run_hack "${args[@]}"
        [ "$(cat "$profile")" = "$(printf '; mine\n[Cube]\nNumber=2\n')" ] || fail "$option: the profile changed"
        base='[Cube]\nNumber=2\n'
        with="$(frame "$base" "${args[@]}")"
        same="$(frame "$key")"
        plain="$(frame "$base")"
        cmp -s "$with" "$same" || fail "$option $value does not give the frame of $key"
        cmp -s "$with" "$plain" && fail "$option $value changes nothing"
    done <<'OPTIONS'
-cubes|5|[Cube]\nNumber=5\n
-cubes|99|[Cube]\nNumber=16\n
-cube-size|2.5|[Cube]\nNumber=2\nSize=2.5\n
-cube-size|0.1|[Cube]\nNumber=2\nSize=0.5\n
-cube-speed|-3|[Cube]\nNumber=2\nSpeed=-3\n
-boxes|40|[Cube]\nNumber=2\n[Box]\nNumber=40\n
-box-size|1.5|[Cube]\nNumber=2\n[Box]\nSize=1.5\n
-box-speed|4|[Cube]\nNumber=2\n[Box]\nSpeed=4\n
-box-spacing|2|[Cube]\nNumber=2\n[Box]\nSpacing=2\n
-transparency||[Cube]\nNumber=2\n[General]\nTransparency=1\n
OPTIONS
    # -no-transparency undoes the profile's see-through.
    run_hack -no-transparency
    cmp -s "$(frame '[General]\nTransparency=1\n' -no-transparency)" "$(frame '')" ||
        fail "-no-transparency does not undo the profile's Transparency"
    # -fit and -smooth on pictures they change: a wide one, a fine large one.
    convert -size 96x48 gradient:red-blue "$work/wide.png" && convert -size 512x512 pattern:checkerboard "$work/fine.png" ||
        fail "convert made no test pictures"
    wide="[Cube]\nNumber=2\nImage1=$work/wide.png\nImage2=$work/wide.png\nImage3=$work/wide.png\n"
    fine="[Cube]\nNumber=2\nImage1=$work/fine.png\nImage2=$work/fine.png\nImage3=$work/fine.png\n"
    run_hack -fit
    with="$(frame "$wide" -fit)"
    cmp -s "$with" "$(frame "${wide}Fit=1\n")" || fail "-fit is not Fit=1"
    cmp -s "$with" "$(frame "$wide")" && fail "-fit changes nothing"
    cmp -s "$(frame "${wide}Fit=1\n" -no-fit)" "$(frame "$wide")" || fail "-no-fit"
    run_hack -no-smooth
    with="$(frame "$fine" -no-smooth)"
    cmp -s "$with" "$(frame "$fine[General]\nSmooth=0\n")" || fail "-no-smooth is not Smooth=0"
    cmp -s "$with" "$(frame "$fine")" && fail "-no-smooth changes nothing"
    cmp -s "$(frame "$fine[General]\nSmooth=0\n" -smooth)" "$(frame "$fine")" || fail "-smooth"
    # -folder: one picture in it, so that its order cannot differ; faces take
    # it once they have turned away, so the thousandth frame is compared.
    mkdir "$work/pictures" && cp "$work/fine.png" "$work/pictures/" # large enough not to be taken for a thumbnail
    run_hack -folder "$work/pictures"
    last() { "$render" --ini "$1" --out "$2" --size 160x120 --frames 1000 "${@:3}" >/dev/null 2>&1 || fail "render $*"; }
    printf '[Cube]\nNumber=2\n' >"$work/plain.ini"
    printf '[Cube]\nNumber=2\nFolder=%s\n' "$work/pictures" >"$work/folder.ini"
    last "$work/plain.ini" "$work/f1" -folder "$work/pictures"
    last "$work/folder.ini" "$work/f2"
    last "$work/plain.ini" "$work/f3"
    last "$work/folder.ini" "$work/f4" -folder ""
    cmp -s "$work/f1/frame_0999.bmp" "$work/f2/frame_0999.bmp" || fail "-folder is not Folder"
    cmp -s "$work/f1/frame_0999.bmp" "$work/f3/frame_0999.bmp" && fail "-folder changes nothing"
    cmp -s "$work/f4/frame_0999.bmp" "$work/f3/frame_0999.bmp" || fail "-folder '' does not turn the folder off"
    # -video: a video on the faces plays only with it (or with the profile's switch).
    ffmpeg -v error -f lavfi -i testsrc=size=64x64:rate=25 -frames:v 20 -pix_fmt yuv420p "$work/face.mp4" ||
        fail "ffmpeg made no test video"
    faces="[Cube]\nImage1=$work/face.mp4\nImage2=$work/face.mp4\nImage3=$work/face.mp4\n"
    run_hack -video
    with="$(frame "$faces" -video)"
    cmp -s "$with" "$(frame "$faces[General]\n584912=1\n")" || fail "-video is not the profile's video switch"
    cmp -s "$with" "$(frame "$faces")" && fail "-video shows no video"
    cmp -s "$(frame "$faces[General]\n584912=1\n" -no-video)" "$(frame "$faces")" || fail "-no-video"
    ;;
fps)
    run_hack -fps
    line="$(grep '^FPS: ' "$work/hack.err")" || fail "no frame rate on stderr: $(cat "$work/hack.err")"
    rate="${line#FPS: }"
    rate="${rate%% *}"
    awk -v r="$rate" 'BEGIN { exit !(r > 5 && r < 100) }' || fail "the rate is $line"
    # The panel's figures are white in the lower left corner; without -fps
    # nothing there is.
    geometry="$(xdpyinfo | awk '/dimensions:/ { print $2 }')"
    h="${geometry#*x}"
    corner() { convert "$work/shot.png" -crop "100x20+0+$((h - 24))" -format '%[fx:maxima]' info:; }
    [ "$(corner)" = 1 ] || fail "no panel in the corner"
    run_hack
    grep -q '^FPS: ' "$work/hack.err" && fail "a frame rate without -fps"
    [ "$(corner)" != 1 ] || fail "white in the corner without -fps"
    ;;
*) fail "unknown case $case_name" ;;
esac
echo PASS
