#include "arplatform/sim/baked_shading.h"

#include <algorithm>
#include <array>
#include <optional>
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

  ShadedObject Run(const engine::Mesh& source, const engine::TexturePtr& texture, engine::Vector2 textureScale) {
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
        AddVertex(x);
      }
      vertexOf[i] = it->second;
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      const int a = vertexOf[static_cast<size_t>(tris[t])], b = vertexOf[static_cast<size_t>(tris[t + 1])],
                c = vertexOf[static_cast<size_t>(tris[t + 2])];
      if (a == b || b == c || c == a) continue;
      float spacing = 0.0f;
      std::vector<Sample> samples = Samples(a, b, c, spacing);
      AddTriangle({a, b, c}, std::move(samples), spacing, static_cast<int>(_sources.size()));
      _sources.push_back({a, b, c});
    }
    GroupFaces();
    for (size_t next = 0; next < _triangles.size(); ++next) Refine(static_cast<int>(next));
    const int sign = ClosedSurfaceSign();
    ShadedObject parts;
    std::vector<bool> ownTexture(_faceCount, false);
    if (texture && texture->width() > 0 && texture->height() > 0) {
      // Faces whose occlusion varies (not only those refined because a neighbour was).
      std::vector<float> darkest(_faceCount, 1.0f), lightest(_faceCount, 0.0f);
      for (const Triangle& t : _triangles) {
        if (!t.alive) continue;
        const size_t f = static_cast<size_t>(_faceOfSource[static_cast<size_t>(t.source)]);
        for (int v : t.v) {
          darkest[f] = std::min(darkest[f], _vertices[static_cast<size_t>(v)].ao);
          lightest[f] = std::max(lightest[f], _vertices[static_cast<size_t>(v)].ao);
        }
      }
      for (int f = 0; f < _faceCount; ++f)
        if (lightest[static_cast<size_t>(f)] - darkest[static_cast<size_t>(f)] > _s.tolerance && Flat(f)) {
          ownTexture[static_cast<size_t>(f)] = true;
          parts.push_back(TexturedFace(f, *texture, textureScale, source.name, sign));
        }
    }
    auto rest = Build(source.name, ownTexture, sign);
    if (rest->triangleCount() > 0 || parts.empty()) parts.insert(parts.begin(), ShadedPart{rest, nullptr});
    return parts;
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
    int source;     // the source triangle it is part of
    bool alive = true;
  };

  static uint64_t EdgeKey(int a, int b) {
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | static_cast<uint32_t>(std::max(a, b));
  }
  // Triangles are neighbours across an edge between the same two points, whether or not their
  // faces agree on normals and texture coordinates (the faces of a box meet at its edges): a split
  // edge is split on both sides, so the mesh stays closed and its back faces can be culled.
  uint64_t PlaceEdge(int a, int b) const { return EdgeKey(_place[static_cast<size_t>(a)], _place[static_cast<size_t>(b)]); }

  void AddVertex(const Vertex& x) {
    Key key{std::llround(x.p.x * 10000), std::llround(x.p.y * 10000), std::llround(x.p.z * 10000), 0, 0, 0};
    _place.push_back(_places.try_emplace(key, static_cast<int>(_places.size())).first->second);
    _vertices.push_back(x);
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

  void AddTriangle(std::array<int, 3> v, std::vector<Sample> samples, float spacing, int source) {
    const int t = static_cast<int>(_triangles.size());
    _triangles.push_back({v, std::move(samples), spacing, source, true});
    for (int e = 0; e < 3; ++e) _edges[PlaceEdge(v[e], v[(e + 1) % 3])].push_back(t);
  }

  void RemoveTriangle(int t) {
    Triangle& tri = _triangles[static_cast<size_t>(t)];
    tri.alive = false;
    for (int e = 0; e < 3; ++e) {
      auto& owners = _edges[PlaceEdge(tri.v[e], tri.v[(e + 1) % 3])];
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
          (tie && PlaceEdge(v[e], v[(e + 1) % 3]) < PlaceEdge(v[best], v[(best + 1) % 3]))) {
        best = e;
        bestLength = length;
      }
    }
    return best;
  }

  int Neighbour(int t, int e) const {
    const auto& v = _triangles[static_cast<size_t>(t)].v;
    auto it = _edges.find(PlaceEdge(v[e], v[(e + 1) % 3]));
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
      AddVertex(m);
    }
    return it->second;
  }

  // Cuts triangle t in two at the midpoint of its edge e; its samples go to the half they lie in.
  void Bisect(int t, int e) {
    const std::array<int, 3> v = _triangles[static_cast<size_t>(t)].v;
    std::vector<Sample> samples = std::move(_triangles[static_cast<size_t>(t)].samples);
    const float spacing = _triangles[static_cast<size_t>(t)].spacing;
    const int source = _triangles[static_cast<size_t>(t)].source;
    const int a = v[e], b = v[(e + 1) % 3], c = v[(e + 2) % 3];
    const int m = Midpoint(a, b);
    RemoveTriangle(t);
    const Vector3 normal = Vector3::Cross(P(b) - P(a), P(c) - P(a));
    const Vector3 towardsA = Vector3::Cross(normal, P(c) - P(m));
    std::vector<Sample> first, second;
    for (const Sample& s : samples) (Vector3::Dot(s.p - P(m), towardsA) >= 0.0f ? first : second).push_back(s);
    AddTriangle({a, m, c}, std::move(first), spacing, source);
    AddTriangle({m, b, c}, std::move(second), spacing, source);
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
        if (PlaceEdge(cv[e], cv[(e + 1) % 3]) == PlaceEdge(ov[otherEdge], ov[(otherEdge + 1) % 3])) {
          Bisect(current, e);
          Bisect(other, otherEdge);
          break;
        }
        current = other;
      }
    }
  }

  // The triangles in spatial order (along a Morton curve over the mesh's bounds) and the vertices
  // in the order the triangles first use them: the renderer's vertex cache then reuses each
  // shaded vertex for its neighbours instead of shading it again for every triangle.
  std::shared_ptr<const engine::Mesh> Build(const std::string& name, const std::vector<bool>& leftOut, int sign) const {
    Vector3 lo = _vertices.empty() ? Vector3{} : _vertices[0].p, hi = lo;
    for (const Vertex& x : _vertices) {
      lo = Vector3::Min(lo, x.p);
      hi = Vector3::Max(hi, x.p);
    }
    auto spread = [](uint32_t v) {  // 10 bits to every third of 30
      v = (v | (v << 16)) & 0x030000FFu;
      v = (v | (v << 8)) & 0x0300F00Fu;
      v = (v | (v << 4)) & 0x030C30C3u;
      return (v | (v << 2)) & 0x09249249u;
    };
    auto cell = [](float p, float a, float b) {
      return static_cast<uint32_t>(std::clamp(b > a ? (p - a) / (b - a) : 0.0f, 0.0f, 1.0f) * 1023.0f);
    };
    std::vector<std::pair<uint32_t, size_t>> order;
    for (size_t i = 0; i < _triangles.size(); ++i) {
      const Triangle& t = _triangles[i];
      if (!t.alive || leftOut[static_cast<size_t>(_faceOfSource[static_cast<size_t>(t.source)])]) continue;
      Vector3 c = (P(t.v[0]) + P(t.v[1]) + P(t.v[2])) * (1.0f / 3.0f);
      order.push_back({spread(cell(c.x, lo.x, hi.x)) | (spread(cell(c.y, lo.y, hi.y)) << 1) |
                           (spread(cell(c.z, lo.z, hi.z)) << 2),
                       i});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> renumbered(_vertices.size(), -1);
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::vector<Color> colours;
    std::vector<int> indices;
    for (const auto& [code, i] : order)
      for (int v : _triangles[i].v) {
        int& index = renumbered[static_cast<size_t>(v)];
        if (index < 0) {
          const Vertex& x = _vertices[static_cast<size_t>(v)];
          index = static_cast<int>(positions.size());
          positions.push_back(x.p);
          normals.push_back(x.n);
          uvs.push_back(x.uv);
          colours.push_back(Color(x.ao, x.ao, x.ao, 1.0f));
        }
        indices.push_back(index);
      }
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->name = name;
    mesh->SetVertices(std::move(positions));
    mesh->SetNormals(std::move(normals));
    mesh->SetUVs(std::move(uvs));
    mesh->SetColors(std::move(colours));
    mesh->SetTriangles(std::move(indices));
    mesh->SetClosedSurfaceSign(sign);
    mesh->Submit();
    return mesh;
  }

  // Source triangles sharing an edge between the same two vertices (the same point, normal and
  // texture coordinates) are one face: a box has six.
  void GroupFaces() {
    std::vector<int> parent(_sources.size());
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
    auto root = [&](int i) {
      while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
      return i;
    };
    std::unordered_map<uint64_t, int> firstWithEdge;
    for (size_t i = 0; i < _sources.size(); ++i)
      for (int e = 0; e < 3; ++e) {
        auto [it, added] = firstWithEdge.try_emplace(EdgeKey(_sources[i][e], _sources[i][(e + 1) % 3]), static_cast<int>(i));
        if (!added) parent[static_cast<size_t>(root(static_cast<int>(i)))] = root(it->second);
      }
    std::unordered_map<int, int> number;
    for (size_t i = 0; i < _sources.size(); ++i) {
      auto [it, added] = number.try_emplace(root(static_cast<int>(i)), _faceCount);
      if (added) ++_faceCount;
      _faceOfSource.push_back(it->second);
    }
  }

  bool Flat(int face) const {
    std::optional<Vector3> normal;
    for (size_t i = 0; i < _sources.size(); ++i) {
      if (_faceOfSource[i] != face) continue;
      Vector3 n = Vector3::Cross(P(_sources[i][1]) - P(_sources[i][0]), P(_sources[i][2]) - P(_sources[i][0])).normalized();
      if (!normal) normal = n;
      if (Vector3::Dot(*normal, n) < 0.9999f) return false;
    }
    return normal.has_value();
  }

  // The sign of the volume the refined mesh encloses when it is closed (every edge between two
  // points met by the opposite edge); 0 otherwise.
  int ClosedSurfaceSign() const {
    std::unordered_map<uint64_t, int> directed;
    double volume = 0.0;
    for (const Triangle& t : _triangles) {
      if (!t.alive) continue;
      for (int e = 0; e < 3; ++e)
        ++directed[static_cast<uint64_t>(_place[static_cast<size_t>(t.v[e])]) << 32 |
                   static_cast<uint32_t>(_place[static_cast<size_t>(t.v[(e + 1) % 3])])];
      volume += Vector3::Dot(P(t.v[0]), Vector3::Cross(P(t.v[1]), P(t.v[2])));
    }
    for (const auto& [edge, uses] : directed)
      if (directed.find(edge << 32 | edge >> 32) == directed.end()) return 0;
    return volume < 0.0 ? -1 : volume > 0.0 ? 1 : 0;
  }

  // A flat face drawn with a texture of its own: the object's texture over the face, tiled as
  // the object's texture scale tiles it, times the occlusion of the face's refined triangles; the
  // face keeps its few source triangles, its texture coordinates now spanning the new texture.
  ShadedPart TexturedFace(int face, const engine::Texture2D& texture, engine::Vector2 scale, const std::string& name,
                          int sign) const {
    Vector2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (size_t i = 0; i < _sources.size(); ++i)
      if (_faceOfSource[i] == face)
        for (int v : _sources[i]) {
          const Vector2& uv = _vertices[static_cast<size_t>(v)].uv;
          lo = {std::min(lo.x, uv.x), std::min(lo.y, uv.y)};
          hi = {std::max(hi.x, uv.x), std::max(hi.y, uv.y)};
        }
    const Vector2 extent{std::max(hi.x - lo.x, 1e-6f), std::max(hi.y - lo.y, 1e-6f)};
    // As many texels across the face as the tiled texture shows there.
    auto texels = [](float tiles, int size) {
      return std::clamp(static_cast<int>(std::ceil(tiles * static_cast<float>(size))), 4, kMaxFaceTexture);
    };
    const int w = texels(extent.x * std::fabs(scale.x), texture.width());
    const int h = texels(extent.y * std::fabs(scale.y), texture.height());
    // The occlusion over the face, from its refined triangles drawn into texel space.
    std::vector<float> ao(static_cast<size_t>(w) * static_cast<size_t>(h), -1.0f);
    auto texel = [&](Vector2 uv) {
      return Vector2{(uv.x - lo.x) / extent.x * static_cast<float>(w), (uv.y - lo.y) / extent.y * static_cast<float>(h)};
    };
    for (const Triangle& t : _triangles) {
      if (!t.alive || _faceOfSource[static_cast<size_t>(t.source)] != face) continue;
      const Vertex* v[3] = {&_vertices[static_cast<size_t>(t.v[0])], &_vertices[static_cast<size_t>(t.v[1])],
                            &_vertices[static_cast<size_t>(t.v[2])]};
      Vector2 p[3] = {texel(v[0]->uv), texel(v[1]->uv), texel(v[2]->uv)};
      float det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
      if (std::fabs(det) < 1e-12f) continue;
      int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
      int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
      int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
      int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
          float u = ((cx - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (cy - p[0].y)) / det;
          float s = ((p[1].x - p[0].x) * (cy - p[0].y) - (cx - p[0].x) * (p[1].y - p[0].y)) / det;
          if (u < -1e-4f || s < -1e-4f || u + s > 1.0f + 1e-4f) continue;
          ao[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
              v[0]->ao * (1.0f - u - s) + v[1]->ao * u + v[2]->ao * s;
        }
    }
    // Texels no triangle centre reached (along the face's border) take a neighbour's value.
    for (int pass = 0; pass < 2; ++pass)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          float& value = ao[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
          if (value >= 0.0f) continue;
          for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            float other = ao[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)];
            if (other >= 0.0f) {
              value = other;
              break;
            }
          }
        }
    auto baked = std::make_shared<engine::Texture2D>(w, h);
    baked->name = name + " (shaded)";
    baked->filterMode = engine::FilterMode::Mipmapped;
    baked->wrapMode = engine::TextureWrapMode::Clamp;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float u = lo.x + (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * extent.x;
        float v = lo.y + (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * extent.y;
        Color c = texture.Sample(u * scale.x, v * scale.y);
        float shade = ao[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        shade = shade >= 0.0f ? shade : 1.0f;
        baked->SetPixel(x, y, Color(c.r * shade, c.g * shade, c.b * shade, c.a));
      }
    baked->Apply();
    // The face's own source triangles, their texture coordinates mapped onto the new texture.
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::vector<int> indices;
    std::unordered_map<int, int> index;
    for (size_t i = 0; i < _sources.size(); ++i) {
      if (_faceOfSource[i] != face) continue;
      for (int v : _sources[i]) {
        auto [it, added] = index.try_emplace(v, static_cast<int>(positions.size()));
        if (added) {
          const Vertex& x = _vertices[static_cast<size_t>(v)];
          positions.push_back(x.p);
          normals.push_back(x.n);
          uvs.push_back({(x.uv.x - lo.x) / extent.x, (x.uv.y - lo.y) / extent.y});
        }
        indices.push_back(it->second);
      }
    }
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->name = name + " (shaded face)";
    const size_t count = positions.size();
    mesh->SetVertices(std::move(positions));
    mesh->SetNormals(std::move(normals));
    mesh->SetUVs(std::move(uvs));
    mesh->SetColors(std::vector<Color>(count, Color::white()));
    mesh->SetTriangles(std::move(indices));
    mesh->SetClosedSurfaceSign(sign);
    mesh->Submit();
    return {mesh, baked};
  }

  static constexpr int kMaxFaceTexture = 1024;

  Occlusion& _occlusion;
  const BakedShadingSettings& _s;
  std::vector<Vertex> _vertices;
  std::vector<int> _place;  // of each vertex: one number per point in space
  std::unordered_map<Key, int, KeyHash> _places;
  std::vector<Triangle> _triangles;
  std::vector<std::array<int, 3>> _sources;  // the source triangles
  std::vector<int> _faceOfSource;
  int _faceCount = 0;
  std::unordered_map<uint64_t, std::vector<int>> _edges;
  std::unordered_map<uint64_t, int> _midpoints;
};

}  // namespace

std::vector<ShadedObject> BakeShadedObjects(const World& world, const BakedShadingSettings& settings) {
  Occlusion occlusion(world, settings);
  std::vector<ShadedObject> objects;
  for (const WorldObject& o : world.objects()) {
    // Unlit objects (the sky outside) take no shading.
    if (!o.mesh || o.unlit) {
      objects.push_back({{o.mesh, nullptr}});
      continue;
    }
    objects.push_back(AdaptiveBake(occlusion, settings).Run(*o.mesh, o.texture, o.textureScale));
  }
  return objects;
}

}  // namespace arplatform::sim
