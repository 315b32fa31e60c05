// Whole frames of the AR sample scenes on one device made as the application makes it, at the
// default 1080 × 1920 screen, headless on Mesa's software renderer: the simulation (camera rig,
// tracking, the sensor capture cast on the CPU, plane finding), the scene logic and the screen
// picture (the simulated camera image, the virtual objects and the UI), finished with glFinish.
//
// Each scene is first set up by a script as a user would do it; then the camera keeps moving
// between two poses (a held phone turning or walking), and in "Gameboard" the actor is called
// again whenever it arrives, so scanning and path following run in every timed frame.
// "frame" times whole frames; "no_picture" times the same frames without drawing the screen (the
// simulation and logic alone): the difference is the rendering.
//
// The floor of an AR picture (the clear plus one full-screen pass of a half-size camera image, at
// the same size and thread count; see bench/render/floor_passes.h) is measured between each
// scene's frames, and the run ends with, for every scene, one line a script can read:
//   floor ratio SCENE threads=N: R        (median whole frame over its floor's median, two decimals)
//   overhead SCENE threads=N: R           (median whole frame over its floor times the full
//                                          screens of fragments a frame writes, its median)
// The fragments are counted by occlusion queries over each step of the picture in the breakdown
// frames; the steps' lines show each step's time, its ratio to the floor and its screens.
//
// `--threads N` (default 1) sets LP_NUM_THREADS=N for llvmpipe before the graphics context exists
// and makes the device's task pool (the sensor capture's rays) N threads. llvmpipe reads its
// variable once per process, so each figure is one run:  torv_scenes_bench  and
// torv_scenes_bench --threads 2
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/device.h"
#include "app/pictures.h"
#include "app/run_command.h"
#include "app/script_context.h"
#include "bench/render/floor_passes.h"
#include "arplatform/sim/simulated_device.h"
#include "engine/render/gl.h"
#include "engine/render/render_system.h"
#include "gameboard/scene/gameboard_example_manager.h"

