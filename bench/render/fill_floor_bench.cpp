// What the software renderer costs for the bare passes of one 1080 × 1920 picture, through the
// renderer's own programs and a screen-sized RenderTarget (RGBA8 colour, 32-bit float depth):
//   clear          colour and depth cleared (a pass starts with this),
//   gradient       the neutral background over the whole screen, no depth test,
//   camera image   a 540 × 960 image magnified bilinearly over the whole screen (the AR background),
//   textured layer one textured, depth-tested quad over the whole screen (virtual objects covering it),
//   blended layer  one half-transparent quad over the whole screen (a plane display or a UI panel).
// Each pass is drawn and finished with glFinish; its median is printed, with the sum of the passes
// an AR frame cannot do without (clear, camera image, textured layer) against the 16.7 ms budget.
// Every pass is checked to have changed the centre pixel, so a pass the driver skipped cannot pass
// for a fast one.
//
// `--threads N` (default 2) sets LP_NUM_THREADS=N before the graphics context exists; llvmpipe
// reads it once per process, so each thread count is one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/render/checker_texture.h"
#include "bench/render/floor_passes.h"
#include "engine/render/gl.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/graphics_context.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target.h"
#include "engine/scene/application.h"

namespace {

using namespace engine;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr double kBudgetMs = 16.7;
constexpr int kRepetitions = 30;

struct Floor {
  std::unique_ptr<GraphicsContext> gfx = GraphicsContext::Create({.headless = true});
  torv::bench::FloorPasses passes{*gfx, kWidth, kHeight};
  GpuResources& resources = gfx->resources();
  MaterialPtr textured = Material::Unlit(Color::white(), torv::bench::CheckerTexture(256, 256));
  MaterialPtr blended = Material::Unlit(Color(0.1f, 0.1f, 0.12f, 0.6f));

  void Clear() { passes.Clear(); }
  void Fullscreen(ShaderProgram& program, GLuint texture) { passes.Fullscreen(program, texture); }
  void Layer(const MaterialPtr& material) { passes.Layer(material); }
  uint32_t CentrePixel() const { return passes.CentrePixel(); }
};

Floor* g_floor = nullptr;
std::map<std::string, double> g_medians;
std::vector<std::string> g_order;
std::string g_failure;

struct Pass {
  const char* name;
  std::function<void(Floor&)> draw;
};

const Pass kPasses[] = {
    {"clear", [](Floor& f) { f.Clear(); }},
    {"gradient", [](Floor& f) { f.Fullscreen(f.resources.gradient, 0); }},
    {"camera image", [](Floor& f) { f.passes.CameraImage(); }},
    {"textured layer", [](Floor& f) { f.Layer(f.textured); }},
    {"blended layer", [](Floor& f) { f.Layer(f.blended); }},
};

void BM_Pass(benchmark::State& state, const Pass* pass) {
  Floor& f = *g_floor;
  std::vector<double> samples;
  for (auto _ : state) {
    state.PauseTiming();
    // Every pass but the clear starts from a cleared target whose centre is magenta.
    f.Clear();
    glFinish();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    pass->draw(f);
    glFinish();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  if (std::strcmp(pass->name, "clear") != 0 && f.CentrePixel() == 0xFF00FFu) {
    g_failure += std::string("the ") + pass->name + " pass left the centre pixel untouched; ";
    state.SkipWithError("the pass drew nothing");
  }
  std::sort(samples.begin(), samples.end());
  g_medians[pass->name] = samples.empty() ? 0.0 : samples[samples.size() / 2];
  g_order.push_back(pass->name);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 2;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--threads") == 0) {
      threads = std::atoi(argv[i + 1]);
      if (threads < 1 || threads > 64) {
        std::fprintf(stderr, "torv_fill_floor_bench: --threads must be between 1 and 64, not \"%s\"\n", argv[i + 1]);
        return 2;
      }
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  std::unique_ptr<Floor> floor;
  try {
    floor = std::make_unique<Floor>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torv_fill_floor_bench: no graphics: %s\n", e.what());
    return 1;
  }
  g_floor = floor.get();
  for (const Pass& p : kPasses) p.draw(*floor);  // compile every program variant first
  glFinish();
  benchmark::Initialize(&argc, argv);
  for (const Pass& p : kPasses)
    benchmark::RegisterBenchmark((std::string("Pass/") + p.name + "/1080x1920/threads=" + std::to_string(threads)).c_str(),
                                 BM_Pass, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRepetitions);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nOne 1080x1920 pass each on %s, LP_NUM_THREADS=%d (medians of %d)\n", floor->gfx->rendererName().c_str(),
              threads, kRepetitions);
  for (const std::string& name : g_order)
    std::printf("  %-16s %7.2f ms  %.2f of the %.1f ms budget\n", name.c_str(), g_medians[name],
                g_medians[name] / kBudgetMs, kBudgetMs);
  if (g_medians.count("clear") != 0 && g_medians.count("camera image") != 0 && g_medians.count("textured layer") != 0) {
    const double arFrame = g_medians["clear"] + g_medians["camera image"] + g_medians["textured layer"];
    std::printf("  clear + camera image + textured layer: %.2f ms, %.2f of the budget\n", arFrame, arFrame / kBudgetMs);
  }
  if (!g_failure.empty()) {
    std::fprintf(stderr, "torv_fill_floor_bench: %s\n", g_failure.c_str());
    return 1;
  }
  g_floor = nullptr;
  return 0;
}
