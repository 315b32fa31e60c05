#!/usr/bin/env bash
# The camera-path parser (TIME X Y Z YAW PITCH ROLL lines) under libFuzzer.
source "$(dirname "$0")/../common.sh"
fuzz_build camera_path_fuzzer "$here/camera_path_fuzzer.cpp" "$root/arplatform/sim/camera_path.cpp" \
  "$root/engine/core/format.cpp" "$root/engine/core/text_file.cpp" "$root/engine/core/quaternion.cpp"
printf '# recorded\n0 0 1.4 0 0 0 0\n0.5 0.1 1.4 0.2 10 -5 0\n1 0.2 1.5 0.4 20 -10 0\n' > "$out/corpus/seed-path"
fuzz_run camera_path_fuzzer -max_len=4096
