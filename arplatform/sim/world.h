// World: the simulated surroundings that every device of a process looks at. Built from an
// environment description; immutable afterwards, so devices share it through a
// std::shared_ptr<const World> and read it without locks.
//
// It holds every object's triangles in environment coordinates (one engine Mesh per object, for
// drawing the camera image, and one TriangleBvh over all of them for the sensors and hit tests),
// each object's colour or texture, semantic channels and feature density, the feature points
// those densities produce, the plane candidates and mesh cells the sensors can discover, the
// posters and the mapped places.
//
//   auto world = World::Load("assets/environments/living_room/environment.json");   // throws EnvironmentError
//   WorldHit hit;
//   if (world->Raycast(origin, direction, 10.0f, hit)) ... world->objects()[hit.object].name ...
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "arplatform/sim/baked_shading.h"
#include "arplatform/sim/environment.h"
#include "arplatform/sim/world_surfaces.h"
#include "engine/core/mesh.h"
#include "engine/geometry/triangle_bvh.h"

namespace arplatform::sim {

struct WorldObject {
  std::string name;
  std::shared_ptr<const engine::Mesh> mesh;  // environment coordinates
  engine::Color color = engine::Color::white();
  engine::TexturePtr texture;
  engine::Vector2 textureScale{1, 1};
  bool unlit = false;
  uint32_t channelMask = 0;  // bit i: semantic channel i
  float featureDensity = 0.0f;
  bool detectPlanes = true;
  int poster = -1;
  uint32_t firstTriangle = 0;  // its range in the world's triangle list
  uint32_t triangleCount = 0;
};

struct WorldHit {
  float distance = 0.0f;  // along the ray, in units of the direction's length
  engine::Vector3 point;
  engine::Vector3 normal;  // unit, facing the ray's origin
  uint32_t triangle = 0;
  uint32_t object = 0;
};

struct FeaturePoint {
  engine::Vector3 position;
  engine::Vector3 normal;
  uint32_t object = 0;
  uint32_t identifier = 0;  // stable across frames
};

class World {
 public:
  // Throws EnvironmentError when the objects' surfaces exceed kMaxSurfaceSquareMetres or their
  // triangles kMaxWorldTriangles (world_limits.h), naming the object that takes them past it.
  static std::shared_ptr<const World> Create(EnvironmentDescription description);
  // Reads an environment file; throws EnvironmentError.
  static std::shared_ptr<const World> Load(const std::string& path);
  // The default living room, read once per process from DefaultEnvironmentPath().
  static std::shared_ptr<const World> Default();
  // living_room/environment.json in EnvironmentsFolder() (environment_library.h).
  static std::string DefaultEnvironmentPath();

  const EnvironmentDescription& description() const { return _description; }
  const std::vector<WorldObject>& objects() const { return _objects; }
  // Index of the object with that name, or -1.
  int FindObject(const std::string& name) const;

  size_t triangleCount() const { return _triangleObject.size(); }
  // Three vertices per triangle, environment coordinates.
  std::span<const engine::Vector3> positions() const { return _positions; }
  uint32_t TriangleObject(uint32_t triangle) const { return _triangleObject[triangle]; }
  // Unit normal on the triangle's front (outer) side.
  engine::Vector3 TriangleNormal(uint32_t triangle) const { return _triangleNormal[triangle]; }
  const engine::TriangleBvh& bvh() const { return _bvh; }
  // Where the world's ray casts start along the ray, so a ray cast from a surface point does
  // not hit that surface.
  static constexpr float kRayStart = 1e-5f;
  // Closest surface along a ray (either side of it) within maxDistance.
  bool Raycast(engine::Vector3 origin, engine::Vector3 direction, float maxDistance, WorldHit& hit) const;

  const std::vector<FeaturePoint>& featurePoints() const { return _featurePoints; }
  const WorldSurfaces& surfaces() const { return _surfaces; }
  // The objects' meshes for the camera picture, with baked shading (see baked_shading.h): made
  // on the first call (or read from the bake cache, see bake_cache.h), shared by every device.
  const std::vector<ShadedObject>& shadedObjects() const;

 private:
  World() = default;
  void Build();
  void GenerateFeaturePoints();

  EnvironmentDescription _description;
  std::vector<WorldObject> _objects;
  std::vector<engine::Vector3> _positions;  // three per triangle
  std::vector<uint32_t> _triangleObject;
  std::vector<engine::Vector3> _triangleNormal;
  engine::TriangleBvh _bvh;
  std::vector<FeaturePoint> _featurePoints;
  WorldSurfaces _surfaces;
  mutable std::once_flag _shadedOnce;
  mutable std::vector<ShadedObject> _shadedObjects;
};

}  // namespace arplatform::sim
