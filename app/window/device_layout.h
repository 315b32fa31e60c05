// Where each device's screen sits in the window: all devices side by side at one scale that fits
// them into the window above the status line, centred, with a gap between them. Coordinates are
// drawable pixels with the origin at the top-left corner; device points are the device's logical
// screen pixels, also top-left (as Input's feeding calls take them).
#pragma once

#include <optional>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/vector2.h"

namespace torv {

struct DeviceHit {
  int device = -1;
  engine::Vector2 point;  // logical screen pixels, origin top-left
};

class DeviceLayout {
 public:
  static constexpr float kGap = 12.0f;

  // `screens`: each device's logical screen size in pixels.
  void Update(const std::vector<engine::Vector2>& screens, float windowWidth, float windowHeight, float statusHeight);

  int count() const { return static_cast<int>(_viewports.size()); }
  // The device's screen in the window.
  const engine::Rect& viewport(int device) const { return _viewports[static_cast<size_t>(device)]; }
  // Window pixels per logical pixel (the same for every device).
  float scale() const { return _scale; }
  // The device under a window point, if any.
  std::optional<DeviceHit> Hit(engine::Vector2 windowPoint) const;
  // A window point in a given device's logical pixels, clamped onto its screen (drags that leave it).
  engine::Vector2 ToDevice(int device, engine::Vector2 windowPoint) const;
  // A device's logical point in the window (the reverse of ToDevice on its screen).
  engine::Vector2 FromDevice(int device, engine::Vector2 devicePoint) const;
  // Window size that shows the devices at `scale`.
  static engine::Vector2 SizeFor(const std::vector<engine::Vector2>& screens, float scale, float statusHeight);

 private:
  std::vector<engine::Vector2> _screens;
  std::vector<engine::Rect> _viewports;
  float _scale = 1.0f;
};

}  // namespace torv
