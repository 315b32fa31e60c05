#!/usr/bin/env bash
# The script tokenizer and parser under libFuzzer, seeded with the scenario scripts. The parsers
# of the core, camera and peer commands are linked without the engine: their steps are built, never
# run, so the engine functions those steps would call stay unresolved on purpose.
source "$(dirname "$0")/../common.sh"
fuzz_build script_fuzzer "$here/script_fuzzer.cpp" "$root/app/script.cpp" "$root/app/script_commands.cpp" \
  "$root/app/ar_script_commands.cpp" "$root/app/peer_script_commands.cpp" "$root/arplatform/sharedar/peer_state.cpp" \
  "$root/arplatform/sim/camera_path.cpp" "$root/engine/core/text_file.cpp" \
  "$root/engine/core/format.cpp" "$root/engine/core/quaternion.cpp" "$root/engine/input/key_code.cpp" \
  -- $(pkg-config --cflags imgui sdl2 opencv4 2> /dev/null) -Wl,--unresolved-symbols=ignore-all -Wl,-no-pie -fno-pie
find "$root" -name '*.torvscript' -not -path '*/build/*' -size -8k -exec cp -n {} "$out/corpus/" \;
fuzz_run script_fuzzer -dict="$here/script.dict" -max_len=4096
