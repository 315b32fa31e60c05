/*
 * Turns SDL mouse and key events into one State per device and applies that state to the device's
 * simulated camera once per frame. The hook writes the states as events arrive; a service in each
 * application reads its own through a shared pointer in OnPumpEvents and clears mouse movement and
 * one-shot requests there. Room changes travel separately: the services share one RoomCycle and
 * compare its generation with the last one they applied. Attach has to connect a service before it
 * has anything to act on. Recorded poses collect in memory and are written when the service is
 * destroyed.
 */
#include "app/window_camera.h"

#include <SDL_events.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/scene_start_poses.h"
#include "arplatform/sim/camera_path.h"
#include "arplatform/sim/environment_library.h"
#include "arplatform/sim/simulated_device.h"

namespace torv {

namespace {

// Flies the device's camera rig from the window's state, once per frame before the device's
// own platform step, and records the poses when asked.
class CameraControlService : public engine::ApplicationService {
 public:
  explicit CameraControlService(engine::Application& app) : _app(app) {}
  ~CameraControlService() override {
    if (!_recordFile.empty()) {
      // An exception leaving a destructor would end the program, so a failed save is printed and
      // noted in the shared flag, which outlives this service.
      try {
        _path.Save(_recordFile);
        std::cout << "camera path recorded to " << _recordFile << "\n";
      } catch (const std::exception& e) {
        std::cerr << "torv window: cannot record the camera: " << e.what() << "\n";
        if (_failed) *_failed = true;
      }
    }
  }
  int order() const override { return -300; }
  // A new scene starts from its start pose, not where the last one left the camera, and before
  // its components wake: an AR session that starts then takes its origin there.
  void OnSceneLoading(engine::Scene& scene) override {
    if (!_state) return;
    auto& device = _app.Service<arplatform::sim::SimulatedDevice>();
    try {
      device.cameraRig().SetPose(SceneStartPose(scene.name(), device.world(), _index, _count));
      // The start pose has just been applied, so a pending request for it is already met.
      _state->reset = false;
    } catch (const std::exception&) {
      _state->reset = true;  // no room to stand in (the scene reports why); tried again each frame
    }
  }
  void OnPumpEvents() override {
    auto& device = _app.Service<arplatform::sim::SimulatedDevice>();
    float dt = _app.time().unscaledDeltaTime();
    // Each service keeps its own copy of the generation, so one room change reaches every device
    // exactly once, in that device's own frame step.
    if (_rooms && _rooms->generation() != _roomGeneration) {
      // Another room: the scene starts again there (its loading puts the camera at its start).
      _roomGeneration = _rooms->generation();
      // The world has to be in place before the scene is reloaded, because OnSceneLoading works
      // out the start pose from device.world().
      device.SetWorld(_rooms->world());
      _app.log().Info("Room: " + _rooms->world()->description().name);
      if (_app.activeScene() != nullptr) _app.LoadScene(_app.activeScene()->buildIndex());
    }
    // Without a world the request stays set and is met in the first frame that has one.
    if (_state && _state->reset && device.hasWorld()) {
      _state->reset = false;
      const std::string scene = _app.activeScene() != nullptr ? _app.activeScene()->name() : "";
      device.cameraRig().SetPose(SceneStartPose(scene, device.world(), _index, _count));
    }
    if (_state && _state->flying) {
      arplatform::sim::FlyControls c;
      c.lookDeltaPixels = _state->look;
      // Opposite keys cancel out: W alone gives 1, S alone -1, both together 0.
      c.forward = (_state->w ? 1.0f : 0.0f) - (_state->s ? 1.0f : 0.0f);
      c.right = (_state->d ? 1.0f : 0.0f) - (_state->a ? 1.0f : 0.0f);
      c.up = (_state->e ? 1.0f : 0.0f) - (_state->q ? 1.0f : 0.0f);
      c.fast = _state->shift;
      // Taken before the move, as the point KeepOutOfSurfaces casts from and may put the camera
      // back to.
      const arplatform::sim::CameraPose before = device.cameraRig().pose();
      device.cameraRig().Fly(c, dt);
      if (device.hasWorld()) KeepOutOfSurfaces(device, before);
    }
    if (_state && _state->tiltFlat) {
      // F: the phone lies flat (looking straight down, screen up), or stands up again.
      _state->tiltFlat = false;
      arplatform::sim::CameraPose pose = device.cameraRig().pose();
      // The one-degree band on either side lets a pitch that is not exactly 90 still count as
      // flat. From 30 the first press gives 90 and the next gives 0; position and yaw are kept.
      pose.pitch = pose.pitch > 89.0f && pose.pitch < 91.0f ? 0.0f : 90.0f;
      pose.roll = 0.0f;
      device.cameraRig().SetPose(pose);
    }
    // The hook adds up movement between frames, so it has to be dropped once used or the camera
    // would go on turning with the mouse at rest.
    if (_state) _state->look = {};
    // Comes last so that the path holds the pose after this frame's reset, flight and tilt.
    if (!_recordFile.empty()) _path.Add(static_cast<float>(_app.time().time()), device.cameraRig().pose());
  }
  // Null when Attach was given an index without a state; the camera is then left alone, though
  // room changes still apply.
  std::shared_ptr<WindowCameraControls::State> _state;
  std::shared_ptr<WindowCameraControls::RoomCycle> _rooms;
  int _roomGeneration = 0;
  // Empty means that nothing is recorded or saved.
  std::string _recordFile;
  std::shared_ptr<bool> _failed;
  int _index = 0;
  int _count = 1;

