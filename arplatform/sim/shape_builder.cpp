/*
 * Builds the mesh of an environment object in two steps: the shape is generated, or copied from a
 * source mesh, around its own origin in a Builder, and then moved into environment coordinates.
 * Size is applied in the first step, so the pose that follows only rotates and translates.
 * Vertices, normals and uvs grow together through Add, which lets one index serve all three.
 * Generated shapes keep the normals they were built with, while copied meshes have theirs
 * recomputed.
 */
#include "arplatform/sim/shape_builder.h"

#include <cmath>
#include <vector>

#include "engine/core/matrix4x4.h"

namespace arplatform::sim {

using engine::Matrix4x4;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kCylinderSegments = 24;
constexpr int kSphereSegments = 16;

struct Builder {
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Vector2> uvs;
  std::vector<int> triangles;

  int Add(Vector3 p, Vector3 n, Vector2 uv) {
    vertices.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    return static_cast<int>(vertices.size()) - 1;
  }
  // Keeps the winding facing along `outward`.
  void Triangle(int a, int b, int c, Vector3 outward) {
    // The cross product shows which way the corners a, b, c face; if that is against outward,
    // swapping two of them turns the triangle round. Callers may thus pass corners in either
    // order, and outward need only lie on the correct side.
    Vector3 face = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    if (Vector3::Dot(face, outward) < 0.0f) std::swap(b, c);
    triangles.insert(triangles.end(), {a, b, c});
  }
  // A rectangle centred at `c` with half-axes `right` and `up` (as seen from outside) facing `n`.
  void Face(Vector3 c, Vector3 right, Vector3 up, Vector3 n) {
    int i0 = Add(c - right - up, n, {0, 0});
    int i1 = Add(c + right - up, n, {1, 0});
    int i2 = Add(c + right + up, n, {1, 1});
    int i3 = Add(c - right + up, n, {0, 1});
    Triangle(i0, i1, i2, n);
    Triangle(i0, i2, i3, n);
  }
};

// Each side gets four vertices of its own, 24 in all, because a corner shared by three sides could
// not hold three different normals.
void Box(Builder& b, Vector3 h) {
  const Vector3 x{h.x, 0, 0}, y{0, h.y, 0}, z{0, 0, h.z};
  b.Face(z, -x, y, {0, 0, 1});  // seen from +z: screen right is −x
  b.Face(-z, x, y, {0, 0, -1});
  b.Face(x, z, y, {1, 0, 0});
  b.Face(-x, -z, y, {-1, 0, 0});
  b.Face(y, x, z, {0, 1, 0});  // seen from above with +z at the top
  b.Face(-y, -x, z, {0, -1, 0});
}

void Cylinder(Builder& b, Vector3 h) {
  const int n = kCylinderSegments;
  for (int i = 0; i < n; ++i) {
    float a0 = 2.0f * engine::Mathf::PI * i / n, a1 = 2.0f * engine::Mathf::PI * (i + 1) / n;
    Vector3 d0{std::sin(a0), 0, std::cos(a0)}, d1{std::sin(a1), 0, std::cos(a1)};
    Vector3 p0{d0.x * h.x, 0, d0.z * h.z}, p1{d1.x * h.x, 0, d1.z * h.z};
    // Dividing by the half-axes gives the normal of an ellipse. With h.x = 2 and h.z = 1, the 45°
    // direction (0.71, 0, 0.71) becomes (0.45, 0, 0.89), leaning towards the flatter side. Neither
    // half-axis may be zero.
    Vector3 n0 = Vector3{d0.x / h.x, 0, d0.z / h.z}.normalized(), n1 = Vector3{d1.x / h.x, 0, d1.z / h.z}.normalized();
    // Segments do not share vertices, so the last one can end at u = 1 while the first starts at
    // 0.
    float u0 = static_cast<float>(i) / n, u1 = static_cast<float>(i + 1) / n;
    int s0 = b.Add(p0 - Vector3{0, h.y, 0}, n0, {u0, 0});
    int s1 = b.Add(p1 - Vector3{0, h.y, 0}, n1, {u1, 0});
    int s2 = b.Add(p1 + Vector3{0, h.y, 0}, n1, {u1, 1});
    int s3 = b.Add(p0 + Vector3{0, h.y, 0}, n0, {u0, 1});
    Vector3 out = (n0 + n1).normalized();
    b.Triangle(s0, s1, s2, out);
    b.Triangle(s0, s2, s3, out);
    // Cap wedges need vertices of their own, since their normals are vertical. Their uvs use the
    // unit direction, so the texture circle stays round on an elliptical cylinder.
    for (float side : {1.0f, -1.0f}) {
      Vector3 capN{0, side, 0};
      int c = b.Add({0, side * h.y, 0}, capN, {0.5f, 0.5f});
      int e0 = b.Add(p0 + Vector3{0, side * h.y, 0}, capN, {0.5f + d0.x * 0.5f, 0.5f + d0.z * 0.5f});
      int e1 = b.Add(p1 + Vector3{0, side * h.y, 0}, capN, {0.5f + d1.x * 0.5f, 0.5f + d1.z * 0.5f});
      b.Triangle(c, e0, e1, capN);
    }
  }
}

void Sphere(Builder& b, Vector3 h) {
  // 16 segments around and 8 bands from top to bottom.
  const int lon = kSphereSegments, lat = kSphereSegments / 2;
  auto point = [&](int i, int j, Vector3& n) {
    float theta = engine::Mathf::PI * j / lat;  // from the top
    float phi = 2.0f * engine::Mathf::PI * i / lon;
    Vector3 d{std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)};
    n = Vector3{d.x / h.x, d.y / h.y, d.z / h.z}.normalized();
    return Vector3{d.x * h.x, d.y * h.y, d.z * h.z};
  };
  for (int j = 0; j < lat; ++j) {
    for (int i = 0; i < lon; ++i) {
      Vector3 n00, n10, n01, n11;
      Vector3 p00 = point(i, j, n00), p10 = point(i + 1, j, n10), p01 = point(i, j + 1, n01),
              p11 = point(i + 1, j + 1, n11);
      float u0 = static_cast<float>(i) / lon, u1 = static_cast<float>(i + 1) / lon;
      float v0 = 1.0f - static_cast<float>(j) / lat, v1 = 1.0f - static_cast<float>(j + 1) / lat;
      int a = b.Add(p00, n00, {u0, v0}), c = b.Add(p10, n10, {u1, v0});
      int d = b.Add(p01, n01, {u0, v1}), e = b.Add(p11, n11, {u1, v1});
      Vector3 out = (n00 + n10 + n01 + n11).normalized();
      // At the poles two corners coincide, leaving one triangle per segment.
      if (j > 0) b.Triangle(a, c, e, out);
      // In the top band a and c coincide and only a, e, d is left; in the bottom band d and e
      // coincide and only a, c, e is left. That makes 14 triangles per segment, 224 in all.
      if (j < lat - 1) b.Triangle(a, e, d, out);
    }
  }
}

