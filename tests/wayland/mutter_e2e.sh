#!/bin/bash
# The saver on GNOME's compositor: mutter nested (on a private Xvfb, in a
# D-Bus session of its own) with two dummy monitors side by side, the first
# at scale 2 and the second at scale 1 (a HiDPI laptop and an ordinary
# monitor). Mutter's monitors are pictures in its window on the Xvfb, where
# the screenshots come from.
#   mutter_e2e.sh PAVOCUBE CASE
set -u
PAVOCUBE=$1
CASE=$2

fail() {
    echo "FAIL [$CASE]: $*" >&2
    [ -s "$WORK/pavo.log" ] && sed 's/^/  pavocube: /' "$WORK/pavo.log" >&2
    exit 1
}
for tool in Xvfb mutter dbus-run-session import convert identify; do
    command -v "$tool" >/dev/null || { echo "FAIL [$CASE]: $tool is not installed" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/pavo-mutter.XXXXXX)
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh"

Xvfb -displayfd 7 -screen 0 1600x600x24 -nolisten tcp 7>"$WORK/display" 2>/dev/null &
STARTED+=($!)
display_up() { [ -s "$WORK/display" ]; }
wait_for 5 display_up || fail "Xvfb did not start"
DISPLAY=:$(head -1 "$WORK/display")
mkdir -p "$WORK/run" "$WORK/config"
chmod 700 "$WORK/run"
convert rose: -resize 200% BMP3:"$WORK/rose.bmp" || fail "no test picture"
printf '[Cube]\nNumber=1\nSize=3\nImage1=%s\nImage2=%s\nImage3=%s\n' \
    "$WORK/rose.bmp" "$WORK/rose.bmp" "$WORK/rose.bmp" >"$WORK/config/pavocube.INI"
# The session, mutter and the program share one D-Bus session; the script
# inside starts the program once mutter's socket is there and keeps it
# until its pid file goes.
ENVIRONMENT=(env -i PATH=/usr/bin:/bin HOME="$WORK" XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config"
    DISPLAY="$DISPLAY" LANG=C.UTF-8 MUTTER_DEBUG_NUM_DUMMY_MONITORS=2 MUTTER_DEBUG_DUMMY_MONITOR_SCALES=2,1
    MUTTER_DEBUG_DUMMY_MODE_SPECS=800x600)
# A session of its own, so that the end of the script ends the whole of it
# (the bus daemon too), by its process group.
setsid "${ENVIRONMENT[@]}" dbus-run-session -- bash -c '
    mutter --nested --wayland --no-x11 --wayland-display=wayland-pavo >"$1/mutter.log" 2>&1 &
    . "$4"
    wait_for 10 test -S "$1/run/wayland-pavo"
    WAYLAND_DISPLAY=wayland-pavo "$2" "$3" >"$1/pavo.log" 2>&1 &
    echo $! >"$1/pid"
    while [ -e "$1/pid" ]; do sleep 0.1; done
    kill $! 2>/dev/null
    kill %1 2>/dev/null
    wait' _ "$WORK" "$PAVOCUBE" /s "$(cd "$(dirname "$0")/.." && pwd)/processes.sh" &
SESSION=$!
STARTED+=("-$SESSION")
started() { [ -s "$WORK/pid" ]; }
wait_for 10 started || fail "mutter did not start: $(tail -3 "$WORK/mutter.log")"

# monitor N: the picture of the Nth monitor (each 800 x 600 pixels).
monitor() { import -display "$DISPLAY" -window root -crop "800x600+$((800 * ($1 - 1)))+0" +repage "$2" 2>/dev/null; }
colours() { identify -format '%k' "$1" 2>/dev/null; }

case "$CASE" in
saver_mixed_scales)
    # Each monitor shows the scene in true colour.
    for m in 1 2; do
        true_colour() { monitor "$1" "$WORK/m.png" && [ "$(colours "$WORK/m.png")" -gt 256 ] 2>/dev/null; }
        wait_for 10 true_colour "$m" || fail "monitor $m shows $(colours "$WORK/m.png") colours, not the scene"
    done
    ;;
*)
    fail "no such case"
    ;;
esac
rm -f "$WORK/pid" # the session ends
wait_for 5 gone "$SESSION" || fail "the session did not end"
echo "ok: $CASE"
