/*
 * Builds the four stock materials: each factory hands its kind, colour and texture to Make, which
 * leaves the texture scale, offset and transparent flag at their defaults.
 */
#include "engine/render/material.h"

namespace engine {

namespace {
MaterialPtr Make(const char* name, MaterialKind kind, Color color, TexturePtr texture) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->kind = kind;
  m->color = color;
  // Passed by value and moved along, so the reference count is not touched again.
  m->mainTexture = std::move(texture);
  return m;
}
}  // namespace

MaterialPtr Material::Lit(Color color, TexturePtr texture) {
  return Make("Lit", MaterialKind::Lit, color, std::move(texture));
}
MaterialPtr Material::Unlit(Color color, TexturePtr texture) {
  return Make("Unlit", MaterialKind::Unlit, color, std::move(texture));
}
MaterialPtr Material::DepthOnly() { return Make("DepthOnly", MaterialKind::DepthOnly, Color::white(), nullptr); }
MaterialPtr Material::Hidden() { return Make("Hidden", MaterialKind::Hidden, Color::white(), nullptr); }

}  // namespace engine
