#include "arplatform/sim/world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "arplatform/cache_directory.h"
#include "arplatform/semantic_channels.h"
#include "arplatform/sim/bake_cache.h"
#include "arplatform/sim/baked_shading.h"
#include "arplatform/sim/environment_library.h"
#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/shape_builder.h"
#include "arplatform/sim/world_limits.h"
#include "engine/core/random.h"

namespace arplatform::sim {

using engine::Vector3;

namespace {

constexpr size_t kMaxFeaturePointsPerObject = 3000;

}  // namespace

std::shared_ptr<const World> World::Create(EnvironmentDescription description) {
  // The constructor is private, so make_shared cannot reach it. The pointer becomes const on
  // return, after Build has run.
  std::shared_ptr<World> world(new World());
  world->_description = std::move(description);
  world->Build();
  return world;
}

std::shared_ptr<const World> World::Load(const std::string& path) { return Create(LoadEnvironmentFile(path)); }

std::string World::DefaultEnvironmentPath() {
  return (std::filesystem::path(EnvironmentsFolder()) / kDefaultEnvironmentName / kEnvironmentFileName).string();
}

std::shared_ptr<const World> World::Default() {
  static std::mutex mutex;
  static std::shared_ptr<const World> world;
  // The lock is held during loading, so concurrent first callers wait for one load. If Load
  // throws, `world` stays null and the next call tries again.
  std::lock_guard<std::mutex> lock(mutex);
  if (!world) world = Load(DefaultEnvironmentPath());
  return world;
}

const std::vector<ShadedObject>& World::shadedObjects() const {
  std::call_once(_shadedOnce, [this] {
    _shadedObjects = LoadOrBakeShadedObjects(*this, BakedShadingSettings{}, DefaultCacheDirectory() / "baked");
  });
  return _shadedObjects;
}

// Linear search; with duplicate names the first object wins.
int World::FindObject(const std::string& name) const {
  for (size_t i = 0; i < _objects.size(); ++i)
    if (_objects[i].name == name) return static_cast<int>(i);
  return -1;
}

void World::Build() {
  const uint32_t sky = 1u << SemanticChannelIndex("sky");
  double surface = 0.0;  // m², of the meshed objects so far
  for (const auto& desc : _description.objects) {
    WorldObject o;
    o.name = desc.name;
    o.color = desc.color;
    o.texture = desc.texture;
    o.textureScale = desc.textureScale;
    o.unlit = desc.unlit;
    o.featureDensity = desc.featureDensity;
    o.detectPlanes = desc.detectPlanes;
    o.poster = desc.poster;
    for (const auto& name : desc.semantics)
      if (int c = SemanticChannelIndex(name); c >= 0) o.channelMask |= 1u << c;
    auto mesh = BuildObjectMesh(desc);
    o.firstTriangle = static_cast<uint32_t>(_triangleObject.size());
    const auto& v = mesh->vertices();
    const auto& t = mesh->triangles();
    const uint32_t objectIndex = static_cast<uint32_t>(_objects.size());
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
      Vector3 a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]];
      _positions.insert(_positions.end(), {a, b, c});
      _triangleObject.push_back(objectIndex);
      _triangleNormal.push_back(Vector3::Cross(b - a, c - a).normalized());
      if ((o.channelMask & sky) == 0) surface += 0.5 * static_cast<double>(Vector3::Cross(b - a, c - a).magnitude());
    }
    if (surface > kMaxSurfaceSquareMetres || _triangleObject.size() > kMaxWorldTriangles) {
      char reason[200];
      if (surface > kMaxSurfaceSquareMetres)
        std::snprintf(reason, sizeof reason,
                      "the surfaces of the objects up to this one add up to %.0f m², more than the %.0f m² an "
                      "environment may have (the scanned mesh would take too much memory)",
                      surface, kMaxSurfaceSquareMetres);
      else
        std::snprintf(reason, sizeof reason,
                      "the objects up to this one have %zu triangles, more than the %zu an environment may have",
                      _triangleObject.size(), kMaxWorldTriangles);
      const std::string path =
          o.poster >= 0 ? "/posters/" + std::to_string(o.poster) : "/objects/" + std::to_string(_objects.size());
      throw EnvironmentError(_description.file.empty() ? _description.name : _description.file, path, reason);
    }
    o.triangleCount = static_cast<uint32_t>(_triangleObject.size()) - o.firstTriangle;
    o.mesh = std::move(mesh);
    _objects.push_back(std::move(o));
  }
  _bvh = engine::TriangleBvh::FromTriangles(_positions);
  GenerateFeaturePoints();
  _surfaces.Build(*this);
}

