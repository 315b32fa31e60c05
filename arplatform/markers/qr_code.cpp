/*
 * Turns text into a square grid of modules, paints such a grid into a grey buffer and reads codes
 * back out of one. The three steps share no state, so finding works on any grey buffer, not just
 * one drawn here. Encoding rejects bad input by throwing, while drawing and finding answer it with
 * a white picture or an empty list.
 */
#include "arplatform/markers/qr_code.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <stdexcept>

namespace arplatform {

QrModules EncodeQrCode(const std::string& text) {
  if (text.empty()) throw std::invalid_argument("A QR code needs a text.");
  ZXing::BitMatrix matrix;
  try {
    // Level M (ZXing's 0..8 scale: 2 is L, 4 is M); no margin, one pixel per module.
    matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                 .setEncoding(ZXing::CharacterSet::BINARY)
                 .setEccLevel(4)
                 .setMargin(0)
                 .encode(text, 0, 0);
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string("The text does not fit in a QR code: ") + e.what());
  }
  QrModules modules;
  modules.size = matrix.width();
  modules.dark.resize(static_cast<size_t>(modules.size) * modules.size);
  // ZXing's get takes the column first, while the grid is stored row by row.
  for (int r = 0; r < modules.size; ++r)
    for (int c = 0; c < modules.size; ++c) modules.dark[static_cast<size_t>(r) * modules.size + c] = matrix.get(c, r) ? 1 : 0;
  return modules;
}

QrPicture DrawQrCode(const QrModules& code, int width, int height, int marginPixels) {
  QrPicture p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  p.gray.assign(static_cast<size_t>(p.width) * p.height, 255);
  if (code.size <= 0) return p;
  // Whole-number division keeps modules equally wide. A 640 × 480 picture with margin 10 and a
  // 21-module code gives 460 / 21 = 21 pixels per module, so side 441, left 99 and top 19.
  const int module = (std::min(p.width, p.height) - 2 * std::max(marginPixels, 0)) / code.size;
  if (module < 1) return p;
  p.side = module * code.size;
  p.left = (p.width - p.side) / 2;
  p.top = (p.height - p.side) / 2;
  for (int y = 0; y < p.side; ++y)
    for (int x = 0; x < p.side; ++x)
      if (code.IsDark(x / module, y / module)) p.gray[static_cast<size_t>(p.top + y) * p.width + p.left + x] = 0;
  return p;
}

std::vector<QrDetection> FindQrCodes(std::span<const uint8_t> gray, int width, int height) {
  std::vector<QrDetection> found;
  if (width <= 0 || height <= 0 || gray.size() < static_cast<size_t>(width) * height) return found;
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryRotate(false);
  hints.setCharacterSet("BINARY");
  // The view borrows the pixels, so `gray` has to stay alive until decoding ends.
  const ZXing::ImageView view(gray.data(), width, height, ZXing::ImageFormat::Lum);
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
    if (!result.isValid()) continue;
    QrDetection d;
    const auto& bytes = result.bytes();
    d.text.assign(bytes.begin(), bytes.end());
    const auto& p = result.position();
    for (int i = 0; i < 4; ++i) d.corners[static_cast<size_t>(i)] = {static_cast<float>(p[i].x), static_cast<float>(p[i].y)};
    found.push_back(std::move(d));
  }
  return found;
}

}  // namespace arplatform
