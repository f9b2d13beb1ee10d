#!/bin/bash
# The program on a headless Wayland compositor (sway), driven with wtype
# (keys) and swaymsg (the pointer, through a virtual pointer device).
#   sway_e2e.sh PAVOCUBE POINTERDEVICE CASE
# Each case has its own sway (tests/wayland/headless_sway.sh).
set -u
PAVOCUBE=$1
POINTERDEVICE=$2
CASE=$3

fail() {
    echo "FAIL [$CASE]: $*" >&2
    [ -s "$WORK/pavo.log" ] && sed 's/^/  pavocube: /' "$WORK/pavo.log" >&2
    [ -s "$WORK/sway.log" ] && grep -v '^\s*$' "$WORK/sway.log" | tail -5 | sed 's/^/  sway: /' >&2
    exit 1
}

for tool in sway swaymsg grim wtype jq convert compare swayidle swaylock; do
    command -v "$tool" >/dev/null || { echo "FAIL [$CASE]: $tool is not installed" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/pavo-wayland.XXXXXX)
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh"

# shellcheck source=headless_sway.sh
. "$(dirname "$0")/headless_sway.sh"
sway_user

# The program with what it finds beside itself.
mkdir -p "$WORK/bin"
cp "$PAVOCUBE" "$WORK/bin/pavocube"
for f in "$PAVOCUBE.HLP" "$(dirname "$PAVOCUBE")/libpavovideo.so"; do [ -e "$f" ] && cp "$f" "$WORK/bin/"; done
cp "$POINTERDEVICE" "$WORK/bin/pointerdevice"
# The second output at a scale of 2 for the case that looks at sharpness;
# for mixed scales a scale-2 output left of a scale-1 one (a HiDPI laptop
# and an ordinary monitor), placed in sway's logical pixels.
OUTPUTS="output HEADLESS-1 resolution 800x600 position 0 0
output HEADLESS-2 resolution 640x480 position 800 0 scale 1"
PLACE='for_window [title="^Pavo Cube v"] move absolute position 0 0'
case "$CASE" in
saver_sharp_on_scaled_output)
    OUTPUTS="output HEADLESS-1 resolution 800x600 position 0 0
output HEADLESS-2 resolution 640x480 position 800 0 scale 2" ;;
dialog_on_scaled_output | preview_window_on_scaled_output)
    # The program starts with a scale-1 output first; the window goes to a
    # scale-2 one. The desktop is orange, a colour the scene never shows
    # (its boxes are red, yellow, cyan and violet, shaded), so that a hole shows.
    OUTPUTS="output HEADLESS-1 resolution 800x600 position 0 0 scale 1 bg #ff8000 solid_color
output HEADLESS-2 resolution 1600x1200 position 800 0 scale 2 bg #ff8000 solid_color"
    [ "$CASE" = preview_window_on_scaled_output ] &&
        PLACE='for_window [app_id="pavocube"] move to output HEADLESS-2, move absolute position 800 0' ;;
*mixed_scales* | wallpaper_animates_every_output)
    OUTPUTS="output HEADLESS-1 resolution 800x600 position 0 0 scale 2
output HEADLESS-2 resolution 640x480 position 400 0 scale 1" ;;
esac
cat >"$WORK/sway.conf" <<CONF
xwayland disable
$OUTPUTS
default_floating_border none
$PLACE
CONF
start_sway 2

# A pointer for the seat (headless sway has no input devices).
user_background "$WORK/pointer" "$WORK/bin/pointerdevice"
wait_for 5 grep -q ready "$WORK/pointer" || fail "no pointer device: $(cat "$WORK/pointer")"

# start_pavo ARGS...: the program as the user, PAVO = its pid.
start_pavo() {
    user_background "$WORK/pavo.log" "$WORK/bin/pavocube" "$@"
    PAVO=$BACKGROUND
}

