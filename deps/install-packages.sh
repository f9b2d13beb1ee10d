#!/usr/bin/env bash
# Installs the missing Debian packages of the given sections of
# deps/debian-packages.txt (as root, or through sudo). Sourced or run.
#   deps/install-packages.sh build run [test]
set -euo pipefail

list="$(dirname "${BASH_SOURCE[0]}")/debian-packages.txt"

packages_of() {
    awk -v want=" $* " '
        { sub(/#.*/, ""); gsub(/^[ \t]+|[ \t]+$/, "") }
        /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
        $0 != "" && index(want, " " section " ") { print $0 }
    ' "$list"
}

missing=()
for p in $(packages_of "$@"); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "error: these packages are missing and installing them needs root or sudo: ${missing[*]}" >&2
    exit 1
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
