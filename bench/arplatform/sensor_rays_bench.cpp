// The simulated sensors' ray casts through the world's triangle BVH, one core, in two worlds:
// "room" is the default living room (about 1,300 triangles), "dense" the same room with a
// 80,000-triangle scanned-looking mesh lying over its floor and furniture.
//   DepthCapture    one 256 × 144 depth, normal and semantic capture (2 × 2 ray packets), the
//                   camera turning round the room; reports rays per second.
//   WorldRaycast    single rays from random points in the room in random directions, up to 10 m:
//                   the load of the camera picture, hit tests, baked shading and map building.
//   BuildWorldIndex indexing the world's triangles, as loading an environment does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/device_camera.h"
#include "arplatform/sim/sensor_capture.h"
#include "arplatform/sim/world.h"
#include "engine/core/random.h"

namespace {

using namespace arplatform::sim;
using engine::Vector3;

// A 200 × 200-cell height field over 4.8 m × 5.8 m of the floor, rising over the furniture.
std::shared_ptr<engine::Mesh> ScanMesh() {
  constexpr int kCells = 200;
  auto mesh = std::make_shared<engine::Mesh>();
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) {
      float fx = -2.4f + 4.8f * x / kCells, fz = -2.9f + 5.8f * z / kCells;
      float y = 0.02f + 0.03f * std::sin(fx * 9.0f) * std::cos(fz * 7.0f) +
                (std::fabs(fx) < 0.7f && std::fabs(fz - 0.8f) < 0.4f ? 0.7f : 0.0f);
      vertices.push_back({fx, y, fz});
    }
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
      triangles.insert(triangles.end(), {a, c, b, b, c, d});
    }
  mesh->SetVertices(std::move(vertices));
  mesh->SetTriangles(std::move(triangles));
  return mesh;
}

const World& Room(bool dense) {
  static const std::string path = std::string(TORV_SOURCE_DIR) + "/assets/environments/living_room/environment.json";
  static const std::shared_ptr<const World> room = World::Load(path);
  static const std::shared_ptr<const World> denseRoom = [] {
    EnvironmentDescription description = World::Load(path)->description();
    EnvironmentObject scan;
    scan.name = "scan";
    scan.shape = ShapeKind::Mesh;
    scan.sourceMesh = ScanMesh();
    scan.detectPlanes = false;
    description.objects.push_back(scan);
    return World::Create(std::move(description));
  }();
  return dense ? *denseRoom : *room;
}

void DepthCapture(benchmark::State& state) {
  const World& world = Room(state.range(0) != 0);
  DeviceCamera camera;
  SensorCapture capture;
  SensorCaptureSettings settings;
  SensorImage image;
  float yaw = 0.0f;
  size_t rays = 0;
  for (auto _ : state) {
    yaw += 7.0f;
    capture.Capture(world, camera, settings, CameraPose{{0.2f, 1.4f, -0.3f}, yaw, 25.0f}.matrix(), image);
    benchmark::DoNotOptimize(image.depth.data());
    rays += image.depth.size();
  }
  state.counters["rays_per_second"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}

void WorldRaycast(benchmark::State& state) {
  const World& world = Room(state.range(0) != 0);
  engine::Random random(7);
  std::vector<Vector3> origins(4096), directions(4096);
  for (size_t i = 0; i < origins.size(); ++i) {
    origins[i] = {random.Range(-2.4f, 2.4f), random.Range(0.05f, 2.55f), random.Range(-2.9f, 2.9f)};
    directions[i] = Vector3{random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)}.normalized();
  }
  size_t i = 0, hits = 0;
  WorldHit hit;
  for (auto _ : state) {
    hits += world.Raycast(origins[i], directions[i], 10.0f, hit);
    benchmark::DoNotOptimize(hit.distance);
    i = (i + 1) & (origins.size() - 1);
  }
  state.counters["rays_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BuildWorldIndex(benchmark::State& state) {
  const World& world = Room(state.range(0) != 0);
  for (auto _ : state) {
    engine::TriangleBvh bvh = engine::TriangleBvh::FromTriangles(world.positions());
    benchmark::DoNotOptimize(bvh.triangleCount());
  }
  state.counters["triangles"] = static_cast<double>(world.triangleCount());
}

void WorldArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("dense")->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(DepthCapture)->Apply(WorldArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(WorldRaycast)->Apply(WorldArgs);
BENCHMARK(BuildWorldIndex)->Apply(WorldArgs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