shot() { as_user grim -o "$1" - >"$2" 2>/dev/null; }
colours() { identify -format '%k' "$1" 2>/dev/null; }
changed() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Pixels that are not (nearly) black.
lit() { convert "$1" -threshold 8% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null; }

# sway's windows (views) of the program, as JSON lines.
views() {
    as_user swaymsg -t get_tree |
        jq -c 'recurse(.nodes[]?, .floating_nodes[]?) | select(.app_id == "pavocube") | {name, fullscreen_mode}'
}
# The number of our windows sway shows full screen.
fullscreen_windows() { views | grep -c '"fullscreen_mode":1'; }

# A profile with one big cube whose faces show a photograph (thousands of
# colours), and a few boxes.
photo_profile() {
    convert rose: -resize 200% BMP3:"$WORK/rose.bmp" || fail "no test picture"
    printf '[Cube]\nNumber=1\nSize=3\nImage1=%s\nImage2=%s\nImage3=%s\n' \
        "$WORK/rose.bmp" "$WORK/rose.bmp" "$WORK/rose.bmp" >"$WORK/config/pavocube.INI"
    [ ${#AS[@]} -gt 0 ] && chown "$SWAY_USER:" "$WORK/rose.bmp" "$WORK/config/pavocube.INI"
}

titled() { views | grep -qE "\"name\":\"$1\""; }
# Waits up to $2 s for a window titled $1 (a pattern of the whole title).
wait_title() { wait_for "$2" titled "$1"; }

# Whether a new picture of output $1 differs from $WORK/a.png in more than
# 200 pixels (a blinking text cursor changes a few; a moving scene many); the
# new one is left in $WORK/b.png.
moved_on() {
    shot "$1" "$WORK/b.png"
    [ "$(changed "$WORK/a.png" "$WORK/b.png")" -gt 200 ] 2>/dev/null
}

# The dialog, placed at the top left of the first output (sway's rule), its
# preview drawing.
open_dialog() {
    start_pavo /c
    wait_title 'Pavo Cube v[0-9.]+' 5 || fail "no dialog"
    shot HEADLESS-1 "$WORK/a.png"
    wait_for 5 moved_on HEADLESS-1 || fail "the dialog's preview does not move"
}

# The pointer to x, y of the first output, a click there.
click_at() {
    as_user swaymsg -q seat seat0 cursor set "$1" "$2"
    as_user swaymsg -q seat seat0 cursor press button1
    as_user swaymsg -q seat seat0 cursor release button1
}

fullscreen_count() { [ "$(fullscreen_windows)" = "$1" ]; }
# Waits up to $1 s until sway shows $2 windows full screen.
wait_fullscreen() { wait_for "$1" fullscreen_count "$2"; }

# Whether output $1 shows more than 500 lit pixels.
output_lit() {
    shot "$1" "$WORK/lit.png"
    [ "$(lit "$WORK/lit.png")" -gt 500 ] 2>/dev/null
}
# Whether the program's windows number $1, or it has ended.
views_or_gone() { [ "$(views | wc -l)" = "$1" ] || gone "$PAVO"; }
# Whether sway gives one of our windows the keyboard.
ours_focused() {
    as_user swaymsg -t get_tree |
        jq -e '[recurse(.nodes[]?, .floating_nodes[]?) | select(.app_id == "pavocube" and .focused)] | length > 0' \
            >/dev/null
}

# The saver over both outputs, both drawing (so past its first idle passes),
# one of them with the keyboard.
# The waits are generous: on a loaded machine the compositor and the
# program may be slow to start, and a timed test is no benchmark.
open_saver() {
    start_pavo /s
    wait_for 10 views_or_gone 2
    alive "$PAVO" || fail "the saver ended at once"
    for output in HEADLESS-1 HEADLESS-2; do
        wait_for 10 output_lit "$output" || fail "$output stays dark"
    done
    wait_for 10 ours_focused || fail "no window of the saver has the keyboard"
}

expect_closed() {
    gone_within 5 "$PAVO" || fail "$1 left the saver open"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "$1: exit status not 0"
}

case "$CASE" in
saver_covers_outputs)
    # One full-screen window per output, each in true colour and moving.
    photo_profile
    open_saver
    [ "$(fullscreen_windows)" -ge 2 ] || fail "not every window is full screen"
    for output in HEADLESS-1 HEADLESS-2; do
        shot "$output" "$WORK/a.png"
        wait_for 2 moved_on "$output" || fail "$output does not move"
        n=$(colours "$WORK/b.png")
        [ "${n:-0}" -gt 256 ] || fail "$output shows $n colours, not true colour"
    done
    # The pointer over the saver shows nothing: near a corner, where the
    # scene seldom comes, the pointer's place stays dark (sway draws the
    # pointer into the output's picture).
    as_user swaymsg -q seat seat0 cursor set 760 560
    corner_dark() {
        as_user grim -g "760,560 16x20" - >"$WORK/c.png"
        [ "$(lit "$WORK/c.png")" = 0 ]
    }
    wait_for 1 corner_dark
    hidden=$?
    [ -n "${PAVO_KEEP:-}" ] && as_user grim -o HEADLESS-1 - >"$PAVO_KEEP/full.png"
    [ "$hidden" = 0 ] || fail "the pointer shows over the saver"
    ;;
saver_sharp_on_scaled_output)
    # On an output of scale 2 the surface has the output's pixels: a picture
    # made at half the size and scaled up would be the same after halving
    # and doubling it again.
    # The first frames may come before the output's scale reaches the
    # window; what counts is that the saver gets sharp there.
    photo_profile
    open_saver
    sharp() {
        shot HEADLESS-2 "$WORK/s.png"
        convert "$WORK/s.png" -sample 50% -sample 200% "$WORK/blocky.png"
        n=$(changed "$WORK/s.png" "$WORK/blocky.png")
        [ "${n:-0}" -gt 2000 ] 2>/dev/null
    }
    wait_for 5 sharp || fail "HEADLESS-2 at scale 2 shows doubled pixels ($n differ)"
    ;;
