// How a mesh's surface is drawn: a colour, an optional texture and a shading kind.
//
// Kinds:
//   Lit       colour × texture × vertex colour, shaded by the device's light (two-sided: the
//             normal is turned towards the viewer, so either triangle winding shows).
//   Unlit     the same colour without shading.
//   DepthOnly invisible, but writes depth (and the object id of id targets): virtual objects
//             behind it are hidden. Used for meshes of real geometry that only occlude.
//   Hidden    draws nothing at all (a mesh kept for physics or later display).
// A material whose colour alpha is below 1, or marked transparent, is blended over what lies
// behind it after all opaque objects, farthest first, without writing depth.
//
// Materials are shared by the renderers that reference them: MeshRenderer::material() makes a
// renderer's own copy on first use (so changing one copy's colour leaves the others alone), while
// sharedMaterial is changed for all of them.
#pragma once

#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/vector2.h"
#include "engine/render/texture.h"

namespace engine {

enum class MaterialKind { Lit, Unlit, DepthOnly, Hidden };

class Material {
 public:
  std::string name = "Material";
  MaterialKind kind = MaterialKind::Lit;
  Color color = Color::white();
  TexturePtr mainTexture;
  // Texture coordinates used = mesh UV × scale + offset.
  Vector2 mainTextureScale = Vector2::one();
  Vector2 mainTextureOffset = Vector2::zero();
  bool transparent = false;

  bool blended() const { return transparent || color.a < 1.0f; }
  bool visible() const { return kind == MaterialKind::Lit || kind == MaterialKind::Unlit; }

  static std::shared_ptr<Material> Lit(Color color = Color::white(), TexturePtr texture = nullptr);
  static std::shared_ptr<Material> Unlit(Color color = Color::white(), TexturePtr texture = nullptr);
  static std::shared_ptr<Material> DepthOnly();
  static std::shared_ptr<Material> Hidden();
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace engine
