/*
 * Builds the shell's scenes in code and supplies the text, button and log helpers that scene
 * builders share. The builders create objects, add components and, where needed, hand references
 * between them; the behaviour then runs in the components, such as the two demo classes here, one
 * driven by button clicks and the other by polling input. Layout is worked out from the screen
 * size once, when a scene is built.
 */
#include "shell/shell_scenes.h"

#include <string>

#include "engine/core/format.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/widgets.h"
#include "shell/return_to_scene_selector.h"
#include "shell/scene_selector.h"
#include "shell/scrolling_log.h"

using namespace engine;

namespace shell {

GameObject* MakeText(Scene& scene, const std::string& name, const std::string& text, Rect rect, int fontSize) {
  GameObject* o = scene.CreateObject(name);
  auto* t = o->AddComponent<Text>();
  t->rect = rect;
  t->text = text;
  t->fontSize = fontSize;
  return o;
}

GameObject* MakeButton(Scene& scene, const std::string& name, const std::string& label, Rect rect, int fontSize) {
  GameObject* o = scene.CreateObject(name);
  o->AddComponent<Button>()->rect = rect;
  // The empty rect is only a placeholder, as fillParent below makes the label take the button's
  // area.
  GameObject* text = MakeText(scene, name + " Text", label, {}, fontSize);
  text->transform().SetParent(&o->transform());
  auto* t = text->GetComponent<Text>();
  t->fillParent = true;
  t->alignment = TextAnchor::MiddleCenter;
  return o;
}

void BuildSceneSelectorScene(Scene& scene) {
  scene.CreateObject("SceneSelector")->AddComponent<SceneSelector>();
  // Each load of this scene creates another of these, which destroys itself in Start if one is
  // already live.
  scene.CreateObject("ReturnToSceneSelector")->AddComponent<ReturnToSceneSelector>();
}

namespace {

// Writes a numbered line, alternating levels, so the on-screen log shows each kind.
class LogDemoWriter : public Behaviour<LogDemoWriter> {
 public:
  Ref<Button> writeButton;
  Ref<Button> clearButton;
  void Start() override {
    // Each button is optional, and an unset one is skipped. The lambda captures this, so OnDestroy
    // has to drop the subscriptions before the object goes away.
    if (writeButton) _subs.Add(writeButton->onClick.Subscribe([this] { Write(); }));
    // The static Clear finds the current log by itself, so the writer needs no reference to it.
    if (clearButton) _subs.Add(clearButton->onClick.Subscribe([] { ScrollingLog::Clear(); }));
    app().log().Info("TORV Examples: Log demo started");
  }
  void OnDestroy() override { _subs.Clear(); }

 private:
  void Write() {
    ++_count;
    std::string line = "TORV Examples: Log demo line " + std::to_string(_count);
    switch (_count % 3) {
      case 0: app().log().Error(line); break;
      case 2: app().log().Warning(line); break;
      default: app().log().Info(line); break;
    }
  }
  int _count = 0;
  SubscriptionSet _subs;
};

// Shows the touches and the last key of each frame.
class TouchDemoDisplay : public Behaviour<TouchDemoDisplay> {
 public:
  Ref<Text> display;
  void Update() override {
    Text* t = display.get();
    if (t == nullptr) return;
    Input& in = app().input();
    std::string s = "Touches: " + std::to_string(in.touchCount());
    for (const Touch& touch : in.touches())
      s += "\nfinger " + std::to_string(touch.fingerId) + " at " + fmtx::ToString(touch.position);
    // Starts at 1 to leave out the key code 0. If several keys go down in one frame, the one with
    // the highest code is kept.
    for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k)
      if (in.GetKeyDown(static_cast<KeyCode>(k))) _lastKey = KeyCodeName(static_cast<KeyCode>(k));
    if (!_lastKey.empty()) s += "\nLast key: " + _lastKey;
    t->text = s;
  }

 private:
  // Kept between frames, so a key stays on display until another one goes down.
  std::string _lastKey;
};

}  // namespace

ScrollingLog* MakeScrollingLog(Scene& scene, Rect rect, float entryHeight) {
  GameObject* view = scene.CreateObject("LogView");
  auto* scroll = view->AddComponent<ScrollView>();
  scroll->rect = rect;
  GameObject* panel = scene.CreateObject("LogHistory");
  panel->transform().SetParent(&view->transform(), false);
  auto* group = panel->AddComponent<VerticalLayoutGroup>();
  // Narrower than the view by the scrollbar's width, so that lines do not run under the bar.
  group->rect = {0, 0, rect.width - scroll->scrollbarWidth, rect.height};
  group->childControlHeight = true;
  // AddLogEntry copies this template for each line and sets the string and font size on the copy,
  // so only the rect and colour are set here.
  GameObject* entry = scene.CreateTemplate("LogEntry");
  auto* entryText = entry->AddComponent<Text>();
  entryText->rect = {0, 0, rect.width - scroll->scrollbarWidth, entryHeight};
  entryText->color = Color(0.9f, 0.95f, 1.0f, 1.0f);
  auto* log = scene.CreateObject("ScrollingLog")->AddComponent<ScrollingLog>();
  // AddLogEntry drops lines while either reference is unset, so nothing logged before these two
  // assignments is shown.
  log->LogHistory = Ref<VerticalLayoutGroup>(group);
  log->LogEntryTemplate = Ref<Text>(entryText);
  return log;
}

void BuildLogDemoScene(Scene& scene) {
  float w = static_cast<float>(scene.app().input().screen().width);
  float h = static_cast<float>(scene.app().input().screen().height);
  MakeText(scene, "Title", "On-screen log", {40, 40, w - 80, 80}, 56);
  GameObject* write = MakeButton(scene, "WriteButton", "Write a log line", {40, 140, w * 0.5f - 60, 120});
  // At a width of 1080 the buttons span 40 to 520 and 560 to 1040, with 40 pixels between them and
  // at each side.
  GameObject* clear = MakeButton(scene, "ClearButton", "Clear", {w * 0.5f + 20, 140, w * 0.5f - 60, 120});

  MakeScrollingLog(scene, {40, 300, w - 80, h - 340}, 40);

  auto* writer = scene.CreateObject("LogDemo")->AddComponent<LogDemoWriter>();
  writer->writeButton = Ref<Button>(write->GetComponent<Button>());
  writer->clearButton = Ref<Button>(clear->GetComponent<Button>());
}

void BuildTouchDemoScene(Scene& scene) {
  float w = static_cast<float>(scene.app().input().screen().width);
  MakeText(scene, "Title", "Touches and keys", {40, 40, w - 80, 80}, 56);
  MakeText(scene, "Hint", "Five fingers or the B key return to the scene list.", {40, 130, w - 80, 100}, 36);
  GameObject* display = MakeText(scene, "TouchDisplay", "Touches: 0", {40, 260, w - 80, 800}, 40);
  scene.CreateObject("TouchDemo")->AddComponent<TouchDemoDisplay>()->display =
      Ref<Text>(display->GetComponent<Text>());
}

}  // namespace shell
