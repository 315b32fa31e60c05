#include "arplatform/sim/baked_shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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

// The mesh is refined where its occlusion needs it, by longest-edge bisection (each split
// triangle is cut at the midpoint of its longest edge, and so is the neighbour across that edge,
// refined first until the two share it as their longest): the result has no T-junctions, so it
// leaves no pixel uncovered. A triangle is split while the occlusion interpolated over it misses a
// sample of the finest grid (the edge length the settings allow) inside it by more than the
// tolerance.
class AdaptiveBake {
 public:
  AdaptiveBake(Occlusion& occlusion, const BakedShadingSettings& s) : _occlusion(occlusion), _s(s) {}

  std::shared_ptr<const engine::Mesh> Run(const engine::Mesh& source) {
    const auto& v = source.vertices();
    const auto& n = source.normals();
    const auto& uv = source.uvs();
    const auto& tris = source.triangles();
    // Corners shared by the triangles of one flat face are one vertex, so the face's triangles
    // are neighbours; corners of different faces (other normals or texture coordinates) stay apart.
    std::unordered_map<Key, int, KeyHash> welded;
    std::vector<int> vertexOf(v.size(), -1);
    for (size_t i = 0; i < v.size(); ++i) {
      Vertex x{v[i], i < n.size() ? n[i] : Vector3::up(), i < uv.size() ? uv[i] : Vector2{}, 1.0f};
      Key key{std::llround(x.p.x * 10000), std::llround(x.p.y * 10000), std::llround(x.p.z * 10000),
              std::llround(x.n.x * 100) * 1000000 + std::llround(x.uv.x * 1000),
              std::llround(x.n.y * 100) * 1000000 + std::llround(x.uv.y * 1000), std::llround(x.n.z * 100)};
      auto [it, added] = welded.try_emplace(key, static_cast<int>(_vertices.size()));
      if (added) {
        x.ao = _occlusion.At(x.p, x.n);
        _vertices.push_back(x);
      }
      vertexOf[i] = it->second;
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      const int a = vertexOf[static_cast<size_t>(tris[t])], b = vertexOf[static_cast<size_t>(tris[t + 1])],
                c = vertexOf[static_cast<size_t>(tris[t + 2])];
      if (a == b || b == c || c == a) continue;
      float spacing = 0.0f;
      std::vector<Sample> samples = Samples(a, b, c, spacing);
      AddTriangle({a, b, c}, std::move(samples), spacing);
    }
    for (size_t next = 0; next < _triangles.size(); ++next) Refine(static_cast<int>(next));
    return Build(source.name);
  }

 private:
  struct Vertex {
    Vector3 p, n;
    Vector2 uv;
    float ao;
  };
  struct Sample {
    Vector3 p;
    float ao;
  };
  struct Triangle {
    std::array<int, 3> v;
    std::vector<Sample> samples;
    float spacing;  // of its source triangle's sample grid: no split makes edges shorter
    bool alive = true;
  };

  static uint64_t EdgeKey(int a, int b) {
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | static_cast<uint32_t>(std::max(a, b));
  }

  const Vector3& P(int v) const { return _vertices[static_cast<size_t>(v)].p; }

