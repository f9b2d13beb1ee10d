#!/usr/bin/env bash
# The hack description and the manual page, as the tools that read them do:
#   description_test.sh SOURCE_DIR CASE [PAGE PAVO_MANPAGE]
# CASE: xml   the description validates against hack.dtd, which every stock
#             description of the installed xscreensaver validates against too
#       man   groff -ww and man -l render the made PAGE without a warning and
#             without a request run into the text; every hack option and
#             profile key of the tables (pavo-manpage --list), and every key
#             the program's sources read, is in the rendered text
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
    page="$3"
    out="$(LC_ALL=C.UTF-8 groff -ww -z -man "$page" 2>&1)"
    [ -z "$out" ] || fail "groff -ww: $out"
    out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)"
    [ -z "$out" ] || fail "man -l: $out"
    text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)"
    # A request joined to the line before it shows as text ("..TP").
    leaked="$(grep -nE '(^|[^[:alnum:]])\.\.?(TP|PP|SH|B|BR|BI|RB|IR|I|br)( |$)' <<<"$text")"
    [ -z "$leaked" ] || fail "roff requests in the text: $leaked"
    for want in "HACK OPTIONS" "PROFILE" "FILES" "ENVIRONMENT" "-cube-size X"; do
        grep -qF -- "$want" <<<"$text" || fail "the page does not show \"$want\""
    done
    listed="$("$4" --list)" || fail "pavo-manpage --list failed"
    [ -n "$listed" ] || fail "pavo-manpage lists nothing"
    while IFS= read -r want; do
        grep -qF -- "$want" <<<"$text" || fail "the page does not show \"$want\""
    done <<<"$listed"
    # The keys the program reads, as its sources name them.
    read_keys="$(grep -rhoE '(GetProfileInt|GetProfileString|ProfileReal)\("[A-Za-z]+", "[A-Za-z0-9]+"' \
        --include='*.cpp' --include='*.h' "$src"/{app,base,config,images,platform,render,scene,settings,surface,tools,video,windows} |
        sed -E 's/.*\("([A-Za-z]+)", "([A-Za-z0-9]+)"/[\1] \2/' | sort -u)"
    [ "$(wc -l <<<"$read_keys")" -ge 10 ] || fail "found only these keys read in the sources: $read_keys"
    while IFS= read -r key; do
        grep -qF -- "$key" <<<"$text" || fail "the program reads $key, which the page does not show"
    done <<<"$read_keys"
    ;;
*) fail "unknown case $2" ;;
esac
echo PASS
