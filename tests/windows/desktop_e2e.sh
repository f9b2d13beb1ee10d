#!/bin/bash
# The program on a private Xvfb, driven with real X input (xdotool).
#   tests/xvfb-run.sh --screen 800x600x24 desktop_e2e.sh PAVOCUBE XPROBE CASE
# Each case runs on its own server with its own profile folder.
set -u
PAVOCUBE=$1
XPROBE=$2
CASE=$3

WORK=$(mktemp -d /tmp/pavo-e2e.XXXXXX)
export HOME=$WORK XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XSCREENSAVER_WINDOW
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh"

fail() {
    echo "FAIL [$CASE]: $*" >&2
    [ -s "$WORK/pavo.log" ] && sed 's/^/  pavocube: /' "$WORK/pavo.log" >&2
    exit 1
}

# start_pavo ARGS...: runs the program in the background, PAVO = its pid.
start_pavo() {
    "$PAVOCUBE" "$@" >>"$WORK/pavo.log" 2>&1 &
    PAVO=$!
    STARTED+=("$PAVO")
}

# Whether the program shows a window (W) or has ended.
shown_or_gone() {
    W=$(xdotool search --onlyvisible --pid "$PAVO" 2>/dev/null | head -1)
    [ -n "$W" ] || gone "$PAVO"
}
# The program's visible window (waits up to 5 s).
pavo_window() {
    wait_for 5 shown_or_gone && [ -n "$W" ] && echo "$W"
}

geometry() { xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=' | cut -d= -f2 | paste -sd x; }

screen_size() { xdpyinfo 2>/dev/null | awk '/dimensions:/{print $2}'; }

lit_window() { [ "$("$XPROBE" lit "$1" 2>/dev/null || echo 0)" -gt 0 ] 2>/dev/null; }
# Waits until the window shows something other than black.
wait_lit() { wait_for 3 lit_window "$1"; }

# Whether the X input focus is on one of the windows given.
focus_in() {
    local f
    f=$(xdotool getwindowfocus 2>/dev/null) || return 1
    for w in "$@"; do [ "$f" = "$w" ] && return 0; done
    return 1
}

# The saver drawing (so past its first idle passes) and with the focus.
open_saver() {
    start_pavo /s
    SAVER=$(pavo_window) || fail "no saver window"
    wait_lit "$SAVER" || fail "the saver draws nothing"
    wait_for 3 focus_in "$SAVER" || fail "the saver has not got the focus"
}

expect_closed() { gone_within 1 "$PAVO" || fail "$1: the saver is still open"; }
# The saver stays open for $2 seconds (0.4 unless given) after what $1 says.
expect_open() { wait_for "${2:-0.4}" gone "$PAVO" && fail "$1: the saver closed"; }

open_parent() {
    "$XPROBE" window "$1" "$2" >"$WORK/parent" &
    PARENT_PID=$!
    STARTED+=("$PARENT_PID")
    wait_for 5 test -s "$WORK/parent"
    PARENT=$(head -1 "$WORK/parent")
    [ -n "$PARENT" ] || fail "no test window"
}

child_of_parent() { [ "$("$XPROBE" children "$PARENT")" = "1 $1" ]; }
child_is() {
    wait_for 3 child_of_parent "$1" || fail "the child is not $1: $("$XPROBE" children "$PARENT")"
}


# Two monitors side by side on one 1600x600 screen (RandR monitors), the
# saver opened with the pointer resting on the right one.
right_monitor() { xrandr --setmonitor right 800/211x600/158+800+0 none >/dev/null || fail "xrandr refused the right monitor"; }

# "X,Y WxH" of every visible window of the program, sorted by position.
windows() {
    for w in $(xdotool search --onlyvisible --pid "$PAVO" 2>/dev/null); do
        xdotool getwindowgeometry --shell "$w" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x "," y " " w "x" h}'
    done | sort -n
}

windows_or_gone() { [ "$(windows)" = "$1" ] || gone "$PAVO"; }
# Waits up to 5 s for the program's windows to be exactly $1 (lines).
wait_windows() { wait_for 5 windows_or_gone "$1" && alive "$PAVO"; }

