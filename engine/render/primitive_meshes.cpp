/*
 * Generates the vertices, normals, UVs and triangles of six basic shapes and keeps one mesh of
 * each type per Application. A generator fills a Builder with vertices, joins their indices into
 * triangles or quads, and calls Finish last to move the data into a Mesh. Winding follows from the
 * vertex normals, so a generator must get its normals right but may list a triangle's corners in
 * either direction. CreatePrimitive uses the kept mesh, while CreatePrimitiveMesh builds a new one
 * on every call.
 */
#include "engine/render/primitive_meshes.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/application.h"
#include "engine/scene/scene.h"

namespace engine {

namespace {

// Collects vertices and orients every triangle clockwise as seen from the side its vertex
// normals point to: the engine's axes are left-handed (x right, y up, z forward), so then the
// edge cross product (b − a) × (c − a) points to that side, as Mesh::RecalculateNormals expects.
class Builder {
 public:
  int Add(Vector3 p, Vector3 n, Vector2 uv) {
    _v.push_back(p);
    _n.push_back(n);
    _uv.push_back(uv);
    return static_cast<int>(_v.size()) - 1;
  }
  void Tri(int a, int b, int c) {
    Vector3 face = Vector3::Cross(_v[b] - _v[a], _v[c] - _v[a]);
    // Corners (-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0) give the face (0, 0, 1); with normals
    // (0, 0, -1) the dot product is -3, so b and c swap. A triangle without area gives 0 and keeps
    // its order.
    if (Vector3::Dot(face, _n[a] + _n[b] + _n[c]) < 0.0f) std::swap(b, c);
    _t.insert(_t.end(), {a, b, c});
  }
  // The corners must follow the outline in either direction, because the split runs along the
  // diagonal from a to c; a crossed order would make the two halves overlap.
  void Quad(int a, int b, int c, int d) {
    Tri(a, b, c);
    Tri(a, c, d);
  }
  // Moves the collected arrays out, so the Builder is spent afterwards.
  std::shared_ptr<Mesh> Finish(const char* name) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->SetVertices(std::move(_v));
    mesh->SetNormals(std::move(_n));
    mesh->SetUVs(std::move(_uv));
    mesh->SetTriangles(std::move(_t));
    mesh->Submit();
    return mesh;
  }

 private:
  std::vector<Vector3> _v, _n;
  std::vector<Vector2> _uv;
  std::vector<int> _t;
};

std::shared_ptr<Mesh> Cube() {
  Builder b;
  // Each face: its normal and two in-plane axes spanning it.
  const std::array<std::array<Vector3, 3>, 6> faces = {{
      {Vector3{1, 0, 0}, Vector3{0, 0, 1}, Vector3{0, 1, 0}},
      {Vector3{-1, 0, 0}, Vector3{0, 0, -1}, Vector3{0, 1, 0}},
      {Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 1}},
      {Vector3{0, -1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, -1}},
      {Vector3{0, 0, 1}, Vector3{-1, 0, 0}, Vector3{0, 1, 0}},
      {Vector3{0, 0, -1}, Vector3{1, 0, 0}, Vector3{0, 1, 0}},
  }};
  // Every face gets four vertices of its own, 24 in all: a corner shared by three faces would need
  // three different normals. For the first face, i0 is (0.5, -0.5, -0.5) and i2 is (0.5, 0.5,
  // 0.5).
  for (const auto& [n, u, v] : faces) {
    Vector3 c = n * 0.5f;
    int i0 = b.Add(c - u * 0.5f - v * 0.5f, n, {0, 0});
    int i1 = b.Add(c + u * 0.5f - v * 0.5f, n, {1, 0});
    int i2 = b.Add(c + u * 0.5f + v * 0.5f, n, {1, 1});
    int i3 = b.Add(c - u * 0.5f + v * 0.5f, n, {0, 1});
    b.Quad(i0, i1, i2, i3);
  }
  return b.Finish("Cube");
}

