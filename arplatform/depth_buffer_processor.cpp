/*
 * Keeps the latest depth buffer and answers screen-pixel queries from it. ProcessFrame stores the
 * frame's camera and buffer, rebuilds the screen-to-buffer transform and then notifies
 * subscribers. A query sends its pixel through that transform to a normalised buffer point, then
 * reads depth there under the interpolation mode, or the nearest normal. Because the transform is
 * rebuilt even when a frame brings no buffer, an older buffer still lines up with a camera that
 * has turned. The texture copies bypass the transform and read the buffer directly.
 */
#include "arplatform/depth_buffer_processor.h"

#include <algorithm>
#include <cmath>

#include "arplatform/buffer_sampling.h"

namespace arplatform {

using engine::Vector2;
using engine::Vector3;

namespace {

// Neighbours more than this fraction away from the centre depth lie across an edge and are left out.
constexpr float kEdgeFraction = 0.08f;

// Replaces the caller's pointer when size or format differ, so other holders of the old texture
// keep it unchanged. A matching texture is reused along with whatever filter mode it has.
engine::TexturePtr& Prepare(engine::TexturePtr& texture, int width, int height) {
  if (!texture || texture->width() != width || texture->height() != height ||
      texture->format() != engine::TextureFormat::RFloat) {
    texture = std::make_shared<engine::Texture2D>(width, height, engine::TextureFormat::RFloat);
    // Point filtering keeps lookups from blending depths across object edges.
    texture->filterMode = engine::FilterMode::Point;
  }
  return texture;
}

}  // namespace

void DepthBufferProcessor::SetViewport(int width, int height) {
  _viewportWidth = std::max(0, width);
  _viewportHeight = std::max(0, height);
}

bool DepthBufferProcessor::ProcessFrame(const ARFrame& frame) {
  _camera = frame.camera();
  // The screen size fills in just while no usable viewport is set. Once positive, it stays until
  // SetViewport is called, and setting a zero size brings the screen size back on the next frame.
  if (_viewportWidth <= 0 || _viewportHeight <= 0)
    SetViewport(_camera.model().screenWidth(), _camera.model().screenHeight());
  const auto& depth = frame.depth();
  // Buffers are compared by pointer, so a frame that repeats the held buffer is not a key frame.
  bool key = depth && depth != _buffer;
  if (depth) _buffer = depth;
  if (!_buffer) return false;
  // Pairs the current camera with the pose the buffer was taken from. It must precede the event,
  // so that subscribers calling samplerTransform() or the pixel queries get this frame's mapping.
  _sampler = detail::SamplerTransform(_camera, _buffer->image(), _buffer->cameraTransform());
  _streamUpdated.Invoke(StreamUpdate{_buffer, key, _sampler});
  return key;
}

void DepthBufferProcessor::Clear() {
  _buffer.reset();
  _sampler = engine::Matrix4x4::identity();
}

Vector2 DepthBufferProcessor::BufferPoint(int x, int y) const {
  // Half a pixel is added to aim at the pixel's centre: x = 540 of 1080 gives about 0.5005. The
  // lower bound of 1 avoids dividing by zero before a viewport is set.
  Vector2 screen{(x + 0.5f) / std::max(1, _viewportWidth), (y + 0.5f) / std::max(1, _viewportHeight)};
  Vector2 uv = detail::Apply(_sampler, screen);
  // A screen point that falls beyond the buffer reads its border instead.
  return {std::clamp(uv.x, 0.0f, 1.0f), std::clamp(uv.y, 0.0f, 1.0f)};
}

// Needs a buffer; callers check for one first.
float DepthBufferProcessor::Sample(Vector2 uv) const {
  const sim::SensorImage& image = _buffer->image();
  int cx, cy;
  detail::NearestPixel(image, uv, cx, cy);
  const float centre = image.depth[image.Index(cx, cy)];
  if (_mode == InterpolationMode::None) return centre;
  auto at = [&](int x, int y, float& value) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    value = image.depth[image.Index(x, y)];
    // The tolerance grows with distance: around a centre of 2 m, neighbours within 0.16 m count.
    // NaN fails the comparison and is left out.
    return std::fabs(value - centre) <= kEdgeFraction * centre;
  };
  float sum = 0.0f, weights = 0.0f, value;
  if (_mode == InterpolationMode::Balanced) {
    // Bilinear between the four pixel centres around the point, keeping to one surface.
    float fx = std::clamp(uv.x * image.width - 0.5f, -1.0f, static_cast<float>(image.width));
    // Pixel centres sit at half steps, hence the 0.5: u = 0.5 on a width of 256 gives 127.5, an
    // even mix of columns 127 and 128. The clamp keeps the integer casts in range, and at()
    // rejects the column or row just outside.
    float fy = std::clamp(uv.y * image.height - 0.5f, -1.0f, static_cast<float>(image.height));
    // Clamping does not remove NaN, and casting NaN to int is undefined.
    if (!std::isfinite(fx) || !std::isfinite(fy)) return centre;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        float w = (i ? tx : 1.0f - tx) * (j ? ty : 1.0f - ty);
        if (w > 0.0f && at(x0 + i, y0 + j, value)) sum += w * value, weights += w;
      }
  } else {
    // A 3 × 3 binomial blur around the nearest pixel, keeping to one surface.
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) {
        // Weights are 4 at the centre, 2 at the sides and 1 at the corners, 16 in total.
        float w = static_cast<float>((2 - std::abs(i)) * (2 - std::abs(j)));
        if (at(cx + i, cy + j, value)) sum += w * value, weights += w;
      }
  }
  // Dividing by the weights actually used makes up for neighbours left out; otherwise depths at
  // borders and edges would come out too small.
  return weights > 0.0f ? sum / weights : centre;
}