# The window whose top-left corner is X,Y.
window_at() {
    for w in $(xdotool search --onlyvisible --pid "$PAVO" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$X,$Y" = "$1,$2" ] && { echo "$w"; return 0; }
    done
    return 1
}

# Whether the screen's W x H + X + Y differs now from when $WORK/a.png
# (the whole screen) was taken.
area_moved() {
    import -window root -crop "$1" +repage "$WORK/b.png"
    convert "$WORK/a.png" -crop "$1" +repage "$WORK/a-area.png"
    diff=$(compare -metric AE "$WORK/a-area.png" "$WORK/b.png" null: 2>&1)
    [ "${diff%% *}" -gt 0 ] 2>/dev/null
}
# Both monitors' pictures change over time: each one shows the animation.
both_move() {
    import -window root "$WORK/a.png"
    for x in 0 800; do
        wait_for 3 area_moved "800x600+$x+0" || fail "the monitor at x=$x does not move (difference $diff)"
    done
}

TWO="0,0 800x600
800,0 800x600"

open_saver_on_two_monitors() {
    xrandr --setmonitor left 800/211x600/158+0+0 screen >/dev/null || fail "xrandr refused the left monitor"
    right_monitor
    xdotool mousemove 1200 300
    start_pavo /s
    wait_windows "$TWO" || fail "the saver's windows are $(windows | paste -sd ';'), not one per monitor"
    LEFT=$(window_at 0 0) && RIGHT=$(window_at 800 0) || fail "no window at a monitor's corner"
    wait_lit "$LEFT" && wait_lit "$RIGHT" || fail "a monitor stays black"
    wait_for 3 focus_in "$LEFT" "$RIGHT" || fail "no window of the saver has the focus"
}

# The saver has ended with every window of it, and cleanly.
all_gone() {
    [ -z "$(xdotool search --onlyvisible --pid "$PAVO" 2>/dev/null)" ] || fail "a window outlived the saver"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "exit code not 0"
}

# A real window manager (openbox), which keeps docks above ordinary windows;
# returns once it manages the screen.
start_wm() {
    openbox --sm-disable >"$WORK/wm.log" 2>&1 &
    STARTED+=("$!")
    wm_check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for 5 wm_check
    # It is ready once it maps what it is asked to: a window mapped while it
    # still starts up may never be.
    local probe
    for _ in $(seq 20); do
        "$XPROBE" window 1 1 >"$WORK/wm-probe" 2>/dev/null &
        probe=$!
        wait_for 0.5 test -s "$WORK/wm-probe"
        kill "$probe" 2>/dev/null
        wait "$probe" 2>/dev/null
        [ -s "$WORK/wm-probe" ] && return 0
    done
    fail "openbox did not start"
}

# A white 800 x 40 dock over the screen's top edge, above ordinary windows.
open_dock() {
    "$XPROBE" dock 800 40 >"$WORK/dock" &
    STARTED+=("$!")
    # Generous: a loaded machine's window manager may be slow to show it.
    wait_for 10 test -s "$WORK/dock" || fail "no dock"
    wait_for 10 white_at 10 10 || fail "the dock does not show: $(pixel 10 10)"
}

# The colour of the screen's pixel X,Y: "R,G,B", 0 to 255.
pixel() {
    import -window root "$WORK/pixel.png"
    convert "$WORK/pixel.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]' info:
}
is_white() { [ "$1" = 255,255,255 ]; }
white_at() { is_white "$(pixel "$1" "$2")"; }

# The dialog of /c under the window manager: DLG and its place DX, DY, DW, DH.
dialog_shown() { DLG=$(xdotool search --onlyvisible --name '^Pavo Cube v1\.04$' 2>/dev/null | head -1) && [ -n "$DLG" ]; }
find_dialog() {
    wait_for 5 dialog_shown || fail "no dialog"
    eval "$(xdotool getwindowgeometry --shell "$DLG")"
    DX=$X DY=$Y DW=$WIDTH DH=$HEIGHT
}
# Clicks dialog units (x, y) of the 244 x 264 configuration template.
click_dialog() { xdotool mousemove $((DX + $1 * DW / 244)) $((DY + $2 * DH / 264)) click 1; }

# Whether the program's window over the whole screen is above the window
# manager's say: override-redirect, straight on the root window, not in a
# frame of the window manager's. (Openbox itself raises an undecorated
# screen-sized window above docks while it has the focus; other window
# managers keep docks above it.)
bypasses_wm() {
    local w size
    size=$(screen_size)
    for w in $(xdotool search --onlyvisible --pid "$PAVO" 2>/dev/null); do
        [ "$(geometry "$w")" = "$size" ] || continue
        xwininfo -id "$w" | grep -q 'Override Redirect State: yes' || return 1
        xwininfo -id "$w" -tree | grep -q '^ *Parent window id: .*(the root window)' || return 1
        return 0
    done
    return 1
}

# Whether the dock's corner is (with "!": is not) covered.
covered_now() { if white_at 10 10; then [ "${1:-}" = "!" ]; else [ "${1:-}" != "!" ]; fi; }
# Waits up to 3 s until the dock's corner is (with "!": is not) covered.
dock_covered() { wait_for 3 covered_now "$@"; }

# A profile with one big cube whose faces show a photograph (ImageMagick's
# built-in rose: thousands of colours), seen through its boxes.
photo_profile() {
    convert rose: -resize 200% BMP3:"$WORK/rose.bmp" || fail "no test picture"
    printf '[Cube]\nNumber=1\nSize=3\nImage1=%s\nImage2=%s\n[General]\nTransparency=1\n' \
        "$WORK/rose.bmp" "$WORK/rose.bmp" >"$XDG_CONFIG_HOME/pavocube.INI"
}

# More than 256 colours on the screen: true colour, not the dithered palette.
true_colour_now() {
    import -window root "$WORK/shot.png"
    colours=$(identify -format '%k' "$WORK/shot.png")
    [ "${colours:-0}" -gt 256 ]
}
expect_true_colour() {
    wait_for 3 true_colour_now || fail "$1: the screen shows $colours colours, the 8-bit palette"
}

# Waits until window $1 shows something lit outside its top-left quarter:
# a surface made in logical pixels at a device pixel ratio of 2 covers only
# that quarter.
lit_beyond_quarter() {
    local w h n
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=' | tr 'A-Z' 'a-z' | sed 's/width/w/;s/height/h/')"
    import -window "$1" "$WORK/q.png" 2>/dev/null
    n=$(convert "$WORK/q.png" -fill black -draw "rectangle 0,0 $((w / 2 - 1)),$((h / 2 - 1))" \
        -threshold 8% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
    [ "${n:-0}" -gt 0 ]
}
wait_lit_beyond_quarter() { wait_for 3 lit_beyond_quarter "$1"; }

[ -n "${DISPLAY:-}" ] || fail "no display: run under tests/xvfb-run.sh"
case "$CASE" in
saver_covers_screen_and_moves)
    open_saver
    [ "$(geometry "$SAVER")" = "$(screen_size)" ] || fail "saver is $(geometry "$SAVER"), screen $(screen_size)"
    xdotool mousemove 20 20
    expect_open "the first move" 0.1
    "$XPROBE" cursor-blank >/dev/null || fail "the pointer is visible over the saver"
    import -window root "$WORK/a.png"
    wait_for 3 area_moved "$(screen_size)+0+0" || fail "the scene does not move (difference $diff)"
    ;;
saver_first_move_never_closes)
    open_saver
    xdotool mousemove 5 5
    expect_open "a far first move"
    ;;
