// BarcodeDisplay: an on-screen image that shows a marker record as a QR code. Generating encodes
// the record (BasicMetadataSerializer, then Base64), draws the code black on white with a quiet
// zone of four modules into a texture as large as the image's on-screen rectangle, and shows it.
// The code's centre and its four outer corners ("detection points") are reported in screen
// pixels (x right, y down from the screen's top-left), which a host turns into positions on its
// screen for scanners to align to.
//
//   auto* display = object.AddComponent<BarcodeDisplay>();
//   display->rect = {90, 510, 900, 900};
//   if (auto text = display->GenerateBarcode(record)) log(*text);
//   display->Hide();
#pragma once

#include <array>
#include <optional>
#include <string>

#include "arplatform/markers/marker_metadata.h"
#include "engine/ui/widgets.h"

namespace arplatform {

class BarcodeDisplay : public engine::Behaviour<BarcodeDisplay, engine::RawImage> {
 public:
  static constexpr int kQuietZoneModules = 4;

  // A code on screen is for cameras, not fingers: touches go through it.
  BarcodeDisplay() { raycastTarget = false; }

  // Generates the code for `record` and shows it at once. Returns the code's text, or nothing
  // (with a warning naming the reason) when the record cannot be encoded or the rectangle is too
  // small for one pixel per module.
  std::optional<std::string> GenerateBarcode(const MarkerMetadata& record);
  void Show() { showing(true); }
  void Hide() { showing(false); }
  bool isShowing() const { return _showing; }

  // The rectangle's centre on screen, pixels.
  engine::Vector2 centre() const;
  // The code's top-left, top-right, bottom-right and bottom-left outer corners on screen, pixels;
  // all at the centre before a code was generated.
  std::array<engine::Vector2, 4> detectionPoints() const;
  const std::string& encodedText() const { return _text; }

  void Draw(engine::UIDrawList& list) const override;

 private:
  void showing(bool value) { _showing = value; }

  engine::Transient<bool> _showing;
  std::string _text;
  // The module area inside the rectangle: offset from its top-left and side, in pixels.
  float _codeOffsetX = 0, _codeOffsetY = 0, _codeSide = 0;
};

}  // namespace arplatform
