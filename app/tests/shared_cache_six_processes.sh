#!/usr/bin/env bash
# Six `torv run` processes start at once on one empty feature cache folder: each downloads the
# shared-AR features into it, and every one of them gets a whole, verified copy and its Join button.
set -euo pipefail
torv="$1"
src="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pids=()
for i in 1 2 3 4 5 6; do
  "$torv" run --scene SharedARSession --cache "$work/cache" \
    --script "$src/shared_cache_join_ready.torvscript.in" > "$work/run$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in 1 2 3 4 5 6; do
  if ! wait "${pids[$((i - 1))]}" || grep -q "Feature preloading" "$work/run$i.log"; then
    echo "--- run $i"; tail -20 "$work/run$i.log"
    failed=1
  fi
done
leftovers="$(find "$work/cache" -name '*.part')"
if [ -n "$leftovers" ]; then echo "temporary files left in the cache: $leftovers"; failed=1; fi
[ "$failed" -eq 0 ] || exit 1
echo "shared_cache_six_processes: passed"