saver_mouse_travel)
    open_saver
    # Each move is its own event: the waits for the saver (not) to close
    # keep two moves from arriving together, which Qt would merge.
    xdotool mousemove 300 300
    expect_open "the first move" 0.1
    xdotool mousemove_relative 1 0
    expect_open "1 px right" 0.05
    xdotool mousemove_relative -- -1 0
    expect_open "1 px right and back"
    xdotool mousemove_relative 2 0
    expect_open "2 px right" 0.05
    xdotool mousemove_relative 0 2
    expect_closed "2 px right then 2 px down"
    ;;
saver_shift_closes)
    open_saver
    xdotool key shift
    expect_closed "Shift alone"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "exit code not 0"
    ;;
saver_key_closes)
    open_saver
    xdotool key a
    expect_closed "a key"
    ;;
saver_button_closes)
    open_saver
    xdotool click 3
    expect_closed "a mouse button"
    ;;
saver_activation_loss_closes)
    open_saver
    open_parent 100 100
    xdotool windowfocus "$PARENT"
    expect_closed "another window activated"
    ;;
saver_second_instance_refused)
    open_saver
    FIRST=$PAVO
    start_pavo /s
    gone_within 1 "$PAVO" || fail "a second saver keeps running"
    [ "$(xdotool search --onlyvisible --pid "$PAVO" 2>/dev/null | wc -l)" = 0 ] || fail "the second saver made a window"
    alive "$FIRST" || fail "the first saver went away"
    PAVO=$FIRST
    ;;
