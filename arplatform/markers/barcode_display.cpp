/*
 * Turns a record into text, the text into a module grid and the grid into pixels. GenerateBarcode
 * keeps the texture, text and code placement together as member state, which Draw and
 * detectionPoints read later. That state changes only after encoding and the size check succeed,
 * so a refused record or rectangle leaves the earlier code and its visibility untouched.
 */
#include "arplatform/markers/barcode_display.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "arplatform/markers/basic_metadata_serializer.h"
#include "arplatform/markers/qr_code.h"
#include "engine/core/log.h"
#include "engine/scene/application.h"

namespace arplatform {

std::optional<std::string> BarcodeDisplay::GenerateBarcode(const MarkerMetadata& record) {
  std::string text;
  QrModules code;
  try {
    text = EncodeMarkerText(record);
    code = EncodeQrCode(text);
  } catch (const std::invalid_argument& e) {
    app().log().Warning(std::string("BarcodeDisplay: no code for ") + record.ToString() + ": " + e.what());
    return std::nullopt;
  }
  const engine::Rect r = screenRect();
  const int width = static_cast<int>(std::floor(r.width)), height = static_cast<int>(std::floor(r.height));
  const int modules = code.size + 2 * kQuietZoneModules;
  // For example, a code of 37 modules takes 45 with its quiet zone, so 900 x 900 pixels give 20
  // pixels per module, a side of 740 and offsets of 80.
  const int module = std::min(width, height) / modules;  // whole pixels per module keep the edges sharp
  if (module < 1) {
    app().log().Warning("BarcodeDisplay: the image of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too small for a code of " + std::to_string(modules) + " modules");
    return std::nullopt;
  }
  auto image = std::make_shared<engine::Texture2D>(width, height);
  image->filterMode = engine::FilterMode::Point;
  image->name = "Barcode";
  image->Fill(engine::Color::white());
  const int side = module * code.size;
  const int x0 = (width - side) / 2, y0 = (height - side) / 2;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (code.IsDark(x / module, y / module)) image->SetPixel(x0 + x, height - 1 - (y0 + y), engine::Color::black());
  image->Apply();
  texture = image;
  _text = text;
  _codeOffsetX = static_cast<float>(x0);
  _codeOffsetY = static_cast<float>(y0);
  _codeSide = static_cast<float>(side);
  Show();
  return text;
}

engine::Vector2 BarcodeDisplay::centre() const {
  const engine::Rect r = screenRect();
  return {r.x + 0.5f * r.width, r.y + 0.5f * r.height};
}

std::array<engine::Vector2, 4> BarcodeDisplay::detectionPoints() const {
  // The side stays 0 until a first code succeeds.
  if (_codeSide <= 0) {
    const engine::Vector2 c = centre();
    return {c, c, c, c};
  }
  // The texture fills the rectangle pixel for pixel (its size is the rectangle's, floored).
  const engine::Rect r = screenRect();
  // Draw puts the texture at the rectangle's current corner, so these points follow a moved
  // rectangle without a new code.
  const float left = r.x + _codeOffsetX, top = r.y + _codeOffsetY, s = _codeSide;
  return {engine::Vector2{left, top}, {left + s, top}, {left + s, top + s}, {left, top + s}};
}

void BarcodeDisplay::Draw(engine::UIDrawList& list) const {
  if (_showing && texture) list.Image(engine::Rect{screenRect().x, screenRect().y, static_cast<float>(texture->width()),
                                                   static_cast<float>(texture->height())},
                                      texture.get(), color);
}

}  // namespace arplatform
