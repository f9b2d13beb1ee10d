#!/usr/bin/env bash
# The configuration dialog end to end, on a real X display with real X input
# (run under tests/xvfb-run.sh, 1024x768x24):
#   config_e2e.sh PAVOCUBE CASE OUTDIR CURSORPROBE
# CASE: firstrun | edit | contextmenu | photos | cancel | testrun | benchmark | reportspeed | help | about | monitors
# (monitors: on a 2048x768x24 screen)
# Controls are reached the way a user reaches them: clicks at their places
# (dialog units are proportional to the dialog's size, whatever the font),
# Tab, mnemonics, F1, Escape. Pictures of the preview are checked for
# properties (how much is lit, which colours); screenshots go to OUTDIR.
set -u

pavocube="$1"
case_name="$2"
out="${3:-/tmp}/config_e2e"
cursorprobe="${4:-}"
mkdir -p "$out"

work="$(mktemp -d)"
WORK="$work"
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh" # wait_for, alive; its cleanup is replaced below
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
profile="$XDG_CONFIG_HOME/pavocube.INI"
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out.txt" ] && sed 's/^/  pavocube: /' "$work/out.txt" >&2
    import -window root "$out/$case_name-failure.png" 2>/dev/null
    xwininfo -root -tree 2>/dev/null | grep -E '^ +0x' | head -20 >&2
    exit 1
}

window_named() { w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)" && [ -n "$w" ]; }
no_window_named() { ! window_named "$1"; }
# Waits up to $2 seconds for a visible window whose name matches $1.
wait_window() { wait_for "$2" window_named "$1" && echo "$w"; }
wait_gone() { wait_for "$2" no_window_named "$1"; }

