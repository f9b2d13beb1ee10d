#!/usr/bin/env bash
# Installs what is missing, builds Pavo Cube (Release) into build/ and runs
# it with the given switch: ./run.sh [/s | /c | /p HANDLE | /a]  (default /s)
set -euo pipefail
cd "$(dirname "$0")"

deps/install-packages.sh build run

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    no_display=1
else
    no_display=0
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)"

if [ "$no_display" -eq 1 ]; then
    echo "Built build/pavocube, but there is no display to show it on (DISPLAY is not set)." >&2
    echo "Run ./run.sh from a desktop session, or under Xvfb: tests/xvfb-run.sh build/pavocube /s" >&2
    exit 1
fi

if [ $# -eq 0 ]; then
    set -- /s
fi
exec build/pavocube "$@"
