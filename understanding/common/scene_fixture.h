// Test helper for the understanding samples: one device (an Application with the UI) that loads
// a sample scene from its builder in the default living room, with the camera posed in
// environment coordinates, frames of 1/60 s and a record of warning and error log lines.
// Test-only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "arplatform/sim/simulated_device.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"
#include "engine/scene/application.h"
#include "engine/ui/ui_system.h"

namespace Korvel::TORVExamples::test {

struct SceneFixture {
  engine::Application app;
  std::vector<std::string> problems;
  std::vector<std::string> infos;
  engine::Subscription logSub;

  // Loads `build` as the only scene with the camera at `position`, turned by yaw and pitch degrees;
  // scene understanding is ready `loadSeconds` after a session starts.
  // `configure` adjusts the simulated device before the scene loads.
  SceneFixture(std::function<void(engine::Scene&)> build, engine::Vector3 position, float yaw, float pitch,
               float loadSeconds = 0.0f,
               const std::function<void(arplatform::sim::SimulatedDevice&)>& configure = {}) {
    app.Service<engine::UISystem>();
    app.AddSceneToBuild("understanding/Sample.scene", std::move(build));
    auto& device = app.Service<arplatform::sim::SimulatedDevice>();
    device.world();
    device.settings().awarenessLoadSeconds = loadSeconds;
    device.cameraRig().SetPose({position, yaw, pitch});
    if (configure) configure(device);
    logSub = app.log().logMessageReceived().Subscribe(
        [this](const std::string& m, const std::string&, engine::LogType t) {
          (t == engine::LogType::Log ? infos : problems).push_back(m);
        });
    app.LoadScene(0);
    Frames(1);  // the scene's objects exist and have started
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Frame(1.0f / 60);
  }
  void Pose(engine::Vector3 position, float yaw, float pitch) {
    app.Service<arplatform::sim::SimulatedDevice>().cameraRig().SetPose({position, yaw, pitch});
  }
  // Pictures on the test process's headless OpenGL context, with the UI drawn over the scene
  // (link engine/render/test_graphics.cpp). Capture draws one frame and returns the screen.
  void EnablePictures() {
    auto& render = app.Service<engine::RenderSystem>();
    render.Bind(engine::testing::TestGraphics());
    auto* ui = &app.Service<engine::UISystem>();
    render.SetUISource([ui] { return engine::UIDrawFrame{ui->imguiContext(), ui->BuildDrawData()}; });
  }
  engine::Texture2D Capture() {
    auto& render = app.Service<engine::RenderSystem>();
    render.RequestPicture();
    Frames(1);
    engine::Texture2D picture(1, 1);
    app.RunAsCurrent([&] { picture = render.CaptureScreen(); });
    return picture;
  }
  // A pixel of a capture by its top-left screen position.
  static engine::Color PixelAt(const engine::Texture2D& picture, int x, int topY) {
    return picture.GetPixel(x, picture.height() - 1 - topY);
  }
  ~SceneFixture() {
    if (auto* render = app.FindService<engine::RenderSystem>()) render->SetUISource(nullptr);
  }

  template <typename T>
  T* Find() {
    return app.FindObjectOfType<T>();
  }
  engine::GameObject* Object(const std::string& name) { return app.Find(name); }
};

}  // namespace Korvel::TORVExamples::test