# The mapped windows of ours covering the whole screen (saver, benchmark).
fullscreen_windows() {
    local w
    # Top-level windows only (there is no window manager here): the dialog's
    # controls are windows too, and asking each of them made one look slow
    # enough on a busy machine to miss a benchmark of five seconds.
    for w in $(xdotool search --onlyvisible --maxdepth 1 --class pavocube 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | awk '/Width: 1024/ {w = 1} /Height: 768/ {h = 1} END {exit !(w && h)}' &&
            echo "$w"
    done
    return 0
}
fullscreen_window() { fullscreen_windows | head -1 | grep .; }
fullscreen_is() { if fullscreen_window >/dev/null; then [ "$1" = there ]; else [ "$1" = gone ]; fi; }
fullscreen_count() { [ "$(fullscreen_windows | wc -l)" -eq "$1" ]; }
# Waits up to $1 seconds for one to appear, or (with "gone") to go.
wait_fullscreen() { wait_for "$1" fullscreen_is "${2:-there}"; }
# Our top-level windows mapped now (the dialog, its boxes, menus and runs).
top_windows() { xdotool search --onlyvisible --maxdepth 1 --class pavocube 2>/dev/null | wc -l; }
more_top_windows() { [ "$(top_windows)" -gt "$1" ]; }
ended() { ! alive "$pid"; }

start() {
    xdotool mousemove 0 0
    "$pavocube" "$@" >>"$work/out.txt" 2>&1 &
    pid=$!
}

# The dialog's window and its place: sets dlg, dx, dy, dw, dh.
find_dialog() {
    dlg="$(wait_window '^Pavo Cube v1\.04$' 10)" || fail "no dialog titled Pavo Cube v1.04"
    eval "$(xdotool getwindowgeometry --shell "$dlg")"
    dx=$X dy=$Y dw=$WIDTH dh=$HEIGHT
}

# The configuration template's size in dialog units (config/dialogtemplate.cpp).
TW=244 TH=264
# Screen point of dialog units (x, y) of the template.
at() {
    echo "$((dx + $1 * dw / TW)) $((dy + $2 * dh / TH))"
}
click_at() {
    # shellcheck disable=SC2046
    xdotool mousemove $(at "$1" "$2") click 1
}

# The preview (control 1040 at 158, 124, 82 x 61) cut from a screenshot,
# 2 pixels in from its edges.
preview_shot() {
    local x0=$((dx + 158 * dw / TW + 2)) y0=$((dy + 124 * dh / TH + 2))
    local w=$((82 * dw / TW - 4)) h=$((61 * dh / TH - 4))
    import -window root -crop "${w}x${h}+${x0}+${y0}" +repage "$1"
}
# Fraction of the preview's pixels that are lit (not the black background).
lit() { convert "$1" -colorspace Gray -threshold 4% -format '%[fx:mean]' info:; }
# Fraction that are clearly red: the test face picture, at any brightness.
red() { convert "$1" -fx '(r>0.25 && g<0.6*r && b<0.6*r) ? 1 : 0' -format '%[fx:mean]' info:; }
# Whether $1 > $2 (fractions).
greater() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Whether the preview, taken into $1, holds far more red-gold than the logo
# alone did ($base_red): pictures have much more of it.
preview_red() {
    preview_shot "$1"
    local r
    r="$(red "$1")"
    greater "$r" 0.01 && greater "$r" "$(awk -v b="$base_red" 'BEGIN { print b * 3 }')"
}
# Waits up to $2 seconds for that.
wait_preview_red() { wait_for "$2" preview_red "$1"; }
# Whether the preview, taken into $1, has more than the fraction $2 lit.
preview_lit() {
    preview_shot "$1"
    greater "$(lit "$1")" "$2"
}
# Whether the preview now differs from the picture $1 of it (into $2).
preview_moved() {
    preview_shot "$2"
    [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" != 0 ]
}
# Whether window $1, taken into $2, shows more than one colour (it has drawn).
window_drawn() {
    import -window "$1" "$2" 2>/dev/null && [ "$(identify -format '%k' "$2")" -gt 1 ] 2>/dev/null
}

# Whether picture $2 is the stored picture $1 (data/): same size, and at most
# 40 pixels off by more than 10% (the stored ones were looked at when they
# were stored; they are this program's own under Xvfb with the packaged fonts).
same_picture() {
    local ref="$(dirname "$0")/data/$1" got="$2" differ
    [ "$(identify -format '%wx%h' "$ref")" = "$(identify -format '%wx%h' "$got")" ] || return 1
    differ="$(compare -metric AE -fuzz 10% "$ref" "$got" null: 2>&1 | cut -d' ' -f1)"
    [ "${differ%.*}" -le 40 ] 2>/dev/null
}

number_in_profile() { sed -n '/^\[Cube\]/,/^\[/{s/^Number=//p}' "$profile" | head -1; }

# Replaces the text of the field at dialog units (x, y) as a user would.
type_into() {
    click_at "$1" "$2"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 30 "$3"
}

[ -f "$pavocube.HLP" ] || fail "no pavocube.HLP beside $pavocube"

case "$case_name" in
firstrun)
    # No profile: string 113, then the benchmark full screen, then a
    # profile with the chosen cube count.
    start /c
    box="$(wait_window '^Pavo Cube$' 10)" || fail "no box before the automatic speed test"
    import -window "$box" "$out/firstrun-box-113.png"
    same_picture box_113.png "$out/firstrun-box-113.png" || fail "the first box is not string 113's"
    [ -f "$profile" ] && fail "a profile was written before the speed test"
    xdotool key --clearmodifiers Return
    wait_fullscreen 4 || fail "no full-screen benchmark window"
    # Grey around the 640 x 480 drawing, which shows the two logo cubes.
    corner=""
    bench_shown() {
        import -window root "$work/bench.png" || return 1
        corner="$(convert "$work/bench.png" -format '%[pixel:p{5,5}]' info:)"
        case "$corner" in *128,128,128* | *gray50* | *grey50* | *'#808080'*) ;; *) return 1 ;; esac
        convert "$work/bench.png" -crop 640x480+192+144 +repage "$work/bench-area.png"
        greater "$(lit "$work/bench-area.png")" 0.005
    }
    wait_for 3 bench_shown
    cp "$work/bench.png" "$out/firstrun-benchmark.png"
    case "$corner" in *128,128,128* | *gray50* | *grey50* | *'#808080'*) ;; *) fail "benchmark border is $corner, not grey" ;; esac
    greater "$(lit "$work/bench-area.png")" 0.005 || fail "nothing drawn in the benchmark area"
    number=""
    number_saved() {
        [ -f "$profile" ] && number="$(number_in_profile)"
        [ -n "$number" ] && [ "$number" != 0 ]
    }
    wait_for 10 number_saved || fail "no Cube Number in the profile 10 s after the test started"
    fullscreen_window >/dev/null && fail "the benchmark window is still open"
    echo "ok: first run tested the speed and saved Cube Number=$number"
    find_dialog
    wait_for 5 preview_lit "$work/p1.png" 0.003 || fail "the preview shows nothing"
    import -window "$dlg" "$out/dialog.png"
    wait_for 3 preview_moved "$work/p1.png" "$work/p2.png" || fail "the preview does not move"
    echo "ok: the dialog shows a moving preview"
    ;;
