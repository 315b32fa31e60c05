/*
 * Keeps a flat, textured plane beneath an object's meshes. LateUpdate creates the shadow object
 * when there is none, then Place measures the meshes' world bounds and sets the plane's position,
 * size and opacity. Enabling and disabling only toggle an existing shadow, while OnDestroy removes
 * it. The falloff texture is shared by all shadows, but each shadow gets its own material.
 */
#include "engine/render/contact_shadow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine {

namespace {

// Black with a smooth radial falloff of alpha: full at the centre, none at the rim.
TexturePtr ShadowTexture() {
  static const TexturePtr texture = [] {
    constexpr int kSize = 64;
    auto t = std::make_shared<Texture2D>(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Samples at texel centres, so x runs from -0.984 to 0.984 and the pattern is symmetric.
        float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
        float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
        // Half way out, r = 0.5 gives 0.5625. Without the clamp on r, alpha would rise again in
        // the corners, where the distance exceeds 1.
        float a = (1 - r * r) * (1 - r * r);
        t->SetPixel(x, y, Color(0, 0, 0, a));
      }
    t->name = "contact shadow";
    return t;
  }();
  return texture;
}

}  // namespace

void ContactShadow::OnEnable() {
  // Made in the first LateUpdate: objects are not made while the scene wakes its objects.
  if (_shadow) _shadow->SetActive(true);
}

void ContactShadow::OnDisable() {
  if (_shadow) _shadow->SetActive(false);
}

void ContactShadow::OnDestroy() {
  // The shadow is not parented to this object, so it has to be destroyed explicitly.
  if (_shadow) app().Destroy(_shadow.get());
  _shadow.reset();
}

void ContactShadow::LateUpdate() {
  if (!_shadow) {
    _shadow = app().CreateObject(gameObject().name + " Contact Shadow");
    _shadow->AddComponent<MeshFilter>()->sharedMesh = CreatePrimitiveMesh(PrimitiveType::Plane);
    auto material = Material::Unlit(Color(1, 1, 1, opacity), ShadowTexture());
    material->transparent = true;
    _shadow->AddComponent<MeshRenderer>()->material(material);
  }
  Place();
}

void ContactShadow::Place() {
  if (!_shadow) return;
  std::vector<MeshFilter*> filters;
  // Because the shadow is not a child, its own plane stays out of this search; otherwise the
  // footprint would feed on itself and grow every frame.
  gameObject().GetComponentsInChildren<MeshFilter>(filters);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Inverted bounds: the first vertex replaces them, and if no mesh has vertices lo.x stays above
  // hi.x, which hides the shadow below.
  Vector3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  for (MeshFilter* f : filters) {
    if (!f->sharedMesh || f->sharedMesh->vertices().empty()) continue;
    const Matrix4x4 m = f->transform().localToWorldMatrix();
    for (const Vector3& v : f->sharedMesh->vertices()) {
      Vector3 w = m.MultiplyPoint3x4(v);
      lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
      hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
  }
  _shadow->SetActive(lo.x <= hi.x);
  if (!(lo.x <= hi.x)) return;
  // The plane primitive is 10 × 10: scale it to the footprint times the spread.
  float width = std::max(hi.x - lo.x, hi.z - lo.z) * spread;
  // The height comes from this object's origin, not from lo.y, so a mesh hovering above the origin
  // leaves its shadow on the surface.
  const float surface = transform().position().y;
  _shadow->transform().SetPositionAndRotation({(lo.x + hi.x) * 0.5f, surface + lift, (lo.z + hi.z) * 0.5f},
                                              Quaternion::identity());
  // The longer side sizes both axes: a 1 × 0.5 footprint with spread 2.2 gives a width of 2.2 and
  // a scale of 0.22.
  _shadow->transform().localScale({width / 10.0f, 1.0f, width / 10.0f});
  if (auto* r = _shadow->GetComponent<MeshRenderer>(); r != nullptr && r->sharedMaterial)
    r->sharedMaterial->color.a = opacity;
}

}  // namespace engine
