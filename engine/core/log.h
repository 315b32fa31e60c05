// The application log: lines with a level, delivered to every listener as they are written.
// Each Application owns one Log. Code that has no Application at hand (libraries, static
// helpers) writes through Log::Current(), the log of the Application that is running on this
// thread (see LogScope); outside any Application that is a process fallback log.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/event.h"

namespace engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

// "info", "warning", "error", "exception", "assertion".
const char* LogLevelName(LogType type);

class Log {
 public:
  // message, stack trace (empty where none is known), level.
  using MessageEvent = Event<const std::string&, const std::string&, LogType>;

  void Write(LogType type, std::string_view message, std::string_view stackTrace = {});
  void Info(std::string_view message) { Write(LogType::Log, message); }
  void Warning(std::string_view message) { Write(LogType::Warning, message); }
  void Error(std::string_view message) { Write(LogType::Error, message); }
  void Exception(std::string_view message) { Write(LogType::Exception, message); }
  void Assertion(std::string_view message) { Write(LogType::Assert, message); }

  MessageEvent& logMessageReceived() { return _messageReceived; }
  size_t LineCount() const { return _lineCount; }

  static Log& Current();

 private:
  MessageEvent _messageReceived;
  size_t _lineCount = 0;
};

// Makes `log` the current log of this thread for the scope's lifetime; scopes nest.
class LogScope {
 public:
  explicit LogScope(Log& log);
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  Log* _previous;
};

}  // namespace engine
