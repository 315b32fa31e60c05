// Ray casts straight down against a 100,000-triangle environment mesh, one core: the load of a
// gameboard scan, which samples the environment with vertical rays. Reports rays per second as
// the median of several runs and prints it against the goal of 1,000,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/scene/application.h"

namespace {

using namespace engine;

// Times downward ray casts and scene building on one generated mesh, then prints headline rates.
// Both ray benchmarks query a single environment built on first use, while the build benchmark
// makes a new Application in each iteration. The rates travel as a counter named rays_per_second,
// which the reporter picks out of the median aggregates and main prints once the runs are over.
constexpr int kCells = 224;          // 2 × 224 × 224 = 100,352 triangles
constexpr float kCellSize = 0.05f;   // an 11.2 m square, like a scanned room
constexpr int kRepetitions = 5;

// A rolling floor with furniture-sized bumps, the kind of surface AR meshing produces.
std::shared_ptr<Mesh> EnvironmentMesh() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "environment";
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  // Vertices per side, one more than cells: 225, so 50,625 vertices in all.
  const int n = kCells + 1;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      float fx = x * kCellSize, fz = z * kCellSize;
      // The ripple stays within 0.05 of zero and the bumps add 0.7, so no vertex rises above 0.75,
      // well under the rays' start height of 3. At fx = 3.5, fz = 5 the remainder is 0.5, so that
      // vertex is raised.
      float y = 0.05f * std::sin(fx * 3.1f) * std::cos(fz * 2.3f) + (std::fmod(fx, 3.0f) < 1.0f && fz > 4.0f ? 0.7f : 0.0f);
      vertices.push_back({fx, y, fz});
    }
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      // Matches the row-by-row order of the vertex loop: the cell x = 2, z = 1 has a = 227, b =
      // 228, c = 452, d = 453.
      int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
      // Both triangles share the edge b–c and wind the same way; (c − a) × (b − a) points to +y.
      triangles.insert(triangles.end(), {a, c, b, b, c, d});
    }
  mesh->SetVertices(std::move(vertices));
  mesh->SetTriangles(std::move(triangles));
  return mesh;
}

struct Environment {
  Application app;
  std::vector<Vector3> origins;
  size_t triangleCount = 0;

  Environment() {
    auto mesh = EnvironmentMesh();
    triangleCount = mesh->triangleCount();
    // The callback holds its own shared pointer, so the mesh outlives this constructor.
    app.AddSceneToBuild("Bench.scene", [mesh](Scene& s) {
      s.CreateObject("environment")->AddComponent<MeshCollider>()->sharedMesh = mesh;
    });
    app.LoadScene(0);
    // The load and one zero-length frame run here, before a timed loop starts.
    app.Frame(0.0f);
    Random random(42);
    const float extent = kCells * kCellSize;
    // The count must stay a power of two, because the benchmarks wrap their index with size − 1 as
    // a bit mask.
    for (int i = 0; i < 4096; ++i) origins.push_back({random.Range(0.0f, extent), 3.0f, random.Range(0.0f, extent)});
  }
};

Environment& Shared() {
  // Built on the first call and kept for later repetitions, so its setup is paid once.
  static Environment environment;
  return environment;
}

