// FrameRendererService: the per-device hook through which an enabled ARFrameRenderer draws.
// Before the screen is composed it renders the camera image (ARCameraBackground's picture of the
// world, which then no longer shows by itself) and sets the RenderSystem's background pass to the
// renderer's material. The last renderer enabled draws; with none, the platform's camera
// background is back. app.Service<FrameRendererService>(); main-thread only.
#pragma once

#include <vector>

#include "engine/scene/application.h"

namespace arplatform {

class ARFrameRenderer;

class FrameRendererService : public engine::ApplicationService {
 public:
  explicit FrameRendererService(engine::Application& app) : _app(app) {}

  // After ARCameraBackground, before the RenderSystem composes.
  int order() const override { return 950; }
  void OnRender() override;

  void Register(ARFrameRenderer* renderer);
  void Unregister(ARFrameRenderer* renderer);
  ARFrameRenderer* active() const { return _renderers.empty() ? nullptr : _renderers.back(); }
  int64_t picturesDrawn() const { return _drawn; }

 private:
  void Release();

  engine::Application& _app;
  std::vector<ARFrameRenderer*> _renderers;
  bool _holdsBackground = false;
  int64_t _drawn = 0;
};

}  // namespace arplatform