namespace {

using arplatform::sim::CameraPose;
using Korvel::TORVExamples::GameboardExampleManager;

constexpr double kBudgetMs = 16.7;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr int kWarmupFrames = 10;
constexpr int kTimedFrames = 120;
constexpr int kBreakdownFrames = 20;
int g_threads = 1;

// The bench's task pool, as `torv` makes it, of --threads N threads.
std::shared_ptr<engine::TaskPool> BenchTasks() {
  static const auto pool = std::make_shared<engine::TaskPool>(g_threads);
  return pool;
}

struct SceneCase {
  const char* scene;
  const char* setup;  // script run once the scene is loaded; its expectations must hold
  CameraPose a, b;    // the camera moves back and forth between these in the timed frames
};

const SceneCase kCases[] = {
    {"Gameboard",
     "camera pose 0 1.4 -2.6 0 60\n"
     "frames 2\n"
     "tap \"StartAR\"\n"
     "camera move 0 1.4 -1.0 0 60 over 2\n"
     "wait 0.5\n"
     "tap \"Place\"\n"
     "wait 0.5\n"
     "tap \"Done\"\n"
     "expect active \"Actor\"\n"
     "expect interactable \"CallButton\" true\n"
     "camera move -0.3 1.4 -1.6 0 60 over 1\n",
     {{-0.3f, 1.4f, -1.6f}, 0, 60},
     {{0.2f, 1.4f, -1.0f}, 0, 60}},
    {"AnchorsWithoutPlanes",
     "camera pose 0 1.4 -2 0 50\n"
     "wait 1\n"
     "tap 540 960\n"
     "tap 300 1250\n"
     "tap 800 1150\n"
     "wait 0.3\n"
     "expect text \"AnchorDisplayText\" \"Anchors: 3\"\n",
     {{0, 1.4f, -2}, -8, 50},
     {{0, 1.4f, -2}, 8, 50}},
    {"HitTester",
     "camera pose 0 1.4 -2 0 55\n"
     "wait 1.5\n"
     "tap 400 900\n"
     "tap 700 1100\n"
     "wait 0.3\n"
     "expect active \"Cursor\"\n"
     "expect active \"PlacedCube\"\n",
     {{0, 1.4f, -2}, -8, 55},
     {{0, 1.4f, -2}, 8, 55}},
    {"Depth",
     "camera pose 0.4 1.4 -1.6 -10 30\n"
     "wait 1.5\n"
     "tap \"Place Cube\"\n"
     "tap \"Show Depth\"\n"
     "tap \"Show Current Point Cloud\"\n"
     "wait 0.3\n"
     "expect text \"ToggleViewButton\" \"Show Camera\"\n",
     {{0.4f, 1.4f, -1.6f}, -18, 30},
     {{0.4f, 1.4f, -1.6f}, -2, 30}},
    {"DepthMeshOcclusion",
     "camera pose 1.6 0.8 2.45 -90 8\n"
     "wait 1\n"
     "tap 259 1565\n"
     "wait 0.3\n"
     "expect active \"Cube\"\n",
     {{1.6f, 0.8f, 2.45f}, -98, 8},
     {{1.6f, 0.8f, 2.45f}, -82, 8}},
    {"SemanticSegmentation",
     "camera pose 0 1.4 -2.2 0 0\n"
     "wait 1\n"
     "tap \"Next Channel\"\n"
     "wait 0.3\n"
     "expect text \"ChannelNameText\" \"Ground\"\n",
     {{0, 1.4f, -2.2f}, -8, 10},
     {{0, 1.4f, -2.2f}, 8, 10}},
    {"Meshing",
     "camera pose 0 1.4 -2.2 0 0\n"
     "camera move 0 1.4 -1.5 -20 25 over 2\n"
     "expect inactive \"LoadingStatusPanel\"\n",
     {{0, 1.4f, -1.5f}, -28, 25},
     {{0, 1.4f, -1.5f}, -12, 25}},
    {"MeshingSemantics",
     "camera pose 0 1.4 -2.2 0 10\n"
     "wait 1.5\n"
     "tap \"Enable Semantic View\"\n"
     "tap \"Next View\"\n"
     "wait 0.3\n"
     "expect text \"ChannelNameText\" \"Ground\"\n",
     {{0, 1.4f, -2.2f}, -8, 10},
     {{0, 1.4f, -2.2f}, 8, 10}},
    {"CarGame",
     "camera pose 0 1.4 -2.2 0 45\n"
     "camera look 0 0 -1.0\n"
     "wait 1.5\n"
     "tap 540 960\n"
     "camera pose 0 1.4 -1.2 0 45\n"
     "camera look 0 0 0.05\n"
     "wait 0.5\n"
     "tap 540 960\n"
     "camera pose 0 1.4 -1.4 0 45\n"
     "camera look 0 0 -2.05\n"
     "wait 0.5\n"
     "tap 540 960\n"
     "camera pose 0 1.6 -2.6 0 45\n"
     "camera look -1.1 0 -1.0\n"
     "wait 0.5\n"
     "tap 540 960\n"
     "expect text \"MissionStatus\" \"Drive into the flags: 3 left\"\n"
     // The car circles on the floor through the timed frames.
     "key down UpArrow\n"
     "key down RightArrow\n"
     "wait 0.5\n",
     {{0, 1.6f, -2.8f}, -8, 40},
     {{0, 1.6f, -2.8f}, 8, 40}},
};

// One device in one scene, set up and kept between the scene's benchmarks.
struct Bench {
  const SceneCase& sceneCase;
  std::unique_ptr<engine::Application> app = torv::CreateDevice({.tasks = BenchTasks()});
  arplatform::sim::SimulatedDevice& device = app->Service<arplatform::sim::SimulatedDevice>();
  engine::RenderSystem& render = app->Service<engine::RenderSystem>();
  GameboardExampleManager* manager = nullptr;
  bool towardB = true;
  int calls = 0;
  int walkingFrames = 0;
  int frames = 0;
  std::string error;

  explicit Bench(const SceneCase& c) : sceneCase(c) {
    app->Frame(kFrameSeconds);
    app->LoadScene(app->FindBuildIndex(c.scene));
    app->Frame(kFrameSeconds);
    std::ostringstream out;
    torv::ScriptContext ctx(*app, kFrameSeconds, out);
    try {
      for (const auto& step : torv::ParseScript(c.setup, c.scene, torv::DefaultScriptCommands())) {
        ctx.currentStep(step.where);
        step.run(ctx);
      }
    } catch (const std::exception& e) {
      out << e.what() << "\n";
    }
    if (ctx.failures() > 0 || !out.str().empty()) error = "set-up failed: " + out.str();
    manager = app->FindObjectOfType<GameboardExampleManager>();
    for (int i = 0; i < kWarmupFrames; ++i) Step(true);
    calls = walkingFrames = frames = 0;
  }