preview_in_parent)
    open_parent 400 300
    start_pavo /p "$PARENT"
    child_is 400x300
    wait_lit "$PARENT" || fail "nothing drawn in the parent"
    xdotool mousemove --window "$PARENT" 50 50 click 1 key a
    expect_open "input in the preview"
    xdotool windowsize "$PARENT" 260 180
    child_is 260x180
    import -window "$PARENT" "$WORK/small.png"
    lit=$("$XPROBE" lit "$PARENT")
    [ "$lit" -gt 0 ] || fail "nothing drawn after the resize"
    kill "$PARENT_PID"
    gone_within 1 "$PAVO" || fail "the preview outlives its parent by more than a second"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "exit code not 0"
    ;;
preview_window_id_hex)
    open_parent 200 120
    start_pavo -window-id "$(printf '0x%x' "$PARENT")"
    child_is 200x120
    ;;
preview_from_environment)
    open_parent 240 160
    XSCREENSAVER_WINDOW=$PARENT start_pavo
    child_is 240x160
    wait_lit "$PARENT" || fail "nothing drawn in xscreensaver's window"
    ;;
preview_zero_is_top_level)
    start_pavo /p 0
    W=$(pavo_window) || fail "no window"
    [ "$(geometry "$W")" = "$(screen_size)" ] || fail "the window is $(geometry "$W")"
    ;;
preview_bogus_handle_exits)
    start_pavo /p 123456789
    gone_within 2 "$PAVO" || fail "hangs with a handle that names no window"
    exit_status "$PAVO"
    rc=$STATUS
    [ "$rc" -lt 128 ] || fail "ended by signal $((rc - 128))"
    ;;
root_draws_on_the_root_window)
    # -root with no window from xscreensaver, and the wallpaper: the scene on
    # the root window itself, under the windows there; no window of its own
    # over them.
    open_parent 200 100
    for switch in -root --wallpaper; do
        start_pavo $switch
        # Drawing on the root: the part of it in the middle changes.
        import -window root "$WORK/a.png"
        wait_for 5 area_moved 400x300+300+200 || fail "$switch: the root window shows no moving scene (difference $diff)"
        alive "$PAVO" || fail "$switch ended"
        [ -z "$(xdotool search --onlyvisible --pid "$PAVO" 2>/dev/null)" ] || fail "$switch mapped a window of its own"
        is_white "$(pixel 10 10)" || fail "$switch: a window over the root is covered: $(pixel 10 10)"
        kill -TERM "$PAVO"
        gone_within 1 "$PAVO" || fail "SIGTERM did not end $switch within a second"
        exit_status "$PAVO"
        [ "$STATUS" = 0 ] || fail "$switch: exit code not 0"
    done
    ;;
