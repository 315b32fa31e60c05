// ARDepthRenderer: the depth feature of the custom rendering sample, a render feature provider.
// It turns the platform's depth stream into a single-channel float texture (the latest key
// frame) and the sampler transform of the latest update, hands both (and the depth scale) to the
// frame renderer's material each frame, and switches its two features, "DEPTH_DEBUG" and
// "DEPTH_ZWRITE", on or off as a pair. A plain object: its owner calls Dispose.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "arplatform/ar_enums.h"
#include "arplatform/framerenderer/frame_renderer_material.h"
#include "arplatform/framerenderer/render_feature_provider.h"
#include "arplatform/framerenderer/render_target_depth_processor.h"
#include "engine/render/camera.h"

namespace Korvel::TORVExamples::Rendering {

class ARDepthRenderer final : public arplatform::IRenderFeatureProvider {
 public:
  // `camera` null: the main camera.
  ARDepthRenderer(engine::Camera* camera, arplatform::InterpolationMode mode);
  ~ARDepthRenderer() override;

  arplatform::ARRenderTarget Target() const override { return _renderTarget; }
  void Target(arplatform::ARRenderTarget target) { _renderTarget = std::move(target); }
  const std::set<std::string>& Features() const override { return _features; }
  engine::Event<const arplatform::RenderFeatureChange&>& ActiveFeaturesChanged() override {
    return _activeFeaturesChanged;
  }
  void SetOcclusionEnabled(bool on);
  void UpdateRenderState(arplatform::FrameRendererMaterial& material) override;
  void Dispose();

  const engine::TexturePtr& depthTexture() const { return _depthTexture; }
  const engine::Matrix4x4& depthTransform() const { return _depthTransform; }
  // The handler of the processor's stream updates (public so tests can feed updates).
  void OnAwarenessStreamUpdated(const arplatform::DepthBufferProcessor::StreamUpdate& update);

 private:
  arplatform::ARRenderTarget _renderTarget;
  engine::TexturePtr _depthTexture;
  engine::Matrix4x4 _depthTransform = engine::Matrix4x4::identity();
  std::unique_ptr<arplatform::RenderTargetDepthProcessor> _depthBufferProcessor;
  engine::Event<const arplatform::RenderFeatureChange&> _activeFeaturesChanged;
  std::set<std::string> _features;
  engine::Subscription _streamUpdated;
  bool _disposed = false;
};

}  // namespace Korvel::TORVExamples::Rendering
