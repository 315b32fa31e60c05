// RenderingDemo: the custom rendering sample's scene component. It runs its own AR session from
// the start, and from its buttons starts and stops drawing the camera image through its own
// renderer objects (ARRenderer with an ARDepthRenderer as its only feature provider) and
// switches depth rendering: the depth drawn as a debug view and written into the depth buffer,
// so virtual objects behind real ones are hidden.
#pragma once

#include <memory>
#include <string>

#include "arplatform/ar_session.h"
#include "engine/scene/component.h"
#include "engine/scene/transient.h"
#include "understanding/rendering/ar_depth_renderer.h"
#include "understanding/rendering/ar_renderer.h"

namespace Korvel::TORVExamples::Rendering {

class RenderingDemo : public engine::Behaviour<RenderingDemo> {
 public:
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  void StartARSession();
  // The start and stop buttons.
  void StartRendering();
  void StopRendering();
  // The depth button; returns the label it then reads.
  std::string ToggleDepthRendering();

  ARRenderer* arRenderer() const { return _arRenderer.get(); }
  ARDepthRenderer* arDepthRenderer() const { return _arDepthRenderer.get(); }
  const std::shared_ptr<arplatform::ARSession>& arSession() const { return _arSession; }
  bool renderDepth() const { return _renderDepth; }

 private:
  engine::Transient<std::shared_ptr<arplatform::ARSession>> _arSession;
  engine::Transient<std::unique_ptr<ARRenderer>> _arRenderer;
  engine::Transient<std::unique_ptr<ARDepthRenderer>> _arDepthRenderer;
  bool _renderDepth = false;
};

}  // namespace Korvel::TORVExamples::Rendering
