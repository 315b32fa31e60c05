// LogPrinter: how the servers (`torv relay`, `torv vps`) print their log: one line each, to a
// stream (standard error), as "2027-01-04T23:59:12.345Z [warning] text" (UTC, milliseconds),
// leaving out lines below a minimum level. Thread-safe: lines never interleave.
//
//   LogType minimum;
//   if (!ParseLogLevel("warning", minimum)) ...;
//   LogPrinter printer(minimum);
//   printer.Print(LogType::Warning, "Relay: refused a connection");
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace engine {

// The levels a minimum can name, most severe first: "error" (errors, assertions and exceptions
// too), "warning", "info". False for any other text.
bool ParseLogLevel(std::string_view text, LogType& minimum);

class LogPrinter {
 public:
  explicit LogPrinter(LogType minimum = LogType::Log, std::FILE* out = stderr) : _minimum(minimum), _out(out) {}

  bool Shows(LogType type) const;
  void Print(LogType type, std::string_view line);

  // The printed line, without its newline.
  static std::string Format(std::chrono::system_clock::time_point when, LogType type, std::string_view line);

 private:
  LogType _minimum;
  std::FILE* _out;
  std::mutex _mutex;
};

}  // namespace engine
