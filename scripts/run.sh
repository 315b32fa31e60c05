#!/usr/bin/env bash
# Builds the showcase and runs it: the desktop window when a display is reachable, otherwise
# the headless tour. Extra arguments go to `torv` (for example: scripts/run.sh window --devices 2).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_ONLY= >/dev/null
cmake --build build -j "$jobs" --target torv
exec ./build/torv "$@"
