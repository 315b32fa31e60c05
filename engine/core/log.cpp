/*
 * Counts each written line, passes it to the listeners, and tracks the current log of each thread
 * through a pointer that LogScope sets and restores.
 */
#include "engine/core/log.h"

namespace engine {

namespace {
thread_local Log* t_current = nullptr;
}

const char* LogLevelName(LogType type) {
  switch (type) {
    case LogType::Log: return "info";
    case LogType::Warning: return "warning";
    case LogType::Error: return "error";
    case LogType::Exception: return "exception";
    case LogType::Assert: return "assertion";
  }
  return "info";
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  ++_lineCount;
  std::string msg(message);
  std::string trace(stackTrace);
  _messageReceived.Invoke(msg, trace, type);
}

Log& Log::Current() {
  if (t_current != nullptr) return *t_current;
  static thread_local Log fallback;
  // The fallback is thread-local too, so each thread has its own listeners and line count there.
  return fallback;
}

// The old pointer is saved before the body replaces it; nested scopes must end in reverse order
// for the restore to be right.
LogScope::LogScope(Log& log) : _previous(t_current) { t_current = &log; }
LogScope::~LogScope() { t_current = _previous; }

}  // namespace engine
