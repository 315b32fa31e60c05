/*
 * Turns a depth buffer into a single dynamic mesh of small octahedra. Awake creates the mesh and a
 * disabled renderer, so it has to run before anything rebuilds or shows the cloud. OnEnable
 * subscribes to new buffers, for which _depthManager must be set by then. Updates that arrive
 * while the cloud is hidden are skipped, and switching it on rebuilds from the buffer already
 * held.
 */
#include "understanding/depth/depth_point_cloud.h"

#include <algorithm>

#include "arplatform/depth/depth_color_map.h"
#include "engine/render/material.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/game_object.h"

using namespace engine;

namespace Korvel::TORVExamples {

void DepthPointCloud::Awake() {
  _mesh = std::make_shared<Mesh>();
  _mesh->MarkDynamic();
  gameObject().AddComponent<MeshFilter>()->sharedMesh = _mesh;
  auto* renderer = gameObject().AddComponent<MeshRenderer>();
  renderer->material(Material::Unlit());
  renderer->enabled(false);
}

void DepthPointCloud::OnEnable() {
  if (!_depthManager) return;
  _sub = _depthManager->depthBufferUpdated().Subscribe([this](const arplatform::DepthBuffer& buffer) {
    if (_visible) Rebuild(buffer);
  });
}

void DepthPointCloud::visible(bool on) {
  _visible = on;
  if (auto* renderer = gameObject().GetComponent<MeshRenderer>()) renderer->enabled(on);
  // Without a held buffer the mesh and the count stay as they were.
  if (on && _depthManager && _depthManager->depthBufferProcessor().buffer())
    Rebuild(*_depthManager->depthBufferProcessor().buffer());
}

void DepthPointCloud::Rebuild(const arplatform::DepthBuffer& buffer) {
  // Each marker is a small octahedron, visible from every side.
  static constexpr Vector3 kCorners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static constexpr int kFaces[24] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  // A stride of zero or less would keep the loops below from advancing.
  const int step = std::max(1, stride);
  std::vector<Vector3> vertices;
  std::vector<Color> colors;
  std::vector<int> triangles;
  int points = 0;
  // Samples the middle of each block: stride 8 reads pixels 4, 12, 20 and so on.
  for (int y = step / 2; y < buffer.height(); y += step) {
    for (int x = step / 2; x < buffer.width(); x += step) {
      const float depth = buffer.GetDepth(x, y);
      if (depth <= 0.0f || depth >= buffer.maxDepth()) continue;  // nothing seen there
      Vector3 centre = buffer.Unproject({(x + 0.5f) / buffer.width(), (y + 0.5f) / buffer.height()}, depth);
      const int base = static_cast<int>(vertices.size());
      const Color color = arplatform::DepthColor(depth);
      const Color tip(color.r * 0.3f, color.g * 0.3f, color.b * 0.3f, color.a);
      for (int c = 0; c < 6; ++c) {
        // Corners lie half a width from the centre: at 2 m that is 0.012 × 2 × 0.5 = 0.012 m, a
        // marker 2.4 cm wide.
        vertices.push_back(centre + kCorners[c] * (markerSizePerMetre * depth * 0.5f));
        colors.push_back(c == 2 || c == 3 ? tip : color);  // the ±y corners
      }
      for (int index : kFaces) triangles.push_back(base + index);
      ++points;
    }
  }
  _mesh->Clear();
  _mesh->SetVertices(std::move(vertices));
  _mesh->SetColors(std::move(colors));
  _mesh->SetTriangles(std::move(triangles));
  _mesh->RecalculateNormals();
  _mesh->Submit();
  _points = points;
}

}  // namespace Korvel::TORVExamples
