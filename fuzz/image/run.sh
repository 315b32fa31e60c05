#!/usr/bin/env bash
# Image decoding (PNG and JPEG) under libFuzzer, seeded with the pictures in assets/.
# Built as the program is (NDEBUG), and without UBSan's bounds and shift checks: the stb_image
# release Debian ships indexes its own tables out of range on some corrupt JPEGs (reads inside
# its decoder state, found by this target); AddressSanitizer still reports any access outside an
# allocation, which is how the table overflow that DecodeImage now refuses was found.
source "$(dirname "$0")/../common.sh"
fuzz_build image_fuzzer "$here/image_fuzzer.cpp" "$root/engine/render/image_io.cpp" "$root/engine/render/texture.cpp" \
  "$root/engine/core/color.cpp" -- -I/usr/include/stb -DNDEBUG -fno-sanitize=bounds,shift
find "$root/assets" -name '*.jpg' -size -40k -exec cp -n {} "$out/corpus/" \;
cp -n "$here"/seeds/* "$out/corpus/" 2> /dev/null || true
fuzz_run image_fuzzer -max_len=65536 -rss_limit_mb=2048
