// A device in the car game scene, headless: the default room, the camera looking at the floor,
// and helpers to aim, tap, hold keys and run frames.
#pragma once

#include <string>
#include <vector>

#include "arplatform/sim/simulated_device.h"
#include "cargame/car/car_controller.h"
#include "cargame/car_game_scene.h"
#include "cargame/missions/player_mission_manager.h"
#include "engine/scene/application.h"
#include "engine/ui/ui_system.h"

struct CarGameFixture {
  engine::Application app;
  std::vector<std::string> lines;
  engine::Subscription sub;

  CarGameFixture() {
    app.Service<engine::UISystem>();
    app.AddSceneToBuild("cargame/CarGame.scene", BuildCarGameScene);
    sub = app.log().logMessageReceived().Subscribe(
        [this](const std::string& m, const std::string&, engine::LogType) { lines.push_back(m); });
    device().world();
    app.LoadScene(0);
    Frames(1);
    Aim({0, 1.4f, -2.2f}, 0, 50);
    Frames(90);
  }
  arplatform::sim::SimulatedDevice& device() { return app.Service<arplatform::sim::SimulatedDevice>(); }
  PlayerMissionManager* manager() { return app.FindObjectOfType<PlayerMissionManager>(); }
  // Environment coordinates; yaw turns right from +z, pitch looks down.
  void Aim(engine::Vector3 position, float yaw, float pitch) { device().cameraRig().SetPose({position, yaw, pitch}); }
  // Stands the camera at `from` (environment coordinates) looking at `target`, and lets the
  // reticle follow.
  void Look(engine::Vector3 from, engine::Vector3 target) {
    device().cameraRig().SetPose({from, 0, 45});
    device().cameraRig().LookAt(target);
    Frames(30);
  }
  // Places the car and then `flags` of the mission's flags at the standard spots (environment
  // coordinates): the car at (0, 0, -1), a flag 1.05 m ahead of it, one 1.05 m behind and one to
  // its front left at (-1.1, 0, -1).
  void PlaceCarAndFlags(int flags) {
    Look({0, 1.4f, -2.2f}, {0, 0, -1.0f});
    Tap();
    const engine::Vector3 from[] = {{0, 1.4f, -1.2f}, {0, 1.4f, -1.4f}, {0, 1.6f, -2.6f}};
    const engine::Vector3 at[] = {{0, 0, 0.05f}, {0, 0, -2.05f}, {-1.1f, 0, -1.0f}};
    for (int i = 0; i < flags && i < 3; ++i) {
      Look(from[i], at[i]);
      Tap();
    }
  }
  // The placed car, or null.
  CarController* car() { return app.FindObjectOfType<CarController>(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Frame(1.0f / 60);
  }
  void Tap(engine::Vector2 topLeft = {540, 960}) {
    app.input().QueueTouchDown(0, topLeft);
    Frames(1);
    app.input().QueueTouchUp(0, topLeft);
    Frames(2);
  }
  // Holds a key for `seconds` of frames, then releases it.
  void Hold(engine::KeyCode key, float seconds) {
    app.input().QueueKey(key, true);
    Frames(static_cast<int>(seconds * 60));
    app.input().QueueKey(key, false);
    Frames(1);
  }
  bool Logged(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};
