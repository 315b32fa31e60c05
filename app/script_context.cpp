#include "app/script_context.h"

#include <cmath>
#include <limits>

#include "app/script.h"

namespace torv {

ScriptContext::ScriptContext(engine::Application& app, float frameSeconds, std::ostream& out)
    : _app(app), _frameSeconds(frameSeconds), _out(out) {
  _logSub = app.log().logMessageReceived().Subscribe(
      [this](const std::string& text, const std::string&, engine::LogType type) { _lines.push_back({type, text}); });
}

void ScriptContext::Frames(int count) {
  for (int i = 0; i < count; ++i) {
    _app.Frame(_frameSeconds);
    for (size_t h = 0; h < _frameHooks.size(); ++h) _frameHooks[h](_frameSeconds);
  }
}

void ScriptContext::Wait(float seconds) {
  if (seconds <= 0.0f) return;
  // A small tolerance keeps 0.5 s at 1/60 s frames at 30 frames, not 31.
  // In double and clamped, so no wait can overflow the frame count into "no frames".
  double frames = std::ceil(static_cast<double>(seconds) / _frameSeconds - 1e-4);
  Frames(frames < static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(frames)
                                                                        : std::numeric_limits<int>::max());
}

std::vector<LoggedLine> ScriptContext::TakeLinesSinceLastExpect() {
  std::vector<LoggedLine> out(_lines.begin() + static_cast<long>(_expectCursor), _lines.end());
  _expectCursor = _lines.size();
  return out;
}

bool ScriptContext::ConsumeLineContaining(const std::string& text) {
  for (size_t i = _expectCursor; i < _lines.size(); ++i)
    if (_lines[i].text.find(text) != std::string::npos) {
      _expectCursor = i + 1;
      return true;
    }
  return false;
}

void ScriptContext::Fail(const std::string& message) {
  ++_failures;
  _out << _where << ": expectation failed: " << message << "\n";
}

void ScriptContext::Error(const std::string& message) { throw ScriptError(_where, message); }

}  // namespace torv
