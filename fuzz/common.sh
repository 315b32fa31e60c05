# Shared by the fuzz/NAME/run.sh scripts: source it, then call fuzz_build and fuzz_run.
#   source "$(dirname "$0")/../common.sh"
#   fuzz_build my_fuzzer "$here/my_fuzzer.cpp" "$root/engine/core/guid.cpp" ...   [-- EXTRA_FLAGS]
#   fuzz_run my_fuzzer [libFuzzer options...]
# Builds with clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, float-cast-overflow
# included; any report aborts), through ccache when it is installed. The binary, corpus and
# findings (crash-*, leak-*, timeout-*) go to FUZZ_OUT; fuzz_run fuzzes for $seconds.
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
  local pids=()
  for src in "${sources[@]}"; do
    local obj="$out/obj/$(echo "${src#"$root"/}" | tr '/' '_').o"
    objects+=("$obj")
    $launcher "$cxx" "${flags[@]}" "${compile_flags[@]}" -c "$src" -o "$obj" &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  "$cxx" -fsanitize=fuzzer,address,undefined "${objects[@]}" "${link_flags[@]}" -o "$out/$name"
}

# fuzz_run NAME [OPTIONS...]: fuzzes from the corpus in FUZZ_OUT for $seconds.
fuzz_run() {
  local name="$1"
  shift
  cd "$out"
  "./$name" -max_total_time="$seconds" -print_final_stats=1 "$@" corpus
}
