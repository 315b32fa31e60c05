// One simulated frame of one device at the default 1080 × 1920 screen, headless, without
// drawing the screen: the device's sensors (depth, normals and semantics at 256 × 144, cast on
// the CPU through the world's BVH), plane detection, feature points and the mesh. The camera
// turns slowly round the default living room so that planes and mesh keep growing.
//
// "AllSensorsEveryFrame" asks for depth, semantics and mesh updates 60 times a second, so every
// frame does all the work: that frame's median is the figure to hold against the 16.7 ms frame
// budget. "DefaultRates" runs the usual rates (depth 30, semantics and meshing 10 per second)
// and shows the average cost over frames. The sensors need no graphics context, so there is no
// GL work in these figures. The sensor capture casts its rays on a task pool of two threads (the
// calling thread and one worker); "OneThread" shows the same frame on a pool of one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "arplatform/ar_session_factory.h"
#include "arplatform/sim/simulated_device.h"
#include "engine/scene/application.h"

// Heap allocations counted by allocation_counter.cpp.
size_t HeapAllocations();

namespace {

using namespace arplatform;

struct Device {
  engine::Application app;
  std::shared_ptr<ARSession> session;
  float yaw = 0.0f;

  static engine::ApplicationSettings Settings(int threads) {
    engine::ApplicationSettings settings;
    settings.tasks = std::make_shared<engine::TaskPool>(threads);
    return settings;
  }

  Device(int rate, int threads) : app(Settings(threads)) {
    app.AddSceneToBuild("Bench.scene", [](engine::Scene&) {});
    app.LoadScene(0);
    auto& device = app.Service<sim::SimulatedDevice>();
    device.SetWorld(sim::World::Load(std::string(TORV_SOURCE_DIR) + "/assets/environments/living_room/environment.json"));
    device.settings().awarenessLoadSeconds = 0.0f;
    app.Frame(0.0f);
    session = app.Service<ARSessionFactory>().Create();
    session->Run({.planeDetection = PlaneDetection::Horizontal | PlaneDetection::Vertical,
                  .isDepthEnabled = true,
                  .depthTargetFrameRate = rate == 60 ? 60 : 30,
                  .isMeshingEnabled = true,
                  .meshingTargetFrameRate = rate == 60 ? 60 : 10,
                  .isSemanticSegmentationEnabled = true,
                  .semanticTargetFrameRate = rate == 60 ? 60 : 10});
    for (int i = 0; i < 30; ++i) Step();  // warm: first planes and blocks exist
  }
  void Step() {
    yaw += 0.4f;
    app.Service<sim::SimulatedDevice>().cameraRig().SetPose({{0.2f, 1.4f, -0.3f}, yaw, 25.0f});
    app.Frame(1.0f / 60.0f);
  }
};

void Report(benchmark::State& state, std::vector<double>& ms, size_t allocations, const char* name) {
  std::sort(ms.begin(), ms.end());
  double median = ms[ms.size() / 2];
  double mean = 0;
  for (double v : ms) mean += v;
  mean /= static_cast<double>(ms.size());
  double share = median / (1000.0 / 60.0) * 100.0;
  double perFrame = static_cast<double>(allocations) / static_cast<double>(ms.size());
  state.counters["median_ms"] = median;
  state.counters["mean_ms"] = mean;
  state.counters["budget_share_pct"] = share;
  state.counters["allocations_per_frame"] = perFrame;
  std::printf(
      "%s: median %.3f ms per frame (%.1f%% of the 16.7 ms frame budget), mean %.3f ms over %zu frames, "
      "%.1f heap allocations per frame\n",
      name, median, share, mean, ms.size(), perFrame);
}

void Run(benchmark::State& state, int rate, int threads, const char* name) {
  Device device(rate, threads);
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(state.max_iterations));
  size_t allocationsBefore = HeapAllocations();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    device.Step();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  Report(state, ms, HeapAllocations() - allocationsBefore, name);
}

void AllSensorsEveryFrame(benchmark::State& state) { Run(state, 60, 2, "all sensors every frame"); }
void AllSensorsEveryFrameOneThread(benchmark::State& state) {
  Run(state, 60, 1, "all sensors every frame, one thread");
}
void DefaultRates(benchmark::State& state) { Run(state, 30, 2, "default rates"); }

BENCHMARK(AllSensorsEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(AllSensorsEveryFrameOneThread)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(DefaultRates)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
