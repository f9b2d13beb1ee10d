#!/bin/bash
# pavocube --idle on real desktops, each case on its own: headless sway
# (as an unprivileged user, tests/wayland/headless_sway.sh), nested mutter
# (GNOME) on an Xvfb, a plain Xvfb; every one with a private session bus.
#   idle_e2e.sh PAVOCUBE INHIBITCALLER XSUSPEND CASE
# Waits poll; the idle times are short (--after 3) so the cases stay quick.
set -u
PAVOCUBE=$1
INHIBITCALLER=$2
XSUSPEND=$3
CASE=$4
HERE=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAIL [$CASE]: $*" >&2
    [ -s "$WORK/daemon.log" ] && sed 's/^/  daemon: /' "$WORK/daemon.log" >&2
    [ -s "$WORK/sway.log" ] && grep -v '^\s*$' "$WORK/sway.log" | tail -5 | sed 's/^/  sway: /' >&2
    exit 1
}

WORK=$(mktemp -d /tmp/pavo-idle.XXXXXX)
# shellcheck source=../processes.sh
. "$HERE/../processes.sh"

# The program with its help file, where the test user can run it.
mkdir -p "$WORK/bin"
cp "$PAVOCUBE" "$WORK/bin/pavocube"
for f in "$PAVOCUBE.HLP" "$(dirname "$PAVOCUBE")/libpavovideo.so"; do [ -e "$f" ] && cp "$f" "$WORK/bin/"; done
cp "$INHIBITCALLER" "$WORK/bin/inhibitcaller"
cp "$XSUSPEND" "$WORK/bin/xsuspend"
# A small scene: the saver's drawing is not what these cases look at.
mkdir -p "$WORK/config" "$WORK/run"
printf '[Cube]\nNumber=1\n[Box]\nNumber=2\n' >"$WORK/config/pavocube.INI"
chmod 700 "$WORK/run"

# saver: the pid of the daemon's saver child, empty when there is none.
saver() { pgrep -P "$DAEMON" -f -- ' /s$' | head -1; }
lockers() { pgrep -P "$DAEMON" -f swaylock | head -1; }

has_saver() { [ -n "$(saver)" ]; }
no_saver() { [ -z "$(saver)" ]; }
now_ms() { date +%s%3N; }
# stays_without_saver SECONDS: no saver the whole time.
stays_without_saver() {
    local until=$(($(now_ms) + $1 * 1000))
    while [ "$(now_ms)" -lt "$until" ]; do
        has_saver && return 1
        sleep 0.05
    done
    return 0
}
logged() { grep -q "$1" "$WORK/daemon.log"; }
# key_ends PID: asks the display's key injector for a key (unless one is
# still pending) and tells whether the saver has ended: polled, it keys
# until the saver's window takes them.
key_ends() {
    [ -e "$WORK/key" ] || touch "$WORK/key"
    gone "$1"
}

# expect_start_after_idle WHAT SINCE_MS: the saver comes about 3 s after
# the last input at SINCE_MS (between 2.5 and 6 s).
expect_start_after_idle() {
    wait_for 8 has_saver || fail "$1: no saver after the idle time"
    local took=$(($(now_ms) - $2))
    [ "$took" -ge 2500 ] || fail "$1: the saver started $took ms after the last input"
    [ "$took" -le 6000 ] || fail "$1: the saver started only $took ms after the last input"
}

case "$CASE" in
sway_*)
    for tool in sway swaymsg wtype dbus-daemon gdbus; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
    # shellcheck source=../wayland/headless_sway.sh
    . "$HERE/../wayland/headless_sway.sh"
    sway_user
    printf 'xwayland disable\noutput HEADLESS-1 resolution 640x480\n' >"$WORK/sway.conf"
    start_sway 1
    # The user's session bus.
    user_background "$WORK/bus.log" dbus-daemon --session --nofork --address="unix:path=$WORK/run/bus"
    ENVIRONMENT+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/run/bus")
    wait_for 5 eval 'as_user gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId >/dev/null 2>&1' || fail "no session bus"
    start_daemon() {
        SINCE=$(now_ms)
        user_background "$WORK/daemon.log" "$WORK/bin/pavocube" --idle "$@"
        DAEMON=$BACKGROUND
        wait_for 5 logged 'idle time from' || fail "the daemon did not start"
    }
    ;;