saver_mixed_scales)
    # Each output has a window of its own in true colour, drawn in the
    # output's own pixels (sharp at scale 2).
    photo_profile
    open_saver
    [ "$(fullscreen_windows)" -ge 2 ] || fail "not every window is full screen"
    for output in HEADLESS-1 HEADLESS-2; do
        shot "$output" "$WORK/$output.png"
        n=$(colours "$WORK/$output.png")
        [ "${n:-0}" -gt 256 ] || fail "$output shows $n colours, not true colour"
    done
    convert "$WORK/HEADLESS-1.png" -sample 50% -sample 200% "$WORK/blocky.png"
    n=$(changed "$WORK/HEADLESS-1.png" "$WORK/blocky.png")
    [ "${n:-0}" -gt 2000 ] 2>/dev/null || fail "HEADLESS-1 at scale 2 shows doubled pixels ($n differ)"
    ;;
lock_recipe_locks)
    # The README's recipe, with short timeouts: swayidle starts the saver,
    # and later swaylock, which must lock on time while the saver runs (no
    # -w: with it swayidle would wait for the saver to end first). The
    # locker then takes the focus, which ends the saver.
    user_background "$WORK/idle.log" swayidle timeout 1 "$WORK/bin/pavocube /s" timeout 4 'swaylock -f -u -c 3366ff'
    started=$(date +%s%N)
    two_views() { [ "$(views | wc -l)" = 2 ]; }
    wait_for 5 two_views || fail "swayidle started no saver: $(cat "$WORK/idle.log")"
    SAVER=$(pgrep -f "^$WORK/bin/pavocube /s" | head -1)
    locked() { # every output one colour, the locker's
        for output in HEADLESS-1 HEADLESS-2; do
            shot "$output" "$WORK/l.png"
            [ "$(convert "$WORK/l.png" -unique-colors -format '%w %[hex:p{0,0}]' info: 2>/dev/null)" = "1 3366FF" ] ||
                return 1
        done
    }
    wait_for 8 locked
    waited=$((($(date +%s%N) - started) / 1000000))
    locked || fail "the session is not locked ${waited} ms after the saver started"
    [ "$waited" -lt 6000 ] || fail "the lock came late: ${waited} ms"
    [ -n "$SAVER" ] && { gone_within 3 "$SAVER" || fail "the saver runs on under the lock"; }
    ;;