// Rings of latitude from the top pole to the bottom pole; the upper hemisphere is lifted by
// `halfHeight` and the lower one lowered by it (a capsule), with a band joining them.
std::shared_ptr<Mesh> LatLong(const char* name, float radius, float halfHeight, int segments, int ringsPerHalf) {
  struct Ring {
    float latitude;
    float yOffset;
  };
  std::vector<Ring> rings;
  for (int i = 0; i <= ringsPerHalf; ++i) rings.push_back({90.0f * (1.0f - float(i) / ringsPerHalf), halfHeight});
  // A sphere already has its equator from the loop above, so the lower half starts at 1: with 8
  // rings per half that makes 9 + 8 = 17. A capsule repeats latitude 0 at the lower offset, and
  // the two equal rings bound its straight band.
  for (int i = halfHeight > 0.0f ? 0 : 1; i <= ringsPerHalf; ++i)
    rings.push_back({-90.0f * float(i) / ringsPerHalf, -halfHeight});
  const float totalHeight = 2.0f * (radius + halfHeight);
  Builder b;
  std::vector<int> start;
  for (const Ring& r : rings) {
    start.push_back(-1);
    float lat = r.latitude * Mathf::Deg2Rad;
    // Runs to `segments` inclusive: the last vertex lies where the first one does but has u = 1
    // instead of 0, so the texture does not run backwards across the seam. With 24 segments a ring
    // has 25 vertices.
    for (int s = 0; s <= segments; ++s) {
      float lon = 2.0f * Mathf::PI * float(s) / segments;
      Vector3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
      Vector3 p = n * radius + Vector3{0, r.yOffset, 0};
      int index = b.Add(p, n, {float(s) / segments, (p.y + radius + halfHeight) / totalHeight});
      if (s == 0) start.back() = index;
    }
  }
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    // The vertices of a pole ring practically coincide, so half of each quad there would have no
    // area; one triangle per segment is enough. The tolerance absorbs rounding in the latitude.
    bool topPole = std::fabs(rings[r].latitude) > 89.99f;
    bool bottomPole = std::fabs(rings[r + 1].latitude) > 89.99f;
    for (int s = 0; s < segments; ++s) {
      int a = start[r] + s, bb = start[r] + s + 1, c = start[r + 1] + s + 1, d = start[r + 1] + s;
      if (topPole) {
        b.Tri(a, c, d);
      } else if (bottomPole) {
        b.Tri(a, bb, d);
      } else {
        b.Quad(a, bb, c, d);
      }
    }
  }
  return b.Finish(name);
}

std::shared_ptr<Mesh> Cylinder(int segments) {
  Builder b;
  // Neighbouring segments repeat their common edge with the same radial normal, so the side still
  // shades smoothly.
  for (int s = 0; s < segments; ++s) {
    float l0 = 2.0f * Mathf::PI * float(s) / segments, l1 = 2.0f * Mathf::PI * float(s + 1) / segments;
    Vector3 n0{std::cos(l0), 0, std::sin(l0)}, n1{std::cos(l1), 0, std::sin(l1)};
    float u0 = float(s) / segments, u1 = float(s + 1) / segments;
    int a = b.Add(n0 * 0.5f + Vector3{0, -1, 0}, n0, {u0, 0});
    int c = b.Add(n1 * 0.5f + Vector3{0, -1, 0}, n1, {u1, 0});
    int d = b.Add(n1 * 0.5f + Vector3{0, 1, 0}, n1, {u1, 1});
    int e = b.Add(n0 * 0.5f + Vector3{0, 1, 0}, n0, {u0, 1});
    b.Quad(a, c, d, e);
  }
  // The caps need separate rim vertices because their normals point along y, not outwards. Both
  // caps list their corners in the same order; Tri swaps them for the top one.
  for (float side : {1.0f, -1.0f}) {
    Vector3 n{0, side, 0};
    int centre = b.Add({0, side, 0}, n, {0.5f, 0.5f});
    for (int s = 0; s < segments; ++s) {
      float l0 = 2.0f * Mathf::PI * float(s) / segments, l1 = 2.0f * Mathf::PI * float(s + 1) / segments;
      int p0 = b.Add({0.5f * std::cos(l0), side, 0.5f * std::sin(l0)}, n,
                     {0.5f + 0.5f * std::cos(l0), 0.5f + 0.5f * std::sin(l0)});
      int p1 = b.Add({0.5f * std::cos(l1), side, 0.5f * std::sin(l1)}, n,
                     {0.5f + 0.5f * std::cos(l1), 0.5f + 0.5f * std::sin(l1)});
      b.Tri(centre, p0, p1);
    }
  }
  return b.Finish("Cylinder");
}

