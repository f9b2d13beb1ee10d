#!/usr/bin/env bash
# xscreensaver's own settings program on the hack description, on a real X
# display (run under tests/xvfb-run.sh):
#   settings_pane_test.sh PAVOCUBE SOURCE_DIR PAVOCUBE_RENDER
# xscreensaver-settings reads descriptions only from its compiled-in folder,
# /usr/share/xscreensaver/config: a private mount namespace lays a copy with
# ours over it for this test alone (root only; skipped otherwise). It will not
# run hacks as root, so it runs as nobody. The test checks that it reads the
# description; that the pane's state is the hack's before anything is moved,
# whatever the profile says (5 see-through cubes there; the pane shows one
# opaque cube, and its preview's options draw the frame of one); that moving
# the "Picture cubes" slider and saving writes the option into ~/.xscreensaver,
# and that the preview it restarts runs the hack with it.
set -u
pavocube="$1"
src="$2"
render="$3"
skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    [ -n "${work:-}" ] && import -window root "$work/failed.png" 2>/dev/null && echo "screen: $work/failed.png" >&2
    [ -f "${work:-}/settings.log" ] && tail -20 "$work/settings.log" >&2
    exit 1
}
[ "$(id -u)" = 0 ] || skip "needs root for a private mount of xscreensaver's config folder"
command -v xscreensaver-settings >/dev/null || skip "no xscreensaver-settings"
unshare -m true 2>/dev/null || skip "no mount namespaces here"

work="$(mktemp -d)"
chmod 755 "$work"
settings=
cleanup_pane() {
    if [ -n "$settings" ]; then
        for p in $(pgrep -P "$settings"); do kill -9 "$p" 2>/dev/null; done
        kill -9 "$settings" 2>/dev/null
    fi
    [ -f "$work/failed.png" ] || rm -rf "$work"
}
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh" # wait_for; the cleanup is this script's own
trap cleanup_pane EXIT

mkdir -p "$work/config" "$work/home/.config" "$work/bin"
cp /usr/share/xscreensaver/config/*.xml "$work/config/"
cp "$src/resources/xscreensaver/pavocube.xml" "$work/config/"
cp "$pavocube" "$work/bin/pavocube"
cat >"$work/home/.xscreensaver" <<CONF
mode: one
selected: 0
programs: "Pavo Cube" pavocube -root \n
CONF
profile="$work/home/.config/pavocube.INI"
printf '[Cube]\nNumber=5\n[General]\nTransparency=1\n' >"$profile"
chown -R 65534:65534 "$work/home" "$work/bin"

unshare -m --propagation private bash -c '
    mount --bind "$1/config" /usr/share/xscreensaver/config || exit 1
    exec setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME="$1/home" PATH="$1/bin:/usr/bin:/bin" \
        DISPLAY="$DISPLAY" XDG_CONFIG_HOME="$1/home/.config" xscreensaver-settings --debug' _ "$work" \
    >"$work/settings.log" 2>&1 &
settings=$! # unshare, bash and setpriv each exec the next: this is xscreensaver-settings
disown

# Prints the arguments of the hack xscreensaver-settings runs as its preview.
hack_args() { pgrep -P "$settings" -a | grep " pavocube " | head -1 | cut -d' ' -f3-; }
# Sets ARGS to them as the hack got them (an empty one stays one).
hack_argv() {
    local pid
    pid=$(pgrep -P "$settings" -a | grep " pavocube " | head -1 | cut -d' ' -f1)
    [ -n "$pid" ] && mapfile -d '' -t ARGS <"/proc/$pid/cmdline"
}
# Whether the shell condition $1 holds now.
holds() { eval "$1"; }
wait_for 10 holds '[ -n "$(hack_args)" ]' || fail "no preview of the hack"
grep -q "reading /usr/share/xscreensaver/config/pavocube.xml" "$work/settings.log" || fail "the description was not read"
grep -q "pavocube.xml does not exist\|error" "$work/settings.log" && fail "xscreensaver-settings complains"
# Nothing moved: the preview's options, over the profile's 5 see-through
# cubes, draw what the pane shows (one opaque cube, the other defaults).
hack_argv || fail "the preview ended"
frame() { # OUT PROFILE-TEXT ARGS...
    printf '%b' "$2" >"$work/$1.ini"
    "$render" --ini "$work/$1.ini" --out "$work/$1" --size 160x120 --frames 1 --start 0.5 "${@:3}" >/dev/null 2>"$work/$1.err" ||
        fail "pavocube-render ${*:3}: $(cat "$work/$1.err")"
}
options=() # the hack options, without the window to draw in
for ((i = 2; i < ${#ARGS[@]}; i++)); do
    case "${ARGS[i]}" in
    -root | --root) ;;
    -window-id | --window-id) i=$((i + 1)) ;;
    *) options+=("${ARGS[i]}") ;;
    esac
done
frame pane '[Cube]\nNumber=5\n[General]\nTransparency=1\n' "${options[@]}"
frame shown '[Cube]\nNumber=1\n'
cmp -s "$work/pane/frame_0000.bmp" "$work/shown/frame_0000.bmp" ||
    fail "the pane at its defaults does not give the hack one opaque cube: ${ARGS[*]}"

# The main window (which takes the hack's name in its title too), then the
# pane: the other window that "Settings..." under the preview shows.
main=$(xdotool search --onlyvisible --name '^XScreenSaver' | head -1)
[ -n "$main" ] || fail "no settings window"
xdotool mousemove --window "$main" 982 630 click 1
wait_for 10 holds 'pane=$(xdotool search --onlyvisible --name "Pavo Cube Settings" | grep -vx "$main" | head -1); [ -n "$pane" ]' ||
    fail "the settings pane did not open"
xdotool windowmove "$pane" 0 0
wait_for 5 holds '[ "$(xdotool getwindowgeometry "$pane" | grep -o "Position: [0-9,]*")" = "Position: 0,0" ]' ||
    fail "the pane did not move to the corner"
# The "Picture cubes" slider, moved up by a click near its knob and a key
# (where it lands depends on the slider's size), then Save.
xdotool mousemove --window "$pane" 144 81 click 1
xdotool key Right # handled before the click on Save that follows it
eval "$(xdotool getwindowgeometry --shell "$pane")" # WIDTH, HEIGHT: Save is the last button
xdotool mousemove --window "$pane" $((WIDTH - 58)) $((HEIGHT - 20)) click 1
# The slider's option follows the defaults' "-cubes 1", and so wins.
wait_for 10 holds 'option=$(grep -o -- "-cubes [0-9]*" "$work/home/.xscreensaver" | tail -1); [ "${option#-cubes }" -ge 2 ] 2>/dev/null' ||
    fail "Save wrote no -cubes of 2 or more into ~/.xscreensaver: $(grep pavocube "$work/home/.xscreensaver")"
wait_for 10 holds 'case "$(hack_args)" in *"$option"*) true ;; *) false ;; esac' ||
    fail "the preview does not run with $option: $(hack_args)"
wait_for 1 holds 'case "$(hack_args)" in *"$option"*) false ;; *) true ;; esac' &&
    fail "the hack did not stay up with $option"
[ "$(cat "$profile")" = "$(printf '[Cube]\nNumber=5\n[General]\nTransparency=1\n')" ] || fail "the hack wrote its profile"
echo PASS