wallpaper_animates_every_output)
    # The background of each output moves, in true colour, sharp at scale 2.
    photo_profile
    start_pavo --wallpaper
    for output in HEADLESS-1 HEADLESS-2; do
        output_lit() { shot "$1" "$WORK/a.png" && [ "$(lit "$WORK/a.png")" -gt 500 ] 2>/dev/null; }
        wait_for 10 output_lit "$output" || fail "$output shows no wallpaper"
        output_moved() { shot "$1" "$WORK/b.png" && [ "$(changed "$WORK/a.png" "$WORK/b.png")" -gt 0 ] 2>/dev/null; }
        wait_for 10 output_moved "$output" || fail "the wallpaper on $output does not move"
        n=$(colours "$WORK/b.png")
        [ "${n:-0}" -gt 256 ] || fail "$output shows $n colours, not true colour"
    done
    shot HEADLESS-1 "$WORK/s.png"
    convert "$WORK/s.png" -sample 50% -sample 200% "$WORK/blocky.png"
    n=$(changed "$WORK/s.png" "$WORK/blocky.png")
    [ "${n:-0}" -gt 2000 ] 2>/dev/null || fail "HEADLESS-1 at scale 2 shows doubled pixels ($n differ)"
    [ -n "${PAVO_KEEP:-}" ] && cp "$WORK/s.png" "$WORK/b.png" "$PAVO_KEEP/"
    [ "$(views | wc -l)" = 0 ] || fail "the wallpaper made a window"
    kill -TERM "$PAVO"
    gone_within 1 "$PAVO" || fail "SIGTERM left the wallpaper running"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "SIGTERM: exit status not 0"
    ;;
