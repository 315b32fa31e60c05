// ARCameraDriver: put on the scene's AR camera object. With every frame of the current session
// (in the platform-event step, so before any Update) it moves the object to the frame's camera
// pose and gives the object's Camera the projection that lines virtual content up with the
// camera image. Scenes then cast rays and place content with that camera as usual.
#pragma once

#include "arplatform/session_follower.h"
#include "engine/scene/component.h"

namespace arplatform {

class ARCameraDriver : public engine::Behaviour<ARCameraDriver> {
 public:
  void OnEnable() override;
  void OnDisable() override;
  ARSession* session() const { return _follower.session(); }

 private:
  void Wire();

  engine::Transient<SessionFollower> _follower;
};

}  // namespace arplatform