mutter_* | x11_*)
    for tool in Xvfb xdotool dbus-run-session; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
    ;;
esac

case "$CASE" in
sway_starts_after_idle)
    start_daemon --after 3
    # sway 1.7 offers KDE's protocol, later ones ext-idle-notify-v1.
    logged 'idle time from the Wayland compositor (\(ext-idle-notify-v1\|org_kde_kwin_idle\))' ||
        fail "not the compositor's idle protocol"
    logged 'inhibits taken on org.freedesktop.ScreenSaver' || fail "the daemon does not serve the inhibits"
    expect_start_after_idle "first idle period" "$SINCE"
    first=$(saver)
    # Shown full screen on the compositor; a key ends it.
    wait_for 5 eval 'as_user swaymsg -t get_tree | grep -q "\"app_id\": \"pavocube\""' || fail "no saver window"
    # The key must reach the saver: wait until its window has the focus.
    wait_for 5 eval 'as_user swaymsg -t get_tree | jq -e "[recurse(.nodes[]?, .floating_nodes[]?) | select(.app_id == \"pavocube\" and .focused)] | length > 0" >/dev/null' ||
        fail "the saver never has the focus"
    as_user wtype -s 300 a
    key=$(now_ms)
    gone_within 3 "$first" || fail "a key left the saver open"
    expect_start_after_idle "next idle period" "$key"
    # The compositor gone, the daemon goes (and its saver with it).
    kill "${STARTED[0]}"
    gone_within 5 "$DAEMON" || fail "the daemon outlived the compositor"
    ;;
sway_inhibit)
    start_daemon --after 3
    mkfifo "$WORK/film"
    chown "$SWAY_USER:" "$WORK/film"
    exec 7<>"$WORK/film"
    user_background "$WORK/film.log" sh -c "exec '$WORK/bin/inhibitcaller' <'$WORK/film'"
    wait_for 5 grep -q inhibited "$WORK/film.log" || fail "no inhibit: $(cat "$WORK/film.log")"
    stays_without_saver 6 || fail "the saver started under an inhibit"
    # Another connection cannot give back what is not its own.
    cookie=$(sed -n 's/^inhibited //p' "$WORK/film.log")
    as_user gdbus call --session --dest org.freedesktop.ScreenSaver --object-path /org/freedesktop/ScreenSaver \
        --method org.freedesktop.ScreenSaver.UnInhibit "$cookie" >/dev/null 2>&1 &&
        fail "a stranger's UnInhibit was taken"
    stays_without_saver 1 || fail "a stranger's UnInhibit let the saver start"
    echo uninhibit >&7
    released=$(now_ms)
    wait_for 5 grep -q '^uninhibited' "$WORK/film.log" || fail "UnInhibit failed: $(cat "$WORK/film.log")"
    # The idle time counts from the end of the inhibit.
    expect_start_after_idle "after UnInhibit" "$released"
    pkill -P "$DAEMON" -f ' /s$'
    wait_for 5 no_saver || fail "the saver did not end"
    # gdbus takes an inhibit and leaves the bus at once: the inhibit goes
    # with it, and the next idle period has its saver.
    as_user wtype -s 100 a
    as_user gdbus call --session --dest org.freedesktop.ScreenSaver --object-path /org/freedesktop/ScreenSaver \
        --method org.freedesktop.ScreenSaver.Inhibit gdbus "a caller that leaves" >/dev/null ||
        fail "gdbus Inhibit failed"
    wait_for 7 has_saver || fail "an inhibit outlived its caller"
    ;;
