#!/usr/bin/env bash
# Fuzzes the input-action definition reader (see fuzz/README.md).
source "$(dirname "$0")/../common.sh"
engine=(
  "$root"/engine/input/{input_action_parser,input_actions,enhanced_touch,control_path,input,key_code}.cpp
  "$root"/engine/scene/{application,scene,game_object,component,component_registry,transform,routine}.cpp
  "$root"/engine/core/{quaternion,matrix4x4,color,guid,random,log,format,mesh,debug_draw}.cpp
)
fuzz_build input_actions_fuzzer "$here/input_actions_fuzzer.cpp" "${engine[@]}"
fuzz_run input_actions_fuzzer -dict="$here/input_actions.dict" -max_len=4096