wallpaper_under_windows)
    # Windows stay above the wallpaper and get the input; input never ends it.
    printf '[Cube]\nNumber=3\n' >"$WORK/config/pavocube.INI"
    start_pavo --wallpaper
    WALLPAPER=$PAVO
    output_lit() { shot HEADLESS-1 "$WORK/a.png" && [ "$(lit "$WORK/a.png")" -gt 500 ] 2>/dev/null; }
    wait_for 5 output_lit || fail "no wallpaper"
    # Keys, buttons and pointer travel with nothing else on the desktop.
    as_user wtype -s 300 a
    as_user swaymsg -q seat seat0 cursor move 1 1
    as_user swaymsg -q seat seat0 cursor move 200 150
    as_user swaymsg -q seat seat0 cursor press button1
    as_user swaymsg -q seat seat0 cursor release button1
    wait_for 1 gone "$WALLPAPER" && fail "input ended the wallpaper"
    # A window above it: the dialog, drawn over the wallpaper, which moves around it.
    open_dialog
    DIALOG=$PAVO
    geometry=$(as_user swaymsg -t get_tree | jq -r 'recurse(.nodes[]?, .floating_nodes[]?) |
        select(.app_id == "pavocube") | .rect | "\(.x),\(.y) \(.width)x\(.height)"' | head -1)
    [ -n "$geometry" ] || fail "no dialog in sway's tree"
    as_user grim -g "$geometry" - >"$WORK/d1.png"
    shot HEADLESS-1 "$WORK/w1.png"
    outside_moved() { shot HEADLESS-1 "$WORK/w2.png" && [ "$(changed "$WORK/w1.png" "$WORK/w2.png")" -gt 0 ] 2>/dev/null; }
    wait_for 3 outside_moved || fail "the wallpaper stopped under the dialog"
    as_user grim -g "$geometry" - >"$WORK/d2.png"
    area=$(identify -format '%[fx:w*h]' "$WORK/d1.png")
    n=$(changed "$WORK/d1.png" "$WORK/d2.png")
    # Only the dialog's own preview moves there, a small part of it.
    [ "${n:-0}" -lt $((area / 5)) ] 2>/dev/null || fail "the wallpaper shows through the dialog ($n of $area pixels changed)"
    # The dialog takes the keyboard: Escape closes it; the wallpaper stays.
    as_user wtype -s 300 -k Escape
    gone_within 3 "$DIALOG" || fail "the dialog above the wallpaper got no key"
    alive "$WALLPAPER" || fail "the wallpaper ended with the dialog"
    kill -INT "$WALLPAPER"
    gone_within 1 "$WALLPAPER" || fail "SIGINT left the wallpaper running"
    exit_status "$WALLPAPER"
    [ "$STATUS" = 0 ] || fail "SIGINT: exit status not 0"
    ;;
wallpaper_follows_outputs)
    # An output added gets the wallpaper; one switched off and on again gets
    # it back; the wallpaper lives on through both.
    printf '[Cube]\nNumber=3\n' >"$WORK/config/pavocube.INI"
    start_pavo --wallpaper
    output_lit() { shot "$1" "$WORK/a.png" && [ "$(lit "$WORK/a.png")" -gt 500 ] 2>/dev/null; }
    wait_for 5 output_lit HEADLESS-2 || fail "no wallpaper on HEADLESS-2"
    as_user swaymsg -q output HEADLESS-2 disable
    as_user swaymsg -q create_output
    wait_for 5 output_lit HEADLESS-3 || fail "no wallpaper on the output added"
    as_user swaymsg -q output HEADLESS-2 enable
    wait_for 5 output_lit HEADLESS-2 || fail "no wallpaper on HEADLESS-2 after it came back"
    alive "$PAVO" || fail "the wallpaper ended: $(cat "$WORK/pavo.log")"
    ;;
dialog_on_scaled_output)
    # The dialog on the scale-2 output is whole (no more of the desktop shows
    # through than through a plain Qt dialog there: a few pixels of its
    # corners) and its preview draws in all of its box.
    printf '[Cube]\nNumber=3\n' >"$WORK/config/pavocube.INI"
    open_dialog # on HEADLESS-1, at scale 1, drawing
    as_user swaymsg -q '[app_id="pavocube"] move to output HEADLESS-2, move absolute position 800 0'
    dialog_rect() {
        as_user swaymsg -t get_tree | jq -r 'recurse(.nodes[]?, .floating_nodes[]?) |
            select(.app_id == "pavocube") | .rect | "\(.x) \(.y) \(.width) \(.height)"' | head -1
    }
    on_second() { read -r X Y W H <<<"$(dialog_rect)"; [ "${X:-0}" -ge 800 ]; }
    wait_for 5 on_second || fail "the dialog did not go to HEADLESS-2: $(dialog_rect)"
    desktop() { convert "$1" -fill black +opaque '#ff8000' -fill white -opaque '#ff8000' -format '%[fx:round(mean*w*h)]' info:; }
    # The preview's box, lower right of its middle (348, 328 from the dialog's corner).
    as_user grim -g "$((X + 353)),$((Y + 333)) 50x40" - >"$WORK/p1.png"
    preview_moves() { as_user grim -g "$((X + 353)),$((Y + 333)) 50x40" - >"$WORK/p2.png" &&
        [ "$(changed "$WORK/p1.png" "$WORK/p2.png")" -gt 0 ] 2>/dev/null; }
    wait_for 3 preview_moves || fail "the preview does not draw in the lower right of its box"
    as_user grim -g "$X,$Y ${W}x$H" - >"$WORK/d.png"
    holes=$(desktop "$WORK/d.png")
    [ -n "${PAVO_KEEP:-}" ] && cp "$WORK/d.png" "$PAVO_KEEP/"
    [ "${holes:-999999}" -le 16 ] 2>/dev/null || fail "the desktop shows through $holes pixels of the dialog"
    ;;
