#!/usr/bin/env bash
# The hack description and the manual page, as the tools that read them do:
#   description_test.sh SOURCE_DIR CASE [PAGE PAVO_MANPAGE]
# CASE: xml   our description validates against hack.dtd (what xscreensaver
#             accepts) and passes every control's default to the hack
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
    # Only our own: what else is installed is no business of this test.
    desc="$src/resources/xscreensaver/pavocube.xml"
    xmllint --noout --dtdvalid "$here/hack.dtd" "$desc" || fail "pavocube.xml is not what xscreensaver reads"
    # The pane's state is the hack's: every control's default reaches the
    # hack as an option of the fixed command line (a moved control's own
    # option comes after it and wins), so the profile never stands in.
    x() { xmllint --xpath "$1" "$desc" 2>/dev/null; }
    commands="$(x '//command/@arg' | sed -E 's/^ *arg="(.*)"$/\1/')"
    has_command() { grep -qxF -- "$1" <<<"$commands" || fail "no <command arg=\"$1\"/> for the control $2"; }
    for kind in number string boolean; do
        for ((i = 1; i <= $(x "count(//$kind)"); i++)); do
            id="$(x "string((//$kind)[$i]/@id)")"
            arg="$(x "string((//$kind)[$i]/@arg)")"
            case $kind in
            number) has_command "${arg%%%}$(x "string((//$kind)[$i]/@default)")" "$id" ;;
            string) has_command "${arg%%%}''" "$id" ;;
            boolean)
                set="$(x "string((//$kind)[$i]/@arg-set)")" unset="$(x "string((//$kind)[$i]/@arg-unset)")"
                if [ -n "$set" ]; then has_command "-no-${set#-}" "$id"; else has_command "-${unset#-no-}" "$id"; fi
                ;;
            esac
        done
    done
    [ "$(x 'count(//file)')" = 0 ] || fail "a <file> control: xscreensaver's browses for files, and ours want folders"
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
