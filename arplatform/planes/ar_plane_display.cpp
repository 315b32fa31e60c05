/*
 * Mirrors the session's plane anchors as scene objects, keyed by anchor identifier. The session
 * follower calls Sync, which creates missing objects, moves each to its anchor, has Rebuild remake
 * a mesh when the extent differs, and drops objects whose anchor is gone. A change of session,
 * disabling and destruction go through DestroyObjects, after which a later Sync can start from
 * nothing.
 */
#include "arplatform/planes/ar_plane_display.h"

#include <algorithm>
#include <set>

#include "arplatform/ar_anchor.h"
#include "arplatform/ar_session.h"
#include "engine/render/material.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/application.h"

using namespace engine;

namespace arplatform {

void ARPlaneDisplay::OnEnable() {
  // Both callbacks are set before Start, so the follower has them from its first call on. Planes
  // of the old session are dropped whole, not matched against the new one.
  _follower.onSessionChanged = [this](ARSession*, ARSession*) { DestroyObjects(); };
  _follower.onFrame = [this](ARSession& session, const ARFrame&) { Sync(session); };
  _follower.Start(app());
}

void ARPlaneDisplay::Sync(const ARSession& session) {
  std::set<Guid> seen;
  for (const auto& anchor : session.anchors()) {
    const auto* plane = dynamic_cast<const ARPlaneAnchor*>(anchor.get());
    if (plane == nullptr || plane->removed()) continue;
    seen.insert(plane->identifier());
    auto [it, added] = _planes.try_emplace(plane->identifier());
    PlaneObject& shown = it->second;
    // The second test covers an entry whose object has gone while its anchor remains: it gets a
    // new object and mesh under the same key.
    if (added || !shown.object) {
      if (!_root) _root = Ref<GameObject>(app().CreateObject("ARPlaneRoot"));
      GameObject* object = app().CreateObject("Plane " + plane->identifier().ToString());
      object->transform().SetParent(&_root->transform(), false);
      shown.object = Ref<GameObject>(object);
      shown.mesh = std::make_shared<Mesh>();
      shown.mesh->MarkDynamic();
      object->AddComponent<MeshFilter>()->sharedMesh = shown.mesh;
      auto material = Material::Unlit();
      material->transparent = true;  // the vertex colours carry the translucency
      object->AddComponent<MeshRenderer>()->sharedMaterial = material;
      // No real extent is negative, so the comparison below fails and the new mesh is filled in
      // this same pass.
      shown.shownExtent = {-1, -1, -1};
    }
    const Matrix4x4& pose = plane->transform();
    shown.object->transform().SetPositionAndRotation(pose.GetPosition(), pose.rotation());
    if (shown.shownExtent != plane->extent()) Rebuild(shown, *plane);
  }
  for (auto it = _planes.begin(); it != _planes.end();) {
    if (seen.count(it->first) > 0) {
      ++it;
      continue;
    }
    if (it->second.object) app().Destroy(it->second.object.get());
    // erase returns the following entry, which keeps the loop valid while the map shrinks.
    it = _planes.erase(it);
  }
}

void ARPlaneDisplay::Rebuild(PlaneObject& plane, const ARPlaneAnchor& anchor) {
  // The fill is the extent's rectangle; the outline a band of outlineWidthMetres inside its edge,
  // lifted a millimetre so the two never fight over depth.
  const Vector3 extent = anchor.extent();
  const float hx = extent.x * 0.5f, hz = extent.z * 0.5f;
  // The band stops at half the shorter side. An extent of 1.0 by 0.02 gives 0.01 in place of
  // 0.015, so the inner edges meet in the middle and do not cross.
  const float band = std::min({outlineWidthMetres, hx, hz});
  const float ix = hx - band, iz = hz - band, lift = 0.001f;
  std::vector<Vector3> vertices = {{-hx, 0, -hz},      {hx, 0, -hz},      {hx, 0, hz},      {-hx, 0, hz},
                                   {-hx, lift, -hz},   {hx, lift, -hz},   {hx, lift, hz},   {-hx, lift, hz},
                                   {-ix, lift, -iz},   {ix, lift, -iz},   {ix, lift, iz},   {-ix, lift, iz}};
  std::vector<Color> colors(vertices.size(), outlineColor);
  // Vertices 0 to 3 are the fill, 4 to 7 the outline's outer corners and 8 to 11 its inner ones;
  // the index sums below depend on this order.
  std::fill(colors.begin(), colors.begin() + 4, fillColor);
  std::vector<int> triangles = {0, 2, 1, 0, 3, 2};
  for (int side = 0; side < 4; ++side) {
    // Side 0 gives the triangles 4, 9, 5 and 4, 8, 9, wound like the fill. The remainder joins
    // side 3 back to corners 4 and 8.
    const int o0 = 4 + side, o1 = 4 + (side + 1) % 4, i0 = 8 + side, i1 = 8 + (side + 1) % 4;
    triangles.insert(triangles.end(), {o0, i1, o1, o0, i0, i1});
  }
  plane.mesh->Clear();
  plane.mesh->SetVertices(std::move(vertices));
  plane.mesh->SetColors(std::move(colors));
  plane.mesh->SetTriangles(std::move(triangles));
  plane.mesh->RecalculateNormals();
  plane.mesh->Submit();
  // Recording the extent lets Sync skip the rebuild until the anchor's size changes.
  plane.shownExtent = extent;
}

void ARPlaneDisplay::DestroyObjects() {
  for (auto& [id, plane] : _planes)
    if (plane.object) app().Destroy(plane.object.get());
  _planes.clear();
  if (_root) app().Destroy(_root.get());
  // With the map and root emptied, a repeated call finds nothing to destroy, as when disabling is
  // followed by destruction.
  _root = {};
}

}  // namespace arplatform
