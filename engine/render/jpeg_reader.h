// The one JPEG decoder of every caller (textures, pictures, reference images, byte buffers of a
// scene), on libjpeg-turbo, which stands up to hostile data. The segment structure is checked
// first (start-of-image marker, segment lengths within the data, a frame header with a sane size
// before the image data, an end-of-image marker after it), so that truncated, empty or foreign
// data is refused with a clear reason instead of being decoded into a half-grey picture; then the
// pixels are decoded, and anything libjpeg finds wrong (a warning included) is an error too.
//
// Every failure is a JpegError whose message names the image: "Cannot read JPEG 'poster': the
// data is truncated (the image data ends without an end-of-image marker)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/render/texture.h"

namespace engine {

class JpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;
  bool progressive = false;
};

// Pictures larger than this along a side are refused before any pixel memory is taken.
constexpr int kMaxJpegSide = 8192;

// Checks the structure of JPEG data; throws JpegError naming `name`.
JpegInfo InspectJpeg(const uint8_t* bytes, size_t size, const std::string& name);
// Checks and decodes JPEG data into an RGBA8 texture named `name` (rows bottom to top).
TexturePtr DecodeJpeg(const uint8_t* bytes, size_t size, const std::string& name);

}  // namespace engine
