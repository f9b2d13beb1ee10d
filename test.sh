#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#   build-asan/  the plain libraries' unit tests under AddressSanitizer and
#                UndefinedBehaviorSanitizer (any report fails);
#   build-fuzz/  clang, with the bounded fuzz targets, the renderer's portable
#                routines built in place of their SSE2 twins (PAVO_PORTABLE),
#                so that the unit tests and fuzzers run the fallback too;
#   build-tsan/  the tests of the renderer's threads under ThreadSanitizer;
#   build/       the whole program (Release) with all tests, windows under Xvfb.
# The last line is ctest's summary of the main build; any failure anywhere
# makes the script fail.
set -uo pipefail
cd "$(dirname "$0")"

deps/install-packages.sh build run test || exit 1

jobs="${PAVO_JOBS:-$(nproc)}" # PAVO_JOBS: fewer build jobs on a shared machine
status=0

step() { echo "=== $*"; }

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

step "sanitizer build of the plain libraries (build-asan)"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAVO_TESTS_ONLY=ON -DPAVO_SANITIZE=ON >/dev/null &&
   cmake --build build-asan --parallel "$jobs"; then
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs" || status=1
else
    echo "build-asan: build failed"
    status=1
fi

step "fuzz build with clang, portable renderer routines (build-fuzz)"
if cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
         -DCMAKE_CXX_COMPILER=clang++ -DPAVO_TESTS_ONLY=ON -DPAVO_FUZZ=ON -DPAVO_PORTABLE=ON >/dev/null &&
   cmake --build build-fuzz --parallel "$jobs"; then
    ctest --test-dir build-fuzz --output-on-failure --parallel "$jobs" || status=1
else
    echo "build-fuzz: build failed"
    status=1
fi

step "thread sanitizer build of the renderer's threads (build-tsan)"
if cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVO_TESTS_ONLY=ON -DPAVO_TSAN=ON >/dev/null &&
   cmake --build build-tsan --parallel "$jobs" --target test_render test_render_bands; then
    TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" \
        -R '^(Bands|RenderBands)\.' || status=1
else
    echo "build-tsan: build failed"
    status=1
fi

step "main build (build)"
unset ASAN_OPTIONS UBSAN_OPTIONS
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null &&
       cmake --build build --parallel "$jobs"; }; then
    echo "build: build failed"
    status=1
fi
# Always run the main ctest last, so its summary is the last line.
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600 || status=1
exit "$status"
