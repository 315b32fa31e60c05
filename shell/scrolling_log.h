// Mirrors every line of the application log onto the screen as a growing column of text
// entries inside a vertical layout panel. Entries are copies of a template text element; with
// MaxLogCount > 0 the oldest entry goes once the column holds more. Clear() (static, for a
// button) removes every entry of the most recently created live instance.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/application.h"
#include "engine/ui/widgets.h"

class ScrollingLog : public engine::Behaviour<ScrollingLog> {
 public:
  int LogEntryFontSize = 32;
  // Most entries kept on screen; 0 or less means no limit.
  int MaxLogCount = -1;
  engine::Ref<engine::VerticalLayoutGroup> LogHistory;
  engine::Ref<engine::Text> LogEntryTemplate;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The log listener: shows `str` (the stack trace and level are not shown).
  void AddLogEntry(const std::string& str, const std::string& stackTrace, engine::LogType type);
  // Removes all entries of the current instance of the running Application; no-op without one.
  static void Clear();
  static void Clear(engine::Application& app);

  const std::vector<engine::Ref<engine::Text>>& entries() const { return _logEntries; }

 private:
  struct Statics {
    engine::Ref<ScrollingLog> _instance;
  };
  engine::Transient<std::vector<engine::Ref<engine::Text>>> _logEntries;
  engine::Transient<engine::Subscription> _logSubscription;
  engine::Transient<bool> _adding = false;
};
