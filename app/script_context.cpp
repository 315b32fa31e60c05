/*
 * Steps the run's devices in lockstep and keeps a separate log for each. The subscription made in
 * AddDevice appends every message to that device's lines, and the log queries search from its
 * expectCursor on, which moves forward only. Queries act on the selected device, while Frames
 * steps them all.
 */
#include "app/script_context.h"

#include <cmath>
#include <limits>

#include "app/script.h"

namespace torv {

ScriptContext::ScriptContext(engine::Application& app, float frameSeconds, std::ostream& out)
    : _frameSeconds(frameSeconds), _out(out) {
  AddDevice(app);
}

void ScriptContext::AddDevice(engine::Application& app) {
  auto device = std::make_unique<Device>();
  device->app = &app;
  // The subscription keeps this raw pointer. It stays valid when _devices grows, because the
  // vector moves the unique_ptr and not the Device it owns.
  Device* d = device.get();
  device->logSub =
      app.log().logMessageReceived().Subscribe([d](const std::string& text, const std::string&, engine::LogType type) {
        d->lines.push_back({type, text});
      });
  _devices.push_back(std::move(device));
}

void ScriptContext::Frames(int count) {
  for (int i = 0; i < count; ++i) {
    for (auto& d : _devices) d->app->Frame(_frameSeconds);
    // Hooks run once per frame, after all devices have stepped, and not once per device.
    for (size_t h = 0; h < _frameHooks.size(); ++h) _frameHooks[h](_frameSeconds);
  }
}

void ScriptContext::Wait(float seconds) {
  if (seconds <= 0.0f) return;
  // A small tolerance keeps 0.5 s at 1/60 s frames at 30 frames, not 31.
  // In double and clamped, so no wait can overflow the frame count into "no frames".
  double frames = std::ceil(static_cast<double>(seconds) / _frameSeconds - 1e-4);
  // Casting a double beyond int's range is undefined, so the comparison comes before the cast.
  Frames(frames < static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(frames)
                                                                       : std::numeric_limits<int>::max());
}

std::vector<LoggedLine> ScriptContext::TakeLinesSinceLastExpect() {
  Device& d = *_devices[_selected];
  std::vector<LoggedLine> out(d.lines.begin() + static_cast<long>(d.expectCursor), d.lines.end());
  d.expectCursor = d.lines.size();
  return out;
}

bool ScriptContext::ConsumeLineContaining(const std::string& text) {
  Device& d = *_devices[_selected];
  for (size_t i = d.expectCursor; i < d.lines.size(); ++i)
    if (d.lines[i].text.find(text) != std::string::npos) {
      d.expectCursor = i + 1;
      return true;
    }
  // Without a match the cursor stays put, and a later search covers the same lines again.
  return false;
}

bool ScriptContext::HasLineContaining(const std::string& text) const {
  const Device& d = *_devices[_selected];
  for (size_t i = d.expectCursor; i < d.lines.size(); ++i)
    if (d.lines[i].text.find(text) != std::string::npos) return true;
  return false;
}

void ScriptContext::Fail(const std::string& message) {
  ++_failures;
  _out << _where << ": expectation failed: " << message << "\n";
}

void ScriptContext::Error(const std::string& message) { throw ScriptError(_where, message); }

}  // namespace torv
