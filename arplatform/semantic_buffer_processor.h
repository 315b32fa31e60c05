// SemanticBufferProcessor: answers about the semantic channels on screen from a session's
// semantic buffers: the channel names, the names present at a screen pixel, and one channel's
// mask copied into a screen-aligned texture. Fed frame by frame by the semantic segmentation
// manager; keeps the latest buffer. Pixel queries take viewport pixels (the device's screen
// unless set), origin at the bottom-left like touches.
//
// Interpolation: None reads the nearest buffer pixel; Balanced and Smooth count a channel as
// present where it covers at least half of the 2 × 2 (Balanced) or 3 × 3 (Smooth) neighbourhood,
// and give the mask soft edges in the same way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arplatform/ar_frame.h"
#include "arplatform/semantic_buffer.h"
#include "engine/scene/transient.h"
#include "engine/render/texture.h"

namespace arplatform {

class SemanticBufferProcessor {
 public:
  InterpolationMode interpolationMode() const { return _mode; }
  void interpolationMode(InterpolationMode mode) { _mode = mode; }
  void SetViewport(int width, int height);

  const std::shared_ptr<const SemanticBuffer>& buffer() const { return _buffer; }
  const engine::Matrix4x4& samplerTransform() const { return _sampler; }
  // The channel names once a buffer has arrived; null before.
  const std::vector<std::string>* channels() const;
  // Names of the channels present at a viewport pixel, in channel order; empty without a buffer.
  std::vector<std::string> GetChannelNamesAt(int x, int y) const;
  bool DoesChannelExistAt(int x, int y, int channel) const;

  // Copies channel `channel`'s mask into an RGBA texture aligned with the screen for
  // `orientation`: white where present, clear elsewhere. Makes the texture on first use (or when
  // its size no longer fits) and reuses it afterwards. No buffer or an unknown channel: unchanged.
  void CopyToAlignedTextureARGB32(int channel, engine::TexturePtr& texture,
                                  engine::ScreenOrientation orientation) const;

  // Takes the frame's camera and semantics; true when it brought a new buffer.
  bool ProcessFrame(const ARFrame& frame);
  void Clear();

 private:
  // Share of the neighbourhood around a normalised buffer point where `channel` is present.
  float Coverage(engine::Vector2 uv, int channel) const;
  engine::Vector2 BufferPoint(int x, int y) const;

  InterpolationMode _mode = InterpolationMode::None;
  int _viewportWidth = 0, _viewportHeight = 0;
  engine::Transient<std::shared_ptr<const SemanticBuffer>> _buffer;
  engine::Matrix4x4 _sampler = engine::Matrix4x4::identity();
};

}  // namespace arplatform