  // The finest grid of occlusion samples over a source triangle, its corners left out.
  std::vector<Sample> Samples(int ia, int ib, int ic, float& spacing) {
    const Vertex a = _vertices[static_cast<size_t>(ia)], b = _vertices[static_cast<size_t>(ib)],
                 c = _vertices[static_cast<size_t>(ic)];
    Vector3 faceNormal = Vector3::Cross(b.p - a.p, c.p - a.p);
    float longest = std::max({(b.p - a.p).magnitude(), (c.p - b.p).magnitude(), (a.p - c.p).magnitude()});
    bool up = faceNormal.magnitude() > 0 && faceNormal.normalized().y > 0.7f;
    float edge = up ? _s.upFacingEdge : _s.otherEdge;
    int levels = 0;
    while (levels < _s.maxLevels && longest / static_cast<float>(1 << levels) > edge) ++levels;
    const int segments = 1 << levels;
    spacing = longest / static_cast<float>(segments);
    std::vector<Sample> samples;
    for (int j = 0; j <= segments; ++j)
      for (int i = 0; i + j <= segments; ++i) {
        if ((i == 0 && j == 0) || (i == segments && j == 0) || (i == 0 && j == segments)) continue;
        float u = static_cast<float>(i) / segments, w = static_cast<float>(j) / segments;
        Vector3 p = a.p * (1.0f - u - w) + b.p * u + c.p * w;
        Vector3 normal = (a.n * (1.0f - u - w) + b.n * u + c.n * w).normalized();
        samples.push_back({p, _occlusion.At(p, normal)});
      }
    return samples;
  }

  void AddTriangle(std::array<int, 3> v, std::vector<Sample> samples, float spacing) {
    const int t = static_cast<int>(_triangles.size());
    _triangles.push_back({v, std::move(samples), spacing, true});
    for (int e = 0; e < 3; ++e) _edges[EdgeKey(v[e], v[(e + 1) % 3])].push_back(t);
  }

  void RemoveTriangle(int t) {
    Triangle& tri = _triangles[static_cast<size_t>(t)];
    tri.alive = false;
    for (int e = 0; e < 3; ++e) {
      auto& owners = _edges[EdgeKey(tri.v[e], tri.v[(e + 1) % 3])];
      owners.erase(std::remove(owners.begin(), owners.end(), t), owners.end());
    }
  }

  // The edge (from corner e to corner e + 1) that is longest; near-ties go to the edge with the
  // smaller key, so the two triangles of an edge agree on whether it is their longest.
  int LongestEdge(int t) const {
    const auto& v = _triangles[static_cast<size_t>(t)].v;
    int best = 0;
    float bestLength = (P(v[1]) - P(v[0])).sqrMagnitude();
    for (int e = 1; e < 3; ++e) {
      float length = (P(v[(e + 1) % 3]) - P(v[e])).sqrMagnitude();
      bool tie = std::fabs(length - bestLength) <= 1e-6f * std::max(length, bestLength);
      if ((!tie && length > bestLength) ||
          (tie && EdgeKey(v[e], v[(e + 1) % 3]) < EdgeKey(v[best], v[(best + 1) % 3]))) {
        best = e;
        bestLength = length;
      }
    }
    return best;
  }

  int Neighbour(int t, int e) const {
    const auto& v = _triangles[static_cast<size_t>(t)].v;
    auto it = _edges.find(EdgeKey(v[e], v[(e + 1) % 3]));
    if (it == _edges.end()) return -1;
    for (int other : it->second)
      if (other != t) return other;
    return -1;
  }

  bool NeedsSplit(int t) const {
    const Triangle& tri = _triangles[static_cast<size_t>(t)];
    if (tri.samples.empty()) return false;
    const int e = LongestEdge(t);
    if ((P(tri.v[(e + 1) % 3]) - P(tri.v[e])).magnitude() <= tri.spacing * 1.5f) return false;
    const Vertex &a = _vertices[static_cast<size_t>(tri.v[0])], &b = _vertices[static_cast<size_t>(tri.v[1])],
                 &c = _vertices[static_cast<size_t>(tri.v[2])];
    const Vector3 n = Vector3::Cross(b.p - a.p, c.p - a.p);
    const float area = n.sqrMagnitude();
    if (!(area > 0.0f)) return false;
    for (const Sample& s : tri.samples) {
      // Barycentric weights of the sample in the triangle's plane.
      float wb = Vector3::Dot(Vector3::Cross(s.p - a.p, c.p - a.p), n) / area;
      float wc = Vector3::Dot(Vector3::Cross(b.p - a.p, s.p - a.p), n) / area;
      float expected = a.ao * (1.0f - wb - wc) + b.ao * wb + c.ao * wc;
      if (std::fabs(expected - s.ao) > _s.tolerance) return true;
    }
    return false;
  }