sigterm_ends_saver)
    open_saver
    kill -TERM "$PAVO"
    gone_within 1 "$PAVO" || fail "SIGTERM did not end the saver within a second"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "exit code not 0"
    ;;
sigterm_ends_preview)
    open_parent 300 200
    start_pavo /p "$PARENT"
    child_is 300x200
    kill -TERM "$PAVO"
    gone_within 1 "$PAVO" || fail "SIGTERM did not end the preview within a second"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "exit code not 0"
    ;;
xscreensaver_runs_the_hack)
    # The real xscreensaver, with the program as its one hack. It will not
    # launch hacks as root, so root runs it as nobody.
    # The build tree may sit where nobody cannot reach it (under /root, say),
    # so nobody runs a copy; the preview needs nothing beside the program.
    # xscreensaver runs hacks at nice 10 by default; on a loaded machine such
    # a hack gets a small share of the CPU, and its time to exit would then
    # measure the load instead of the program, so this one runs at nice 0
    # like the program in every other case.
    AS=()
    HACKPROGRAM=$PAVOCUBE
    if [ "$(id -u)" = 0 ]; then
        HACKPROGRAM=$WORK/pavocube
        cp "$PAVOCUBE" "$HACKPROGRAM"
        chown -R 65534:65534 "$WORK"
        AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    cat >"$HOME/.xscreensaver" <<CONF
mode: one
selected: 0
timeout: 0:30:00
lock: False
nice: 0
splash: False
fade: False
unfade: False
programs: "Pavo Cube" $HACKPROGRAM -root \n
CONF
    [ "$(id -u)" = 0 ] && chown 65534:65534 "$HOME/.xscreensaver"
    # Verbose: a failure then shows which process xscreensaver started,
    # signalled and saw end, and when.
    "${AS[@]}" env HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
        DISPLAY="$DISPLAY" xscreensaver -no-splash -verbose >"$WORK/pavo.log" 2>&1 &
    XSS=$!
    STARTED+=("$XSS")
    xss() { "${AS[@]}" env HOME="$HOME" DISPLAY="$DISPLAY" xscreensaver-command "$@" >/dev/null 2>&1; }
    wait_for 5 xss -version
    xss -activate || fail "xscreensaver does not answer"
    # The daemon starts a graphics process (xscreensaver-gfx), which
    # starts the hack.
    HACK= GFX=
    hack_started() {
        for gfx in $(pgrep -P "$XSS"); do
            for p in $(pgrep -P "$gfx"); do
                case "$(ps -o args= -p "$p")" in *pavocube*) HACK=$p GFX=$gfx ;; esac
            done
        done
        [ -n "$HACK" ]
    }
    wait_for 5 hack_started || fail "xscreensaver did not start the hack"
    PAVO=$HACK
    W=$(pavo_window) || fail "the hack shows no window"
    wait_lit "$W" || fail "the scene does not show while xscreensaver is active"
    xss -deactivate || fail "xscreensaver does not take the deactivation"
    # On deactivation the daemon ends the graphics process, which sends the
    # hack SIGTERM on its way out. That chain is xscreensaver's own and as
    # slow as the machine is busy, so the hack's time starts once the
    # graphics process has ended: from there on, only the program's reaction
    # to the signal counts.
    gone_within 20 "$GFX" || fail "xscreensaver did not end its graphics process"
    gone_within 2 "$HACK" || fail "the hack runs on after xscreensaver deactivated"
    ;;
wm_saver_covers_dock)
    start_wm
    open_dock
    open_saver
    is_white "$(pixel 10 10)" && fail "the dock stays above the saver"
    bypasses_wm || fail "the window manager manages the saver"
    xdotool key a
    expect_closed "a key under the window manager"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "exit code not 0"
    ;;
