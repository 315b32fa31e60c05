// libFuzzer target for image decoding (PNG and JPEG into RGBA8): any bytes decode to a texture
// whose pixel buffer matches its size, or fail with an error that says why.
#include <cstdlib>
#include <stdexcept>

#include "engine/render/image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    engine::TexturePtr texture = engine::DecodeImage(data, size, "fuzz");
    if (!texture || texture->width() <= 0 || texture->height() <= 0) std::abort();
    if (texture->rgba().size() != static_cast<size_t>(texture->width()) * texture->height() * 4) std::abort();
  } catch (const std::exception& e) {
    if (std::string(e.what()).empty()) std::abort();
  }
  return 0;
}
