// libFuzzer target for the JPEG reader of reference images: any bytes must give a picture or a
// JpegError naming the image, never a crash, an out-of-bounds read or a runaway allocation. A
// picture that decodes must have the size that its frame header states.
#include <cstdint>
#include <cstdlib>

#include "arplatform/imagedetection/jpeg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  arplatform::JpegInfo info;
  try {
    info = arplatform::InspectJpeg(data, size, "fuzz");
  } catch (const arplatform::JpegError&) {
    return 0;
  }
  try {
    auto texture = arplatform::DecodeJpeg(data, size, "fuzz");
    if (texture->width() != info.width || texture->height() != info.height) std::abort();
  } catch (const arplatform::JpegError&) {
  }
  return 0;
}
