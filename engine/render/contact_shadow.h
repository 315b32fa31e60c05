// ContactShadow: a soft dark patch on the surface under a virtual object that rests on it, so the
// object reads as standing on the floor rather than floating over the camera image. Put it on an
// object whose origin is where it touches the surface (a placed object's hit point, a
// character's feet); it keeps a flat, blended shadow object of its own at that height, centred
// under the object's meshes (this object and its children) and as wide as their footprint times
// `spread`, following the object every frame. The shadow hides with the object and goes with it.
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {

class ContactShadow : public Behaviour<ContactShadow> {
 public:
  float opacity = 0.7f;  // darkness at the centre
  float spread = 2.2f;   // shadow width over the footprint width
  float lift = 0.002f;   // metres above the surface, clear of it at every angle

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnDestroy() override;

  GameObject* shadowObject() const { return _shadow.get(); }

 private:
  void Place();

  // A Ref: the scene may destroy the shadow before the object (a scene unload).
  Transient<Ref<GameObject>> _shadow;
};

}  // namespace engine
