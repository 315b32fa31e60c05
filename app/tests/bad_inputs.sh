#!/usr/bin/env bash
# Inputs that once ran nothing, read forever or lost work yet exited 0: each must now be a clear
# error and exit code 2. Every run is bounded by `timeout`.
set -uo pipefail
torv="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# expect CODE TEXT -- ARGS...: runs torv with ARGS and checks its exit code and output.
expect() {
  local code="$1" text="$2"
  shift 3
  local out status
  out="$(timeout 60 "$torv" "$@" 2>&1)"
  status=$?
  if [ "$status" -ne "$code" ] || [[ "$out" != *"$text"* ]]; then
    echo "FAILED: torv $* -> exit $status (expected $code with \"$text\"):"
    echo "$out" | tail -n 5
    failed=1
  fi
}

expect 2 "is a directory" -- run --scene SceneSelector --script "$work"
expect 2 "is larger than" -- run --scene SceneSelector --script /dev/zero
expect 2 "is larger than" -- run --scene SceneSelector --env /dev/zero
expect 2 "is a directory" -- run --scene SceneSelector --env "$work"
if command -v xvfb-run > /dev/null; then
  mkdir -p "$work/xvfb"
  # The window needs a display; an unwritable record file must stop it before it opens.
  out="$(cd "$work/xvfb" && timeout 60 xvfb-run -a -n $(( $$ % 800 + 100 )) "$torv" window --frames 1 --record-camera "$work/missing/path.txt" 2>&1)"
  status=$?
  if [ "$status" -ne 2 ] || [[ "$out" != *"cannot write $work/missing/path.txt"* ]]; then
    echo "FAILED: torv window --record-camera into a missing folder -> exit $status:"
    echo "$out" | tail -n 5
    failed=1
  fi
fi

[ "$failed" -eq 0 ] && echo "bad_inputs: passed"
exit "$failed"