 private:
  // A move that would bring the camera within kClearance of a surface stops where it was (the
  // turn is kept), so the camera never looks from inside a wall, the floor or a cupboard.
  void KeepOutOfSurfaces(arplatform::sim::SimulatedDevice& device, const arplatform::sim::CameraPose& before) {
    constexpr float kClearance = 0.15f;
    arplatform::sim::CameraPose after = device.cameraRig().pose();
    engine::Vector3 step = after.position - before.position;
    float length = step.magnitude();
    // Turning on the spot has no direction to cast along, and the division below needs a length
    // above zero.
    if (length <= 1e-6f) return;
    arplatform::sim::WorldHit hit;
    // The ray starts at the old position, so a thin wall is found even when one step would jump
    // across it. A 0.05 m step casts 0.20 m, so a surface 0.18 m ahead cancels the whole step.
    if (device.world().Raycast(before.position, step * (1.0f / length), length + kClearance, hit)) {
      after.position = before.position;
      device.cameraRig().SetPose(after);
    }
  }

  engine::Application& _app;
  arplatform::sim::CameraPath _path;
};

}  // namespace

arplatform::sim::CameraPose WindowCameraControls::StartPose(const arplatform::sim::EnvironmentCamera& start, int index,
                                                            int count) {
  arplatform::sim::CameraPose pose{start.position, start.yaw, start.pitch, start.roll};
  // A single phone takes the environment's camera unchanged.
  if (count <= 1) return pose;
  const float yaw = start.yaw * 3.14159265f / 180.0f;
  // Yaw 0 looks along +z and yaw 90 along +x. Pitch is left out, so the row of phones and their
  // target stay level.
  const engine::Vector3 forward(std::sin(yaw), 0.0f, std::cos(yaw));
  const engine::Vector3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
  const engine::Vector3 target = start.position + forward * 2.5f;
  // Centres the row on the start position: three phones stand at -0.6, 0 and 0.6 m, two at -0.3
  // and 0.3 m.
  pose.position = start.position + right * (0.6f * (static_cast<float>(index) - 0.5f * static_cast<float>(count - 1)));
  float pitch = 0.0f;
  // Only the yaw is taken over; the computed pitch is dropped and the environment's pitch stays.
  // With three phones the outer ones turn inwards by about 13.5 degrees.
  arplatform::sim::CameraPose::LookAngles(pose.position, target, pose.yaw, pitch);
  return pose;
}

WindowCameraControls::RoomCycle::RoomCycle(std::shared_ptr<const arplatform::sim::World> start)
    : _world(std::move(start)) {}

bool WindowCameraControls::RoomCycle::Next() {
  const auto rooms = arplatform::sim::ShippedEnvironments();
  if (rooms.empty()) return false;
  // A null world stands for the default room.
  const std::string current = _world ? _world->description().name : arplatform::sim::kDefaultEnvironmentName;
  size_t at = rooms.size() - 1;  // a room from elsewhere (--env DIR) is followed by the first shipped one
  for (size_t i = 0; i < rooms.size(); ++i)
    if (rooms[i].name == current) at = i;
  for (size_t step = 1; step <= rooms.size(); ++step) {
    // The remainder wraps past the end: with three rooms and `at` 2, step 1 gives room 0.
    const auto& room = rooms[(at + step) % rooms.size()];
    if (room.name == current && step < rooms.size()) continue;
    try {
      // If loading throws, the assignment never happens, so the current world and generation stay
      // as they were and the loop tries the next room.
      _world = room.name == arplatform::sim::kDefaultEnvironmentName ? arplatform::sim::World::Default()
                                                                     : arplatform::sim::World::Load(room.path);
      ++_generation;
      return true;
    } catch (const std::exception& e) {
      std::cerr << "torv window: cannot switch to the room " << room.name << ": " << e.what() << "\n";
    }
  }
  return false;
}

// The result can be ignored: when nothing loads the generation does not change, so no service
// reacts.
void WindowCameraControls::NextRoom() { _rooms->Next(); }

WindowCameraControls::WindowCameraControls(int devices, std::optional<std::string> recordFile,
                                           std::shared_ptr<const arplatform::sim::World> room)
    : _rooms(std::make_shared<RoomCycle>(std::move(room))), _recordFile(std::move(recordFile)) {
  for (int i = 0; i < devices; ++i) _states.push_back(std::make_shared<State>());
}

void WindowCameraControls::Attach(engine::Application& app, int deviceIndex) {
  auto& service = app.Service<CameraControlService>();
  if (deviceIndex >= 0 && deviceIndex < static_cast<int>(_states.size())) service._state = _states[deviceIndex];
  service._index = deviceIndex;
  service._count = static_cast<int>(_states.size());
  service._rooms = _rooms;
  // Starting from the current generation keeps the first frame from taking earlier room changes
  // for a new one and reloading the scene.
  service._roomGeneration = _rooms->generation();
  if (deviceIndex == 0 && _recordFile) {
    service._recordFile = *_recordFile;
    service._failed = _recordFailed;
  }
}

std::string WindowCameraControls::CheckRecordFile() const {
  if (!_recordFile) return "";
  std::error_code ec;
  // Remembered before the write test, so that a file created only by the test is removed again.
  const bool existed = std::filesystem::exists(*_recordFile, ec);
  if (std::filesystem::is_directory(*_recordFile, ec)) return "--record-camera: " + *_recordFile + " is a directory";
  // Opening for appending creates the file without touching what an existing one holds.
  bool writable = static_cast<bool>(std::ofstream(*_recordFile, std::ios::app));
  if (!existed) std::filesystem::remove(*_recordFile, ec);
  return writable ? "" : "--record-camera: cannot write " + *_recordFile;
}

WindowEventHook WindowCameraControls::Hook() {
  // Returns true when the event is used up here. The lambda holds `this`, so the controls must
  // outlive the hook.
  return [this](int device, const SDL_Event& event) -> bool {
    // Gives null for an index out of range, which lets a _flyingDevice of -1 mean that no phone is
    // being flown.
    auto stateOf = [this](int i) -> State* {
      return i >= 0 && i < static_cast<int>(_states.size()) ? _states[static_cast<size_t>(i)].get() : nullptr;
    };
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_RIGHT || stateOf(device) == nullptr) return false;
        // Until the button is released, movement and flight keys go to this phone, whichever
        // device later events name.
        _flyingDevice = device;
        stateOf(device)->flying = true;
        return true;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_RIGHT) return false;
        // Clearing the whole state also lets go of held movement keys, whose release would no
        // longer reach it once the flight is over.
        if (State* s = stateOf(_flyingDevice)) *s = State{};
        _flyingDevice = -1;
        return true;
      case SDL_MOUSEMOTION:
        if (State* s = stateOf(_flyingDevice)) {
          s->look += engine::Vector2(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
          return true;
        }
        return false;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (event.key.keysym.sym == SDLK_F4) {
          // Key repeats are ignored so that holding F4 moves on one room only; the release is
          // still used up.
          if (event.type == SDL_KEYDOWN && event.key.repeat == 0) NextRoom();
          return true;
        }
        if (event.key.keysym.sym == SDLK_HOME) {
          if (State* focused = stateOf(device); focused != nullptr && event.type == SDL_KEYDOWN) focused->reset = true;
          return true;
        }
        // During a flight F is not handled here and falls through to the default case below, which
        // passes it on.
        if (_flyingDevice < 0 && event.key.keysym.sym == SDLK_f) {
          State* focused = stateOf(device);
          if (focused == nullptr) return false;
          if (event.type == SDL_KEYDOWN && event.key.repeat == 0) focused->tiltFlat = true;
          return true;
        }
        State* s = stateOf(_flyingDevice);
        // With no phone in flight the movement keys belong to the scene.
        if (s == nullptr) return false;
        bool down = event.type == SDL_KEYDOWN;
        switch (event.key.keysym.sym) {
          case SDLK_w:
            s->w = down;
            return true;
          case SDLK_a:
            s->a = down;
            return true;
          case SDLK_s:
            s->s = down;
            return true;
          case SDLK_d:
            s->d = down;
            return true;
          case SDLK_q:
            s->q = down;
            return true;
          case SDLK_e:
            s->e = down;
            return true;
          case SDLK_LSHIFT:
          case SDLK_RSHIFT:
            s->shift = down;
            return true;
          default:
            return false;
        }
      }
      default:
        return false;
    }
  };
}

}  // namespace torv
