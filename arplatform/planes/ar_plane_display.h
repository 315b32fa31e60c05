// ARPlaneDisplay: a scene component that draws the current session's detected planes while it is
// enabled, so the player sees where content can go. Each plane anchor gets an object
// "Plane <identifier>" under a root object "ARPlaneRoot", posed at the anchor, showing a
// translucent fill of the plane's extent inside a brighter outline along its edge. The display
// follows the anchor every frame, is rebuilt when the plane grows and is removed with the plane.
// Disabling or destroying the component removes every object it made.
//
//   scene.CreateObject("ARPlaneDisplay")->AddComponent<arplatform::ARPlaneDisplay>();
#pragma once

#include <map>
#include <memory>

#include "arplatform/session_follower.h"
#include "engine/core/guid.h"
#include "engine/core/mesh.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace arplatform {

class ARPlaneAnchor;

class ARPlaneDisplay : public engine::Behaviour<ARPlaneDisplay> {
 public:
  engine::Color fillColor{0.55f, 0.85f, 1.0f, 0.18f};
  engine::Color outlineColor{0.8f, 0.95f, 1.0f, 0.85f};
  float outlineWidthMetres = 0.015f;

  int planeObjectCount() const { return static_cast<int>(_planes.size()); }
  engine::GameObject* planeRoot() const { return _root.get(); }

  void OnEnable() override;
  void OnDisable() override { DestroyObjects(); _follower.Stop(); }
  void OnDestroy() override { DestroyObjects(); }

 private:
  struct PlaneObject {
    engine::Ref<engine::GameObject> object;
    std::shared_ptr<engine::Mesh> mesh;
    engine::Vector3 shownExtent;
  };
  void Sync(const ARSession& session);
  void Rebuild(PlaneObject& plane, const ARPlaneAnchor& anchor);
  void DestroyObjects();

  engine::Transient<SessionFollower> _follower;
  engine::Transient<engine::Ref<engine::GameObject>> _root;
  engine::Transient<std::map<engine::Guid, PlaneObject>> _planes;
};

}  // namespace arplatform