wm_test_run_and_benchmark_cover_dock)
    start_wm
    open_dock
    printf '[Cube]\nNumber=2\n' >"$XDG_CONFIG_HOME/pavocube.INI"
    start_pavo /c
    find_dialog
    # The preview (dialog units 158, 124, 82 x 61) drawing.
    import -window root "$WORK/a.png"
    wait_for 5 area_moved "$((82 * DW / 244 - 4))x$((61 * DH / 248 - 4))+$((DX + 158 * DW / 244 + 2))+$((DY + 124 * DH / 248 + 2))" ||
        fail "the dialog's preview does not move"
    click_dialog 199 154 # the preview: a test run
    dock_covered || fail "the dock stays above the test run"
    bypasses_wm || fail "the window manager manages the test run"
    xdotool mousemove_relative 100 0
    # The first move sets where travel counts from; the wait keeps the next
    # one from arriving with it (Qt would merge the two).
    wait_for 0.1 covered_now ! && fail "the first move ended the test run"
    xdotool mousemove_relative 100 0
    dock_covered ! || fail "the test run did not end"
    find_dialog
    xdotool key --clearmodifiers alt+m
    dock_covered || fail "the dock stays above the benchmark"
    bypasses_wm || fail "the window manager manages the benchmark"
    ;;
wm_preview_zero_is_an_ordinary_window)
    # /p with no window (0, junk, a number in hex): a window of its own,
    # maximized, its title bar on the screen; Escape or the window manager's
    # close ends it.
    start_wm
    for how in "0 Escape" "junk close" "0x600 close" "0x600 Escape"; do
        set -- $how
        start_pavo /p "$1"
        W=$(pavo_window) || fail "/p $1: no window"
        framed() {
            top=$(xprop -id "$W" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
            [ -n "$top" ]
        }
        wait_for 2 framed
        [ "${top:-0}" -gt 0 ] || fail "/p $1: no title bar"
        eval "$(xdotool getwindowgeometry --shell "$W")"
        [ "$Y" -ge "$top" ] || fail "/p $1: the title bar is off the screen (window at y $Y, title bar $top high)"
        xprop -id "$W" WM_NAME | grep -q '"Pavo Cube"' || fail "/p $1: title $(xprop -id "$W" WM_NAME)"
        wait_lit "$W" || fail "/p $1: nothing drawn"
        if [ "$2" = Escape ]; then
            xdotool windowactivate --sync "$W" key Escape
        else
            "$XPROBE" close "$W"
        fi
        gone_within 2 "$PAVO" || fail "/p $1: $2 left the window open"
        exit_status "$PAVO"
        [ "$STATUS" = 0 ] || fail "/p $1: exit code not 0"
    done
    ;;
wm_dialog_owned_by_the_active_window)
    # /c:HANDLE: the dialog belongs to the window active when it started,
    # whatever the number says.
    start_wm
    open_parent 300 200
    parent_active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(printf '0x%x' "$PARENT")"; }
    wait_for 5 parent_active
    printf '[Cube]\nNumber=2\n' >"$XDG_CONFIG_HOME/pavocube.INI"
    start_pavo /c:123
    find_dialog
    owner=$(xprop -id "$DLG" WM_TRANSIENT_FOR | sed -n 's/.*# *//p')
    [ "$((owner))" = "$PARENT" ] || fail "the dialog is transient for $owner, not the active window $(printf '0x%x' "$PARENT")"
    ;;
saver_true_colour)
    # Whatever road the pixels take (shared memory, or without it through
    # the window's backing store), a deep screen shows true colour.
    photo_profile
    open_saver
    expect_true_colour "the saver"
    xdotool key a
    expect_closed "a key"
    ;;
saver_true_colour_unshared_ipc)
    # In a private IPC namespace the server cannot attach our segments.
    photo_profile
    unshare --ipc "$PAVOCUBE" /s >>"$WORK/pavo.log" 2>&1 &
    PAVO=$!
    STARTED+=("$PAVO")
    SAVER=$(pavo_window) || fail "no saver window"
    wait_lit "$SAVER" || fail "the saver draws nothing"
    expect_true_colour "the saver without shared memory"
    xdotool key a
    expect_closed "a key"
    ;;