float DepthBufferProcessor::GetDistance(int x, int y) const {
  if (!_buffer) return 0.0f;
  return Sample(BufferPoint(x, y));
}

Vector3 DepthBufferProcessor::GetWorldPosition(int x, int y) const {
  if (!_buffer) return Vector3::zero();
  Vector2 uv = BufferPoint(x, y);
  // The same point serves for the depth and the ray, and the ray starts from the buffer's own
  // camera pose, not the current one.
  return _buffer->Unproject(uv, Sample(uv));
}

Vector3 DepthBufferProcessor::GetSurfaceNormal(int x, int y) const {
  if (!_buffer) return Vector3::zero();
  int bx, by;
  // Normals come from the nearest pixel in every mode and are not blended.
  detail::NearestPixel(_buffer->image(), BufferPoint(x, y), bx, by);
  return _buffer->GetNormal(bx, by);
}

void DepthBufferProcessor::CopyToAlignedTextureRFloat(engine::TexturePtr& texture,
                                                      engine::ScreenOrientation orientation) const {
  if (!_buffer) return;
  const sim::SensorImage& image = _buffer->image();
  int w, h;
  detail::AlignedSize(image, orientation, w, h);
  auto& values = Prepare(texture, w, h)->values();
  if (_mode == InterpolationMode::None) {
    detail::ForEachAlignedPixel(image, orientation,
                                [&](size_t out, int bx, int by) { values[out] = image.depth[image.Index(bx, by)]; });
  } else {
    detail::ForEachAlignedPixel(image, orientation, [&](size_t out, int bx, int by) {
      // Sampling happens at exact pixel centres, so Balanced returns the pixel's own depth up to
      // rounding, while Smooth does blur.
      values[out] = Sample({(bx + 0.5f) / image.width, (by + 0.5f) / image.height});
    });
  }
  texture->Apply();
}

void DepthBufferProcessor::CopyToTextureRFloat(engine::TexturePtr& texture) const {
  if (!_buffer) return;
  const sim::SensorImage& image = _buffer->image();
  auto& values = Prepare(texture, image.width, image.height)->values();
  std::copy(image.depth.begin(), image.depth.end(), values.begin());
  texture->Apply();
}

}  // namespace arplatform
