// MeshRenderer: draws the mesh of the MeshFilter on the same object with a material, at the
// object's world pose, for every camera whose culling mask includes the object's layer.
//
// `sharedMaterial` may be shared by many renderers; material() returns this renderer's own copy,
// made on first use (see material.h). No material draws white and lit; no MeshFilter or an empty
// mesh draws nothing. `objectId` is what id render targets receive for this object's pixels.
#pragma once

#include <cstdint>

#include "engine/render/material.h"
#include "engine/scene/component.h"

namespace engine {

class MeshRenderer : public Behaviour<MeshRenderer> {
 public:
  MeshRenderer() = default;

  MaterialPtr sharedMaterial;
  uint32_t objectId = 0;

  Material& material();
  void material(MaterialPtr value) {
    sharedMaterial = std::move(value);
    _own = sharedMaterial;
  }

 private:
  // The sharedMaterial this component owns (made by material() or handed to material(ptr)); a copy owns none.
  Transient<std::weak_ptr<Material>> _own;
};

}  // namespace engine