preview_window_on_scaled_output)
    # /p 0 there: an ordinary window, its whole inside the scene's, clean.
    start_pavo /p 0
    on_second() { read -r X Y W H <<<"$(as_user swaymsg -t get_tree | jq -r 'recurse(.nodes[]?, .floating_nodes[]?) |
        select(.app_id == "pavocube") | .rect | "\(.x) \(.y) \(.width) \(.height)"' | head -1)"; [ "${X:-0}" -ge 800 ]; }
    wait_for 5 on_second || fail "the window did not go to HEADLESS-2"
    drawn() { shot HEADLESS-2 "$WORK/w.png" && [ "$(lit "$WORK/w.png")" -gt 500 ] 2>/dev/null; }
    wait_for 5 drawn || fail "the window shows no scene"
    as_user grim -g "$X,$Y ${W}x$H" - >"$WORK/w.png"
    [ -n "${PAVO_KEEP:-}" ] && cp "$WORK/w.png" "$PAVO_KEEP/"
    # Nothing of the desktop shows in the window's inside.
    n=$(convert "$WORK/w.png" -fill black +opaque '#ff8000' -fill white -opaque '#ff8000' -format '%[fx:round(mean*w*h)]' info:)
    [ "${n:-1}" = 0 ] || fail "the desktop shows through $n pixels of the window"
    ;;
wallpaper_refused_without_layer_shell)
    # weston's desktop shell has no layer shell: one line, status 1.
    command -v weston >/dev/null || fail "weston is not installed"
    user_background "$WORK/weston.log" weston --backend=headless-backend.so --socket=weston-0 --idle-time=0
    weston_up() { [ -S "$WORK/run/weston-0" ]; }
    wait_for 10 weston_up || fail "weston did not start: $(tail -3 "$WORK/weston.log")"
    "${AS[@]}" "${ENVIRONMENT[@]}" WAYLAND_DISPLAY=weston-0 "$WORK/bin/pavocube" --wallpaper >"$WORK/out" 2>&1
    status=$?
    [ "$status" = 1 ] || fail "status $status, not 1"
    [ "$(wc -l <"$WORK/out")" = 1 ] && grep -q 'no layer shell' "$WORK/out" ||
        fail "not one line saying why: $(cat "$WORK/out")"
    ;;
saver_key_closes)
    open_saver
    as_user wtype -s 300 a # the pause lets the program take the new keyboard's keymap first
    expect_closed "a key"
    ;;
saver_pointer_travel_closes)
    open_saver
    as_user swaymsg -q seat seat0 cursor move 1 1 # the first move sets where travel counts from
    wait_for 0.3 gone "$PAVO" && fail "the first move closed the saver"
    as_user swaymsg -q seat seat0 cursor move 2 1
    wait_for 0.3 gone "$PAVO" && fail "a move within the tolerance closed the saver"
    as_user swaymsg -q seat seat0 cursor move 40 30
    expect_closed "pointer travel past the tolerance"
    ;;
saver_click_closes)
    open_saver
    as_user swaymsg -q seat seat0 cursor press button1
    as_user swaymsg -q seat seat0 cursor release button1
    expect_closed "a click"
    ;;
saver_focus_loss_closes)
    open_saver
    # The desktop takes the keyboard focus: another workspace is shown.
    as_user swaymsg -q 'workspace 9'
    expect_closed "losing the focus"
    ;;
saver_second_instance_refused)
    open_saver
    FIRST=$PAVO
    start_pavo /s
    gone_within 2 "$PAVO" || fail "a second saver runs beside the first"
    exit_status "$PAVO"
    [ "$STATUS" = 0 ] || fail "the second saver's exit status is not 0"
    alive "$FIRST" || fail "the second saver ended the first"
    ;;
