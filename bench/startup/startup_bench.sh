#!/usr/bin/env bash
# Start-up: from starting `torv run` to its first picture written (the process exits right
# after), per scene of the build list: the first start (which bakes the room's shading into an
# empty cache folder) and the median of RUNS warm starts, as wall time and as CPU time (user +
# system, steadier on a busy machine). The scene list's figures come from the same run.
# Usage: bash bench/startup/startup_bench.sh [TORV] [RUNS]   (default build/torv, 7 runs)
# Goal: every scene's warm start <= 300 ms.
set -euo pipefail
torv="${1:-build/torv}"
runs="${2:-7}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
printf 'screenshot first.png\n' > "$work/shot.torvscript"

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# Prints "WALL_MS CPU_MS" for one start of the scene.
start() {
  local TIMEFORMAT='%R %U %S' times
  times=$({ time "$torv" run --scene "$1" --script "$work/shot.torvscript" --out "$work/out" > /dev/null 2>&1; } 2>&1) || {
    echo "torv run --scene $1 failed" >&2
    exit 1
  }
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<< "$times"
}

worst=0
printf '%-22s %14s %14s %14s\n' scene "first wall ms" "warm wall ms" "warm CPU ms"
for scene in $("$torv" scenes | cut -f2); do
  first=$(start "$scene" | cut -d' ' -f1)
  : > "$work/warm"
  for _ in $(seq "$runs"); do start "$scene" >> "$work/warm"; done
  wall=$(cut -d' ' -f1 "$work/warm" | median)
  cpu=$(cut -d' ' -f2 "$work/warm" | median)
  printf '%-22s %14s %14s %14s\n' "$scene" "$first" "$wall" "$cpu"
  if [ "$scene" != SceneSelector ] && [ "$wall" -gt "$worst" ]; then worst=$wall; fi
done
echo "slowest warm start of a scene other than the list: $worst ms wall (goal <= 300)"
