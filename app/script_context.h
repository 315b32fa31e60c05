// What script commands act on while a script runs: the device's Application, its frame
// duration, the log lines written so far, and the expectation results. A run may have several
// phones (`torv run --devices N`): every frame steps all of them, and `device K` selects the
// one that later commands (input, camera, expectations, screenshots) act on; each keeps its own
// log lines and log-expectation window.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/scene/application.h"

namespace torv {

struct LoggedLine {
  engine::LogType type;
  std::string text;
};

class ScriptContext {
 public:
  ScriptContext(engine::Application& app, float frameSeconds, std::ostream& out);

  engine::Application& app() { return *_devices[_selected]->app; }
  // Another phone of the run, stepped with the first.
  void AddDevice(engine::Application& app);
  int deviceCount() const { return static_cast<int>(_devices.size()); }
  // Later commands act on device `index` (0-based, below deviceCount()).
  void SelectDevice(int index) { _selected = index; }
  // Folder that relative output files of commands (screenshots) go below; empty: the working folder.
  std::string outputFolder;
  float frameSeconds() const { return _frameSeconds; }
  std::ostream& out() { return _out; }

  // Runs `count` frames of the fixed duration, each followed by the frame hooks.
  void Frames(int count);
  // Runs after every frame of the device (simulated peers step with it); kept for the run.
  void AddFrameHook(std::function<void(float frameSeconds)> hook) { _frameHooks.push_back(std::move(hook)); }
  // Runs as many frames as `seconds` take (rounded up, at least one for a positive time).
  void Wait(float seconds);

  const std::vector<LoggedLine>& lines() const { return _devices[_selected]->lines; }
  // Lines written since the previous expectation, which also moves the window on.
  std::vector<LoggedLine> TakeLinesSinceLastExpect();
  // Finds the first line at or after the window's start that contains `text` and moves the
  // window's start just past it, so successive log expectations match lines in order.
  bool ConsumeLineContaining(const std::string& text);
  // Whether a line after the last matched one contains `text` (it stays unmatched).
  bool HasLineContaining(const std::string& text) const;

  // Records a failed expectation at the current step (the script goes on).
  void Fail(const std::string& message);
  // Stops the script: a command could not be carried out (exit code 2).
  [[noreturn]] void Error(const std::string& message);
  int failures() const { return _failures; }

  void currentStep(const std::string& where) { _where = where; }
  const std::string& currentStep() const { return _where; }

 private:
  struct Device {
    engine::Application* app;
    std::vector<LoggedLine> lines;
    size_t expectCursor = 0;
    engine::Subscription logSub;
  };
  std::vector<std::unique_ptr<Device>> _devices;
  int _selected = 0;
  float _frameSeconds;
  std::ostream& _out;
  int _failures = 0;
  std::string _where;
  std::vector<std::function<void(float)>> _frameHooks;
};

}  // namespace torv
