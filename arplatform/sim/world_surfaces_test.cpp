#include "arplatform/sim/world_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/world.h"
#include "arplatform/sim/world_limits.h"

namespace arplatform::sim {
namespace {

using engine::Vector3;

EnvironmentObject Box(const std::string& name, Vector3 position, Vector3 size) {
  EnvironmentObject o;
  o.name = name;
  o.shape = ShapeKind::Box;
  o.position = position;
  o.size = size;
  return o;
}

std::shared_ptr<const World> Make(std::vector<EnvironmentObject> objects) {
  EnvironmentDescription env;
  env.name = "test";
  env.objects = std::move(objects);
  return World::Create(std::move(env));
}

// Meshed area of one object's faces facing `normal`, m².
float PatchArea(const World& world, const std::string& object, Vector3 normal) {
  const WorldSurfaces& s = world.surfaces();
  float area = 0.0f;
  for (const MeshPatch& p : s.patches()) {
    if (world.objects()[p.object].name != object || Vector3::Dot(p.normal, normal) < 0.999f) continue;
    for (uint32_t i = p.firstVertex; i + 3 <= p.firstVertex + p.vertexCount; i += 3) {
      const Vector3* v = &s.patchVertices()[i];
      area += 0.5f * Vector3::Cross(v[1] - v[0], v[2] - v[0]).magnitude();
    }
  }
  return area;
}

TEST(WorldSurfaces, FacesTouchingAnotherSolidAreNotMeshedAndFacesOnCellBoundariesOnce) {
  // A 4 × 4 m floor with its top at y = 0 (a cell boundary), a 1 m crate on it, a seat resting
  // on a box of legs, and a wall whose inner face lies on the boundary x = -1 (of blocks too).
  auto world = Make({Box("floor", {0, -0.05f, 0}, {4, 0.1f, 4}), Box("crate", {1, 0.5f, 1}, {1, 1, 1}),
                     Box("legs", {1, 0.2f, -1}, {0.4f, 0.4f, 0.4f}), Box("seat", {1, 0.42f, -1}, {0.5f, 0.04f, 0.5f}),
                     Box("wall", {-1.05f, 1, 0}, {0.1f, 2, 4})});
  const Vector3 up{0, 1, 0}, down{0, -1, 0};
  struct Case {
    const char* object;
    Vector3 normal;
    float area;
  } cases[] = {
      {"floor", up, 16.0f - 1.0f - 0.16f - 0.4f},  // less the crate, the legs and the wall standing on it
      {"floor", down, 16.0f},                      // open below (never seen from the room)
      {"crate", down, 0.0f},
      {"crate", up, 1.0f},
      {"legs", up, 0.0f},  // under the seat
      {"legs", down, 0.0f},
      {"seat", down, 0.25f - 0.16f},  // the part overhanging the legs
      {"seat", up, 0.25f},
      {"wall", {1, 0, 0}, 8.0f},
      {"wall", down, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(PatchArea(*world, c.object, c.normal), c.area, 1e-3f)
        << c.object << " facing " << c.normal.x << " " << c.normal.y << " " << c.normal.z;

  // Each face on a cell boundary is held by the cell in front of it, and found from either side.
  const WorldSurfaces& s = world->surfaces();
  const uint32_t floor = static_cast<uint32_t>(world->FindObject("floor"));
  const uint32_t wall = static_cast<uint32_t>(world->FindObject("wall"));
  for (Vector3 p : {Vector3{0.3f, 0, 0.3f}, Vector3{0.3f, -1e-7f, 0.3f}, Vector3{0.3f, 1e-7f, 0.3f}}) {
    int patch = s.MeshPatchAt(p, up, floor);
    ASSERT_GE(patch, 0);
    EXPECT_EQ(s.blocks()[s.patches()[patch].block].y, 0);
  }
  EXPECT_EQ(s.MeshPatchAt({1, 0, 1}, up, floor), -1) << "under the crate";
  int patch = s.MeshPatchAt({-1, 1.1f, 0.3f}, {1, 0, 0}, wall);
  ASSERT_GE(patch, 0);
  EXPECT_EQ(s.blocks()[s.patches()[patch].block].x, -1);
}

TEST(WorldSurfaces, EveryObjectIsMeshedHoweverFarApart) {
  auto world = Make({Box("near", {0, 0.5f, 0}, {1, 1, 1}), Box("far", {300, 0.5f, -450}, {1, 1, 1})});
  const uint32_t far = static_cast<uint32_t>(world->FindObject("far"));
  EXPECT_GE(world->surfaces().MeshPatchAt({300.1f, 1, -450.2f}, {0, 1, 0}, far), 0);
  EXPECT_NEAR(PatchArea(*world, "far", {0, 1, 0}), 1.0f, 1e-3f);
}

TEST(WorldSurfaces, AnEnvironmentPastTheSurfaceOrTriangleBoundIsRefusedNamingTheObject) {
  // Two boxes of 100 m: 60,000 m² each.
  try {
    Make({Box("small", {0, 0.5f, 0}, {1, 1, 1}), Box("big", {0, 50, 0}, {100, 100, 100}),
          Box("bigger", {500, 50, 0}, {100, 100, 100})});
    FAIL() << "not refused";
  } catch (const EnvironmentError& e) {
    EXPECT_EQ(e.file(), "test");
    EXPECT_EQ(e.jsonPath(), "/objects/2");
    EXPECT_NE(e.reason().find("100000 m²"), std::string::npos) << e.reason();
  }
  // Nor may they hold more than 2 Mi triangles.
  EnvironmentObject ball = Box("ball", {0, 1, 0}, {0.01f, 0.01f, 0.01f});
  ball.shape = ShapeKind::Sphere;
  const size_t perBall = Make({ball})->triangleCount();
  const size_t past = kMaxWorldTriangles / perBall;  // the index of the ball that takes them past it
  try {
    Make(std::vector<EnvironmentObject>(past + 1, ball));
    FAIL() << "not refused";
  } catch (const EnvironmentError& e) {
    EXPECT_EQ(e.jsonPath(), "/objects/" + std::to_string(past));
    EXPECT_NE(e.reason().find(std::to_string((past + 1) * perBall) + " triangles"), std::string::npos) << e.reason();
  }
  // The sky does not count.
  EnvironmentObject sky = Box("sky", {0, 0, 0}, {300, 300, 300});
  sky.semantics = {"sky"};
  EXPECT_NO_THROW(Make({Box("floor", {0, -0.05f, 0}, {4, 0.1f, 4}), sky}));
}

}  // namespace
}  // namespace arplatform::sim
