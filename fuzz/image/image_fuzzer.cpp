// libFuzzer target for image decoding (PNG through stb, JPEG through the JPEG reader, into
// RGBA8): any bytes decode to a texture whose pixel buffer matches its size, a JPEG to the size
// its frame header states, or fail with an error that says why.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/render/image_io.h"
#include "engine/render/jpeg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    engine::TexturePtr texture = engine::DecodeImage(data, size, "fuzz");
    if (!texture || texture->width() <= 0 || texture->height() <= 0) std::abort();
    if (texture->rgba().size() != static_cast<size_t>(texture->width()) * texture->height() * 4) std::abort();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
      const engine::JpegInfo info = engine::InspectJpeg(data, size, "fuzz");
      if (texture->width() != info.width || texture->height() != info.height) std::abort();
    }
  } catch (const std::exception& e) {
    if (std::string(e.what()).empty()) std::abort();
  }
  return 0;
}
