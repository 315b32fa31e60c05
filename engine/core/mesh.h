// CPU-side triangle mesh shared by rendering (drawn) and physics (triangle-mesh colliders).
// Data stays readable after Submit(); the renderer uploads a mesh again whenever its version
// changes. Triangles index into the vertex list, three indices per triangle, clockwise seen from
// the front: in the engine's left-handed axes the edge cross product (v1 − v0) × (v2 − v0) then
// points to the front, which is where RecalculateNormals points and which side ray casts hit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/vector2.h"
#include "engine/core/vector3.h"

namespace engine {

class Mesh {
 public:
  std::string name;

  void Clear();
  void SetVertices(std::vector<Vector3> vertices);
  void SetTriangles(std::vector<int> triangles);
  void SetNormals(std::vector<Vector3> normals);
  void SetColors(std::vector<Color> colors);
  void SetUVs(std::vector<Vector2> uvs);
  // Flat-per-vertex normals averaged from the faces touching each vertex.
  void RecalculateNormals();
  // Marks the data complete; bumps the version so renderers upload it again.
  void Submit() { ++_version; }
  // Hint that the mesh changes often (the renderer keeps a streaming buffer for it).
  void MarkDynamic() { _dynamic = true; }
  // For a mesh that is one part of a closed surface whose other parts are other meshes: the sign
  // of the volume the whole encloses (the sum of v0 · (v1 × v2) over its triangles), so the
  // renderer culls the part's back faces as it does a closed mesh's. 0 (the default): the
  // renderer works it out from this mesh alone (a closed mesh) or draws both sides.
  void SetClosedSurfaceSign(int sign) { _closedSurfaceSign = sign < 0 ? -1 : sign > 0 ? 1 : 0; }
  int closedSurfaceSign() const { return _closedSurfaceSign; }

  const std::vector<Vector3>& vertices() const { return _vertices; }
  const std::vector<int>& triangles() const { return _triangles; }
  const std::vector<Vector3>& normals() const { return _normals; }
  const std::vector<Color>& colors() const { return _colors; }
  const std::vector<Vector2>& uvs() const { return _uvs; }
  size_t vertexCount() const { return _vertices.size(); }
  size_t triangleCount() const { return _triangles.size() / 3; }
  uint64_t version() const { return _version; }
  bool dynamic() const { return _dynamic; }
  // Axis-aligned bounds of the vertices; zero extents for an empty mesh.
  void GetBounds(Vector3& min, Vector3& max) const;

 private:
  std::vector<Vector3> _vertices;
  std::vector<int> _triangles;
  std::vector<Vector3> _normals;
  std::vector<Color> _colors;
  std::vector<Vector2> _uvs;
  uint64_t _version = 0;
  bool _dynamic = false;
  int _closedSurfaceSign = 0;
};

}  // namespace engine
