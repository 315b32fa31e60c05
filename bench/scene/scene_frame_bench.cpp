// The cost of one frame of an empty scene against one of 10,000 idle objects (components that
// take part in no per-frame phase, disabled components, inactive objects), with the UI service
// running as in every scene. Idle objects should cost the frame next to nothing: the goal is a
// ratio below 1.1 of the medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/application.h"
#include "engine/ui/ui_system.h"

namespace {

using namespace engine;

constexpr int kRepetitions = 9;
constexpr int kRoots = 100;
constexpr int kChildrenPerRoot = 99;  // 100 roots × (1 + 99) = 10,000 objects

// A component with settings and a lifecycle, but nothing to do per frame.
class Marker : public Behaviour<Marker> {
 public:
  int id = 0;
  void Awake() override { id += 1; }
  void OnEnable() override { id += 1; }
};

// Would turn every frame, but is disabled.
class Spinner : public Behaviour<Spinner> {
 public:
  void Update() override { transform().Rotate({0, 1, 0}); }
};

std::unique_ptr<Application> MakeApp(int objects) {
  auto app = std::make_unique<Application>();
  app->Service<UISystem>();
  app->AddSceneToBuild("Bench.scene", [objects](Scene& s) {
    for (int r = 0; r * (kChildrenPerRoot + 1) < objects; ++r) {
      GameObject* root = s.CreateObject("root " + std::to_string(r));
      root->AddComponent<Marker>();
      for (int c = 0; c < kChildrenPerRoot; ++c) {
        GameObject* child = s.CreateObject("child");
        child->transform().SetParent(&root->transform());
        child->AddComponent<Marker>();
        if (c % 10 == 0) child->AddComponent<Spinner>()->enabled(false);
        if (c % 33 == 0) child->SetActive(false);
      }
    }
  });
  app->LoadScene(0);
  app->Frame(1.0f / 60);
  return app;
}

void BM_EmptySceneFrame(benchmark::State& state) {
  auto app = MakeApp(0);
  for (auto _ : state) app->Frame(1.0f / 60);
}
BENCHMARK(BM_EmptySceneFrame)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_IdleObjectsFrame(benchmark::State& state) {
  auto app = MakeApp(kRoots * (kChildrenPerRoot + 1));
  for (auto _ : state) app->Frame(1.0f / 60);
}
BENCHMARK(BM_IdleObjectsFrame)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Keeps each benchmark's median time per frame for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  double empty = 0.0, idle = 0.0;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      if (run.run_name.function_name == "BM_EmptySceneFrame") empty = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_IdleObjectsFrame") idle = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.empty > 0.0 && reporter.idle > 0.0) {
    const double ratio = reporter.idle / reporter.empty;
    std::printf("Frame of 10,000 idle objects against an empty scene, medians of %d runs: %.3f (goal < 1.1: %s)\n",
                kRepetitions, ratio, ratio < 1.1 ? "met" : "NOT met");
  }
  benchmark::Shutdown();
  return 0;
}
