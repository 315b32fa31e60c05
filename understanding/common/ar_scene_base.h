// What every AR sample scene starts with: the AR camera (a Camera driven by the session's frames,
// tagged "MainCamera"), an ARSessionManager that runs the session with the scene's settings, and
// the camera image as the screen's background.
#pragma once

#include <functional>
#include <string>

#include "arplatform/ar_session_manager.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

struct ARSceneBase {
  engine::Camera* camera = nullptr;
  arplatform::ARSessionManager* session = nullptr;
};

ARSceneBase BuildARSceneBase(engine::Scene& scene,
                             arplatform::PlaneDetection planeDetection = arplatform::PlaneDetection::Horizontal);

// A coloured primitive kept as a template (not in the lifecycle), for placing copies.
engine::GameObject* MakeTemplatePrimitive(engine::Scene& scene, const std::string& name, int primitiveType,
                                          engine::Vector3 scale, engine::Color color, bool withCollider);

// A button under `parent` (nullptr: at the top), bound to `handler`; returns its label.
engine::Text* AddSampleButton(engine::Scene& scene, engine::GameObject* parent, const std::string& name,
                              const std::string& label, engine::Rect rect, std::function<void()> handler);

}  // namespace Korvel::TORVExamples