  int Midpoint(int a, int b) {
    auto [it, added] = _midpoints.try_emplace(EdgeKey(a, b), static_cast<int>(_vertices.size()));
    if (added) {
      const Vertex x = _vertices[static_cast<size_t>(a)], y = _vertices[static_cast<size_t>(b)];
      Vertex m{(x.p + y.p) * 0.5f, (x.n + y.n).normalized(), (x.uv + y.uv) * 0.5f, 1.0f};
      m.ao = _occlusion.At(m.p, m.n);
      _vertices.push_back(m);
    }
    return it->second;
  }

  // Cuts triangle t in two at the midpoint of its edge e; its samples go to the half they lie in.
  void Bisect(int t, int e) {
    const std::array<int, 3> v = _triangles[static_cast<size_t>(t)].v;
    std::vector<Sample> samples = std::move(_triangles[static_cast<size_t>(t)].samples);
    const float spacing = _triangles[static_cast<size_t>(t)].spacing;
    const int a = v[e], b = v[(e + 1) % 3], c = v[(e + 2) % 3];
    const int m = Midpoint(a, b);
    RemoveTriangle(t);
    const Vector3 normal = Vector3::Cross(P(b) - P(a), P(c) - P(a));
    const Vector3 towardsA = Vector3::Cross(normal, P(c) - P(m));
    std::vector<Sample> first, second;
    for (const Sample& s : samples) (Vector3::Dot(s.p - P(m), towardsA) >= 0.0f ? first : second).push_back(s);
    AddTriangle({a, m, c}, std::move(first), spacing);
    AddTriangle({m, b, c}, std::move(second), spacing);
  }

  void Refine(int t) {
    while (_triangles[static_cast<size_t>(t)].alive && NeedsSplit(t)) {
      // Walk the longest-edge propagation path to its end, then split there.
      int current = t;
      while (true) {
        const int e = LongestEdge(current);
        const int other = Neighbour(current, e);
        if (other < 0) {
          Bisect(current, e);
          break;
        }
        const int otherEdge = LongestEdge(other);
        const auto cv = _triangles[static_cast<size_t>(current)].v;
        const auto ov = _triangles[static_cast<size_t>(other)].v;
        if (EdgeKey(cv[e], cv[(e + 1) % 3]) == EdgeKey(ov[otherEdge], ov[(otherEdge + 1) % 3])) {
          Bisect(current, e);
          Bisect(other, otherEdge);
          break;
        }
        current = other;
      }
    }
  }

  std::shared_ptr<const engine::Mesh> Build(const std::string& name) const {
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::vector<Color> colours;
    for (const Vertex& x : _vertices) {
      positions.push_back(x.p);
      normals.push_back(x.n);
      uvs.push_back(x.uv);
      colours.push_back(Color(x.ao, x.ao, x.ao, 1.0f));
    }
    std::vector<int> indices;
    for (const Triangle& t : _triangles)
      if (t.alive) indices.insert(indices.end(), t.v.begin(), t.v.end());
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->name = name;
    mesh->SetVertices(std::move(positions));
    mesh->SetNormals(std::move(normals));
    mesh->SetUVs(std::move(uvs));
    mesh->SetColors(std::move(colours));
    mesh->SetTriangles(std::move(indices));
    mesh->Submit();
    return mesh;
  }

  Occlusion& _occlusion;
  const BakedShadingSettings& _s;
  std::vector<Vertex> _vertices;
  std::vector<Triangle> _triangles;
  std::unordered_map<uint64_t, std::vector<int>> _edges;
  std::unordered_map<uint64_t, int> _midpoints;
};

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
    meshes.push_back(AdaptiveBake(occlusion, settings).Run(*o.mesh));
  }
  return meshes;
}

}  // namespace arplatform::sim