bool World::Raycast(Vector3 origin, Vector3 direction, float maxDistance, WorldHit& hit) const {
  engine::TriangleBvh::Hit h;
  if (!_bvh.Raycast(origin, direction, maxDistance, h, engine::TriangleBvh::Sides::Both, kRayStart)) return false;
  hit.distance = h.t;
  // The direction need not be unit length: with length 2 and a surface 6 m away, t is 3 and the
  // point is still right.
  hit.point = origin + direction * h.t;
  hit.triangle = h.triangle;
  hit.object = _triangleObject[h.triangle];
  Vector3 n = _triangleNormal[h.triangle];
  // A normal pointing along the ray means the back was hit, so it is flipped to face the origin.
  hit.normal = Vector3::Dot(n, direction) > 0.0f ? -n : n;
  return true;
}

void World::GenerateFeaturePoints() {
  // Points scattered uniformly over each feature-showing object, the same for every run.
  uint32_t identifier = 1;
  for (uint32_t oi = 0; oi < _objects.size(); ++oi) {
    const WorldObject& o = _objects[oi];
    if (o.featureDensity <= 0.0f || o.triangleCount == 0) continue;
    // Running total of triangle areas, used to choose triangles in proportion to their size.
    std::vector<float> cumulative;
    float area = 0.0f;
    for (uint32_t t = o.firstTriangle; t < o.firstTriangle + o.triangleCount; ++t) {
      const Vector3* p = &_positions[t * 3];
      area += 0.5f * Vector3::Cross(p[1] - p[0], p[2] - p[0]).magnitude();
      cumulative.push_back(area);
    }
    // An area too large for a float (a huge object) gets the most points, not an overflowed count.
    const float wanted = area * o.featureDensity + 0.5f;
    // Compared as floats before the cast, because converting an out-of-range float to an integer
    // is undefined. An area of 2 at density 100 gives 200 points.
    size_t count = wanted < static_cast<float>(kMaxFeaturePointsPerObject) ? static_cast<size_t>(wanted)
                                                                           : kMaxFeaturePointsPerObject;
    // Seeding by object index keeps one object's points independent of how many numbers the others
    // drew.
    engine::Random random(0xFEA7u + oi * 7919u);
    for (size_t k = 0; k < count; ++k) {
      float pick = random.Value() * area;
      // Areas 1 and 3 give totals 1 and 4; a pick of 2.5 lands on the second triangle, which
      // receives three quarters of the points.
      size_t ti = std::lower_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin();
      ti = std::min(ti, cumulative.size() - 1);
      uint32_t t = o.firstTriangle + static_cast<uint32_t>(ti);
      float r1 = random.Value(), r2 = random.Value();
      // Folds the far half of the parallelogram back into the triangle, keeping the spread even:
      // (0.7, 0.6) becomes (0.3, 0.4).
      if (r1 + r2 > 1.0f) {
        r1 = 1.0f - r1;
        r2 = 1.0f - r2;
      }
      const Vector3* p = &_positions[t * 3];
      Vector3 n = _triangleNormal[t];
      // A hair in front of the surface, so depth comparisons see it as on top of it.
      Vector3 position = p[0] + (p[1] - p[0]) * r1 + (p[2] - p[0]) * r2 + n * 0.002f;
      if (position.IsFinite()) _featurePoints.push_back({position, n, oi, identifier++});
    }
  }
}

}  // namespace arplatform::sim
