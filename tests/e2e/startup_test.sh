#!/usr/bin/env bash
# Start-up end to end, on a real X display (run under tests/xvfb-run.sh):
#   startup_test.sh PAVOCUBE CASE
# CASE: password | silent | notinstalled | preview-without-help | dialog | guard
# Message boxes are found by caption with xdotool, their pictures compared
# with stored ones, and they are dismissed with Return like a user would.
set -u

pavocube="$1"
case_name="$2"
data="$(cd "$(dirname "$0")" && pwd)/data"

work="$(mktemp -d)"
unset XSCREENSAVER_WINDOW # an empty command line must mean the dialog
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to $2 seconds for process $1 to end; its status in $exit_status.
wait_exit() {
    local pid=$1 limit=$2 i
    for ((i = 0; i < limit * 20; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            exit_status=$?
            return 0
        fi
        sleep 0.05
    done
    return 1
}

boxes() { xdotool search --onlyvisible --name '^Pavo Cube$' 2>/dev/null; }

# Waits up to 10 seconds for a visible window that `xdotool search` finds with
# the arguments after PID, for as long as process PID lives; prints its id.
wait_window() {
    local pid=$1 w i
    shift
    for ((i = 0; i < 200; i++)); do
        w="$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1)"
        [ -n "$w" ] && { echo "$w"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# Starts pavocube with the arguments, expects exactly one box captioned
# "Pavo Cube", compares its picture with the stored one (data/box_ID.png, the
# box of string ID as this program draws it under Xvfb with the packaged
# fonts), presses Return and expects the program to end.
expect_box() {
    local id="$1"
    shift
    xdotool mousemove 0 0 # no hover highlight on the button
    "$exe" "$@" >"$work/out.txt" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local wid
    wait_window "$pid" --name '^Pavo Cube$' >/dev/null ||
        fail "pavocube $*: no box captioned Pavo Cube: $(cat "$work/out.txt")"
    sleep 0.5
    [ "$(boxes | wc -l)" -eq 1 ] || fail "pavocube $*: more than one box"
    wid="$(boxes)"

    local ref="$data/box_$id.png" got="$work/box.png"
    import -window "$wid" "$got" || fail "no screenshot of the box"
    local want_size got_size
    want_size="$(identify -format '%wx%h' "$ref")"
    got_size="$(identify -format '%wx%h' "$got")"
    [ "$want_size" = "$got_size" ] || fail "pavocube $*: box is $got_size, the box of string $id is $want_size (kept in $got)"
    # Same size and (nearly) the same pixels: the same text in the same box.
    local differ
    differ="$(compare -metric AE -fuzz 10% "$ref" "$got" null: 2>&1 | cut -d' ' -f1)"
    [ "${differ%.*}" -le 40 ] 2>/dev/null || {
        cp "$got" "/tmp/pavocube-box-$id-$$.png"
        fail "pavocube $*: box differs from string $id's in $differ pixels (/tmp/pavocube-box-$id-$$.png)"
    }

    xdotool key --clearmodifiers Return
    wait_exit "$pid" 5 || fail "pavocube $*: still running after its box was dismissed"
    echo "ok: pavocube $* showed the box of string $id and ended when it was dismissed"
}

# Expects the program to end at once, having shown nothing: a box would
# keep it waiting for the user.
expect_silent_exit() {
    "$exe" "$@" >"$work/out.txt" 2>&1 &
    local pid=$!
    pids+=("$pid")
    wait_exit "$pid" 5 || fail "pavocube $* did not end at once"
    [ -z "$(boxes)" ] || fail "pavocube $* left a box"
    [ ! -s "$work/out.txt" ] || fail "pavocube $* printed: $(cat "$work/out.txt")"
    echo "ok: pavocube $* ended at once, silently (status $exit_status)"
}

# The program without its help file: a copy in a folder of its own (the help
# file is looked for beside the executable itself, links resolved).
copy_without_help() {
    mkdir -p "$work/bin"
    cp "$pavocube" "$work/bin/pavocube"
    exe="$work/bin/pavocube"
}

exe="$pavocube"
[ -f "$pavocube.HLP" ] || fail "the build did not put pavocube.HLP beside $pavocube"

case "$case_name" in
password)
    expect_box 114 /a
    copy_without_help
    expect_box 114 -A
    ;;
silent)
    for args in /save /s1 /p /x -p: sp //s; do
        # shellcheck disable=SC2086
        expect_silent_exit $args
    done
    ;;
notinstalled)
    copy_without_help
    expect_box 115 /s
    expect_box 115 /c
    expect_box 115 -c:456
    expect_box 115
    ;;
preview-without-help)
    # A window to preview into; whatever the preview does with it, it must
    # never ask for the help file.
    xmessage -name previewparent -geometry 320x240+0+0 "parent" &
    pids+=($!)
    parent=""
    for ((i = 0; i < 100; i++)); do
        parent="$(xdotool search --name '^previewparent$' 2>/dev/null | head -1)"
        [ -n "$parent" ] && break
        sleep 0.05
    done
    [ -n "$parent" ] || fail "no parent window"
    copy_without_help
    # 123 names no window here: the preview gives up, but not for want of help.
    for args in "/p $parent" "/p:$parent" "/p 123"; do
        # shellcheck disable=SC2086
        "$exe" $args >"$work/out.txt" 2>&1 &
        pid=$!
        pids+=("$pid")
        for ((i = 0; i < 30; i++)); do
            [ -z "$(boxes)" ] || fail "pavocube $args showed a box"
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill "$pid" 2>/dev/null
        wait_exit "$pid" 5 || kill -9 "$pid"
        grep -q "installed" "$work/out.txt" && fail "pavocube $args wanted the help file"
        echo "ok: pavocube $args did not need the help file"
    done
    ;;
dialog)
    # With the help file in place no switch, /c and /c:123 open the settings
    # dialog (a configured profile, so no speed test runs first).
    printf '[Cube]\nNumber=2\n' >"$XDG_CONFIG_HOME/pavocube.INI"
    for args in "" /c /c:123; do
        # shellcheck disable=SC2086
        "$exe" $args >"$work/out.txt" 2>&1 &
        pid=$!
        pids+=("$pid")
        wait_window "$pid" --name '^Pavo Cube v1\.04$' >/dev/null ||
            fail "pavocube $args opened no dialog: $(cat "$work/out.txt")"
        [ -z "$(boxes)" ] || fail "pavocube $args showed a box"
        kill "$pid"
        wait_exit "$pid" 5 || kill -9 "$pid"
        echo "ok: pavocube $args opened the settings dialog"
    done
    ;;
guard)
    # One full-screen saver at a time; one killed outright frees its place.
    "$exe" /s >"$work/first.txt" 2>&1 &
    first=$!
    pids+=("$first")
    wait_window "$first" --pid "$first" >/dev/null || fail "the first /s opened no window: $(cat "$work/first.txt")"
    expect_silent_exit /s
    kill -9 "$first"
    wait "$first" 2>/dev/null
    "$exe" /s >"$work/third.txt" 2>&1 &
    third=$!
    pids+=("$third")
    wait_window "$third" --pid "$third" >/dev/null || fail "after SIGKILL of the first, /s still refused: $(cat "$work/third.txt")"
    echo "ok: a /s after the first was killed runs"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