  // One timed frame, including what the user does in it (turning, calling the actor).
  double Step(bool picture) {
    render.drawEveryFrame(picture);
    auto start = std::chrono::steady_clock::now();
    auto& rig = device.cameraRig();
    if (!rig.moving()) {
      rig.MoveTo(towardB ? sceneCase.b : sceneCase.a, 1.5f);
      towardB = !towardB;
    }
    if (manager != nullptr && !manager->isMoving() && !manager->isJumping()) {
      manager->CallButton_OnClick();
      ++calls;
    }
    app->Frame(kFrameSeconds);
    if (picture) glFinish();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++frames;
    if (manager != nullptr && (manager->isMoving() || manager->isJumping())) ++walkingFrames;
    return ms;
  }
};

std::unique_ptr<Bench> g_bench;
std::map<std::string, std::vector<double>> g_samples;  // by "scene/kind"
std::map<std::string, std::string> g_notes;            // by scene
std::map<std::string, std::vector<double>> g_floors;   // by scene: floor samples between its frames
// By scene: each step of the picture with its times in the breakdown frames, in drawing order.
std::map<std::string, std::vector<std::pair<std::string, std::vector<double>>>> g_passes;
// By scene: the same steps' fragments written, in full screens, and each breakdown frame's total.
std::map<std::string, std::map<std::string, std::vector<double>>> g_passScreens;
std::map<std::string, std::vector<double>> g_frameScreens;
constexpr double kScreenPixels = 1080.0 * 1920.0;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double Mean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

void BM_SceneFrame(benchmark::State& state, const SceneCase* c, bool picture) {
  if (!g_bench || &g_bench->sceneCase != c) {
    g_bench.reset();  // one device at a time
    g_bench = std::make_unique<Bench>(*c);
  }
  Bench& b = *g_bench;
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    for (auto _ : state) {
    }
    return;
  }
  auto& samples = g_samples[std::string(c->scene) + (picture ? "/frame" : "/no_picture")];
  int64_t pictures = b.render.picturesDrawn();
  // The floor is measured between the frames (one sample after every fourth), so a machine whose
  // load changes during the run weighs on the frames and their floor alike.
  std::unique_ptr<torv::bench::FloorPasses> floor;
  if (picture && engine::GraphicsContext::Instance() != nullptr)
    floor = std::make_unique<torv::bench::FloorPasses>(*engine::GraphicsContext::Instance(), 1080, 1920);
  auto& floorSamples = g_floors[c->scene];
  int frame = 0;
  for (auto _ : state) {
    double ms = b.Step(picture);
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    if (floor && frame++ % 4 == 0) floorSamples.push_back(floor->FloorMedianMs(1));
  }
  state.counters["pictures"] = static_cast<double>(b.render.picturesDrawn() - pictures);
  if (picture) {
    // The breakdown: a few more frames with each step of the picture finished and timed.
    b.render.passTiming(true);
    auto& passes = g_passes[c->scene];
    for (int i = 0; i < kBreakdownFrames; ++i) {
      b.Step(true);
      double screens = 0.0;
      for (const auto& pass : b.render.passTimes()) {
        auto it = std::find_if(passes.begin(), passes.end(), [&](const auto& p) { return p.first == pass.pass; });
        if (it == passes.end()) it = passes.insert(passes.end(), {pass.pass, {}});
        it->second.push_back(pass.milliseconds);
        g_passScreens[c->scene][pass.pass].push_back(static_cast<double>(pass.fragments) / kScreenPixels);
        screens += static_cast<double>(pass.fragments) / kScreenPixels;
      }
      g_frameScreens[c->scene].push_back(screens);
    }
    b.render.passTiming(false);
  }
  size_t triangles = 0;
  auto items = b.render.CollectDrawItems();
  for (const auto& item : items) triangles += item.mesh != nullptr ? item.mesh->triangleCount() : 0;
  state.counters["objects"] = static_cast<double>(items.size());
  state.counters["triangles"] = static_cast<double>(triangles);
  if (b.manager != nullptr) {
    state.counters["calls"] = b.calls;
    state.counters["walking"] = static_cast<double>(b.walkingFrames) / std::max(1, b.frames);
    char note[96];
    std::snprintf(note, sizeof note, "actor walking in %d of %d frames, %d calls", b.walkingFrames, b.frames, b.calls);
    g_notes[c->scene] = note;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--threads") == 0) {
      g_threads = std::atoi(argv[i + 1]);
      if (g_threads < 1 || g_threads > 64) {
        std::fprintf(stderr, "torv_scenes_bench: --threads must be between 1 and 64, not \"%s\"\n", argv[i + 1]);
        return 2;
      }
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  setenv("LP_NUM_THREADS", std::to_string(g_threads).c_str(), 1);
  try {
    torv::EnsureGraphics();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torv_scenes_bench: no graphics: %s\n", e.what());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  const std::string suffix = "/1080x1920/threads=" + std::to_string(g_threads);
  for (const SceneCase& c : kCases)
    for (bool picture : {true, false})
      benchmark::RegisterBenchmark((std::string("Scene/") + c.scene + (picture ? "/frame" : "/no_picture") + suffix).c_str(),
                                   BM_SceneFrame, &c, picture)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(kTimedFrames);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_bench.reset();

  std::printf("\nWhole frames at 1080x1920, LP_NUM_THREADS=%d, task pool of %d (budget %.1f ms)\n", g_threads,
              g_threads, kBudgetMs);
  std::printf("%-21s %29s %27s %9s\n", "", "whole frame (ms)", "no_picture (ms)", "render");
  std::printf("%-21s %8s %6s %6s %7s %8s %6s %6s %9s\n", "scene", "median", "p90", "mean", "/budget", "median",
              "p90", "mean", "mean ms");
  for (const SceneCase& c : kCases) {
    const auto& full = g_samples[std::string(c.scene) + "/frame"];
    const auto& logic = g_samples[std::string(c.scene) + "/no_picture"];
    if (full.empty() || logic.empty()) continue;
    double median = Percentile(full, 0.5);
    std::printf("%-21s %8.2f %6.2f %6.2f %7.2f %8.2f %6.2f %6.2f %9.2f\n", c.scene, median, Percentile(full, 0.9),
                Mean(full), median / kBudgetMs, Percentile(logic, 0.5), Percentile(logic, 0.9), Mean(logic),
                Mean(full) - Mean(logic));
  }
  for (const auto& [scene, note] : g_notes) std::printf("%s: %s\n", scene.c_str(), note.c_str());

  double floorMs = 0.0;
  if (engine::GraphicsContext* gfx = engine::GraphicsContext::Instance()) {
    torv::bench::FloorPasses floor(*gfx, 1080, 1920);
    floorMs = floor.FloorMedianMs(kTimedFrames / 4);
  }
  if (floorMs <= 0.0) {
    std::fprintf(stderr, "torv_scenes_bench: the floor could not be measured\n");
    return 1;
  }
  std::printf("\nFloor (clear + camera image, 1080x1920, LP_NUM_THREADS=%d): %.2f ms at the end, between each "
              "scene's frames:",
              g_threads, floorMs);
  for (const SceneCase& c : kCases)
    if (!g_floors[c.scene].empty()) std::printf(" %s %.2f", c.scene, Percentile(g_floors[c.scene], 0.5));
  std::printf("\n");
  std::printf("\nPicture steps, each finished and timed (median ms over %d frames; x floor)\n", kBreakdownFrames);
  for (const SceneCase& c : kCases) {
    const auto it = g_passes.find(c.scene);
    if (it == g_passes.end()) continue;
    std::printf("%-21s", c.scene);
    const auto& floors = g_floors[c.scene];
    const double own = floors.empty() ? floorMs : Percentile(floors, 0.5);
    for (const auto& [pass, times] : it->second) {
      const double ms = Percentile(times, 0.5);
      std::printf("  %s %.2f (%.2f, %.2f scr)", pass.c_str(), ms, ms / own,
                  Percentile(g_passScreens[c.scene][pass], 0.5));
    }
    std::printf("\n");
  }
  for (const SceneCase& c : kCases) {
    const auto& full = g_samples[std::string(c.scene) + "/frame"];
    if (full.empty()) continue;
    const auto& floors = g_floors[c.scene];
    const double own = floors.empty() ? floorMs : Percentile(floors, 0.5);
    std::printf("floor ratio %s threads=%d: %.2f\n", c.scene, g_threads, Percentile(full, 0.5) / own);
    // The frame over what its fragments should cost: one floor per screen of fragments written.
    const double screens = Percentile(g_frameScreens[c.scene], 0.5);
    if (screens > 0.0)
      std::printf("overhead %s threads=%d: %.2f\n", c.scene, g_threads, Percentile(full, 0.5) / (own * screens));
  }
  return 0;
}
