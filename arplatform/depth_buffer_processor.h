// DepthBufferProcessor: turns a session's depth buffers into answers about the screen: the
// distance, session-space position and surface normal behind a screen pixel, the sampler
// transform from screen to depth-texture coordinates, and copies of the depth into textures.
// Fed frame by frame by its owner (the depth manager, or a renderer), it keeps the latest depth
// buffer (the key frame) and raises awarenessStreamUpdated for every frame once it has one:
// with isKeyFrame when the frame brought a new buffer, otherwise with the sampler transform
// brought up to date for the camera's turn since the key frame.
//
// Pixel queries take pixels of the viewport (the device's screen unless set), origin at the
// bottom-left like touches. Without a buffer they return 0 and zero vectors.
#pragma once

#include <memory>

#include "arplatform/ar_frame.h"
#include "arplatform/depth_buffer.h"
#include "engine/core/event.h"
#include "engine/scene/transient.h"
#include "engine/render/texture.h"

namespace arplatform {

class DepthBufferProcessor {
 public:
  struct StreamUpdate {
    std::shared_ptr<const DepthBuffer> buffer;
    bool isKeyFrame = false;
    engine::Matrix4x4 samplerTransform;
  };

  explicit DepthBufferProcessor(InterpolationMode mode = InterpolationMode::Balanced) : _mode(mode) {}

  InterpolationMode interpolationMode() const { return _mode; }
  void interpolationMode(InterpolationMode mode) { _mode = mode; }
  void SetViewport(int width, int height);
  int viewportWidth() const { return _viewportWidth; }
  int viewportHeight() const { return _viewportHeight; }

  const std::shared_ptr<const DepthBuffer>& buffer() const { return _buffer; }
  // Normalised screen point → normalised depth-buffer point (affine, acting on (u, v, 0, 1)).
  const engine::Matrix4x4& samplerTransform() const { return _sampler; }

  float GetDistance(int x, int y) const;
  engine::Vector3 GetWorldPosition(int x, int y) const;
  engine::Vector3 GetSurfaceNormal(int x, int y) const;

  // Fills a single-channel float texture (metres) aligned with the screen for `orientation`
  // (portrait: the buffer's height across), made or resized when needed. No buffer: unchanged.
  void CopyToAlignedTextureRFloat(engine::TexturePtr& texture, engine::ScreenOrientation orientation) const;
  // Fills a single-channel float texture with the buffer as it is (sensor orientation).
  void CopyToTextureRFloat(engine::TexturePtr& texture) const;

  engine::Event<const StreamUpdate&>& awarenessStreamUpdated() { return _streamUpdated; }

  // Takes the frame's camera and depth; true when it brought a new buffer.
  bool ProcessFrame(const ARFrame& frame);
  void Clear();

 private:
  // Depth at a normalised buffer point under the interpolation mode.
  float Sample(engine::Vector2 uv) const;
  engine::Vector2 BufferPoint(int x, int y) const;

  InterpolationMode _mode;
  int _viewportWidth = 0, _viewportHeight = 0;
  engine::Transient<std::shared_ptr<const DepthBuffer>> _buffer;
  engine::Matrix4x4 _sampler = engine::Matrix4x4::identity();
  ARCamera _camera;
  engine::Event<const StreamUpdate&> _streamUpdated;
};

}  // namespace arplatform
