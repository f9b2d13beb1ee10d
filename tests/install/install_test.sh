#!/usr/bin/env bash
# The installed program, run from a temporary prefix on a real X display
# (run under tests/xvfb-run.sh):
#   install_test.sh BUILD_DIR SOURCE_DIR XPROBE
# `cmake --install` puts the build into the prefix; then the layout, the
# compressed manual pages, the copyright file and changelog, the desktop
# entry and the hack description are checked, and the installed
# program is run through the start-up, desktop and video cases that the
# build's own program passes: /a (its box, dismissed), /s (which needs the
# help file beside the real executable), the xscreensaver hack both by
# -window-id and under xscreensaver itself, and a video face (the plugin
# found beside it).
set -u
build="$1"
source="$2"
xprobe="$3"

prefix="$(mktemp -d /tmp/pavo-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
# xscreensaver will not run hacks as root: the cases run them as nobody,
# who must reach the prefix.
chmod 755 "$prefix"

fail() {
    echo "FAIL [install]: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

program="$prefix/bin/pavocube"
dir="$prefix/libexec/pavocube"
[ -L "$program" ] || fail "no bin/pavocube link"
[ "$(readlink -f "$program")" = "$(readlink -f "$dir/pavocube")" ] || fail "bin/pavocube points at $(readlink -f "$program")"
[ -x "$dir/pavocube" ] || fail "no program in libexec/pavocube"
[ -f "$dir/pavocube.HLP" ] || fail "no help file beside the program"
cmp -s "$dir/pavocube.HLP" "$source/resources/help/pavocube.html" || fail "the help file is not the help document"
[ -f "$dir/libpavovideo.so" ] || fail "no video plugin beside the program"
[ "$(readlink -f "$prefix/bin/pavocube-render")" = "$(readlink -f "$dir/pavocube-render")" ] ||
    fail "no bin/pavocube-render link to libexec/pavocube/pavocube-render"
[ "$(readlink -f "$prefix/libexec/xscreensaver/pavocube")" = "$(readlink -f "$dir/pavocube")" ] ||
    fail "no hack link in xscreensaver's folder"
xml="$prefix/share/xscreensaver/config/pavocube.xml"
[ -f "$xml" ] || fail "no hack description under share/xscreensaver/config"
if command -v xmllint >/dev/null; then xmllint --noout "$xml" || fail "the hack description is no well-formed XML"; fi
# The manual pages go in compressed, as Debian has them.
for page in man6/pavocube.6 man1/pavocube-render.1; do
    [ -f "$prefix/share/man/$page.gz" ] || fail "no share/man/$page.gz"
    [ ! -e "$prefix/share/man/$page" ] || fail "share/man/$page is left uncompressed"
    name="$(basename "$page")"
    MANPATH="$prefix/share/man" man -w "${name%.*}" >/dev/null 2>&1 || fail "man does not find the installed $name"
done
doc="$prefix/share/doc/pavocube"
grep -q '^License: MIT' "$doc/copyright" || fail "no MIT licence in share/doc/pavocube/copyright"
zcat "$doc/changelog.gz" | head -1 | grep -q '^pavocube ([0-9.]*) ' || fail "no changelog.gz in share/doc/pavocube"
entry="$prefix/share/applications/pavocube.desktop"
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=pavocube' "$entry" || fail "the desktop entry does not open the settings dialog"
# No library search path may point back into the build tree.
for f in "$dir/pavocube" "$dir/pavocube-render" "$dir/libpavovideo.so"; do
    if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then fail "$f searches the build tree for libraries"; fi
done
echo "ok: the layout, the desktop entry and the hack description"

# The start-up cases look for the help file beside the path they are given.
"$source/tests/e2e/startup_test.sh" "$dir/pavocube" password || fail "/a of the installed program"
for case in saver_key_closes preview_window_id_hex xscreensaver_runs_the_hack; do
    "$source/tests/windows/desktop_e2e.sh" "$program" "$xprobe" "$case" || fail "$case with the installed program"
done
"$source/tests/video/saver_test.sh" "$program"
status=$?
[ "$status" = 0 ] || [ "$status" = 77 ] || fail "video faces in the installed program"
# pavocube-render, run through its link, finds the video plugin beside it.
"$prefix/bin/pavocube-render" --size 64x48 --frames 3 --video "$prefix/render.mkv" >/dev/null ||
    fail "the installed pavocube-render makes no video"
[ -s "$prefix/render.mkv" ] || fail "the installed pavocube-render wrote an empty video"
echo "ok: the installed program runs"