void FromMesh(Builder& b, const engine::Mesh& source, Vector3 scale) {
  const auto& v = source.vertices();
  const auto& n = source.normals();
  const auto& uv = source.uvs();
  // Missing normals and uvs are filled with defaults to keep the arrays parallel. The normals are
  // copied unscaled, which is harmless because BuildObjectMesh recomputes them for this shape.
  for (size_t i = 0; i < v.size(); ++i)
    b.Add(Vector3::Scale(v[i], scale), i < n.size() ? n[i] : Vector3::up(), i < uv.size() ? uv[i] : Vector2{});
  const auto& t = source.triangles();
  const int count = static_cast<int>(v.size());
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    // Vertices were copied in order into an empty builder, so source indices still hold. A
    // triangle with an index out of range is dropped whole, as is an incomplete one at the end.
    if (t[i] < 0 || t[i + 1] < 0 || t[i + 2] < 0 || t[i] >= count || t[i + 1] >= count || t[i + 2] >= count) continue;
    b.triangles.insert(b.triangles.end(), {t[i], t[i + 1], t[i + 2]});
  }
}

}  // namespace

// The result is never null: a Mesh object without a source gives a mesh with no vertices.
std::shared_ptr<engine::Mesh> BuildObjectMesh(const EnvironmentObject& object) {
  Builder b;
  Vector3 half = object.size * 0.5f;
  switch (object.shape) {
    case ShapeKind::Box:
      Box(b, half);
      break;
    case ShapeKind::Quad:
      // A quad lies in the xy plane facing −z, so the z part of its size has no effect.
      b.Face({}, {half.x, 0, 0}, {0, half.y, 0}, {0, 0, -1});
      break;
    case ShapeKind::Cylinder:
      Cylinder(b, half);
      break;
    case ShapeKind::Sphere:
      Sphere(b, half);
      break;
    case ShapeKind::Mesh:
      if (object.sourceMesh) FromMesh(b, *object.sourceMesh, object.size);
      break;
  }
  // Into environment coordinates.
  Matrix4x4 pose = Matrix4x4::TRS(object.position, object.rotation, Vector3::one());
  for (auto& p : b.vertices) p = pose.MultiplyPoint3x4(p);
  // Rotation alone is enough for normals, because the pose has no scale.
  for (auto& n : b.normals) n = (object.rotation * n).normalized();
  if (object.shape == ShapeKind::Mesh) {
    // Scaled meshes need normals recomputed from the transformed faces.
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->name = object.name;
    mesh->SetVertices(std::move(b.vertices));
    mesh->SetUVs(std::move(b.uvs));
    mesh->SetTriangles(std::move(b.triangles));
    mesh->RecalculateNormals();
    mesh->Submit();
    return mesh;
  }
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->name = object.name;
  mesh->SetVertices(std::move(b.vertices));
  mesh->SetNormals(std::move(b.normals));
  mesh->SetUVs(std::move(b.uvs));
  mesh->SetTriangles(std::move(b.triangles));
  mesh->Submit();
  return mesh;
}

}  // namespace arplatform::sim
