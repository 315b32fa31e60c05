/*
 * Keeps the latest semantic buffer and a screen-to-buffer transform, and answers channel queries
 * from the two. ProcessFrame has to run first to supply both. A pixel query goes through
 * BufferPoint to a normalised buffer point, then Coverage gives the share of nearby buffer pixels
 * holding the channel's bit. The texture copy walks the buffer's own pixels instead, so it needs
 * neither viewport nor transform.
 */
#include "arplatform/semantic_buffer_processor.h"

#include <algorithm>
#include <cmath>

#include "arplatform/buffer_sampling.h"
#include "arplatform/semantic_channels.h"

namespace arplatform {

using engine::Vector2;

void SemanticBufferProcessor::SetViewport(int width, int height) {
  _viewportWidth = std::max(0, width);
  _viewportHeight = std::max(0, height);
}

bool SemanticBufferProcessor::ProcessFrame(const ARFrame& frame) {
  const ARCamera& camera = frame.camera();
  // An unset viewport takes the camera model's screen size once and keeps it on later frames;
  // setting either side to zero or less makes the next frame take it again.
  if (_viewportWidth <= 0 || _viewportHeight <= 0)
    SetViewport(camera.model().screenWidth(), camera.model().screenHeight());
  const auto& semantics = frame.semantics();
  // Compares pointers, so a buffer carried over several frames counts as new only once.
  bool fresh = semantics && semantics != _buffer;
  if (semantics) _buffer = semantics;
  // Recomputed even when the buffer is old, because this frame's camera may differ from the one
  // the buffer was taken with.
  if (_buffer) _sampler = detail::SamplerTransform(camera, _buffer->image(), _buffer->cameraTransform());
  return fresh;
}

void SemanticBufferProcessor::Clear() { _buffer.reset(); }

const std::vector<std::string>* SemanticBufferProcessor::channels() const {
  return _buffer ? &SemanticChannelNames() : nullptr;
}

Vector2 SemanticBufferProcessor::BufferPoint(int x, int y) const {
  // Half a pixel is added to aim at the pixel's centre: x = 0 of 1080 gives 0.5 / 1080. The max
  // avoids dividing by zero while no viewport is known.
  Vector2 screen{(x + 0.5f) / std::max(1, _viewportWidth), (y + 0.5f) / std::max(1, _viewportHeight)};
  Vector2 uv = detail::Apply(_sampler, screen);
  return {std::clamp(uv.x, 0.0f, 1.0f), std::clamp(uv.y, 0.0f, 1.0f)};
}

float SemanticBufferProcessor::Coverage(Vector2 uv, int channel) const {
  const sim::SensorImage& image = _buffer->image();
  // `channel` must be a valid bit number; the callers bound it by the name list before coming
  // here.
  const uint32_t bit = 1u << channel;
  int cx, cy;
  detail::NearestPixel(image, uv, cx, cy);
  if (_mode == InterpolationMode::None) return (image.channels[image.Index(cx, cy)] & bit) ? 1.0f : 0.0f;
  int x0 = cx - 1, y0 = cy - 1, size = 3;
  if (_mode == InterpolationMode::Balanced) {
    // The 2 × 2 block of pixel centres around the point.
    // Clamped before the conversion, so a NaN or huge point cannot overflow it.
    auto corner = [](float v, int size) {
      // With width 256, v = 0.5 gives f = 127.5 and corner 127, so pixels 127 and 128 are read. v
      // = 0 gives corner -1. NaN fails the comparison below and also gives -1.
      float f = v * static_cast<float>(size) - 0.5f;
      return f >= -1.0f ? static_cast<int>(std::floor(std::min(f, static_cast<float>(size)))) : -1;
    };
    x0 = corner(uv.x, image.width);
    y0 = corner(uv.y, image.height);
    size = 2;
  }
  int present = 0, total = 0;
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) {
      // Neighbours past an edge repeat the edge pixel, so the total stays 4 or 9 and border pixels
      // weigh more.
      int x = std::clamp(x0 + i, 0, image.width - 1), y = std::clamp(y0 + j, 0, image.height - 1);
      present += (image.channels[image.Index(x, y)] & bit) ? 1 : 0;
      ++total;
    }
  return static_cast<float>(present) / static_cast<float>(total);
}

std::vector<std::string> SemanticBufferProcessor::GetChannelNamesAt(int x, int y) const {
  std::vector<std::string> names;
  if (!_buffer) return names;
  Vector2 uv = BufferPoint(x, y);
  const auto& all = SemanticChannelNames();
  for (size_t c = 0; c < all.size(); ++c)
    if (Coverage(uv, static_cast<int>(c)) >= 0.5f) names.push_back(all[c]);
  return names;
}

bool SemanticBufferProcessor::DoesChannelExistAt(int x, int y, int channel) const {
  if (!_buffer || channel < 0 || channel >= static_cast<int>(SemanticChannelNames().size())) return false;
  return Coverage(BufferPoint(x, y), channel) >= 0.5f;
}

void SemanticBufferProcessor::CopyToAlignedTextureARGB32(int channel, engine::TexturePtr& texture,
                                                         engine::ScreenOrientation orientation) const {
  if (!_buffer || channel < 0 || channel >= static_cast<int>(SemanticChannelNames().size())) return;
  const sim::SensorImage& image = _buffer->image();
  int w, h;
  detail::AlignedSize(image, orientation, w, h);
  if (!texture || texture->width() != w || texture->height() != h || texture->format() != engine::TextureFormat::RGBA8)
    texture = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA8);
  auto& rgba = texture->rgba();
  detail::ForEachAlignedPixel(image, orientation, [&](size_t out, int bx, int by) {
    float a = Coverage({(bx + 0.5f) / image.width, (by + 0.5f) / image.height}, channel);
    uint8_t* p = &rgba[out * 4];
    p[0] = p[1] = p[2] = 255;
    // Rounded to nearest: 5 of 9 pixels give 141.67, stored as 142.
    p[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
  });
  texture->Apply();
}

}  // namespace arplatform
