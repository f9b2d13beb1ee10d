#!/usr/bin/env bash
# The hack description and the manual page, as the tools that read them do:
#   description_test.sh SOURCE_DIR CASE
# CASE: xml   the description validates against hack.dtd, which every stock
#             description of the installed xscreensaver validates against too
#       man   groff -ww and man -l render the page without a warning
set -u
src="$1"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
here="$src/tests/xscreensaver"
case "$2" in
xml)
    stock=(/usr/share/xscreensaver/config/*.xml)
    [ -e "${stock[0]}" ] || fail "no stock hack descriptions to check the structure against"
    xmllint --noout --dtdvalid "$here/hack.dtd" "${stock[@]}" || fail "hack.dtd does not fit xscreensaver's own"
    xmllint --noout --dtdvalid "$here/hack.dtd" "$src/resources/xscreensaver/pavocube.xml" ||
        fail "pavocube.xml is not what xscreensaver reads"
    ;;
man)
    page="$src/resources/man/pavocube.6"
    out="$(LC_ALL=C.UTF-8 groff -ww -z -man "$page" 2>&1)"
    [ -z "$out" ] || fail "groff -ww: $out"
    out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)"
    [ -z "$out" ] || fail "man -l: $out"
    text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)"
    for want in "HACK OPTIONS" "PROFILE" "FILES" "ENVIRONMENT" "-cube-size X" "-fps" "Win31UseDeep"; do
        grep -qF -- "$want" <<<"$text" || fail "the page does not show \"$want\""
    done
    ;;
*) fail "unknown case $2" ;;
esac
echo PASS
