/*
 * Turns a screen's pixel size and density into metres and places the screen and body box in the
 * camera frame. ForScreen picks the numbers, and the other methods derive their results from those
 * fields on demand, so a changed field shows in the next call. A pixel reaches the camera frame
 * through PixelToScreenMetres and then ScreenMetresToCamera.
 */
#include "arplatform/phones/phone_geometry.h"

#include <cmath>

namespace arplatform::sim {

namespace {
constexpr float kMetresPerInch = 0.0254f;
}

PhoneGeometry PhoneGeometry::ForScreen(const engine::Screen& screen) {
  PhoneGeometry g;
  // The screen is taken whole or not at all, so pixels and density stay a matching set, and the
  // accepted dpi is a usable divisor.
  if (screen.width > 0 && screen.height > 0 && std::isfinite(screen.dpi) && screen.dpi >= 50 && screen.dpi <= 2000) {
    g.screenWidthPixels = screen.width;
    g.screenHeightPixels = screen.height;
    g.dpi = screen.dpi;
  }
  return g;
}

float PhoneGeometry::screenWidthMetres() const { return static_cast<float>(screenWidthPixels) / dpi * kMetresPerInch; }
float PhoneGeometry::screenHeightMetres() const { return static_cast<float>(screenHeightPixels) / dpi * kMetresPerInch; }

engine::Vector2 PhoneGeometry::PixelToScreenMetres(engine::Vector2 pixel) const {
  const float perPixel = kMetresPerInch / dpi;
  // With the defaults, pixel (540, 960) gives (0, 0) and pixel (0, 0) gives about (-0.033, 0.058);
  // y changes sign because pixels run down.
  return {(pixel.x - 0.5f * static_cast<float>(screenWidthPixels)) * perPixel,
          (0.5f * static_cast<float>(screenHeightPixels) - pixel.y) * perPixel};
}

engine::Vector2 PhoneGeometry::ScreenMetresToPixel(engine::Vector2 metres) const {
  const float pixelsPerMetre = dpi / kMetresPerInch;
  return {metres.x * pixelsPerMetre + 0.5f * static_cast<float>(screenWidthPixels),
          0.5f * static_cast<float>(screenHeightPixels) - metres.y * pixelsPerMetre};
}

engine::Vector3 PhoneGeometry::screenCentre() const {
  const float screenTop = cameraFromTopMetres - bezelTopMetres;
  return {0.0f, screenTop - 0.5f * screenHeightMetres(), -thicknessMetres};
}

engine::Vector3 PhoneGeometry::ScreenMetresToCamera(engine::Vector2 metres) const {
  const engine::Vector3 c = screenCentre();
  return {c.x + metres.x, c.y + metres.y, c.z};
}

engine::Vector3 PhoneGeometry::bodyMin() const {
  const float halfWidth = 0.5f * screenWidthMetres() + bezelSideMetres;
  // With the defaults this is 0.010 - 0.012 - 0.116 - 0.010, about -0.128.
  const float bottom = cameraFromTopMetres - bezelTopMetres - screenHeightMetres() - bezelBottomMetres;
  return {-halfWidth, bottom, -thicknessMetres};
}

engine::Vector3 PhoneGeometry::bodyMax() const {
  const float halfWidth = 0.5f * screenWidthMetres() + bezelSideMetres;
  return {halfWidth, cameraFromTopMetres, 0.0f};
}

}  // namespace arplatform::sim
