// What one render pass sees: a view (camera pose and projection) and a list of draw items.
// Scenes fill the list from their MeshRenderers; the simulated sensors fill it from the world,
// which lives outside any one Application. Items are only read during the call that takes them.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/matrix4x4.h"
#include "engine/core/mesh.h"
#include "engine/render/material.h"

namespace engine {

struct RenderView {
  // World to view space (x right, y up, looking down +z) and view to clip space.
  Matrix4x4 worldToCamera = Matrix4x4::identity();
  Matrix4x4 projection = Matrix4x4::identity();
  Vector3 position = Vector3::zero();

  // A perspective view from a pose; `aspect` is width / height.
  static RenderView FromPose(Vector3 position, Quaternion rotation, float fovYDegrees, float aspect, float nearZ,
                             float farZ) {
    RenderView v;
    v.worldToCamera = Matrix4x4::TRS(position, rotation, Vector3::one()).inverse();
    v.projection = Matrix4x4::Perspective(fovYDegrees, aspect, nearZ, farZ);
    v.position = position;
    return v;
  }
};

struct DrawItem {
  std::shared_ptr<const Mesh> mesh = nullptr;
  Matrix4x4 localToWorld = Matrix4x4::identity();
  // nullptr draws white and lit.
  std::shared_ptr<const Material> material = nullptr;
  // Written to the id attachment of targets that have one; 0 is what the clear leaves.
  uint32_t objectId = 0;
};

}  // namespace engine
