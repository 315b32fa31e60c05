// Logger: the car game's own on-screen log. Every game component writes its lines here through
// Logger::Instance(app). Lines are coloured markup appended to `debugAreaText` (a RichText shows
// the colours), each "<color=\"green\">HH:mm:ss.fff message</color>\n" for info, yellow for
// warnings and red for errors; the log is emptied when it reaches `maxLines` pieces (so it holds
// at most maxLines - 1 lines). Lines are kept while the log is hidden. Each message is also
// written to the application log at its level, so scripts and the console see the game's lines.
#pragma once

#include <string>

#include "cargame/core/singleton.h"
#include "engine/ui/widgets.h"

class Logger : public engine::Behaviour<Logger, Marrow::Core::Singletons::Singleton<Logger>> {
 public:
  engine::Ref<engine::Text> debugAreaText;
  bool enableDebug = false;
  int maxLines = 15;

  void OnEnable() override;

  void LogInfo(const std::string& message);
  void LogWarning(const std::string& message);
  void LogError(const std::string& message);
  // Empties the text once it holds maxLines pieces between line feeds.
  void ClearLines();

  // The local wall-clock time as "HH:mm:ss.fff".
  static std::string TimeText();

 private:
  void Append(const char* colorOpen, const std::string& message, engine::LogType type);
};
