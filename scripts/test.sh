#!/usr/bin/env bash
# Builds everything and runs every test once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/): each fuzz target under fuzz/ for a short while (they are always sanitized),
# then the unit tests, scenario scripts and window tests under CTest. Any sanitizer report fails
# the run, and so does any compiler warning (TORV_WERROR). On 2 cores the whole run takes about
# 25 minutes.
# Usage: bash scripts/test.sh   (installs missing Debian packages first; needs root or sudo then)
#   TORV_FUZZ_SECONDS=N   how long each fuzz target runs (default 6)
#   TORV_SANITIZE=0       build and test without the sanitizers instead (build/, as scripts/run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${TORV_SANITIZE:-1}" = "1" ]; then
  dir=build-sanitize
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_ONLY= -DTORV_SANITIZE=ON -DTORV_WERROR=ON
  # The tests' leak reports are off: the GL driver stack keeps allocations to exit. (The fuzz
  # targets keep theirs.)
  test_asan="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
else
  test_asan="${ASAN_OPTIONS:-}"
  dir=build
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_ONLY= -DTORV_SANITIZE=OFF -DTORV_WERROR=ON
fi
cmake --build "$dir" -j "$jobs"

bash scripts/fuzz_all.sh "${TORV_FUZZ_SECONDS:-6}"

ASAN_OPTIONS="$test_asan" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
