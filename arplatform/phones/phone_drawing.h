// Draws simulated phones into a CPU camera picture: each phone's body as a dark box and its screen
// as the picture that phone is showing, depth-tested against the picture's depth, so a camera
// that looks at another phone sees what is on its screen (a QR code, for instance) in its pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "arplatform/phones/phone_geometry.h"
#include "arplatform/vision/camera_image.h"
#include "engine/core/matrix4x4.h"

namespace arplatform::sim {

// A grey picture of a whole screen, rows from the top; any size (it is stretched over the screen).
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> gray;
  int64_t frame = -1;  // the device frame it was taken in
  // Bilinear sample at screen uv (0..1, origin at the top-left); black without pixels.
  float Sample(float u, float v) const;
};

struct PhoneView {
  engine::Matrix4x4 cameraToWorld;  // the phone camera's true pose
  PhoneGeometry geometry;
  const ScreenImage* screen = nullptr;  // null: the screen is dark
};

// Draws `phones` into `image` (which must hold depth: 0 means nothing was hit) as seen from
// `cameraToWorld`, writing grey and depth where a phone is in front of what the picture shows.
void DrawPhones(std::span<const PhoneView> phones, const engine::Matrix4x4& cameraToWorld, vision::CameraImage& image);

}  // namespace arplatform::sim
