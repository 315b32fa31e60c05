// Test helpers for the AR platform: a device (an Application with an empty scene) in the
// default living room, with the camera posed in environment coordinates, frames of 1/60 s, and
// a recorder of warning and error log lines. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arplatform/ar_session_factory.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/vision/opencv_threads.h"
#include "engine/scene/application.h"

namespace arplatform::test {

constexpr float kFrame = 1.0f / 60.0f;

// The test program's task pool (four threads), shared by its devices, with OpenCV's loops on it.
inline std::shared_ptr<engine::TaskPool> TestTasks() {
  static const auto pool = std::make_shared<engine::TaskPool>(4);
  static const vision::OpenCVThreads openCV(*pool);
  return pool;
}

class ARDevice {
 public:
  explicit ARDevice(std::shared_ptr<const sim::World> world = sim::World::Default(), uint64_t seed = 0x7E57u) {
    engine::ApplicationSettings settings;
    settings.randomSeed = seed;
    settings.tasks = TestTasks();
    app = std::make_unique<engine::Application>(settings);
    app->AddSceneToBuild("ARTest.scene", [](engine::Scene&) {});
    app->LoadScene(0);
    device().SetWorld(std::move(world));
    device().settings().awarenessLoadSeconds = 0.0f;
    _logSubscription = app->log().logMessageReceived().Subscribe(
        [this](const std::string& message, const std::string&, engine::LogType type) {
          if (type != engine::LogType::Log) problems.push_back(message);
        });
    app->Frame(0.0f);
  }

  sim::SimulatedDevice& device() { return app->Service<sim::SimulatedDevice>(); }
  ARSessionFactory& factory() { return app->Service<ARSessionFactory>(); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) app->Frame(kFrame);
  }
  void Pose(engine::Vector3 position, float yaw, float pitch, float roll = 0.0f) {
    device().cameraRig().SetPose({position, yaw, pitch, roll});
  }
  // A session run with `configuration`, one frame later (initialized and stepped once).
  std::shared_ptr<ARSession> RunSession(const ARWorldTrackingConfiguration& configuration = {}) {
    auto session = factory().Create();
    session->Run(configuration);
    Frames(1);
    return session;
  }

  std::unique_ptr<engine::Application> app;
  std::vector<std::string> problems;

 private:
  engine::Subscription _logSubscription;
};

// The screen centre in touch pixels (origin bottom-left) of the default 1080 × 1920 screen.
inline engine::Vector2 ScreenCentre() { return {540.0f, 960.0f}; }

// The touch pixel of the default screen that shows an environment point in the session's
// current frame; false when the point is behind the camera or off screen.
inline bool ScreenPointOf(const ARSession& session, engine::Vector3 environmentPoint, engine::Vector2& pixel) {
  const ARFrame* frame = session.currentFrame();
  if (frame == nullptr) return false;
  engine::Vector3 p = session.worldToSession().MultiplyPoint3x4(environmentPoint);
  engine::Vector3 c = frame->camera().transform().inverse().MultiplyPoint3x4(p);
  if (c.z <= 0.0f) return false;
  engine::Vector2 uv = frame->camera().model().ProjectToScreen(c);
  pixel = {uv.x * 1080.0f, uv.y * 1920.0f};
  return uv.x >= 0.0f && uv.x < 1.0f && uv.y >= 0.0f && uv.y < 1.0f;
}

// Environment coordinates of a session-space point.
inline engine::Vector3 ToEnvironment(const ARSession& session, engine::Vector3 sessionPoint) {
  return session.sessionToWorld().MultiplyPoint3x4(sessionPoint);
}

}  // namespace arplatform::test
