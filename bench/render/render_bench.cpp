// One 1080 × 1920 device frame, headless on Mesa's software renderer: a textured, lit scene of
// about 20,000 triangles with a typical UI (a title, a row of buttons and the on-screen log) on top, drawn by
// RenderSystem::DrawScreen and finished with glFinish. The main run limits llvmpipe to 2 threads (LP_NUM_THREADS=2, set
// before the context exists); a second process measures the same frame with all threads. Prints the median, its ratio
// to the 16.7 ms frame budget, the CPU time of all the process's threads per frame, and the all-threads median.
// `--torv-screenshot FILE` writes the frame as PNG instead.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/render/checker_texture.h"
#include "engine/render/camera.h"
#include "engine/render/gl.h"
#include "engine/render/graphics_context.h"
#include "engine/render/image_io.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_system.h"
#include "engine/scene/application.h"
#include "engine/ui/font_file.h"

namespace {

using namespace engine;

constexpr double kBudgetMs = 16.7;

// 26 spheres, 100 cubes and a floor: 26 × 720 + 100 × 12 + 200 = 20,120 triangles, all textured.
void BuildScene(Scene& scene) {
  GameObject* cam = scene.CreateObject("Main Camera");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>();
  cam->transform().position({0, 1.6f, -4});
  cam->transform().eulerAngles({15, 0, 0});
  TexturePtr texture = torv::bench::CheckerTexture(256, 256);
  auto material = Material::Lit(Color::white(), texture);
  GameObject* floor = CreatePrimitive(scene, PrimitiveType::Plane);
  floor->GetComponent<MeshRenderer>()->sharedMaterial = material;
  for (int i = 0; i < 26; ++i) {
    GameObject* s = CreatePrimitive(scene, PrimitiveType::Sphere);
    s->transform().position({-3.0f + float(i % 6) * 1.2f, 0.5f + float(i / 6) * 0.3f, 1.0f + float(i / 6) * 1.5f});
    s->GetComponent<MeshRenderer>()->sharedMaterial = material;
  }
  for (int i = 0; i < 100; ++i) {
    GameObject* c = CreatePrimitive(scene, PrimitiveType::Cube);
    c->transform().position({-4.5f + float(i % 10), 0.15f, 8.0f + float(i / 10) * 0.8f});
    c->transform().localScale({0.3f, 0.3f, 0.3f});
    c->GetComponent<MeshRenderer>()->sharedMaterial = material;
  }
}

// The UI a sample scene shows over its 3D view: a title, a row of five toggle buttons along the
// bottom and the scrolling on-screen log (a third of the screen), in the large fonts the scenes
// use on a 1080-pixel-wide screen.
struct TypicalUI {
  ImGuiContext* context = ImGui::CreateContext();
  TypicalUI() {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1080, 1920);
    io.DeltaTime = 1.0f / 60.0f;
    ImFont* large = nullptr;
    ImFont* small = nullptr;
    std::string error;
    if (const std::string font = FindFontFile(kUIFontFamily, error); !font.empty()) {
      large = io.Fonts->AddFontFromFileTTF(font.c_str(), 47.0f);
      small = io.Fonts->AddFontFromFileTTF(font.c_str(), 28.0f);
    }
    io.Fonts->Build();
    // Two passes: windows that size themselves show from their second frame.
    for (int pass = 0; pass < 2; ++pass) Build(large, small);
    ImGui::SetCurrentContext(nullptr);
  }
  void Build(ImFont* large, ImFont* small) {
    ImGui::NewFrame();
    const auto fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground;
    ImGui::SetNextWindowPos(ImVec2(20, 40));
    ImGui::Begin("title", nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize);
    if (large != nullptr) ImGui::PushFont(large);
    ImGui::Text("Depth: 3 planes, 12 anchors");
    if (large != nullptr) ImGui::PopFont();
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(0, 1700));
    ImGui::SetNextWindowSize(ImVec2(1080, 220));
    ImGui::Begin("buttons", nullptr, fixed);
    if (small != nullptr) ImGui::PushFont(small);
    const char* labels[] = {"Show Depth", "Point Cloud", "Occlusion:\nDepth Buffer", "Smooth", "Place Cube"};
    for (int i = 0; i < 5; ++i) {
      if (i > 0) ImGui::SameLine();
      ImGui::Button(labels[i], ImVec2(200, 160));
    }
    if (small != nullptr) ImGui::PopFont();
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(20, 1040));
    ImGui::SetNextWindowSize(ImVec2(1040, 620));
    ImGui::Begin("log", nullptr, ImGuiWindowFlags_NoDecoration);
    if (small != nullptr) ImGui::PushFont(small);
    for (int i = 0; i < 18; ++i) ImGui::Text("[info] frame %d: session running, 3 anchors, 2 planes updated", i * 7);
    if (small != nullptr) ImGui::PopFont();
    ImGui::End();
    ImGui::Render();
  }
  ~TypicalUI() { ImGui::DestroyContext(context); }
  ImDrawData* drawData() {
    ImGui::SetCurrentContext(context);
    ImDrawData* d = ImGui::GetDrawData();
    ImGui::SetCurrentContext(nullptr);
    return d;
  }
};

