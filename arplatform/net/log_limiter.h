// Rate limit for log lines that outside traffic can cause (refusals, socket errors, connections):
// each kind of line gets a few lines per window; the rest are counted, and once the window has
// ended one line says how many of that kind were left out. A flood of bad frames thus costs a
// few lines a second instead of a line per frame.
//
//   LogLimiter limiter(log, {.linesPerKind = 10, .window = std::chrono::seconds(1)});
//   limiter.Write(engine::LogType::Warning, "Relay: refused a request (malformed frame)", line);
//   limiter.Flush();   // now and then: the summaries of ended windows
//
// Not thread-safe; the owner serialises calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

#include "engine/core/log.h"

namespace arplatform::net {

class LogLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    size_t linesPerKind = 10;  // lines of one kind written per window
    std::chrono::milliseconds window{1000};
  };

  explicit LogLimiter(engine::Log& log) : LogLimiter(log, Options{}) {}
  LogLimiter(engine::Log& log, Options options) : _log(log), _options(options) {}

  // Writes `line` unless `kind` has used up its lines in the current window; then counts it.
  void Write(engine::LogType type, const std::string& kind, const std::string& line,
             Clock::time_point now = Clock::now());
  // Writes "N more lines like "KIND" were left out in S s" for each kind whose window has
  // ended with lines left out, and forgets kinds that were quiet for a whole window.
  void Flush(Clock::time_point now = Clock::now());

  engine::Log& log() { return _log; }

 private:
  struct Kind {
    Clock::time_point start;
    size_t written = 0;
    size_t suppressed = 0;
    engine::LogType type = engine::LogType::Log;
  };
  void Summarise(const std::string& kind, Kind& k);

  engine::Log& _log;
  Options _options;
  std::map<std::string, Kind> _kinds;
};

}  // namespace arplatform::net
