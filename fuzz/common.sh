# Shared by the fuzz/NAME/run.sh scripts: source it, then call fuzz_build and fuzz_run.
#   source "$(dirname "$0")/../common.sh"
#   fuzz_build my_fuzzer "$here/my_fuzzer.cpp" "$root/engine/core/guid.cpp" ...   [-- EXTRA_FLAGS]
#   fuzz_run my_fuzzer [libFuzzer options...]
#   fuzz_valgrind my_fuzzer [MAX_INPUTS]        (optional, after fuzz_run)
# Builds with clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, float-cast-overflow
# included; any report aborts), through ccache when it is installed. The binary, corpus and
# findings (crash-*, leak-*, timeout-*) go to FUZZ_OUT; fuzz_run fuzzes for $seconds.
# fuzz_valgrind replays the corpus under valgrind, which sees reads of uninitialised memory that
# AddressSanitizer does not.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-6}"
out="${FUZZ_OUT:-$root/build/fuzz/$(basename "$here")}"
cxx="${CXX:-clang++}"
launcher=""
command -v ccache > /dev/null 2>&1 && launcher="ccache"
mkdir -p "$out/corpus" "$out/obj"

# fuzz_build NAME SOURCE... [-- EXTRA_FLAGS...]: compiles each source to its own object (so ccache
# reuses them across runs) and links the fuzzer.
fuzz_build() {
  local name="$1"
  shift
  local sources=() extra=() objects=()
  while [ "$#" -gt 0 ]; do
    if [ "$1" = "--" ]; then
      shift
      extra=("$@")
      break
    fi
    sources+=("$1")
    shift
  done
  local flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
    -fsanitize=float-cast-overflow -fno-sanitize-recover=all -I"$root")
  local compile_flags=() link_flags=()
  for f in "${extra[@]}"; do
    case "$f" in
      -l* | -L* | -Wl,*) link_flags+=("$f") ;;
      *) compile_flags+=("$f") ;;
    esac
  done
  fuzz_sources=("${sources[@]}") fuzz_compile_flags=("${compile_flags[@]}") fuzz_link_flags=("${link_flags[@]}")
  fuzz_compile "$out/obj" "${flags[@]}"
  "$cxx" -fsanitize=fuzzer,address,undefined "${fuzz_objects[@]}" "${link_flags[@]}" -o "$out/$name"
}

# fuzz_compile DIR FLAGS...: compiles fuzz_sources with FLAGS and fuzz_compile_flags into DIR, in
# parallel; the objects are in fuzz_objects.
fuzz_compile() {
  local dir="$1"
  shift
  local pids=()
  fuzz_objects=()
  mkdir -p "$dir"
  for src in "${fuzz_sources[@]}"; do
    local obj="$dir/$(echo "${src#"$root"/}" | tr '/' '_').o"
    fuzz_objects+=("$obj")
    $launcher "$cxx" "$@" "${fuzz_compile_flags[@]}" -c "$src" -o "$obj" &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}

# fuzz_valgrind NAME [MAX_INPUTS]: builds the sources of the last fuzz_build without libFuzzer or
# the sanitizers, with a main that replays files, and runs the seeds and up to MAX_INPUTS (200)
# corpus inputs through it under valgrind; any valgrind error fails.
fuzz_valgrind() {
  local name="$1" max="${2:-200}"
  command -v valgrind > /dev/null || { echo "valgrind is missing: run scripts/setup.sh"; return 1; }
  fuzz_sources+=("$root/fuzz/replay_main.cpp")
  fuzz_compile "$out/obj-plain" -std=c++20 -O1 -gdwarf-4 -I"$root"
  "$cxx" "${fuzz_objects[@]}" "${fuzz_link_flags[@]}" -o "$out/$name-replay"
  local inputs=()
  [ -d "$here/seeds" ] && inputs+=("$here"/seeds/*)
  mapfile -t -O "${#inputs[@]}" inputs < <(find "$out/corpus" -type f | sort | head -n "$max")
  valgrind -q --error-exitcode=1 --exit-on-first-error=yes "$out/$name-replay" "${inputs[@]}"
}

# fuzz_run NAME [OPTIONS...]: fuzzes from the corpus in FUZZ_OUT for $seconds.
fuzz_run() {
  local name="$1"
  shift
  cd "$out"
  "./$name" -max_total_time="$seconds" -print_final_stats=1 "$@" corpus
}
