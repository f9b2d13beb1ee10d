#!/bin/bash
# Processor time of pavocube --idle while it waits (an idle time far longer
# than the run, so no saver starts), on a headless Wayland compositor (sway,
# with a session bus: the daemon also serves org.freedesktop.ScreenSaver) and
# on Xvfb (the X idle counter, read when due).
#   bench/idle_cpu.sh [PAVOCUBE] [SECONDS]
# Prints the daemon's CPU time (from /proc/PID/schedstat, in nanoseconds)
# and its share of one core. Needs sway and dbus-daemon (as root sway runs
# as the test user of tests/wayland/headless_sway.sh), and Xvfb.
set -u
PAVOCUBE=$(readlink -f "${1:-$(dirname "$0")/../build/pavocube}")
RUN=${2:-60}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d /tmp/pavo-idle-bench.XXXXXX)
fail() {
    echo "idle_cpu.sh: $*" >&2
    exit 1
}
# shellcheck source=../tests/processes.sh
. "$HERE/../tests/processes.sh"
# shellcheck source=../tests/wayland/headless_sway.sh
. "$HERE/../tests/wayland/headless_sway.sh"

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

# measure LABEL PID: CPU over RUN seconds, after two of start-up.
measure() {
    sleep 2
    alive "$2" || fail "$1: the daemon ended: $(cat "$WORK/daemon.log" 2>/dev/null)"
    local c0 c1 start end
    c0=$(cpu_ns "$2") start=$(date +%s.%N)
    sleep "$RUN"
    c1=$(cpu_ns "$2") end=$(date +%s.%N)
    awk -v label="$1" -v c=$((c1 - c0)) -v a="$start" -v b="$end" 'BEGIN {
        wall = b - a
        printf "%-22s daemon %.1f ms CPU over %.1f s: %.4f%% of one core\n", label, c / 1e6, wall, 100 * c / 1e9 / wall }'
}

mkdir -p "$WORK/bin"
cp "$PAVOCUBE" "$PAVOCUBE.HLP" "$WORK/bin/"

# Wayland: headless sway as the test user, with its own session bus.
sway_user
printf 'xwayland disable\noutput HEADLESS-1 resolution 1280x720\n' >"$WORK/sway.conf"
start_sway 1
user_background "$WORK/bus.log" dbus-daemon --session --nofork --address="unix:path=$WORK/run/bus"
ENVIRONMENT+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/run/bus")
sleep 0.5
user_background "$WORK/daemon.log" "$WORK/bin/pavocube" --idle --after 86400
measure "headless sway" "$BACKGROUND"
kill "$BACKGROUND"

# X: a private Xvfb.
mkdir -p "$WORK/x/config" "$WORK/x/run"
chmod 700 "$WORK/x/run"
Xvfb -displayfd 7 -screen 0 1280x720x24 -nolisten tcp 7>"$WORK/x/display" 2>/dev/null &
STARTED+=($!)
for _ in $(seq 200); do [ -s "$WORK/x/display" ] && break; sleep 0.02; done
[ -s "$WORK/x/display" ] || fail "Xvfb did not start"
env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$WORK/x" XDG_CONFIG_HOME="$WORK/x/config" \
    XDG_RUNTIME_DIR="$WORK/x/run" DISPLAY=":$(head -1 "$WORK/x/display")" \
    "$WORK/bin/pavocube" --idle --after 86400 >"$WORK/daemon.log" 2>&1 &
STARTED+=($!)
measure "Xvfb (MIT-SCREEN-SAVER)" "$!"