every_mode_runs)
    # The saver, the dialog and the top-level preview each open and draw.
    for mode in /s /c "/p 0"; do
        # shellcheck disable=SC2086
        start_pavo $mode
        W=$(pavo_window) || fail "$mode: no window"
        if [ "$mode" != /c ]; then wait_lit "$W" || fail "$mode draws nothing"; fi
        wait_for 1 gone "$PAVO" && fail "$mode ended by itself"
        kill -TERM "$PAVO"
        gone_within 2 "$PAVO" || fail "$mode: SIGTERM did not end it"
    done
    ;;
scaled_windows_*)
    # At a device pixel ratio of 1, 1.5 or 2 every window's surface fills it.
    export QT_SCALE_FACTOR=${CASE#scaled_windows_}
    printf '[Cube]\nNumber=3\n' >"$XDG_CONFIG_HOME/pavocube.INI"
    open_saver
    [ "$(geometry "$SAVER")" = "$(screen_size)" ] || fail "saver is $(geometry "$SAVER"), screen $(screen_size)"
    wait_lit_beyond_quarter "$SAVER" || fail "the saver draws only in its top-left quarter"
    kill -TERM "$PAVO"
    gone_within 2 "$PAVO" || fail "SIGTERM left the saver open"

    open_parent 300 200
    start_pavo /p "$PARENT"
    child_is 300x200
    wait_lit_beyond_quarter "$PARENT" || fail "the preview draws only in its top-left quarter"
    kill -TERM "$PAVO"
    gone_within 2 "$PAVO" || fail "SIGTERM left the preview open"

    start_pavo /c
    scaled_dialog() {
        DIALOG=$(xdotool search --all --onlyvisible --pid "$PAVO" --name "^Pavo Cube" 2>/dev/null | head -1)
        [ -n "$DIALOG" ]
    }
    wait_for 5 scaled_dialog || fail "no dialog"
    # The preview: the one window two levels below the dialog's, inside
    # the native place the dialog keeps for it.
    preview_made() {
        PREVIEW=$(xwininfo -tree -id "$DIALOG" | awk '/^        0x/{print $1; exit}')
        [ -n "$PREVIEW" ]
    }
    wait_for 5 preview_made || fail "the dialog has no preview window"
    PLACE=$(xwininfo -tree -id "$DIALOG" | awk -v p="$PREVIEW" '/^     0x/{last=$1} $1==p{print last; exit}')
    [ "$(geometry "$PREVIEW")" = "$(geometry "$PLACE")" ] ||
        fail "the preview is $(geometry "$PREVIEW"), its place $(geometry "$PLACE")"
    wait_lit_beyond_quarter "$PREVIEW" || fail "the dialog's preview draws only in its top-left quarter"
    ;;
monitors_covers_both_and_key_closes)
    open_saver_on_two_monitors
    both_move
    xdotool key a
    gone_within 1 "$PAVO" || fail "a key left the saver open"
    all_gone
    ;;
monitors_key_on_second_closes)
    open_saver_on_two_monitors
    xdotool key --window "$RIGHT" a
    gone_within 1 "$PAVO" || fail "a key on the right monitor's window left the saver open"
    all_gone
    ;;
monitors_click_on_second_closes)
    open_saver_on_two_monitors
    xdotool click 1
    gone_within 1 "$PAVO" || fail "a click on the right monitor left the saver open"
    all_gone
    ;;
