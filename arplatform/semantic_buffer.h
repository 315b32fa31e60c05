// SemanticBuffer: one semantic segmentation of a session: per pixel a bit mask of the semantic
// channels seen there (bit i = channel i of SemanticChannelNames()), about 256 × 144, in the
// sensor's landscape orientation with row 0 at the bottom. Immutable and shared like DepthBuffer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arplatform/sim/sensor_image.h"

namespace arplatform {

class SemanticBuffer {
 public:
  SemanticBuffer(std::shared_ptr<const sim::SensorImage> image, const engine::Matrix4x4& cameraTransform);

  int width() const { return _image->width; }
  int height() const { return _image->height; }
  std::span<const uint32_t> masks() const { return _image->channels; }
  // The channel bits at a pixel; 0 outside the buffer.
  uint32_t GetChannelMask(int x, int y) const;
  const std::vector<std::string>& channelNames() const;

  const sim::CameraIntrinsics& intrinsics() const { return _image->intrinsics; }
  engine::ScreenOrientation orientation() const { return _image->orientation; }
  const engine::Matrix4x4& cameraTransform() const { return _cameraTransform; }
  double timestamp() const { return _image->timestamp; }
  const sim::SensorImage& image() const { return *_image; }

 private:
  std::shared_ptr<const sim::SensorImage> _image;
  engine::Matrix4x4 _cameraTransform;
};

}  // namespace arplatform