struct Frame {
  std::unique_ptr<GraphicsContext> gfx = GraphicsContext::Create({.headless = true});
  Application app;
  TypicalUI ui;
  RenderSystem& render = app.Service<RenderSystem>();
  Frame() {
    app.AddSceneToBuild("bench/Render.scene", BuildScene);
    app.LoadScene(0);
    app.Frame(1.0f / 60.0f);
    ImDrawData* data = ui.drawData();
    render.SetUIDrawData(ui.context, data);
  }
  double DrawMs() {
    auto start = std::chrono::steady_clock::now();
    render.DrawScreen();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

std::vector<double> g_samples;
double g_cpuMs = 0.0;  // CPU time of every thread of the process over the timed frames

double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_RenderFrame(benchmark::State& state) {
  static Frame frame;
  for (int i = 0; i < 3; ++i) frame.DrawMs();  // uploads and warm-up
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    double ms = frame.DrawMs();
    g_samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  g_cpuMs += ProcessCpuMs() - cpuStart;
  state.counters["triangles"] = 20120;
}

// The all-threads figure, measured in a fresh process (llvmpipe reads LP_NUM_THREADS once).
double AllThreadsMedian(const char* self) {
  std::string command = std::string("env -u LP_NUM_THREADS '") + self + "' --torv-all-threads";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1.0;
  double ms = -1.0;
  if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1.0;
  pclose(pipe);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--torv-screenshot") == 0) {  // writes the measured frame
    Frame frame;
    WritePng(argv[2], frame.render.CaptureScreen());
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--torv-all-threads") == 0) {
    Frame frame;
    for (int i = 0; i < 3; ++i) frame.DrawMs();
    std::vector<double> samples;
    for (int i = 0; i < 40; ++i) samples.push_back(frame.DrawMs());
    std::printf("%.3f\n", Median(samples));
    return 0;
  }
  setenv("LP_NUM_THREADS", "2", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("RenderFrame/1080x1920/20k_textured_tris+UI/LP_NUM_THREADS=2", BM_RenderFrame)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(3.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_samples.empty()) return 0;
  const double median = Median(g_samples);
  const double all = AllThreadsMedian(argv[0]);
  std::printf(
      "\nframe median (LP_NUM_THREADS=2): %.2f ms over %zu frames, %.2f of the %.1f ms budget (goal: at most 1)\n",
      median, g_samples.size(), median / kBudgetMs, kBudgetMs);
  std::printf("CPU time per frame, all threads of the process (LP_NUM_THREADS=2): %.2f ms\n",
              g_cpuMs / static_cast<double>(g_samples.size()));
  std::printf("frame median (all %u threads): %.2f ms, %.2f of the budget\n", std::thread::hardware_concurrency(), all,
              all / kBudgetMs);
  return 0;
}