monitors_own_pictures)
    # With a picture folder each monitor shows pictures of its own. Picture k
    # is the solid colour (255, 5k, 0): shaded, a face keeps its green to red
    # ratio, so the flat colours of a screenshot name the pictures on show.
    mkdir -p "$WORK/photos"
    for k in $(seq 0 47); do convert -size 128x128 "xc:rgb(255,$((5 * k)),0)" "BMP3:$WORK/photos/p$k.bmp"; done
    printf '[Cube]\nNumber=3\nSize=2.5\nFolder=%s\n[Box]\nNumber=0\n' "$WORK/photos" >"$XDG_CONFIG_HOME/pavocube.INI"
    open_saver_on_two_monitors
    # The pictures on a monitor: lit colours of 40 pixels or more with no blue.
    pictures() {
        convert "$WORK/shot.png" -crop 800x600+"$1"+0 +repage -format %c histogram:info:- |
            sed -n 's/^ *\([0-9]*\):.*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3 \4/p' |
            awk '$1 >= 40 && $4 == 0 && $2 >= 85 { printf "%d\n", $3 * 51 / $2 + 0.5 }' | sort -un
    }
    # Three pictures or more on each monitor, once the faces have taken them.
    pictures_on_both() {
        import -window root "$WORK/shot.png"
        pictures 0 >"$WORK/left"
        pictures 800 >"$WORK/right"
        [ "$(wc -l <"$WORK/left")" -ge 3 ] && [ "$(wc -l <"$WORK/right")" -ge 3 ]
    }
    wait_for 10 pictures_on_both ||
        fail "too few pictures on show: left $(paste -sd ' ' "$WORK/left"), right $(paste -sd ' ' "$WORK/right")"
    shared=$(comm -12 "$WORK/left" "$WORK/right" | paste -sd ' ')
    [ -z "$shared" ] || fail "pictures $shared show on both monitors"
    ;;
monitors_own_scenes | monitors_mirrored)
    # Each monitor shows the scene at its own place in its course; with
    # SameOnAllMonitors the two halves of the screen are the same picture.
    # The saver is stopped for each screenshot, so both halves show the
    # frames of one pass (a stop between the two windows' frames shows in
    # one shot, not in all of them).
    [ "$CASE" = monitors_mirrored ] && printf '[General]\nSameOnAllMonitors=1\n' >"$XDG_CONFIG_HOME/pavocube.INI"
    open_saver_on_two_monitors
    stopped() { [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = T ]; }
    pixels_apart() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
    # Two shots alike: what the stopped saver had sent is on the screen.
    settled_shot() {
        import -window root "$WORK/shot.png"
        import -window root "$WORK/again.png"
        [ "$(pixels_apart "$WORK/shot.png" "$WORK/again.png")" = 0 ]
    }
    moved_on() {
        import -window root "$WORK/now.png"
        [ "$(pixels_apart "$WORK/shot.png" "$WORK/now.png")" -gt 0 ] 2>/dev/null
    }
    same=0 apart=0
    for shot in 1 2 3 4 5; do
        kill -STOP "$PAVO"
        wait_for 2 stopped "$PAVO" || fail "the saver did not stop"
        wait_for 3 settled_shot || fail "the screen does not settle while the saver is stopped"
        kill -CONT "$PAVO"
        convert "$WORK/shot.png" -crop 800x600+0+0 +repage "$WORK/left.png"
        convert "$WORK/shot.png" -crop 800x600+800+0 +repage "$WORK/right.png"
        diff=$(compare -metric AE "$WORK/left.png" "$WORK/right.png" null: 2>&1)
        diff=${diff%% *}
        [ "$diff" = 0 ] && same=$((same + 1))
        [ "$diff" -gt 2000 ] 2>/dev/null && apart=$((apart + 1))
        wait_for 3 moved_on || fail "the scene does not move on after shot $shot"
    done
    if [ "$CASE" = monitors_own_scenes ]; then
        [ "$apart" = 5 ] || fail "the monitors show the same scene in $((5 - apart)) of 5 screenshots"
    else
        [ "$same" -ge 1 ] || fail "the mirrored monitors never show the same picture (last difference $diff)"
    fi
    ;;
monitors_followed)
    open_saver_on_two_monitors
    xrandr --delmonitor right >/dev/null
    wait_windows "0,0 800x600" || fail "a removed monitor kept its window: $(windows | paste -sd ';')"
    right_monitor
    wait_windows "$TWO" || fail "an added monitor got no window: $(windows | paste -sd ';')"
    wait_lit "$(window_at 800 0)" || fail "the added monitor stays black"
    both_move
    alive "$PAVO" || fail "following the monitors ended the saver"
    xdotool key a
    gone_within 1 "$PAVO" || fail "a key left the saver open"
    all_gone
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok [$CASE]"
