// Baked shading of the world's objects for the camera picture: each object's mesh, subdivided
// where its faces are large and their occlusion varies, with an ambient-occlusion factor in its
// vertex colours. Floors grow darker where furniture stands on them and in the corners of the
// room (contact shadows), all at no cost per frame: the colours are worked out once, by casting
// short rays from every vertex over the hemisphere of its normal and counting what they hit
// nearby. Faces whose occlusion is even stay whole, so the picture draws few triangles.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/mesh.h"
#include "engine/render/texture.h"

namespace arplatform::sim {

class World;

struct BakedShadingSettings {
  float upFacingEdge = 0.2f;  // longest edge kept on faces looking up (floors, table tops), metres
  float otherEdge = 0.6f;     // on other faces
  int maxLevels = 5;          // a triangle splits into at most 4^maxLevels
  int rays = 16;
  float rayLength = 0.45f;  // metres: occluders farther away do not darken
  float strength = 0.8f;    // darkening of a fully enclosed vertex
  // A triangle is split while the occlusion interpolated over it misses one of the samples inside
  // it (a grid of the edge lengths above) by more than this.
  float tolerance = 0.02f;
};

// A part of an object's shaded picture. Without a texture it is drawn with the object's own
// (tiled) texture, its occlusion in the vertex colours. With one it is a flat textured face whose
// occlusion varies, drawn with this texture of its own (the object's texture over the face with
// the occlusion multiplied in, at a texture scale of one) on the face's few source triangles:
// large triangles, which the software renderer fills far faster than many small ones.
struct ShadedPart {
  std::shared_ptr<const engine::Mesh> mesh;
  engine::TexturePtr texture;
};
using ShadedObject = std::vector<ShadedPart>;

// The parts of every world object, in the order of World::objects(): white vertex colours where
// nothing occludes, darker where something does.
std::vector<ShadedObject> BakeShadedObjects(const World& world, const BakedShadingSettings& settings = {});

}  // namespace arplatform::sim
