// Desktop-simulator camera controls for the window: hold the right mouse button over a phone and
// move the mouse to look; while it is held, W/A/S/D move, Q/E go down and up, Shift is faster,
// and those keys do not reach the scene. The camera stops short of walls, floor, ceiling and
// furniture instead of passing through them. Each scene starts with every phone at its start
// pose (the environment's camera, phones side by side looking into the room); Home puts the
// focused phone back there. F lays the focused phone flat (screen up, camera looking down) or
// stands it up again. F4 moves every phone to the next shipped room (`torv envs`, after the last
// the first again) and restarts its scene there, at the scene's start pose. Optionally records
// device 0's camera to a path file (`torv window --record-camera FILE`) that `camera path FILE`
// plays back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/window_options.h"
#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/environment.h"
#include "arplatform/sim/world.h"
#include "engine/core/vector2.h"
#include "engine/scene/application.h"

namespace torv {

class WindowCameraControls {
 public:
  // `room` is the world the window starts in (null: the default living room).
  explicit WindowCameraControls(int devices, std::optional<std::string> recordFile = std::nullopt,
                                std::shared_ptr<const arplatform::sim::World> room = nullptr);
  // Installs the per-frame part on a device made by the window's factory.
  void Attach(engine::Application& app, int deviceIndex);
  // The window's event hook.
  WindowEventHook Hook();
  // "" when the record file can be written, else why not; checked before the window opens so a
  // recording never ends in a lost path.
  std::string CheckRecordFile() const;
  // Whether saving the recorded path failed (known once device 0 is destroyed).
  bool recordFailed() const { return *_recordFailed; }

  // The shipped rooms the window steps through: the one every phone is in, and the next.
  class RoomCycle {
   public:
    explicit RoomCycle(std::shared_ptr<const arplatform::sim::World> start);
    // Loads the next shipped room (skipping one that fails to load, with its error on stderr);
    // false when no other room loads.
    bool Next();
    const std::shared_ptr<const arplatform::sim::World>& world() const { return _world; }
    int generation() const { return _generation; }

   private:
    std::shared_ptr<const arplatform::sim::World> _world;
    int _generation = 0;
  };
  // Switches every phone to the next room (F4 does it).
  void NextRoom();

  struct State {
    bool flying = false;
    engine::Vector2 look;
    bool w = false, a = false, s = false, d = false, q = false, e = false, shift = false;
    bool tiltFlat = false;
    bool reset = false;
  };
  // Where phone `index` of `count` starts in an environment whose camera is `start`: side by side
  // 0.6 m apart, each turned towards a point 2.5 m ahead of the middle one.
  static arplatform::sim::CameraPose StartPose(const arplatform::sim::EnvironmentCamera& start, int index, int count);

 private:
  std::vector<std::shared_ptr<State>> _states;
  std::shared_ptr<RoomCycle> _rooms;
  std::optional<std::string> _recordFile;
  std::shared_ptr<bool> _recordFailed = std::make_shared<bool>(false);
  int _flyingDevice = -1;
};

}  // namespace torv