sway_lock)
    command -v swaylock >/dev/null || fail "swaylock is not installed"
    start_daemon --after 3 --lock-after 2 --lock-command "swaylock --color 336699"
    expect_start_after_idle "the saver" "$SINCE"
    shown=$(saver)
    # The lock comes while the saver shows: the locker started before the
    # saver ended (times since boot, the kernel's 10 ms ticks).
    uptime_ms() { awk '{printf "%d", $1 * 1000}' /proc/uptime; }
    gone_within 8 "$shown" || fail "the saver stayed once the lock was due"
    gone_at=$(uptime_ms)
    locker=$(lockers)
    [ -n "$locker" ] || fail "the saver ended, and no lock command ran"
    started_at=$(awk -v hz="$(getconf CLK_TCK)" '{printf "%d", $22 * 1000 / hz}' "/proc/$locker/stat")
    [ "$started_at" -le $((gone_at + 10)) ] ||
        fail "the saver ended $((started_at - gone_at)) ms before the lock command started"
    wait_for 5 eval 'as_user grim -o HEADLESS-1 - 2>/dev/null | convert - -format "%[pixel:p{10,10}]" info: | grep -q "51,102,153"' ||
        fail "swaylock does not cover the output"
    # While the locker runs no saver starts, however long the idle.
    stays_without_saver 5 || fail "a saver started under the lock screen"
    [ -n "$(lockers)" ] || fail "the lock command ended"
    ;;
sway_second_daemon)
    start_daemon --after 60
    "${AS[@]}" "${ENVIRONMENT[@]}" WAYLAND_DISPLAY="$WAYLAND" "$WORK/bin/pavocube" --idle >"$WORK/second.log" 2>&1
    status=$?
    [ "$status" = 0 ] || fail "a second daemon ended with status $status"
    grep -q 'already runs' "$WORK/second.log" || fail "a second daemon said: $(cat "$WORK/second.log")"
    alive "$DAEMON" || fail "the first daemon ended"
    ;;
mutter_starts_after_idle)
    command -v mutter >/dev/null || fail "mutter is not installed"
    # GNOME: mutter nested on an Xvfb, Wayland only, on its own session bus.
    cat >"$WORK/gnome.sh" <<SCRIPT
set -u
. "$HERE/../processes.sh"
mutter --nested --wayland --no-x11 >"$WORK/mutter.log" 2>&1 &
wait_for 10 test -S "$WORK/run/wayland-0"
date +%s%3N >"$WORK/since"
WAYLAND_DISPLAY=wayland-0 "$WORK/bin/pavocube" --idle --after 3 >"$WORK/daemon.log" 2>&1 &
echo \$! >"$WORK/daemon.pid"
# Keys (into mutter's window on the Xvfb) on the test's word: a file named key.
while [ ! -e "$WORK/done" ]; do
    if [ -e "$WORK/key" ]; then rm -f "$WORK/key"; xdotool mousemove 100 100 key a; fi
    sleep 0.05
done
SCRIPT
    XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" HOME="$WORK" \
        "$HERE/../xvfb-run.sh" --screen 800x600x24 dbus-run-session -- bash "$WORK/gnome.sh" >/dev/null 2>&1 &
    STARTED+=($!)
    wait_for 20 eval '[ -s "$WORK/daemon.pid" ] && grep -q "idle time from" "$WORK/daemon.log"' ||
        fail "no daemon on mutter: $(tail -3 "$WORK/mutter.log" 2>/dev/null)"
    DAEMON=$(cat "$WORK/daemon.pid")
    STARTED+=("$DAEMON")
    logged "GNOME's idle monitor" || fail "not GNOME's idle monitor"
    expect_start_after_idle "GNOME" "$(cat "$WORK/since")"
    first=$(saver)
    wait_for 5 key_ends "$first" || fail "a key left the saver open"
    key=$(now_ms)
    expect_start_after_idle "GNOME's next idle period" "$key"
    touch "$WORK/done"
    ;;
x11_starts_after_idle | x11_suspend_holds)
    cat >"$WORK/x.sh" <<'SCRIPT'
set -u
date +%s%3N >"$WORKDIR/since"
"$BIN/pavocube" --idle --after 3 >"$WORKDIR/daemon.log" 2>&1 &
echo $! >"$WORKDIR/daemon.pid"
if [ "$CASE" = x11_suspend_holds ]; then
    "$BIN/xsuspend" >"$WORKDIR/suspend.log" &
    echo $! >"$WORKDIR/suspend.pid"
