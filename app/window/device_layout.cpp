/*
 * Fits the devices' screens into the window and converts points between the two. Update works out
 * one shared scale and a rectangle per screen, which hit testing and both conversions then read,
 * so it must run again whenever the window or a screen changes size. SizeFor goes the other way,
 * from a scale to a window size, and needs no prior layout.
 */
#include "app/window/device_layout.h"

#include <algorithm>

namespace torv {

using engine::Rect;
using engine::Vector2;

void DeviceLayout::Update(const std::vector<Vector2>& screens, float windowWidth, float windowHeight,
                          float statusHeight) {
  _screens = screens;
  _viewports.clear();
  if (screens.empty()) return;
  float totalWidth = 0.0f, tallest = 0.0f;
  for (Vector2 s : screens) {
    totalWidth += s.x;
    tallest = std::max(tallest, s.y);
  }
  const float gaps = kGap * static_cast<float>(screens.size() + 1);
  const float areaHeight = std::max(1.0f, windowHeight - statusHeight - 2.0f * kGap);
  const float areaWidth = std::max(1.0f, windowWidth - gaps);
  // The tighter direction wins: two 1080x1920 screens in a 1000x900 window with a status line of
  // 26 give min(964/2160, 850/1920), about 0.443. The lower bound keeps the scale above zero,
  // because ToDevice divides by it.
  _scale = std::max(1e-3f, std::min(areaWidth / std::max(1.0f, totalWidth), areaHeight / std::max(1.0f, tallest)));
  const float usedWidth = totalWidth * _scale + gaps;
  // usedWidth already includes the outer gaps, so kGap steps over the left one. A row wider than
  // the window starts at the left edge instead of a negative x.
  float x = std::max(0.0f, (windowWidth - usedWidth) * 0.5f) + kGap;
  const float areaTop = kGap;
  for (Vector2 s : screens) {
    float w = s.x * _scale, h = s.y * _scale;
    _viewports.push_back(Rect(x, areaTop + (areaHeight - h) * 0.5f, w, h));
    x += w + kGap;
  }
}

std::optional<DeviceHit> DeviceLayout::Hit(Vector2 windowPoint) const {
  for (int i = 0; i < count(); ++i)
    if (viewport(i).Contains(windowPoint)) return DeviceHit{i, ToDevice(i, windowPoint)};
  return std::nullopt;
}

// The index is not checked, and the screen must be at least one pixel each way for std::clamp's
// bounds to be in order. A 1080-wide screen yields x from 0 to 1079.
Vector2 DeviceLayout::ToDevice(int device, Vector2 windowPoint) const {
  const Rect& r = viewport(device);
  const Vector2 screen = _screens[static_cast<size_t>(device)];
  Vector2 p = (windowPoint - r.position()) / _scale;
  return {std::clamp(p.x, 0.0f, screen.x - 1.0f), std::clamp(p.y, 0.0f, screen.y - 1.0f)};
}

Vector2 DeviceLayout::FromDevice(int device, Vector2 devicePoint) const {
  return viewport(device).position() + devicePoint * _scale;
}

Vector2 DeviceLayout::SizeFor(const std::vector<Vector2>& screens, float scale, float statusHeight) {
  float totalWidth = 0.0f, tallest = 0.0f;
  for (Vector2 s : screens) {
    totalWidth += s.x;
    tallest = std::max(tallest, s.y);
  }
  return {totalWidth * scale + kGap * static_cast<float>(screens.size() + 1),
          tallest * scale + statusHeight + 2.0f * kGap};
}

}  // namespace torv
