/*
 * Reads channel bits out of a shared, read-only sensor image and keeps the camera transform beside
 * it; the image must not be null, since size and mask lookups go through it.
 */
#include "arplatform/semantic_buffer.h"

#include "arplatform/semantic_channels.h"

namespace arplatform {

SemanticBuffer::SemanticBuffer(std::shared_ptr<const sim::SensorImage> image, const engine::Matrix4x4& cameraTransform)
    : _image(std::move(image)), _cameraTransform(cameraTransform) {}

uint32_t SemanticBuffer::GetChannelMask(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  return _image->channels[_image->Index(x, y)];
}

const std::vector<std::string>& SemanticBuffer::channelNames() const { return SemanticChannelNames(); }

}  // namespace arplatform