fi
# Keys on the test's word: a file named key.
while [ ! -e "$WORKDIR/done" ]; do
    if [ -e "$WORKDIR/key" ]; then rm -f "$WORKDIR/key"; xdotool key a; fi
    sleep 0.05
done
SCRIPT
    XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" HOME="$WORK" BIN="$WORK/bin" WORKDIR="$WORK" \
        CASE="$CASE" DBUS_SESSION_BUS_ADDRESS= "$HERE/../xvfb-run.sh" --screen 800x600x24 dbus-run-session -- \
        bash "$WORK/x.sh" >/dev/null 2>&1 &
    STARTED+=($!)
    wait_for 10 eval '[ -s "$WORK/daemon.pid" ] && grep -q "idle time from" "$WORK/daemon.log"' ||
        fail "no daemon on Xvfb"
    DAEMON=$(cat "$WORK/daemon.pid")
    STARTED+=("$DAEMON")
    logged "the X server (MIT-SCREEN-SAVER)" || fail "not the X idle counter"
    if [ "$CASE" = x11_starts_after_idle ]; then
        expect_start_after_idle "first idle period" "$(cat "$WORK/since")"
        first=$(saver)
        wait_for 5 key_ends "$first" || fail "a key left the saver open"
        key=$(now_ms)
        expect_start_after_idle "next idle period" "$key"
    else
        wait_for 5 grep -q suspended "$WORK/suspend.log" || fail "no suspension"
        stays_without_saver 6 || fail "the saver started while XScreenSaverSuspend held"
        kill "$(cat "$WORK/suspend.pid")"
        wait_for 6 has_saver || fail "no saver once the suspension ended"
    fi
    touch "$WORK/done"
    ;;
autostart_entry)
    command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed"
    entry="$WORK/config/autostart/pavocube-idle.desktop"
    # A path that needs quoting in Exec.
    mkdir -p "$WORK/my programs"
    cp "$WORK/bin/pavocube" "$WORK/bin/pavocube.HLP" "$WORK/my programs/"
    XDG_CONFIG_HOME="$WORK/config" "$WORK/my programs/pavocube" --enable-idle >"$WORK/enable.log" 2>&1 ||
        fail "--enable-idle failed: $(cat "$WORK/enable.log")"
    [ -f "$entry" ] || fail "no entry at $entry"
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
    grep -qx "Exec=\"$WORK/my programs/pavocube\" --idle" "$entry" || fail "Exec: $(grep Exec "$entry")"
    ls "$WORK/config/autostart" | grep -qv '^pavocube-idle.desktop$' && fail "a temporary file was left"
    XDG_CONFIG_HOME="$WORK/config" "$WORK/bin/pavocube" --disable-idle >/dev/null 2>&1 || fail "--disable-idle failed"
    [ ! -e "$entry" ] || fail "--disable-idle left the entry"
    XDG_CONFIG_HOME="$WORK/config" "$WORK/bin/pavocube" --disable-idle >/dev/null 2>&1 ||
        fail "--disable-idle without an entry failed"
    # An unwritable folder is reported, with status 1.
    mkdir -p "$WORK/ro/autostart" && chmod 500 "$WORK/ro/autostart"
    if [ "$(id -u)" != 0 ]; then
        XDG_CONFIG_HOME="$WORK/ro" "$WORK/bin/pavocube" --enable-idle >/dev/null 2>"$WORK/ro.log" &&
            fail "an unwritable folder passed for written"
        grep -q 'could not be written' "$WORK/ro.log" || fail "no reason given: $(cat "$WORK/ro.log")"
    fi
    ;;
no_source)
    env -i PATH=/usr/bin:/bin HOME="$WORK" XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" \
        "$WORK/bin/pavocube" --idle >"$WORK/none.log" 2>&1
    status=$?
    [ "$status" = 1 ] || fail "status $status without any idle source"
    grep -q 'no idle time to be had' "$WORK/none.log" || fail "said: $(cat "$WORK/none.log")"
    [ "$(wc -l <"$WORK/none.log")" = 1 ] || fail "more than one line: $(cat "$WORK/none.log")"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok [$CASE]"
