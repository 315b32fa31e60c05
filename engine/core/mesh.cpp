/*
 * Keeps a mesh's data in separate arrays that are replaced whole, raising the version each time,
 * and derives normals and bounds from them. The setters take arrays of any length, so
 * RecalculateNormals checks each index before using it.
 */
#include "engine/core/mesh.h"

namespace engine {

void Mesh::Clear() {
  _vertices.clear();
  _triangles.clear();
  _normals.clear();
  _colors.clear();
  _uvs.clear();
  ++_version;
}

void Mesh::SetVertices(std::vector<Vector3> vertices) { _vertices = std::move(vertices); ++_version; }
void Mesh::SetTriangles(std::vector<int> triangles) { _triangles = std::move(triangles); ++_version; }
void Mesh::SetNormals(std::vector<Vector3> normals) { _normals = std::move(normals); ++_version; }
void Mesh::SetColors(std::vector<Color> colors) { _colors = std::move(colors); ++_version; }
void Mesh::SetUVs(std::vector<Vector2> uvs) { _uvs = std::move(uvs); ++_version; }

void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(_vertices.size());
  // Stopping at t + 2 leaves out an incomplete last triple: 7 indices give triangles at 0 and 3
  // only.
  for (size_t t = 0; t + 2 < _triangles.size(); t += 3) {
    int i0 = _triangles[t], i1 = _triangles[t + 1], i2 = _triangles[t + 2];
    int count = static_cast<int>(_vertices.size());
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count) continue;
    // Left unnormalised on purpose of weighting: its length is twice the face's area, so larger
    // faces count for more in a vertex's normal.
    Vector3 face = Vector3::Cross(_vertices[i1] - _vertices[i0], _vertices[i2] - _vertices[i0]);
    n[i0] += face;
    n[i1] += face;
    n[i2] += face;
  }
  // A vertex that no valid face touches has a zero sum, and normalized() keeps it zero.
  for (auto& v : n) v = v.normalized();
  _normals = std::move(n);
  ++_version;
}

void Mesh::GetBounds(Vector3& min, Vector3& max) const {
  if (_vertices.empty()) {
    min = max = Vector3::zero();
    return;
  }
  min = max = _vertices[0];
  for (const auto& v : _vertices) {
    min = Vector3::Min(min, v);
    max = Vector3::Max(max, v);
  }
}

}  // namespace engine
