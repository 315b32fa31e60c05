#!/usr/bin/env bash
# Inputs that once ran nothing, read forever or lost work yet exited 0: each must now be a clear
# error and exit code 2 (the positioning service refuses a bad map with 1). Every run is bounded
# by `timeout`.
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
expect 2 "the folder holds no environment.json" -- run --scene SceneSelector --env "$work"
expect 2 "no shipped room of that name" -- run --scene SceneSelector --env no_such_room
# A map whose identifier is not UTF-8 (it once loaded, and then every map listing failed).
{
  printf 'TORVMAP1\x03\x00\x00\x00d\xffn\x01\x00\x00\x00r'
  printf '\x00\x00\x00\x00%.0s' 1 2 3 4 5 6
  printf '\x00\x00\x80\x3f\x00\x00\x80\x3f\x00\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00'
} > "$work/binary_id.torvmap"
expect 1 "binary_id.torvmap: the identifier is not valid UTF-8" -- vps --bind 127.0.0.1 --port 0 --maps "$work/binary_id.torvmap"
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