edit)
    printf '[Cube]\nNumber=1\nSize=1\n[Box]\nNumber=0\n' >"$profile"
    convert -size 64x64 xc:red "BMP3:$work/FACE.BMP"
    start /c
    find_dialog
    wait_for 5 preview_lit "$work/one.png" 0 || fail "the preview shows nothing"
    before="$(lit "$work/one.png")"
    type_into 48 23 16 # cube Number
    wait_for 5 preview_lit "$work/sixteen.png" "$(awk -v b="$before" 'BEGIN { print b * 3 }')" ||
        fail "typing 16 cubes left the preview as lit as one cube ($before -> $(lit "$work/sixteen.png"))"
    after="$(lit "$work/sixteen.png")"
    echo "ok: typing in the cube Number field changes the preview ($before -> $after lit)"
    cp "$work/sixteen.png" "$out/preview-sixteen.png"
    base_red="$(red "$work/sixteen.png")"

    # A path that names no picture, typed into Image Path: the message as
    # the field loses the focus.
    type_into 94 104 "$work/missing.bmp"
    xdotool key --clearmodifiers Tab
    box="$(wait_window '^Pavo Cube$' 5)" || fail "no message for a picture that does not exist"
    import -window "$box" "$out/bad-picture-box.png"
    xdotool key --clearmodifiers Return
    wait_gone '^Pavo Cube$' 3 || fail "the message did not close"
    echo "ok: a path naming no picture is reported when Image Path loses the focus"

    # A PNG whose data is broken: the same message, from the picture reader's
    # refusal after the bitmap and video readers declined it.
    printf '\x89PNG\r\n\x1a\nbroken beyond the signature' >"$work/broken.png"
    type_into 94 104 "$work/broken.png"
    xdotool key --clearmodifiers Tab
    box="$(wait_window '^Pavo Cube$' 5)" || fail "no message for a corrupt PNG"
    xdotool key --clearmodifiers Return
    wait_gone '^Pavo Cube$' 3 || fail "the message did not close"
    echo "ok: a corrupt PNG is reported when Image Path loses the focus"

    # Browse: Qt's own chooser, the picture's path typed in.
    click_at 215 104
    chooser="$(wait_window '^Open$' 5)" || fail "Browse opened no file chooser"
    # Typed keys go where the focus is: into the chooser once it has it.
    chooser_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$chooser" ]; }
    wait_for 5 chooser_focused || fail "the file chooser has not got the focus"
    wait_for 5 window_drawn "$chooser" "$out/browse.png"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$work/FACE.BMP"
    xdotool key --clearmodifiers Return
    wait_gone '^Open$' 5 || fail "the file chooser did not take the typed path"
    wait_preview_red "$work/face.png" 10 || fail "the chosen picture does not show on the cubes"
    cp "$work/face.png" "$out/preview-with-face.png"
    echo "ok: the picture chosen with Browse shows on the cubes"

    # OK writes the profile and ends the program.
    click_at 215 11
    wait_for 5 ended || fail "OK did not end the program"
    grep -q '^Number=16$' "$profile" || fail "OK did not save the cube count: $(cat "$profile")"
    grep -q "^Image1=$work/FACE.BMP\$" "$profile" || fail "OK did not save the picture: $(cat "$profile")"
    echo "ok: OK wrote the profile"
    ;;