dialog_preview_moves)
    printf '[Cube]\nNumber=3\n' >"$WORK/config/pavocube.INI"
    open_dialog # fails unless the preview moves
    [ -n "${PAVO_KEEP:-}" ] && cp "$WORK/a.png" "$WORK/b.png" "$PAVO_KEEP/"
    alive "$PAVO" || fail "the dialog ended"
    ;;
dialog_test_run)
    # A click on the preview starts a test run over every output; pointer
    # travel ends it and the dialog stays.
    printf '[Cube]\nNumber=2\n' >"$WORK/config/pavocube.INI"
    open_dialog
    click_at 348 328 # the preview's middle, the dialog at the output's corner
    wait_fullscreen 3 2 || fail "a click on the preview started no test run ($(fullscreen_windows) full screen)"
    for output in HEADLESS-1 HEADLESS-2; do
        wait_for 5 output_lit "$output" || fail "the test run leaves $output dark"
    done
    as_user swaymsg -q seat seat0 cursor move 1 1 # where travel counts from
    wait_for 0.2 fullscreen_count 0 && fail "the first move ended the test run"
    as_user swaymsg -q seat seat0 cursor move 40 30
    wait_fullscreen 2 0 || fail "pointer travel left the test run open"
    alive "$PAVO" || fail "the program ended with the test run"
    wait_title 'Pavo Cube v[0-9.]+' 1 || fail "the dialog is gone"
    ;;
dialog_benchmark)
    # Benchmark (Alt+M) runs full screen and reports the rate in a box.
    printf '[Cube]\nNumber=2\n' >"$WORK/config/pavocube.INI"
    open_dialog
    as_user wtype -s 300 -M alt m -m alt
    wait_fullscreen 3 1 || fail "Alt+M started no full-screen benchmark"
    wait_fullscreen 9 0 || fail "the benchmark did not end"
    wait_title 'Pavo Cube' 3 || fail "no speed report after the benchmark"
    alive "$PAVO" || fail "the program ended with the benchmark"
    ;;
display_check)
    # The display of the platform chosen is asked first; what cannot be
    # reached is said in one line. X11 is chosen where WAYLAND_DISPLAY is
    # missing, QT_QPA_PLATFORM wins over both.
    check() { # EXPECTED-TEXT VARIABLES...
        local want=$1
        shift
        "${AS[@]}" "${ENVIRONMENT[@]}" "$@" "$WORK/bin/pavocube" /s >"$WORK/out" 2>&1
        local status=$?
        [ "$status" = 1 ] || fail "$*: status $status, not 1"
        [ "$(wc -l <"$WORK/out")" = 1 ] && grep -q "$want" "$WORK/out" ||
            fail "$*: not one line saying '$want': $(cat "$WORK/out")"
    }
    check 'DISPLAY is not set'
    check 'cannot reach the Wayland display nowhere' WAYLAND_DISPLAY=nowhere
    check 'cannot open display :99' DISPLAY=:99
    check 'DISPLAY is not set' WAYLAND_DISPLAY="$WAYLAND" QT_QPA_PLATFORM=xcb
    # With both set, Wayland is taken: the X display here leads nowhere.
    ENVIRONMENT+=(DISPLAY=:99)
    open_saver
    ;;
preview_refused)
    # X window ids mean nothing here: one line on standard error, a failure.
    for args in "/p 123" "-root" "-window-id 0x400001"; do
        : >"$WORK/pavo.log"
        # shellcheck disable=SC2086
        start_pavo $args
        gone_within 3 "$PAVO" || fail "$args keeps running"
        exit_status "$PAVO"
        status=$STATUS
        [ "$status" != 0 ] || fail "$args ends with status 0"
        [ "$(wc -l <"$WORK/pavo.log")" = 1 ] && grep -q 'X window ids' "$WORK/pavo.log" ||
            fail "$args does not say in one line why: $(cat "$WORK/pavo.log")"
    done
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $CASE"
