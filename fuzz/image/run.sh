#!/usr/bin/env bash
# Image decoding (PNG through stb, JPEG through the JPEG reader on libjpeg-turbo) under libFuzzer,
# seeded with the pictures in assets/ and crafted JPEGs; then the seeds and part of the corpus
# once more under valgrind, which sees reads of uninitialised memory that AddressSanitizer does not.
source "$(dirname "$0")/../common.sh"
fuzz_build image_fuzzer "$here/image_fuzzer.cpp" "$root/engine/render/image_io.cpp" \
  "$root/engine/render/jpeg_reader.cpp" "$root/engine/render/texture.cpp" "$root"/engine/core/{color,log,format}.cpp \
  -- -I/usr/include/stb -DNDEBUG -ljpeg -ldeflate -lz
find "$root/assets" -name '*.jpg' -size -40k -exec cp -n {} "$out/corpus/" \;
cp -n "$here"/seeds/* "$out/corpus/" 2> /dev/null || true
fuzz_run image_fuzzer -max_len=65536 -rss_limit_mb=2048
fuzz_valgrind image_fuzzer
