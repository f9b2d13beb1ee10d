#!/bin/bash
# CPU time of the full-screen saver at 1920 x 1080 (or PAVO_BENCH_SIZE, say
# 3840x2160) with the busy scene (3
# cubes of size 2, 18 boxes), three ways in one run: on X through MIT-SHM,
# on X without the extension (the window's backing store), and on a
# headless Wayland compositor (sway); then the animated wallpaper
# (--wallpaper, its default 30 frames a second) with the default scene on
# the same sway.
#   bench/saver_cpu.sh [PAVOCUBE] [SECONDS] [OTHER_PAVOCUBE...]
# Prints, for each, the program's CPU time and share of one core, and the
# display server's. Further programs (a build before a change, say) are
# measured the same way in the same run, one after the other. The Wayland run needs sway (as root it runs as the test
# user of tests/wayland/headless_sway.sh).
set -u
PROGRAMS=("$(readlink -f "${1:-$(dirname "$0")/../build/pavocube}")")
RUN=${2:-10}
SIZE=${PAVO_BENCH_SIZE:-1920x1080}
[[ $SIZE =~ ^[0-9]+x[0-9]+$ ]] || { echo "saver_cpu.sh: PAVO_BENCH_SIZE is WIDTHxHEIGHT" >&2; exit 2; }
for p in "${@:3}"; do PROGRAMS+=("$(readlink -f "$p")"); done
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d /tmp/pavo-bench.XXXXXX)
fail() {
    echo "saver_cpu.sh: $*" >&2
    exit 1
}
# shellcheck source=../tests/processes.sh
. "$HERE/../tests/processes.sh"
# shellcheck source=../tests/wayland/headless_sway.sh
. "$HERE/../tests/wayland/headless_sway.sh"

PROFILE='[Cube]
Number=3
Size=2
[Box]
Number=18
'

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure LABEL PROGRAM_PID SERVER_PID: CPU over RUN seconds, after a second
# of start-up (logo, tables, the first full frame), which is not measured.
measure() {
    sleep 1
    local p0 s0 p1 s1 start end
    p0=$(ticks "$2") s0=$(ticks "$3") start=$(date +%s.%N)
    sleep "$RUN"
    p1=$(ticks "$2") s1=$(ticks "$3") end=$(date +%s.%N)
    awk -v label="$1" -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$(getconf CLK_TCK)" -v a="$start" -v b="$end" 'BEGIN {
        wall = b - a
        printf "%-26s saver %5.2f s CPU over %.2f s: %5.1f%% of one core; display server %5.1f%%\n",
            label, p / hz, wall, 100 * p / hz / wall, 100 * s / hz / wall }'
}

# On a private Xvfb, with or without MIT-SHM.
x_run() {
    local label=$1 shm=$2 dir="$WORK/$3"
    mkdir -p "$dir/config" "$dir/run"
    chmod 700 "$dir/run"
    printf '%s' "$PROFILE" >"$dir/config/pavocube.INI"
    Xvfb -displayfd 7 -screen 0 "${SIZE}x24" -br -nolisten tcp "$shm" MIT-SHM 7>"$dir/display" 2>/dev/null &
    local xvfb=$!
    STARTED+=("$xvfb")
    for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.02; done
    [ -s "$dir/display" ] || fail "Xvfb did not start"
    # Answering, not only listening.
    for _ in $(seq 100); do xdpyinfo -display ":$(head -1 "$dir/display")" >/dev/null 2>&1 && break; sleep 0.05; done
    HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/run DISPLAY=:$(head -1 "$dir/display") \
        QT_QPA_PLATFORM=xcb "$PAVOCUBE" /s >"$dir/log" 2>&1 &
    local pavo=$!
    STARTED+=("$pavo")
    measure "$label" "$pavo" "$xvfb"
    alive "$pavo" || { echo "the saver ended early:"; cat "$dir/log"; }
    kill -TERM "$pavo" "$xvfb"
    wait "$pavo" "$xvfb" 2>/dev/null
}

# On headless sway, one output of that size: the saver with the busy scene,
# then the wallpaper with the default one.
wayland_run() {
    command -v sway >/dev/null || { echo "Wayland: sway is not installed, left out"; return; }
    sway_user
    rm -rf "$WORK/bin" "$WORK/run" "$WORK/config"
    mkdir -p "$WORK/bin" "$WORK/config"
    cp "$PAVOCUBE" "$PAVOCUBE.HLP" "$WORK/bin/"
    printf '%s' "$PROFILE" >"$WORK/config/pavocube.INI"
    printf 'xwayland disable\noutput HEADLESS-1 resolution %s position 0 0\n' "$SIZE" >"$WORK/sway.conf"
    start_sway 1
    local compositor=${STARTED[-1]}
    user_background "$WORK/wayland.log" "$WORK/bin/pavocube" /s
    local pavo=$BACKGROUND
    measure "Wayland (headless sway)" "$pavo" "$compositor"
    alive "$pavo" || { echo "the saver ended early:"; cat "$WORK/wayland.log"; }
    kill -TERM "$pavo"
    wait_for 2 gone "$pavo"
    : >"$WORK/config/pavocube.INI"
    user_background "$WORK/wallpaper.log" "$WORK/bin/pavocube" --wallpaper
    pavo=$BACKGROUND
    measure "Wayland --wallpaper" "$pavo" "$compositor"
    alive "$pavo" || { echo "the wallpaper ended early:"; cat "$WORK/wallpaper.log"; }
    kill -TERM "$pavo"
}

for PAVOCUBE in "${PROGRAMS[@]}"; do
    [ ${#PROGRAMS[@]} -gt 1 ] && echo "$PAVOCUBE:"
    rm -rf "$WORK/x-shm" "$WORK/x-store"
    x_run "X11, MIT-SHM" +extension x-shm
    x_run "X11, no MIT-SHM (store)" -extension x-store
    wayland_run
    # The next program's sway starts afresh.
    for p in "${STARTED[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    STARTED=()
done
