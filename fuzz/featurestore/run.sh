#!/usr/bin/env bash
# Fuzzes the feature store's manifest parser, seeded with the shipped manifest.
source "$(dirname "$0")/../common.sh"
fuzz_build feature_manifest_fuzzer "$here/feature_manifest_fuzzer.cpp" "$root/arplatform/preload/feature_store.cpp" \
  "$root/engine/core/data_folder.cpp"
cp -n "$root/assets/features/manifest.json" "$out/corpus/shipped.json" 2> /dev/null || true
fuzz_run feature_manifest_fuzzer
