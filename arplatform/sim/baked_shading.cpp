#include "arplatform/sim/baked_shading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "arplatform/sim/world.h"

namespace arplatform::sim {

namespace {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

// Cosine-weighted directions over the hemisphere around +z, stratified in rings.
std::vector<Vector3> HemisphereDirections(int count) {
  std::vector<Vector3> dirs;
  const float golden = 2.39996323f;
  for (int i = 0; i < count; ++i) {
    float r = std::sqrt((i + 0.5f) / count);
    float phi = golden * static_cast<float>(i);
    dirs.push_back({r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1.0f - r * r))});
  }
  return dirs;
}

struct Key {
  int64_t x, y, z, nx, ny, nz;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    uint64_t h = 1469598103934665603ull;
    for (int64_t v : {k.x, k.y, k.z, k.nx, k.ny, k.nz}) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

class Occlusion {
 public:
  Occlusion(const World& world, const BakedShadingSettings& s)
      : _world(world), _s(s), _dirs(HemisphereDirections(s.rays)) {}

  float At(Vector3 p, Vector3 n) {
    // Vertices shared by neighbouring triangles are worked out once.
    Key key{std::llround(p.x * 1000), std::llround(p.y * 1000), std::llround(p.z * 1000),
            std::llround(n.x * 100),  std::llround(n.y * 100),  std::llround(n.z * 100)};
    auto [it, added] = _cache.try_emplace(key, 1.0f);
    if (added) it->second = Compute(p, n);
    return it->second;
  }

 private:
  float Compute(Vector3 p, Vector3 n) const {
    Vector3 helper = std::fabs(n.y) < 0.9f ? Vector3::up() : Vector3(1, 0, 0);
    Vector3 t = Vector3::Cross(helper, n).normalized();
    Vector3 b = Vector3::Cross(n, t);
    Vector3 origin = p + n * 0.003f;
    float occluded = 0.0f;
    for (const Vector3& d : _dirs) {
      Vector3 dir = t * d.x + b * d.y + n * d.z;
      WorldHit hit;
      if (_world.Raycast(origin, dir, _s.rayLength, hit)) occluded += 1.0f - hit.distance / _s.rayLength;
    }
    return 1.0f - _s.strength * occluded / static_cast<float>(_dirs.size());
  }

  const World& _world;
  const BakedShadingSettings& _s;
  std::vector<Vector3> _dirs;
  std::unordered_map<Key, float, KeyHash> _cache;
};

struct Corner {
  Vector3 p, n;
  Vector2 uv;
};

Corner Lerp3(const Corner& a, const Corner& b, const Corner& c, float u, float v) {
  float w = 1.0f - u - v;
  return {a.p * w + b.p * u + c.p * v, (a.n * w + b.n * u + c.n * v).normalized(), a.uv * w + b.uv * u + c.uv * v};
}

std::shared_ptr<const engine::Mesh> Bake(const engine::Mesh& source, Occlusion& occlusion,
                                         const BakedShadingSettings& s) {
  const auto& v = source.vertices();
  const auto& n = source.normals();
  const auto& uv = source.uvs();
  const auto& tris = source.triangles();
  std::vector<Vector3> positions, normals;
  std::vector<Vector2> uvs;
  std::vector<Color> colours;
  std::vector<int> indices;
  auto corner = [&](int i) {
    return Corner{v[static_cast<size_t>(i)], i < static_cast<int>(n.size()) ? n[static_cast<size_t>(i)] : Vector3::up(),
                  i < static_cast<int>(uv.size()) ? uv[static_cast<size_t>(i)] : Vector2{}};
  };
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    Corner a = corner(tris[t]), b = corner(tris[t + 1]), c = corner(tris[t + 2]);
    Vector3 faceNormal = Vector3::Cross(b.p - a.p, c.p - a.p);
    float longest = std::max({(b.p - a.p).magnitude(), (c.p - b.p).magnitude(), (a.p - c.p).magnitude()});
    bool up = faceNormal.magnitude() > 0 && faceNormal.normalized().y > 0.7f;
    float edge = up ? s.upFacingEdge : s.otherEdge;
    int levels = 0;
    while (levels < s.maxLevels && longest / static_cast<float>(1 << levels) > edge) ++levels;
    const int segments = 1 << levels;
    // A barycentric grid of (segments + 1)(segments + 2) / 2 vertices.
    const int base = static_cast<int>(positions.size());
    auto index = [&](int i, int j) { return base + j * (segments + 1) - j * (j - 1) / 2 + i; };
    for (int j = 0; j <= segments; ++j)
      for (int i = 0; i + j <= segments; ++i) {
        Corner q = Lerp3(a, b, c, static_cast<float>(i) / segments, static_cast<float>(j) / segments);
        float ao = occlusion.At(q.p, q.n);
        positions.push_back(q.p);
        normals.push_back(q.n);
        uvs.push_back(q.uv);
        colours.push_back(Color(ao, ao, ao, 1.0f));
      }
    for (int j = 0; j < segments; ++j)
      for (int i = 0; i + j < segments; ++i) {
        indices.insert(indices.end(), {index(i, j), index(i + 1, j), index(i, j + 1)});
        if (i + j + 1 < segments) indices.insert(indices.end(), {index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)});
      }
  }
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->name = source.name;
  mesh->SetVertices(std::move(positions));
  mesh->SetNormals(std::move(normals));
  mesh->SetUVs(std::move(uvs));
  mesh->SetColors(std::move(colours));
  mesh->SetTriangles(std::move(indices));
  mesh->Submit();
  return mesh;
}

}  // namespace

std::vector<std::shared_ptr<const engine::Mesh>> BakeShadedMeshes(const World& world,
                                                                  const BakedShadingSettings& settings) {
  Occlusion occlusion(world, settings);
  std::vector<std::shared_ptr<const engine::Mesh>> meshes;
  for (const WorldObject& o : world.objects()) {
    // Unlit objects (the sky outside) take no shading.
    if (!o.mesh || o.unlit) {
      meshes.push_back(o.mesh);
      continue;
    }
    meshes.push_back(Bake(*o.mesh, occlusion, settings));
  }
  return meshes;
}

}  // namespace arplatform::sim
