// QR codes through ZXing: encoding a text into its module grid, and finding and decoding codes
// in a grey picture with where each one lies.
//
//   QrModules code = EncodeQrCode("aGVsbG8=");          // code.size × code.size modules
//   std::vector<QrDetection> found = FindQrCodes(gray, width, height);
//   for (auto& d : found) use(d.text, d.corners);
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/vector2.h"

namespace arplatform {

// The modules of a code without its quiet zone: size × size, row-major from the top, 1 = dark.
struct QrModules {
  int size = 0;
  std::vector<uint8_t> dark;
  bool IsDark(int column, int row) const { return dark[static_cast<size_t>(row) * size + column] != 0; }
};

// Byte mode, error correction level M. Throws std::invalid_argument when the text does not fit
// in a code (about 2300 bytes) or is empty.
QrModules EncodeQrCode(const std::string& text);

struct QrDetection {
  std::string text;  // the code's bytes as they stand (UTF-8 when the code is text)
  // The outer corners of the module area in picture pixels (x right, y down from the top-left):
  // the code's top-left, top-right, bottom-right and bottom-left corners as it was drawn, so the
  // order tells the code's orientation in the picture.
  std::array<engine::Vector2, 4> corners;
};

// A grey picture (rows from the top) of `code` drawn black on white, centred, with whole pixels
// per module and at least `marginPixels` of white around it; `left`, `top` and `side` give where
// the module area landed. A picture too small for one pixel per module stays white (side 0).
struct QrPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> gray;
  int left = 0, top = 0, side = 0;
};
QrPicture DrawQrCode(const QrModules& code, int width, int height, int marginPixels);

// Every QR code ZXing decodes in the picture (rows from the top, `width` bytes each).
std::vector<QrDetection> FindQrCodes(std::span<const uint8_t> gray, int width, int height);

}  // namespace arplatform
