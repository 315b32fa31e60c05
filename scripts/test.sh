#!/usr/bin/env bash
# Builds everything and runs every test: the relay decoder's fuzz target for a short while, then
# the unit tests, scenario scripts and window tests under CTest.
# Usage: bash scripts/test.sh   (installs missing Debian packages first; needs root or sudo then)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_ONLY=
cmake --build build -j "$jobs"

if [ -x fuzz/relay/run.sh ]; then
  mkdir -p build/fuzz
  if bash fuzz/relay/run.sh 20 > build/fuzz/relay.log 2>&1; then
    echo "fuzz: relay frame decoder: $(grep -Eo 'Done [0-9]+ runs' build/fuzz/relay.log || echo 'ran') without a finding"
  else
    tail -n 40 build/fuzz/relay.log
    echo "fuzz: relay frame decoder FAILED (see build/fuzz/relay.log)"
    exit 1
  fi
fi

ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
