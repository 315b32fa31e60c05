#!/usr/bin/env bash
# Runs every fuzz target: each folder fuzz/NAME/ with a run.sh is one target. run.sh gets the
# number of seconds to fuzz as its first argument and FUZZ_OUT (build/fuzz/NAME) as the place for
# its binary, corpus and findings; it exits non-zero on a finding. See fuzz/README.md.
#   bash scripts/fuzz_all.sh [SECONDS_PER_TARGET] [NAME...]   default 6 seconds, every target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-6}"
shift || true
root="$(pwd)"
mkdir -p build/fuzz

targets=()
if [ "$#" -gt 0 ]; then
  for name in "$@"; do targets+=("fuzz/$name/run.sh"); done
else
  for run in fuzz/*/run.sh; do [ -f "$run" ] && targets+=("$run"); done
fi

failed=()
for run in "${targets[@]}"; do
  name="$(basename "$(dirname "$run")")"
  log="build/fuzz/$name.log"
  if FUZZ_OUT="$root/build/fuzz/$name" bash "$run" "$seconds" > "$log" 2>&1; then
    echo "fuzz: $name: $(grep -Eo 'Done [0-9]+ runs' "$log" | tail -n 1 || echo 'ran') without a finding"
  else
    tail -n 40 "$log"
    echo "fuzz: $name FAILED (see $log)"
    failed+=("$name")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
  exit 1
fi
