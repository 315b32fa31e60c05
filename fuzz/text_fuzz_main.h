// Shared body of the fuzz targets for text decoders: the input as text goes to `parse`, which
// must return or throw an exception that says what was wrong; anything else (a crash, a
// sanitizer report, an exception without a message) is a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

template <typename Parse>
int FuzzText(const uint8_t* data, size_t size, Parse parse) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    parse(text);
  } catch (const std::exception& e) {
    if (e.what()[0] == '\0') {
      std::fprintf(stderr, "an error without a message\n");
      std::abort();
    }
  }
  return 0;
}
