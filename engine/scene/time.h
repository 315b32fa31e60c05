// Engine time of one Application. Headless runs advance by a fixed frame duration (1/60 s by
// default) so they are deterministic; the window passes measured, clamped durations.
#pragma once

#include <cstdint>

namespace engine {

class Time {
 public:
  // Seconds since the Application started, at the start of the current frame.
  double time() const { return _time; }
  // Duration of the current frame in seconds.
  float deltaTime() const { return _inFixedStep ? _fixedDeltaTime : _deltaTime; }
  float unscaledDeltaTime() const { return _deltaTime; }
  float fixedDeltaTime() const { return _fixedDeltaTime; }
  void fixedDeltaTime(float seconds) { _fixedDeltaTime = seconds > 0.0f ? seconds : 0.02f; }
  // Time of the current (or last) fixed step.
  double fixedTime() const { return _fixedTime; }
  // Frames begun so far; 1 during the first frame.
  int64_t frameCount() const { return _frameCount; }
  int targetFrameRate() const { return _targetFrameRate; }
  void targetFrameRate(int fps) { _targetFrameRate = fps; }
  // Display refreshes per presented frame (0: do not wait for the display); the window reads it.
  int vSyncCount() const { return _vSyncCount; }
  void vSyncCount(int count) { _vSyncCount = count < 0 ? 0 : count; }
  bool inFixedStep() const { return _inFixedStep; }

 private:
  friend class Application;
  double _time = 0.0;
  float _deltaTime = 0.0f;
  float _fixedDeltaTime = 0.02f;
  double _fixedTime = 0.0;
  int64_t _frameCount = 0;
  int _targetFrameRate = 60;
  int _vSyncCount = 1;
  bool _inFixedStep = false;
};

}  // namespace engine