std::shared_ptr<Mesh> Plane(int cells) {
  Builder b;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x) {
      float fx = float(x) / cells, fz = float(z) / cells;
      b.Add({10.0f * fx - 5.0f, 0, 10.0f * fz - 5.0f}, {0, 1, 0}, {fx, fz});
    }
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      // Rows hold cells + 1 vertices. With 10 cells, x = 3 and z = 2 give i = 25, and the quad is
      // 25, 26, 37, 36.
      int i = z * (cells + 1) + x;
      b.Quad(i, i + 1, i + cells + 2, i + cells + 1);
    }
  return b.Finish("Plane");
}

std::shared_ptr<Mesh> Quad() {
  Builder b;
  Vector3 n{0, 0, -1};
  int a = b.Add({-0.5f, -0.5f, 0}, n, {0, 0});
  int c = b.Add({0.5f, -0.5f, 0}, n, {1, 0});
  int d = b.Add({0.5f, 0.5f, 0}, n, {1, 1});
  int e = b.Add({-0.5f, 0.5f, 0}, n, {0, 1});
  b.Quad(a, c, d, e);
  return b.Finish("Quad");
}

// Indexed by the numeric value of PrimitiveType, so the array must grow with the enum.
struct BuiltinMeshes {
  std::array<std::shared_ptr<Mesh>, 6> meshes;
};

}  // namespace

const char* PrimitiveTypeName(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Sphere:
      return "Sphere";
    case PrimitiveType::Capsule:
      return "Capsule";
    case PrimitiveType::Cylinder:
      return "Cylinder";
    case PrimitiveType::Cube:
      return "Cube";
    case PrimitiveType::Plane:
      return "Plane";
    case PrimitiveType::Quad:
      return "Quad";
  }
  return "Primitive";
}

std::shared_ptr<Mesh> CreatePrimitiveMesh(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Sphere:
      return LatLong("Sphere", 0.5f, 0.0f, 24, 8);
    case PrimitiveType::Capsule:
      return LatLong("Capsule", 0.5f, 0.5f, 24, 6);
    case PrimitiveType::Cylinder:
      return Cylinder(24);
    case PrimitiveType::Cube:
      return Cube();
    case PrimitiveType::Plane:
      return Plane(10);
    case PrimitiveType::Quad:
      return Quad();
  }
  // Reached for a value outside the enum, which gets a cube.
  return Cube();
}

std::shared_ptr<Mesh> BuiltinMesh(Application& app, PrimitiveType type) {
  auto& slot = app.Statics<BuiltinMeshes>().meshes[static_cast<size_t>(type)];
  // Built on the first request; later calls for the same type return the same mesh.
  if (!slot) slot = CreatePrimitiveMesh(type);
  return slot;
}

GameObject* CreatePrimitive(Scene& scene, PrimitiveType type) {
  GameObject* object = scene.CreateObject(PrimitiveTypeName(type));
  // Assigned to sharedMesh directly, not through mesh(ptr), which would mark the mesh as the
  // filter's own and let edits reach the built-in one. The material is likewise set as shared, so
  // material() copies it first.
  object->AddComponent<MeshFilter>()->sharedMesh = BuiltinMesh(scene.app(), type);
  object->AddComponent<MeshRenderer>()->sharedMaterial = Material::Lit();
  return object;
}

}  // namespace engine
