/*
 * Passes on the first few lines of each kind per window and counts the rest, with Summarise
 * reporting the count when Write or Flush finds the window over.
 */
#include "arplatform/net/log_limiter.h"

#include <cstdio>

namespace arplatform::net {

void LogLimiter::Write(engine::LogType type, const std::string& kind, const std::string& line, Clock::time_point now) {
  auto [it, fresh] = _kinds.try_emplace(kind);
  Kind& k = it->second;
  if (fresh) k.start = now;
  // A window starts at its kind's first line, not on a clock tick: with 1000 ms, a line at 999
  // still counts and one at 1000 opens the next.
  if (now - k.start >= _options.window) {
    Summarise(kind, k);
    k = Kind{now};
  }
  k.type = type;
  if (k.written < _options.linesPerKind) {
    ++k.written;
    _log.Write(type, line);
  } else {
    ++k.suppressed;
  }
}

void LogLimiter::Flush(Clock::time_point now) {
  for (auto it = _kinds.begin(); it != _kinds.end();) {
    Kind& k = it->second;
    if (now - k.start < _options.window) {
      ++it;
      continue;
    }
    Summarise(it->first, k);
    it = _kinds.erase(it);
  }
}

void LogLimiter::Summarise(const std::string& kind, Kind& k) {
  if (k.suppressed == 0) return;
  const double seconds = std::chrono::duration<double>(_options.window).count();
  char span[32];
  std::snprintf(span, sizeof span, "%.1f", seconds);
  _log.Write(k.type,
             std::to_string(k.suppressed) + " more lines like \"" + kind + "\" were left out in " + span + " s");
  k.suppressed = 0;
}

}  // namespace arplatform::net
