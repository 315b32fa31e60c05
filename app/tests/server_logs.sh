#!/usr/bin/env bash
# The servers log to standard error, each line stamped with the UTC time and its level, leaving
# out lines below --log-level; the relay listens on 127.0.0.1 unless --bind says otherwise.
set -uo pipefail
torv="$1"
work="$(mktemp -d)"
pid=""
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
failed=0
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z '

# run NAME ARGS...: starts torv with ARGS, gives it a moment, stops it with SIGTERM.
run() {
  local name="$1"
  shift
  "$torv" "$@" > "$work/$name.out" 2> "$work/$name.err" &
  pid=$!
  for _ in $(seq 1 40); do
    grep -q "listening on" "$work/$name.err" && break
    sleep 0.1
  done
  sleep 0.3
  kill -TERM "$pid"
  wait "$pid"
  echo "$?" > "$work/$name.status"
}

# check NAME PATTERN: a grep -E pattern the named run's standard error must match.
check() {
  if ! grep -Eq "$2" "$work/$1.err"; then
    echo "FAILED: $1: no line matching $2 in:"
    cat "$work/$1.err"
    failed=1
  fi
}
clean() {
  local name="$1"
  if [ -s "$work/$name.out" ] || [ "$(cat "$work/$name.status")" != 0 ] || grep -Evq "$stamp" "$work/$name.err"; then
    echo "FAILED: $name: exit $(cat "$work/$name.status"), standard output:"
    cat "$work/$name.out"
    echo "standard error:"
    cat "$work/$name.err"
    failed=1
  fi
}

run relay relay --port 0 --db "$work/relay.sqlite3"
check relay "${stamp}\[info\] Relay: listening on 127\.0\.0\.1:[0-9]+ "
check relay "${stamp}\[info\] Relay: stopped"
clean relay
run relay_any relay --bind 0.0.0.0 --port 0 --db "$work/relay.sqlite3"
check relay_any "${stamp}\[info\] Relay: listening on 0\.0\.0\.0:"
run relay_quiet relay --port 0 --db "$work/relay.sqlite3" --log-level warning
if [ -s "$work/relay_quiet.err" ]; then
  echo "FAILED: --log-level warning printed:"
  cat "$work/relay_quiet.err"
  failed=1
fi

# A map of one point, for the positioning service.
{
  printf 'TORVMAP1\x03\x00\x00\x00den\x01\x00\x00\x00r'
  printf '\x00\x00\x00\x00%.0s' 1 2 3 4 5 6
  printf '\x00\x00\x80\x3f\x00\x00\x80\x3f\x00\x00\x00\x00\x20\x00\x00\x00\x01\x00\x00\x00'
  printf '\x00\x00\x00\x00%.0s' 1 2 3
  printf '\x07%.0s' $(seq 1 32)
} > "$work/den.torvmap"
run vps vps --bind 127.0.0.1 --port 0 --maps "$work/den.torvmap"
check vps "${stamp}\[info\] VPS: listening on http://127\.0\.0\.1:[0-9]+ \(maps: den\)"
check vps "${stamp}\[info\] VPS: stopped"
clean vps
"$torv" vps --port 0 --maps "$work/missing.torvmap" > "$work/vps_bad.out" 2> "$work/vps_bad.err"
echo "$?" > "$work/vps_bad.status"
check vps_bad "${stamp}\[error\] torv vps: .*missing\.torvmap: cannot open the file"

[ "$failed" -eq 0 ] && echo "server_logs: passed"
exit "$failed"
