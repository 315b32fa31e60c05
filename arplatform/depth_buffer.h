// DepthBuffer: one depth estimate of a session: metres along the camera's forward axis per
// pixel, about 256 × 144, in the sensor's landscape orientation with row 0 at the bottom, plus the
// surface normal per pixel and the camera pose (session space) it was taken from. Immutable and
// shared: frames and the depth processor hand out std::shared_ptr<const DepthBuffer>.
// Pixels where nothing was seen read maxDepth().
#pragma once

#include <memory>
#include <span>

#include "arplatform/sim/sensor_image.h"

namespace arplatform {

class DepthBuffer {
 public:
  DepthBuffer(std::shared_ptr<const sim::SensorImage> image, const engine::Matrix4x4& cameraTransform,
              const engine::Matrix4x4& worldToSession);

  int width() const { return _image->width; }
  int height() const { return _image->height; }
  std::span<const float> values() const { return _image->depth; }
  // Metres at a pixel; 0 outside the buffer.
  float GetDepth(int x, int y) const;
  // Unit session-space normal at a pixel, facing the camera; zero outside or where nothing was seen.
  engine::Vector3 GetNormal(int x, int y) const;
  float maxDepth() const { return _image->maxDepth; }

  const sim::CameraIntrinsics& intrinsics() const { return _image->intrinsics; }
  engine::ScreenOrientation orientation() const { return _image->orientation; }
  const engine::Matrix4x4& cameraTransform() const { return _cameraTransform; }
  double timestamp() const { return _image->timestamp; }
  // The session-space point at `depth` metres behind a normalised buffer position.
  engine::Vector3 Unproject(engine::Vector2 bufferUV, float depth) const;

  const sim::SensorImage& image() const { return *_image; }

 private:
  std::shared_ptr<const sim::SensorImage> _image;
  engine::Matrix4x4 _cameraTransform;
  engine::Quaternion _worldToSessionRotation;
};

}  // namespace arplatform