contextmenu)
    # The Image Path field's context menu is no loss of focus: the half-typed
    # path stays uncommitted until the focus really moves on.
    printf '[Cube]\nNumber=2\n' >"$profile"
    start /c
    find_dialog
    type_into 94 104 "$work/missing"
    windows_before="$(top_windows)"
    # shellcheck disable=SC2046
    xdotool mousemove $(at 94 104) click 3
    wait_for 5 more_top_windows "$windows_before" || fail "the right button opened no context menu"
    wait_window '^Pavo Cube$' 1 >/dev/null && fail "the right button committed the half-typed path"
    xdotool key --clearmodifiers Escape
    menu_closed() { ! more_top_windows "$windows_before"; }
    wait_for 5 menu_closed || fail "Escape left the context menu open"
    alive "$pid" || fail "Escape in the context menu ended the dialog"
    xdotool type --delay 30 ".bmp"
    xdotool key --clearmodifiers Tab
    wait_window '^Pavo Cube$' 5 >/dev/null || fail "Tab did not commit the typed path"
    xdotool key --clearmodifiers Return
    wait_gone '^Pavo Cube$' 3 || fail "the message did not close"
    echo "ok: the context menu left the path alone; Tab committed it"
    ;;
photos)
    # A picture folder typed into its field, the three photo options clicked,
    # OK: the preview shows the folder's pictures and the profile has them all.
    printf '[Cube]\nNumber=4\nSize=2\n[Box]\nNumber=0\n' >"$profile"
    mkdir -p "$work/photos/trip"
    # Red, each a shade of its own (a folder shows one copy of a picture) and
    # large enough not to be taken for a thumbnail.
    for n in 1 2 3; do convert -size 160x120 "xc:rgb($((250 + n)),0,0)" "BMP3:$work/photos/red$n.bmp"; done
    convert -size 120x160 xc:red "$work/photos/trip/red.png"
    start /c
    find_dialog
    wait_for 5 preview_lit "$work/logo.png" 0 || fail "the preview shows nothing"
    base_red="$(red "$work/logo.png")"
    # The chooser opens, and Escape leaves the folder as it was.
    click_at 215 209
    chooser="$(wait_window '^Picture Folder$' 5)" || fail "Folder... opened no folder chooser"
    import -window "$chooser" "$out/folder-chooser.png"
    xdotool key --clearmodifiers Escape
    wait_gone '^Picture Folder$' 3 || fail "the folder chooser did not close"
    type_into 94 209 "$work/photos"
    xdotool key --clearmodifiers Tab
    wait_preview_red "$work/photos.png" 30 || fail "the folder's pictures do not show on the cubes"
    import -window "$dlg" "$out/dialog-photos.png"
    echo "ok: the folder's pictures show on the cubes as faces turn away"
    click_at 15 237  # Smooth pictures: off
    click_at 89 237  # Crop to fill the faces: on
    click_at 177 237 # Allow video files: on
    click_at 215 11  # OK, handled after the clicks before it
    wait_for 5 ended || fail "OK did not end the program"
    for line in "Folder=$work/photos" Smooth=0 Fit=1 584912=1; do
        grep -qx "$line" "$profile" || fail "OK did not write $line: $(cat "$profile")"
    done
    echo "ok: OK wrote the folder, Smooth, Fit and the video switch"
    ;;
cancel)
    printf '[Cube]\nNumber=2\n' >"$profile"
    cp "$profile" "$work/before.INI"
    for how in escape cancel; do
        start /c
        find_dialog
        type_into 48 23 5
        type_into 94 209 "$work"
        click_at 15 237
        click_at 89 237
        click_at 177 237
        if [ "$how" = escape ]; then xdotool key --clearmodifiers Escape; else click_at 215 29; fi
        wait_for 5 ended || fail "$how did not end the program"
        cmp -s "$profile" "$work/before.INI" || fail "$how changed the profile: $(cat "$profile")"
        echo "ok: $how left the profile as it was"
    done
    ;;
