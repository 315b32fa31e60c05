// RenderTargetDepthProcessor: the platform's depth buffer processor for a render target. It
// feeds a DepthBufferProcessor with every frame of every session of its Application (sessions
// that run with depth enabled deliver buffers), with the target's pixel size as the viewport, so
// that its awarenessStreamUpdated reports each new key frame and, between them, the sampler
// transform for the camera's turn. Dispose (or destruction) stops it. Main-thread only.
#pragma once

#include "arplatform/depth_buffer_processor.h"
#include "arplatform/framerenderer/render_feature_provider.h"
#include "engine/scene/application.h"

namespace arplatform {

class RenderTargetDepthProcessor {
 public:
  RenderTargetDepthProcessor(engine::Application& app, ARRenderTarget target, InterpolationMode mode);
  RenderTargetDepthProcessor(const RenderTargetDepthProcessor&) = delete;
  RenderTargetDepthProcessor& operator=(const RenderTargetDepthProcessor&) = delete;

  DepthBufferProcessor& processor() { return _processor; }
  engine::Event<const DepthBufferProcessor::StreamUpdate&>& awarenessStreamUpdated() {
    return _processor.awarenessStreamUpdated();
  }
  const engine::Matrix4x4& samplerTransform() const { return _processor.samplerTransform(); }
  void Dispose();

 private:
  ARRenderTarget _target;
  DepthBufferProcessor _processor;
  engine::Subscription _created;
  engine::SubscriptionSet _frames;
};

}  // namespace arplatform
