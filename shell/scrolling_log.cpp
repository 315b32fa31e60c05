#include "shell/scrolling_log.h"

using namespace engine;

void ScrollingLog::Awake() {
  app().Statics<Statics>()._instance = Ref<ScrollingLog>(this);
  _logSubscription = app().log().logMessageReceived().Subscribe(
      [this](const std::string& str, const std::string& trace, LogType type) { AddLogEntry(str, trace, type); });
}

void ScrollingLog::Start() {
  if (auto* history = LogHistory.get()) history->spacing = static_cast<float>(LogEntryFontSize) * 0.5f;
}

void ScrollingLog::OnDestroy() {
  _logSubscription.Reset();
  // Unset only when this is still the instance: a newer live log keeps its place.
  auto& instance = app().Statics<Statics>()._instance;
  if (instance.get() == this) instance.reset();
}

void ScrollingLog::AddLogEntry(const std::string& str, const std::string&, LogType) {
  VerticalLayoutGroup* history = LogHistory.get();
  Text* entryTemplate = LogEntryTemplate.get();
  // A line written while the entry itself is being made (or while the panel goes away) is
  // dropped rather than recursing or attaching to a dying panel.
  if (_adding || history == nullptr || entryTemplate == nullptr || history->gameObject().destroyRequested()) return;
  _adding = true;
  GameObject* copy = app().Instantiate(entryTemplate->gameObject(), Vector3::zero(), Quaternion::identity());
  auto* text = copy->GetComponent<Text>();
  text->text = str;
  text->fontSize = LogEntryFontSize;
  copy->transform().SetParent(&history->transform());
  copy->transform().localScale(Vector3::one());
  _logEntries.push_back(Ref<Text>(text));
  if (MaxLogCount > 0 && static_cast<int>(_logEntries.size()) > MaxLogCount) {
    Ref<Text> oldest = _logEntries.front();
    _logEntries.erase(_logEntries.begin());
    if (oldest) app().Destroy(&oldest->gameObject());
  }
  _adding = false;
}

void ScrollingLog::Clear() {
  if (Application* a = Application::Current()) Clear(*a);
}

void ScrollingLog::Clear(Application& app) {
  ScrollingLog* instance = app.Statics<Statics>()._instance.get();
  if (instance == nullptr) return;
  for (auto& entry : instance->_logEntries)
    if (entry) app.Destroy(&entry->gameObject());
  instance->_logEntries.clear();
}
