#!/usr/bin/env bash
# Builds everything and runs every test: each fuzz target under fuzz/ for a short while, then the
# unit tests, scenario scripts and window tests under CTest.
# Usage: bash scripts/test.sh   (installs missing Debian packages first; needs root or sudo then)
#   TORV_FUZZ_SECONDS=N   how long each fuzz target runs (default 6)
#   TORV_SANITIZE=1       run the tests in a second build with ASan and UBSan instead (build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_ONLY=
cmake --build build -j "$jobs"

bash scripts/fuzz_all.sh "${TORV_FUZZ_SECONDS:-6}"

if [ "${TORV_SANITIZE:-0}" = "1" ]; then
  # The tests run once, built with AddressSanitizer and UndefinedBehaviorSanitizer (the fuzz
  # targets above always are). Leak reports are off: the GL driver stack keeps allocations to exit.
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_ONLY= -DTORV_SANITIZE=ON \
    -DTORV_BUILD_BENCH=OFF
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --timeout 600
else
  ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
fi
