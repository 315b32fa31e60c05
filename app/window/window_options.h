// Settings of the desktop window (`torv window`) and the contract of the devices it shows.
//
// A DeviceFactory makes the i-th device's Application, its build list filled and its first scene
// load requested; the window binds each device's RenderSystem to the window's graphics context
// and owns the Applications until it closes.
#pragma once

#include <SDL_events.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/window/side_panel.h"

namespace engine {
class Application;
}

namespace torv {

using DeviceFactory = std::function<std::unique_ptr<engine::Application>(int deviceIndex)>;

// Sees every SDL event before the window handles it, with the index of the device under the
// mouse (or the focused device for other events); returns true to consume the event. The
// simulated camera rig uses it for mouse-look and movement keys.
using WindowEventHook = std::function<bool(int deviceIndex, const SDL_Event& event)>;

struct WindowOptions {
  static constexpr int kMaxDevices = 8;

  int devices = 1;
  // Exit after this many frames; 0 runs until the window is closed.
  int frames = 0;
  // Every frame's duration for the devices; 0 measures each (tests fix it, so a loaded machine
  // moves the cameras and cars by the same steps as an idle one).
  float frameSeconds = 0.0f;
  std::string title = "TORV Examples";
  // Initial window size in pixels; 0 fits the devices to most of the display.
  int windowWidth = 0;
  int windowHeight = 0;
  std::string screenshotFolder = ".";
  bool vsync = true;
  WindowEventHook eventHook = nullptr;
  // Called at the start of every frame with its number, before the events are read (tests push
  // synthetic SDL events from it).
  std::function<void(int frame)> frameHook = nullptr;
  // At exit, print the frame rate's median and 5th percentile over the frames after the first
  // second (the window's benchmark: docs/benchmarks.md).
  bool frameReport = false;
  // The role a phone's label shows after its name, asked every frame from the device's live
  // state: "host" labels it "Phone 1 · host"; empty or no function: "Phone 1".
  std::function<std::string(const engine::Application& device)> deviceRole = nullptr;
  // The side panel right of the phones (F2 toggles it), filled once a frame for the focused phone
  // from `panelContent`; without a function the panel shows only the phone's log.
  bool panel = false;
  std::function<SidePanelContent(engine::Application& device, int deviceIndex)> panelContent = nullptr;
  // Print every phone's log lines to standard output as "#N [level] text".
  bool printLog = false;
};

// Parses "WxH" (for example "1080x1920"; 16 to 8192 pixels each way). On failure returns false
// and sets `error` to a message naming the text.
bool ParseScreenSize(std::string_view text, int& width, int& height, std::string& error);
// Empty when the options are usable, otherwise a message naming the bad setting.
std::string ValidateWindowOptions(const WindowOptions& options);

}  // namespace torv
