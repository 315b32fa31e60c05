/*
 * Turns a log line into one stamped line of text and writes it to the stream. Print drops lines
 * less severe than the minimum, formats the rest before taking the mutex, and holds the lock for
 * just the write and the flush.
 */
#include "engine/core/log_printer.h"

#include <ctime>

namespace engine {

namespace {

// 0 for the most severe.
int Rank(LogType type) {
  switch (type) {
    case LogType::Log:
      return 2;
    case LogType::Warning:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// The match is exact and case-sensitive; on false, minimum keeps its old value.
bool ParseLogLevel(std::string_view text, LogType& minimum) {
  if (text == "error")
    minimum = LogType::Error;
  else if (text == "warning")
    minimum = LogType::Warning;
  else if (text == "info")
    minimum = LogType::Log;
  else
    return false;
  return true;
}

bool LogPrinter::Shows(LogType type) const { return Rank(type) <= Rank(_minimum); }

std::string LogPrinter::Format(std::chrono::system_clock::time_point when, LogType type, std::string_view line) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  // Division truncates towards zero, so a time before 1970 with a partial second must step down
  // one: -1 ms gives second -1 and, below, millisecond 999.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(((ms % 1000) + 1000) % 1000));
  return std::string(stamp) + millis + " [" + LogLevelName(type) + "] " + std::string(line);
}

void LogPrinter::Print(LogType type, std::string_view line) {
  if (!Shows(type)) return;
  std::string text = Format(std::chrono::system_clock::now(), type, line) + "\n";
  std::lock_guard lock(_mutex);
  std::fwrite(text.data(), 1, text.size(), _out);
  std::fflush(_out);
}

}  // namespace engine
