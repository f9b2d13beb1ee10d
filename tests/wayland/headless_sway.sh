# A headless sway for tests and benchmarks, sourced after tests/processes.sh.
# sway will not run as root: root runs it, and everything that talks to it,
# as an unprivileged user made for this (pavo-wayland-test), with a private
# XDG_RUNTIME_DIR under WORK; whatever that user runs must be copied where it
# can read it (a build tree may sit under /root).
#
#   sway_user              sets AS, the command prefix that runs as the user
#   start_sway OUTPUTS     starts sway on WORK/sway.conf with that many
#                          headless outputs; sets WAYLAND and SWAYSOCK
#   as_user COMMAND...     runs a command as the user, talking to sway
#   user_background LOG COMMAND...  the same in the background
# Failures go to fail MESSAGE, which the sourcing script defines.

SWAY_USER=pavo-wayland-test

sway_user() {
    AS=()
    [ "$(id -u)" = 0 ] || return 0
    # One user for every run; runs go in parallel, so make it once.
    (
        flock 9
        id -u "$SWAY_USER" >/dev/null 2>&1 ||
            useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$SWAY_USER"
    ) 9>/tmp/pavo-wayland-user.lock || fail "cannot make the test user"
    AS=(setpriv --reuid="$SWAY_USER" --regid="$SWAY_USER" --clear-groups)
}

# Everything the user runs sees only this environment.
user_environment() {
    ENVIRONMENT=(env -i PATH=/usr/bin:/bin HOME="$WORK" XDG_CONFIG_HOME="$WORK/config"
        XDG_RUNTIME_DIR="$WORK/run" LANG=C.UTF-8)
}

as_user() { "${AS[@]}" "${ENVIRONMENT[@]}" WAYLAND_DISPLAY="$WAYLAND" SWAYSOCK="$SWAYSOCK" "$@"; }
# user_background LOG COMMAND...: as_user in the background, its output to
# LOG; sets BACKGROUND to the command's own pid (setpriv and env exec it),
# which a backgrounded function would not give.
user_background() {
    local log=$1
    shift
    "${AS[@]}" "${ENVIRONMENT[@]}" WAYLAND_DISPLAY="$WAYLAND" SWAYSOCK="$SWAYSOCK" "$@" >>"$log" 2>&1 &
    BACKGROUND=$!
    STARTED+=("$BACKGROUND")
}

start_sway() {
    mkdir -p "$WORK/config" "$WORK/run"
    [ ${#AS[@]} -gt 0 ] && chown -R "$SWAY_USER:" "$WORK"
    chmod 755 "$WORK"
    chmod 700 "$WORK/run"
    user_environment
    "${AS[@]}" "${ENVIRONMENT[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS="$1" sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
    STARTED+=($!)
    WAYLAND= SWAYSOCK=
    for _ in $(seq 250); do
        WAYLAND=$(cd "$WORK/run" && ls wayland-? 2>/dev/null | head -1)
        SWAYSOCK=$(ls "$WORK"/run/sway-ipc.*.sock 2>/dev/null | head -1)
        [ -n "$WAYLAND" ] && [ -n "$SWAYSOCK" ] && as_user swaymsg -t get_outputs >/dev/null 2>&1 && break
        sleep 0.02
    done
    [ -n "$WAYLAND" ] && [ -n "$SWAYSOCK" ] || fail "sway did not start"
    [ "$(as_user swaymsg -t get_outputs | grep -c '"name": "HEADLESS-')" = "$1" ] || fail "sway has not $1 outputs"
}