void BM_RaycastDownOnEnvironmentMesh(benchmark::State& state) {
  Environment& env = Shared();
  PhysicsWorld& world = Physics::World(env.app);
  size_t i = 0, hits = 0;
  RaycastHit hit;
  for (auto _ : state) {
    hits += world.Raycast(env.origins[i], Vector3::down(), hit, 100.0f, LayerMask::Everything());
    benchmark::DoNotOptimize(hit.distance);
    // Wraps without a division: 4095 + 1 = 4096, and 4096 & 4095 = 0.
    i = (i + 1) & (env.origins.size() - 1);
  }
  // Each iteration casts one ray, so the counts agree only if every ray hit; misses would make the
  // rate describe different work.
  if (hits != static_cast<size_t>(state.iterations())) state.SkipWithError("a ray missed the environment");
  state.counters["rays_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaycastDownOnEnvironmentMesh)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The same rays in the order a board scan casts them: 21 × 21 tiles of 0.15 m around a point,
// columns outer and rows inner, at a new point for each patch.
void BM_ScanPatchesOnEnvironmentMesh(benchmark::State& state) {
  Environment& env = Shared();
  PhysicsWorld& world = Physics::World(env.app);
  constexpr int kSide = 21;
  constexpr float kTile = 0.15f;
  size_t patch = 0, rays = 0;
  RaycastHit hit;
  for (auto _ : state) {
    Vector3 centre = env.origins[patch++ & (env.origins.size() - 1)];
    // The outermost tiles lie 10 × 0.15 = 1.5 m from the centre, so a 1.6 m margin keeps the patch
    // on the mesh. A centre at x = 0.4 moves to 1.6, and its columns span 0.1 to 3.1.
    centre.x = std::clamp(centre.x, 1.6f, kCells * kCellSize - 1.6f);
    centre.z = std::clamp(centre.z, 1.6f, kCells * kCellSize - 1.6f);
    for (int column = 0; column < kSide; ++column)
      for (int row = 0; row < kSide; ++row) {
        Vector3 origin{centre.x + (column - kSide / 2) * kTile, 3.0f, centre.z + (row - kSide / 2) * kTile};
        world.Raycast(origin, Vector3::down(), hit, 100.0f, LayerMask::Everything());
        benchmark::DoNotOptimize(hit.point);
      }
    // One iteration is 441 rays, so the rate is taken from this count, not from the iterations.
    rays += kSide * kSide;
  }
  state.counters["rays_per_second"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanPatchesOnEnvironmentMesh)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Indexing the whole environment mesh, as a mesh collider does when its mesh changes.
void BM_BuildEnvironmentMeshIndex(benchmark::State& state) {
  auto mesh = EnvironmentMesh();
  for (auto _ : state) {
    // Constructed and destroyed inside the loop, so teardown is timed too; the mesh itself is
    // generated beforehand.
    Application app;
    app.AddSceneToBuild("Build.scene", [mesh](Scene& s) {
      s.CreateObject("environment")->AddComponent<MeshCollider>()->sharedMesh = mesh;
    });
    app.LoadScene(0);
    app.Frame(0.0f);
  }
}
BENCHMARK(BM_BuildEnvironmentMeshIndex)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Keeps each benchmark's median rate to print the headline figures.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  double randomRays = 0.0, scanRays = 0.0;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips the other aggregates and the build benchmark, which sets no such counter.
      if (run.aggregate_name != "median" || run.counters.count("rays_per_second") == 0) continue;
      double rate = run.counters.at("rays_per_second").value;
      if (run.run_name.function_name == "BM_RaycastDownOnEnvironmentMesh") randomRays = rate;
      if (run.run_name.function_name == "BM_ScanPatchesOnEnvironmentMesh") scanRays = rate;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Thousands(double value) {
  const std::string digits = std::to_string(static_cast<long long>(std::llround(value)));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567 gets one before 2 and one
    // before 5. The i > 0 test prevents a leading comma for 123456.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The rate stays 0 when a filter leaves this benchmark out; the headline is then dropped, and
  // Shared() is not built just for its triangle count.
  if (reporter.randomRays > 0.0) {
    std::printf("Ray casts straight down on a %s-triangle mesh, one core, median of %d runs:\n",
                Thousands(static_cast<double>(Shared().triangleCount)).c_str(), kRepetitions);
    std::printf("  random points:  %s rays/s (goal 1,000,000: %s)\n", Thousands(reporter.randomRays).c_str(),
                reporter.randomRays >= 1.0e6 ? "met" : "NOT met");
  }
  if (reporter.scanRays > 0.0) std::printf("  scan patches:   %s rays/s\n", Thousands(reporter.scanRays).c_str());
  benchmark::Shutdown();
  return 0;
}
