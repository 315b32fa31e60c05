#!/usr/bin/env bash
# Fuzzes the JPEG reader of reference images, seeded with the room's poster pictures.
#   fuzz/jpeg/run.sh [SECONDS]     default 6
source "$(dirname "$0")/../common.sh"
fuzz_build jpeg_fuzzer "$here/jpeg_fuzzer.cpp" "$root/arplatform/imagedetection/jpeg_reader.cpp" \
  "$root"/engine/render/texture.cpp "$root"/engine/core/{color,log,format}.cpp -- -ljpeg
cp -n "$root"/assets/environments/images/*.jpg "$out/corpus/" 2>/dev/null || true
fuzz_run jpeg_fuzzer -max_len=16384 -rss_limit_mb=1024
