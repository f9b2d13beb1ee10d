#!/usr/bin/env bash
# The Debian package as a distribution would check it:
#   package_test.sh BUILD_DIR MAINTAINER
# cpack makes the package from the build into a temporary folder; lintian
# must report no error and no warning on it (but for the maintainer address
# of a local build, bogus-mail-host); its contents and control fields are
# checked, and the programs, unpacked, run from usr/bin.
set -u
build="$1"
maintainer="$2"

out="$(mktemp -d /tmp/pavo-package.XXXXXX)"
trap 'rm -rf "$out"' EXIT

fail() {
    echo "FAIL [package]: $*" >&2
    exit 1
}

command -v lintian >/dev/null || fail "no lintian: deps/install-packages.sh test installs it"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
debs=("$out"/pavocube_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no pavocube_*.deb"
deb="${debs[0]}"

# lintian's own exit status is 0 with warnings; every E: or W: line fails.
lintian --suppress-tags bogus-mail-host "$deb" >"$out/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$out/lintian.log"
[ "$status" = 0 ] || fail "lintian ended with status $status"
! grep -q '^[EW]: ' "$out/lintian.log" || fail "lintian reports errors or warnings"
echo "ok: lintian"

contents="$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||')"
for want in usr/bin/pavocube usr/bin/pavocube-render usr/libexec/xscreensaver/pavocube \
            usr/share/man/man6/pavocube.6.gz usr/share/man/man1/pavocube-render.1.gz \
            usr/share/doc/pavocube/copyright usr/share/doc/pavocube/changelog.gz; do
    grep -qx "$want" <<<"$contents" || fail "the package has no $want"
done
! grep -E '^usr/share/man/.*[^/]$' <<<"$contents" | grep -qv '\.gz$' || fail "an uncompressed manual page"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is \"$(field Maintainer)\", not \"$maintainer\""
for dep in qt6-wayland qt6-qpa-plugins fonts-dejavu-core fonts-urw-base35 qt6-base-abi; do
    grep -qE "(^|, )$dep(,| |$)" <<<"$(field Depends)" || fail "Depends lacks $dep"
done
[ "$(field Recommends)" = xscreensaver ] || fail "Recommends is \"$(field Recommends)\", not xscreensaver"
! grep -q xscreensaver <<<"$(field Depends)" || fail "xscreensaver is a hard dependency"
echo "ok: contents and control fields"

# Stripped, the programs still run from their links in usr/bin.
root="$out/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
[ "$("$root/usr/bin/pavocube" --version)" = "Pavo Cube $(field Version)" ] || fail "pavocube --version: $("$root/usr/bin/pavocube" --version 2>&1)"
"$root/usr/bin/pavocube-render" --help | grep -q '^usage: pavocube-render' || fail "pavocube-render --help"
zcat "$root/usr/share/doc/pavocube/changelog.gz" | head -1 | grep -qF "pavocube ($(field Version))" ||
    fail "the changelog's newest entry is not version $(field Version)"
echo "ok: the unpacked programs run"
