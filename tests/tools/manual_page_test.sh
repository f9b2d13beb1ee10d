#!/usr/bin/env bash
# pavocube-render's manual page: groff -ww and man -l render it without a
# warning, and it describes every option that --help lists.
#   manual_page_test.sh PAGE PAVOCUBE_RENDER
set -u
page="$1"
tool="$2"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
out="$(LC_ALL=C.UTF-8 groff -ww -z -man "$page" 2>&1)"
[ -z "$out" ] || fail "groff -ww: $out"
out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)"
[ -z "$out" ] || fail "man -l: $out"
text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)"
usage="$("$tool" --help)" || fail "$tool --help failed"
# The tool's own options: the usage lines before the hack options, whose
# descriptions may name the saver's switches (pavocube(6) tells of those).
options="$(sed '/^hack options/q' <<<"$usage" | grep -oE -- '--[a-z]+' | sort -u)"
[ -n "$options" ] || fail "--help lists no options"
for option in $options --help; do
    # Each option as the heading of its own paragraph under OPTIONS.
    sed -n '/^OPTIONS/,/^[A-Z]/p' <<<"$text" | grep -qE -- "^ +$option( |$)" ||
        fail "OPTIONS does not describe $option"
done
for want in "SYNOPSIS" "EXIT STATUS" "pavocube(6)"; do
    grep -qF -- "$want" <<<"$text" || fail "the page does not show \"$want\""
done
echo PASS
