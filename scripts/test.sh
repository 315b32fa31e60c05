#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, scenario scripts and window tests.
# Usage: bash scripts/test.sh   (installs missing Debian packages first; needs root or sudo then)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_ONLY=
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
if [ -x fuzz/relay/run.sh ]; then
  bash fuzz/relay/run.sh
fi