testrun)
    printf '[Cube]\nNumber=2\n' >"$profile"
    start /c
    find_dialog
    wait_for 5 preview_lit "$work/p.png" 0 || fail "the preview shows nothing"
    click_at 199 154 # the preview
    wait_fullscreen 3 || fail "a click on the preview started no test run"
    screen_lit() { import -window root "$1" && greater "$(lit "$1")" 0.003; }
    wait_for 5 screen_lit "$out/testrun.png" || fail "the test run draws nothing"
    # Mouse travel is counted from the first move: 40 px stays, 65 px in
    # all ends the run. Each wait for the run (not) to end also keeps two
    # moves from arriving together, which Qt would merge into one.
    xdotool mousemove 500 400
    wait_fullscreen 0.2 gone && fail "the first move ended the test run"
    xdotool mousemove 540 400
    wait_fullscreen 0.3 gone && fail "the test run ended after 40 px of travel"
    xdotool mousemove 540 425
    wait_fullscreen 2 gone || fail "the test run still runs after 65 px of travel"
    kill -0 "$pid" 2>/dev/null || fail "the program ended with the test run"
    find_dialog
    echo "ok: the preview click started a test run that 65 px of mouse travel ended"
    ;;
benchmark)
    # Benchmark (Alt+M) measures and reports; a click on its window starts
    # no test run meanwhile.
    printf '[Cube]\nNumber=2\n' >"$profile"
    cp "$profile" "$work/before.INI"
    start /c
    find_dialog
    arrow="" bare=""
    if [ -n "$cursorprobe" ]; then
        # The pointers to tell the hourglass from: the bare screen's and the
        # dialog's arrow.
        # (--sync: the pointer is there, so its image is that window's.)
        xdotool mousemove --sync 0 0
        bare="$("$cursorprobe")"
        # shellcheck disable=SC2046
        xdotool mousemove --sync $(at 120 183)
        arrow="$("$cursorprobe")"
    fi
    xdotool key --clearmodifiers alt+m
    wait_fullscreen 4 || fail "Benchmark opened no full-screen window"
    if [ -n "$cursorprobe" ]; then
        # The hourglass over the benchmark: a pointer of its own.
        xdotool mousemove 512 384
        hourglass() {
            pointer="$("$cursorprobe")"
            [ "${pointer##* }" -gt 0 ] 2>/dev/null && [ "$pointer" != "$arrow" ] && [ "$pointer" != "$bare" ]
        }
        wait_for 3 hourglass
        [ "${pointer##* }" -gt 0 ] 2>/dev/null || fail "no pointer over the benchmark"
        [ "$pointer" != "$arrow" ] && [ "$pointer" != "$bare" ] ||
            fail "the benchmark shows no hourglass ($pointer; arrow $arrow, bare screen $bare)"
    fi
    xdotool mousemove 512 384 click 1
    wait_for 0.5 fullscreen_count 2 && fail "a click on the benchmark started a test run"
    box="$(wait_window '^Pavo Cube$' 9)" || fail "no speed report after the benchmark"
    import -window "$box" "$out/benchmark-report.png"
    fullscreen_window >/dev/null && fail "the benchmark window outlived its report"
    xdotool key --clearmodifiers Return
    wait_gone '^Pavo Cube$' 3 || fail "the report did not close"
    cmp -s "$profile" "$work/before.INI" || fail "a reported benchmark changed the profile"
    echo "ok: Benchmark measured and reported, and ignored clicks on its window"
    ;;
monitors)
    # Two 1024x768 monitors side by side (RandR monitors of a 2048x768
    # screen): the test run covers both and a click on the right one ends
    # both; the benchmark measures on the primary monitor alone.
    xrandr --setmonitor left 1024/270x768/203+0+0 screen >/dev/null || fail "xrandr refused the left monitor"
    xrandr --setmonitor right 1024/270x768/203+1024+0 none >/dev/null || fail "xrandr refused the right monitor"
    printf '[Cube]\nNumber=2\n' >"$profile"
    start /c
    find_dialog
    wait_for 5 preview_lit "$work/p.png" 0 || fail "the preview shows nothing"
    click_at 199 154
    wait_fullscreen 3 || fail "a click on the preview started no test run"
    wait_for 3 fullscreen_count 2 || fail "the test run covers $(fullscreen_windows | wc -l) monitors, not 2"
    import -window root "$out/testrun-monitors.png"
    xdotool mousemove --sync 1500 400 click 1
    wait_fullscreen 2 gone || fail "a click on the right monitor left the test run open"
    kill -0 "$pid" 2>/dev/null || fail "the program ended with the test run"
    find_dialog
    echo "ok: the test run covered both monitors and a click on the right one ended it"
    xdotool mousemove $(at 120 183)
    xdotool key --clearmodifiers alt+m
    wait_fullscreen 4 || fail "Benchmark opened no full-screen window"
    wait_for 0.3 fullscreen_count 2 && fail "the benchmark covers both monitors"
    # The windows and their places in one look: the benchmark ends by itself
    # and takes its window along, on a busy machine maybe between two looks
    # (a later look at no window read the dialog's place instead).
    places="$(for w in $(fullscreen_windows); do
        xwininfo -id "$w" 2>/dev/null | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
            END {if (x != "") print x "," y}'
    done)"
    [ -n "$places" ] || fail "the benchmark ended before its windows were looked at"
    [ "$(echo "$places" | wc -l)" -eq 1 ] || fail "the benchmark covers more than one monitor: $(echo "$places" | paste -sd ' ')"
    [ "$places" = "0,0" ] || fail "the benchmark sits at $places, not on the primary monitor"
    box="$(wait_window '^Pavo Cube$' 9)" || fail "no speed report after the benchmark"
    xdotool key --clearmodifiers Return
    wait_gone '^Pavo Cube$' 3 || fail "the report did not close"
    echo "ok: the benchmark measured on the primary monitor alone"
    ;;
