// A small program around RunWindow for the window tests: each device shows a spinning cube in
// front of its camera. Usage: torv_window_smoke [--frames N] [--devices N] [--screen WxH]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/window/desktop_window.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/application.h"

namespace {

// Turns its object 90 degrees a second whatever the frame rate: 1.5 degrees a frame at 60 frames a
// second. The yellow wire cube is requested anew in every update.
struct Spinner : engine::Behaviour<Spinner> {
  void Update() override {
    transform().Rotate({0, 90.0f * app().time().deltaTime(), 0});
    app().debugDraw().DrawWireCube(transform().position(), {1.2f, 1.2f, 1.2f}, engine::Color::yellow());
  }
};

std::unique_ptr<engine::Application> MakeDevice(int index, int width, int height) {
  auto app =
      std::make_unique<engine::Application>(engine::ApplicationSettings{.screenWidth = width, .screenHeight = height});
  // The index is captured by value because the build list keeps this function, which can run after
  // MakeDevice has returned.
  app->AddSceneToBuild("tests/Spin.scene", [index](engine::Scene& scene) {
    engine::GameObject* camera = scene.CreateObject("Main Camera");
    camera->tag = "MainCamera";
    camera->AddComponent<engine::Camera>();
    engine::GameObject* cube = engine::CreatePrimitive(scene, engine::PrimitiveType::Cube);
    cube->transform().position({0, 0, 4});
    cube->GetComponent<engine::MeshRenderer>()->material().color =
        index == 0 ? engine::Color(0.9f, 0.4f, 0.2f) : engine::Color(0.2f, 0.6f, 0.9f);
    cube->AddComponent<Spinner>();
  });
  // Scene 0 is the one just added, so this has to follow AddSceneToBuild.
  app->LoadScene(0);
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  torv::WindowOptions options;
  int width = 540, height = 960;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Null for the last argument, so an option without its value falls through to the error: a
    // final "--frames" is reported as unknown and exits with 2.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--frames" && value != nullptr) {
      options.frames = std::atoi(argv[++i]);
    } else if (arg == "--devices" && value != nullptr) {
      options.devices = std::atoi(argv[++i]);
    } else if (arg == "--screen" && value != nullptr) {
      std::string error;
      if (!torv::ParseScreenSize(argv[++i], width, height, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "unknown argument '%s'\n", arg.c_str());
      return 2;
    }
  }
  // Capturing by reference works because width and height live in main until RunWindow returns.
  // Its result becomes the exit code.
  return torv::RunWindow(options, [&](int index) { return MakeDevice(index, width, height); });
}
