/*
 * Formats game messages as coloured, time-stamped lines for a text element and passes them on to
 * the application log. The three public log calls differ in colour and level and meet in Append,
 * which first makes room through ClearLines. A missing text element costs the on-screen line, not
 * the application log entry.
 */
#include "cargame/core/logger.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

void Logger::OnEnable() {
  if (engine::Text* text = debugAreaText.get()) text->enabled(enableDebug);
  // Disabling the component does not stop Append, which never looks at enabled().
  enabled(enableDebug);
  if (!enabled()) return;
  if (engine::Text* text = debugAreaText.get())
    text->text += "<color=\"white\">" + TimeText() + " " + gameObject().name + " enabled</color>\n";
}

void Logger::LogInfo(const std::string& message) { Append("<color=\"green\">", message, engine::LogType::Log); }
void Logger::LogWarning(const std::string& message) { Append("<color=\"yellow\">", message, engine::LogType::Warning); }
void Logger::LogError(const std::string& message) { Append("<color=\"red\">", message, engine::LogType::Error); }

void Logger::ClearLines() {
  engine::Text* text = debugAreaText.get();
  if (text == nullptr) return;
  // Counting starts at one for the piece after the last line feed: with maxLines 15, fourteen
  // lines make 15 pieces and the next message starts an empty text.
  size_t pieces = 1;
  for (char c : text->text) pieces += c == '\n' ? 1 : 0;
  if (static_cast<long long>(pieces) >= maxLines) text->text.clear();
}

void Logger::Append(const char* colorOpen, const std::string& message, engine::LogType type) {
  ClearLines();
  if (engine::Text* text = debugAreaText.get()) text->text += colorOpen + TimeText() + " " + message + "</color>\n";
  app().log().Write(type, message);
}

std::string Logger::TimeText() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, millis);
}