reportspeed)
    # With ReportSpeed on, the test run tells the dialog its speed as it ends.
    printf '[Cube]\nNumber=2\n[General]\nReportSpeed=1\n' >"$profile"
    start /c
    find_dialog
    wait_for 5 preview_lit "$work/p.png" 0 || fail "the preview shows nothing"
    click_at 199 154
    wait_fullscreen 3 || fail "no test run"
    screen_lit() { import -window root "$work/run.png" && greater "$(lit "$work/run.png")" 0.003; }
    wait_for 5 screen_lit || fail "the test run draws nothing"
    xdotool mousemove 500 400
    wait_fullscreen 0.2 gone && fail "the first move ended the test run"
    xdotool mousemove 600 400
    box="$(wait_window '^Pavo Cube$' 5)" || fail "the closing test run reported no speed"
    import -window "$box" "$out/testrun-report.png"
    xdotool key --clearmodifiers Return
    wait_gone '^Pavo Cube$' 3 || fail "the report did not close"
    kill -0 "$pid" 2>/dev/null || fail "the program ended after the report"
    echo "ok: the closing test run reported its speed to the dialog"
    ;;
help)
    printf '[Cube]\nNumber=2\n' >"$profile"
    for how in F1 button; do
        start /c
        find_dialog
        if [ "$how" = F1 ]; then xdotool key --clearmodifiers F1; else click_at 215 47; fi
        help="$(wait_window 'Help$' 5)" || fail "$how opened no help window"
        [ "$how" = F1 ] && { wait_for 5 window_drawn "$help" "$out/help.png" || fail "the help window stays blank"; }
        kill "$pid"
        wait "$pid" 2>/dev/null
        wait_gone 'Help$' 5 || fail "the help window outlived the program"
    done
    echo "ok: F1 and the Help button open the help window"
    ;;
about)
    printf '[Cube]\nNumber=2\n' >"$profile"
    start /c
    find_dialog
    xdotool key --clearmodifiers alt+a
    about="$(wait_window '^About Screen Saver$' 5)" || fail "Alt+A opened no About box"
    # The version line reads "Pavo Cube v1.04".
    about_shown() { import -window "$about" "$out/about.png" && same_picture about.png "$out/about.png"; }
    wait_for 5 about_shown || fail "the About box is not the stored one (kept in $out/about.png)"
    xdotool key --clearmodifiers Return
    wait_gone '^About Screen Saver$' 5 || fail "Return did not close the About box"
    # The dialog's own menu, on the right button.
    windows_before="$(top_windows)"
    # shellcheck disable=SC2046
    xdotool mousemove $(at 120 183) click 3
    wait_for 5 more_top_windows "$windows_before" || fail "the right button opened no menu"
    xdotool key --clearmodifiers a
    wait_window '^About Screen Saver$' 5 >/dev/null || fail "the context menu's item opened no About box"
    echo "ok: Alt+A and the context menu open the About box"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""
# A sanitizer build reports what it found on the program's error output.
if grep -qE 'ERROR: AddressSanitizer|runtime error:' "$work/out.txt"; then
    fail "the sanitizer found a fault"
fi
exit 0
