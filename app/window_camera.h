// Desktop-simulator camera controls for the window: hold the right mouse button over a phone and
// move the mouse to look; while it is held, W/A/S/D move, Q/E go down and up, Shift is faster,
// and those keys do not reach the scene. F lays the focused phone flat (screen up, camera looking
// down) or stands it up again. Optionally records device 0's camera to a path file
// (`torv window --record-camera FILE`) that `camera path FILE` plays back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/window_options.h"
#include "engine/core/vector2.h"
#include "engine/scene/application.h"

namespace torv {

class WindowCameraControls {
 public:
  explicit WindowCameraControls(int devices, std::optional<std::string> recordFile = std::nullopt);
  // Installs the per-frame part on a device made by the window's factory.
  void Attach(engine::Application& app, int deviceIndex);
  // The window's event hook.
  WindowEventHook Hook();
  // "" when the record file can be written, else why not; checked before the window opens so a
  // recording never ends in a lost path.
  std::string CheckRecordFile() const;
  // Whether saving the recorded path failed (known once device 0 is destroyed).
  bool recordFailed() const { return *_recordFailed; }

  struct State {
    bool flying = false;
    engine::Vector2 look;
    bool w = false, a = false, s = false, d = false, q = false, e = false, shift = false;
    bool tiltFlat = false;
  };

 private:
  std::vector<std::shared_ptr<State>> _states;
  std::optional<std::string> _recordFile;
  std::shared_ptr<bool> _recordFailed = std::make_shared<bool>(false);
  int _flyingDevice = -1;
};

}  // namespace torv
