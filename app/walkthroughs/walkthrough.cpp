/*
 * Plays a list of steps against the real desktop window, posting SDL events as input and reading
 * the phones' panels and screen texts as output. Run opens the window and installs a frame hook;
 * in each frame the hook first lets WindowContext release controls that were not renewed, then
 * calls the current step once. The step acts through Context, and its events are read by the
 * window after the hook. A passed step hands over to the next one in the following frame, while a
 * failure is stored as text and Escape is pushed to close the window.
 */
#include "app/walkthroughs/walkthrough.h"

#include <SDL.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include <unistd.h>

#include "app/device.h"
#include "app/panel_content.h"
#include "app/window/desktop_window.h"
#include "app/window/synthetic_events.h"
#include "app/window_camera.h"
#include "arplatform/vision/opencv_threads.h"
#include "engine/ui/ui_system.h"

namespace torv::walkthrough {

using engine::Vector2;

// The match is a case-sensitive substring of the step's text or of a single note, so words split
// between two notes are not found.
bool Context::PanelSays(int phone, std::string_view text) {
  const shell::NextStep step = NextStep(phone);
  if (step.text.find(text) != std::string::npos) return true;
  for (const std::string& note : step.notes)
    if (note.find(text) != std::string::npos) return true;
  return false;
}

// Without a matching label nothing is sent and the result is false, so a step that returns this
// value tries again each frame until its budget runs out.
bool Context::TapLabel(int phone, std::string_view text) {
  Vector2 at;
  if (!FindLabel(phone, text, at)) return false;
  TapPixels(phone, at);
  return true;
}

// Has to be called every frame to keep the button down; the label is looked up afresh each time,
// so the press follows a label that moves.
bool Context::HoldLabel(int phone, std::string_view text) {
  Vector2 at;
  if (!FindLabel(phone, text, at)) return false;
  Hold(phone, at);
  return true;
}

namespace {

// The walkthrough program's task pool, sized as `torv window` sizes its own, with OpenCV's loops
// on it.
std::shared_ptr<engine::TaskPool> WalkthroughTasks() {
  // Both statics are made once and shared by later runs. The pool comes first because the OpenCV
  // hook is built on it, and statics are destroyed in reverse order.
  static const auto pool = std::make_shared<engine::TaskPool>(engine::TaskPool::MachineThreadCount());
  static const arplatform::vision::OpenCVThreads openCV(*pool);
  return pool;
}

// The context over a running window: events go onto SDL's queue at the start of a frame, before
// the window reads them; held controls (the right button, movement keys) are let go at the start
// of the first frame that does not hold them again.
class WindowContext final : public Context {
 public:
  // Keeps references only: Run owns both objects, and the phone list is still empty here and fills
  // as the window creates its devices.
  WindowContext(std::vector<engine::Application*>& phones, const Settings& settings)
      : _phones(phones), _settings(settings) {}

  // Compares what is held with what the previous frame renewed. A key moved in frame 10 but not in
  // frame 11 is kept when 11 begins, since 10 renewed it, and gets its key-up when 12 begins. The
  // renewal marks are cleared only after these checks, ready for the coming step.
  void BeginFrame(int frame) {
    _frame = frame;
    for (auto it = _heldKeys.begin(); it != _heldKeys.end();) {
      if (_keysThisFrame.count(*it) == 0) {
        testing::PushKey(SDL_KEYUP, *it);
        it = _heldKeys.erase(it);
      } else {
        ++it;
      }
    }
    if (_holding && !_heldThisFrame) {
      testing::PushButton(SDL_BUTTON_LEFT, false, static_cast<int>(_holdAt.x), static_cast<int>(_holdAt.y));
      _holding = false;
    }
    _heldThisFrame = false;
    if (_flying >= 0 && !_flewThisFrame) {
      const Vector2 c = Centre(_flying);
      testing::PushButton(SDL_BUTTON_RIGHT, false, static_cast<int>(c.x), static_cast<int>(c.y));
      _flying = -1;
    }
    _keysThisFrame.clear();
    _flewThisFrame = false;
    // Tried again each frame until the window has written the picture.
    if (!_pendingShot.empty()) RenamePendingShot();
  }

  shell::NextStep NextStep(int phone) override { return Phone(phone).Service<shell::SceneGuidance>().Read(); }

  SidePanelContent Panel(int phone) override { return PanelContentFor(Phone(phone), phone); }

  bool ScreenShows(int phone, std::string_view text) override {
    for (const std::string& t : Ui(phone).VisibleTexts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  // The first visible text that contains the words and has a known centre wins, so "Join" also
  // matches a longer label. `pixels` is left untouched when the result is false.
  bool FindLabel(int phone, std::string_view text, Vector2& pixels) override {
    engine::UISystem& ui = Ui(phone);
    for (const std::string& t : ui.VisibleTexts()) {
      if (t.find(text) == std::string::npos) continue;
      if (auto c = ui.FindLabelCenter(t)) {
        pixels = *c;
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> LogLines(int phone) override {
    // find rather than [] keeps a query from adding an empty entry for a silent phone.
    auto it = _log.find(phone);
    return it == _log.end() ? std::vector<std::string>{} : it->second;
  }

  // {0.5, 0.5} on a 1080 × 1920 screen becomes pixel (540, 960).
  void TapScreen(int phone, Vector2 fraction) override {
    const auto& screen = Phone(phone).input().screen();
    TapPixels(phone, {fraction.x * static_cast<float>(screen.width), fraction.y * static_cast<float>(screen.height)});
  }

  void TapPixels(int phone, Vector2 pixels) override {
    // Callers give pixels of the phone's own screen; SDL events need positions in the window.
    const Vector2 at = Layout().FromDevice(phone, pixels);
    testing::PushMotion(static_cast<int>(at.x), static_cast<int>(at.y));
    testing::PushButton(SDL_BUTTON_LEFT, true, static_cast<int>(at.x), static_cast<int>(at.y));
    testing::PushButton(SDL_BUTTON_LEFT, false, static_cast<int>(at.x), static_cast<int>(at.y));
    // Recorded so that a later Key or TypeText for this phone sends no Tab.
    _focused = phone;
  }

  // A hold that continues on the same phone sends a motion only if the spot moved; a hold that
  // starts on another phone first releases the old spot, so the left button is never pressed twice
  // in a row.
  void Hold(int phone, Vector2 pixels) override {
    const Vector2 at = Layout().FromDevice(phone, pixels);
    _heldThisFrame = true;
    if (_holding && _holdPhone == phone) {
      if (at.x != _holdAt.x || at.y != _holdAt.y)
        testing::PushMotion(static_cast<int>(at.x), static_cast<int>(at.y), SDL_BUTTON_LMASK);
    } else {
      if (_holding)
        testing::PushButton(SDL_BUTTON_LEFT, false, static_cast<int>(_holdAt.x), static_cast<int>(_holdAt.y));
      testing::PushMotion(static_cast<int>(at.x), static_cast<int>(at.y));
      testing::PushButton(SDL_BUTTON_LEFT, true, static_cast<int>(at.x), static_cast<int>(at.y));
    }
    _holding = true;
    _holdPhone = phone;
    _holdAt = at;
    _focused = phone;
  }

  void Key(int phone, SDL_Keycode key) override {
    // A key event names no phone, so the focus has to be moved before it is sent.
    Focus(phone);
    testing::PushKey(SDL_KEYDOWN, key);
    testing::PushKey(SDL_KEYUP, key);
  }

  void Wheel(int phone, float notches) override {
    const Vector2 c = Centre(phone);
    // A wheel event carries no target here, so the pointer is put over the phone first.
    testing::PushMotion(static_cast<int>(c.x), static_cast<int>(c.y));
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // The sign is flipped: one positive notch becomes SDL's -1, a turn towards the user. The
    // whole-number field drops fractions, which preciseY keeps.
    e.wheel.y = -static_cast<int>(notches);
    e.wheel.preciseY = -notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
  }

  void TypeText(int phone, std::string_view text) override {
    Focus(phone);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Text longer than SDL's fixed buffer is cut, leaving one byte for the closing zero.
    const size_t n = std::min(text.size(), sizeof e.text.text - 1);
    text.copy(e.text.text, n);
    e.text.text[n] = '\0';
    SDL_PushEvent(&e);
  }

  // The pointer's position stays at the phone's centre and only the relative motion carries the
  // turn. Fractions are cut off, so a move of less than one pixel does nothing.
  void Look(int phone, Vector2 mousePixels) override {
    Fly(phone);
    const Vector2 c = Centre(phone);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(c.x);
    e.motion.y = static_cast<int>(c.y);
    e.motion.xrel = static_cast<int>(mousePixels.x);
    e.motion.yrel = static_cast<int>(mousePixels.y);
    e.motion.state = SDL_BUTTON_RMASK;
    SDL_PushEvent(&e);
  }

  void Move(int phone, SDL_Keycode key) override {
    Fly(phone);
    _keysThisFrame.insert(key);
    // insert reports true only for a key not yet down, so a key renewed over many frames gets a
    // single key-down.
    if (_heldKeys.insert(key).second) testing::PushKey(SDL_KEYDOWN, key);
  }

  void Screenshot(const std::string& name) override {
    if (_settings.shots.empty()) return;
    _pendingShot = name;
    // The folder is listed before F12 is pressed, so that the new picture can be told from older
    // ones.
    _shotsBefore = ShotFiles();
    testing::PushKey(SDL_KEYDOWN, SDLK_F12);
    testing::PushKey(SDL_KEYUP, SDLK_F12);
  }

  // at() throws for an index that has no phone, which Run reports as the step's failure when it
  // happens inside a step.
  engine::Application& Phone(int phone) override { return *_phones.at(static_cast<size_t>(phone)); }
  int frame() const override { return _frame; }

  void Record(int phone, std::string line) { _log[phone].push_back(std::move(line)); }

  // What each phone showed, for a failure message.
  std::string Describe() {
    std::string out;
    for (size_t i = 0; i < _phones.size(); ++i) {
      const shell::NextStep step = NextStep(static_cast<int>(i));
      out += "\n  phone " + std::to_string(i + 1) + " panel: \"" + step.text + "\"";
      for (const std::string& note : step.notes) out += " / \"" + note + "\"";
      out += "\n  phone " + std::to_string(i + 1) + " screen:";
      for (const std::string& t : Ui(static_cast<int>(i)).VisibleTexts())
        if (!t.empty()) out += " [" + t.substr(0, 80) + "]";
      const auto lines = LogLines(static_cast<int>(i));
      // Only the last five lines: with 12 lines k starts at 7, and with five or fewer it starts at
      // 0, which also avoids unsigned wrap-around.
      for (size_t k = lines.size() > 5 ? lines.size() - 5 : 0; k < lines.size(); ++k)
        out += "\n  phone " + std::to_string(i + 1) + " log: " + lines[k];
    }
    return out;
  }

 private:
  engine::UISystem& Ui(int phone) { return Phone(phone).Service<engine::UISystem>(); }

  // Worked out anew on each call from the window's current size, so positions stay right if that
  // size changes.
  DeviceLayout Layout() const {
    std::vector<Vector2> screens;
    for (auto* p : _phones)
      screens.emplace_back(static_cast<float>(p->input().screen().width), static_cast<float>(p->input().screen().height));
    const SDL_Point size = testing::WindowSize();
    return PhoneLayout(screens, size.x, size.y, 1.0f, true);
  }

  Vector2 Centre(int phone) const { return Layout().viewport(phone).center(); }

  // Tab moves the focus to the next phone without touching any.
  void Focus(int phone) {
    // With two phones and the second focused, reaching the first takes one Tab: (1 + 1) % 2 = 0.
    // The index must be that of an existing phone, as the loop ends only on reaching it.
    while (_focused != phone) {
      testing::PushKey(SDL_KEYDOWN, SDLK_TAB);
      testing::PushKey(SDL_KEYUP, SDLK_TAB);
      _focused = (_focused + 1) % static_cast<int>(_phones.size());
    }
  }

  // Holds the right button over one phone at a time, releasing the previous phone's before
  // pressing on the new one. The renewal mark is set before the early return, or a steady look
  // would be let go.
  void Fly(int phone) {
    _flewThisFrame = true;
    if (_flying == phone) return;
    if (_flying >= 0) {
      const Vector2 c = Centre(_flying);
      testing::PushButton(SDL_BUTTON_RIGHT, false, static_cast<int>(c.x), static_cast<int>(c.y));
    }
    const Vector2 c = Centre(phone);
    testing::PushMotion(static_cast<int>(c.x), static_cast<int>(c.y));
    testing::PushButton(SDL_BUTTON_RIGHT, true, static_cast<int>(c.x), static_cast<int>(c.y));
    _flying = phone;
    _focused = phone;
  }

  std::set<std::filesystem::path> ShotFiles() const {
    std::set<std::filesystem::path> files;
    // With an error code, a folder that cannot be opened gives an empty set instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(_settings.shots, ec)) files.insert(e.path());
    return files;
  }

  void RenamePendingShot() {
    for (const auto& file : ShotFiles()) {
      if (_shotsBefore.count(file) != 0 || file.extension() != ".png" ||
          file.filename().string().rfind("torv-window-", 0) != 0)
        continue;
      std::error_code ec;
      std::filesystem::rename(file, std::filesystem::path(_settings.shots) / (_pendingShot + ".png"), ec);
      // Cleared even if the rename fails, so the search ends with the first new picture found.
      _pendingShot.clear();
      return;
    }
  }

  std::vector<engine::Application*>& _phones;
  const Settings& _settings;
  int _frame = 0;
  // Our own record of the window's focus, updated with each tap, hold, look and Tab sent.
  int _focused = 0;
  // The phone the right button is held over, or -1 for none.
  int _flying = -1;
  bool _flewThisFrame = false;
  bool _holding = false, _heldThisFrame = false;
  int _holdPhone = -1;
  // In window coordinates, kept so that the release lands where the press was.
  Vector2 _holdAt;
  std::set<SDL_Keycode> _heldKeys, _keysThisFrame;
  std::map<int, std::vector<std::string>> _log;
  std::string _pendingShot;
  std::set<std::filesystem::path> _shotsBefore;
};

}  // namespace

Walkthrough::Walkthrough(Settings settings) : _settings(std::move(settings)) {}
Walkthrough::~Walkthrough() = default;

void Walkthrough::Step(std::string what, int frames, StepFunction step) {
  _steps.push_back({std::move(what), frames, std::move(step)});
}

bool Walkthrough::Run() {
  // Results are reset, but the steps stay, so a second Run plays the same list.
  _failure.clear();
  _stepFrames.clear();
  if (!_settings.shots.empty()) std::filesystem::create_directories(_settings.shots);
  std::vector<engine::Application*> phones;
  std::vector<engine::Subscription> logs;
  WindowContext context(phones, _settings);
  WindowCameraControls camera(_settings.phones);

  WindowOptions options;
  options.devices = _settings.phones;
  options.vsync = false;
  options.frameSeconds = 1.0f / 60.0f;  // the same steps on a loaded machine as on an idle one
  options.windowWidth = _settings.windowWidth;
  options.windowHeight = _settings.windowHeight;
  options.screenshotFolder = _settings.shots.empty() ? "." : _settings.shots;
  options.eventHook = camera.Hook();
  options.deviceRole = NetworkingRole;
  options.panel = true;
  options.panelContent = PanelContentFor;

  size_t current = 0;
  int stepStart = 0;
  bool done = false;
  options.frameHook = [&](int frame) {
    context.BeginFrame(frame);
    // Steps wait until every phone exists, since they may address any of them.
    if (phones.size() != static_cast<size_t>(_settings.phones)) return;
    while (current < _steps.size()) {
      Entry& step = _steps[current];
      // A step with a budget of 1 that starts in frame 20 is called in frame 20 and fails in frame
      // 21.
      if (frame - stepStart >= step.frames) {
        _failure = "step " + std::to_string(current + 1) + " \"" + step.what + "\" did not succeed within " +
                   std::to_string(step.frames) + " frames" + context.Describe();
        testing::PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
        return;
      }
      bool passed = false;
      try {
        passed = step.step(context);
      } catch (const std::exception& error) {
        _failure = "step \"" + step.what + "\" threw: " + error.what();
        testing::PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
        return;
      }
      if (!passed) return;
      // Both ends count: a step that passes in the frame it started in took 1 frame.
      _stepFrames.push_back(frame - stepStart + 1);
      ++current;
      stepStart = frame + 1;
      return;  // the next step starts in the next frame, after this one's events took effect
    }
    if (!done) {
      done = true;
      testing::PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    }
  };

  int maxFrames = 10;
  // The sum of all budgets plus a margin, so even steps that use their full time fit; budgets of
  // 60 and 1 give 71.
  for (const Entry& e : _steps) maxFrames += e.frames;
  options.frames = maxFrames;

  const int code = RunWindow(options, [&](int index) {
    DeviceSettings device{.screenWidth = _settings.screenWidth, .screenHeight = _settings.screenHeight};
    // Downloads go to a cache of this process, so every walkthrough starts as a new user does.
    device.cacheDirectory = (std::filesystem::temp_directory_path() / ("torv-walkthrough-" + std::to_string(getpid()))).string();
    // Fixed but different for each phone, so runs repeat while the phones do not share a random
    // sequence.
    device.randomSeed = 0x5EEDu + static_cast<uint64_t>(index);
    device.tasks = WalkthroughTasks();
    static std::shared_ptr<arplatform::net::NetworkHub> hub;
    static std::shared_ptr<arplatform::sim::PhoneRoom> room;
    // The first phone starts a fresh network and room, and later phones of the same run join them
    // through the statics. This relies on index 0 being created first.
    if (index == 0) {
      hub = arplatform::net::NetworkHub::Create();
      room = std::make_shared<arplatform::sim::PhoneRoom>();
    }
    device.hub = hub;
    device.room = room;
    auto app = CreateDevice(PhoneSettings(device, index));
    camera.Attach(*app, index);
    app->Frame(1.0f / 60.0f);
    if (!_settings.scene.empty()) app->LoadScene(_settings.scene);
    logs.push_back(app->log().logMessageReceived().Subscribe(
        [&context, index](const std::string& text, const std::string&, engine::LogType type) {
          context.Record(index, std::string("[") + engine::LogLevelName(type) + "] " + text);
        }));
    // The window takes ownership through the return value; this plain pointer is for use while the
    // window runs.
    phones.push_back(app.get());
    return app;
  });
  // The log handlers refer to `context`, which is destroyed before `logs`, so they are dropped
  // here while it still exists.
  logs.clear();
  // A failure already noted by a step is kept, as it says more than the exit code.
  if (code != 0 && _failure.empty()) _failure = "the window exited with code " + std::to_string(code);
  if (_failure.empty() && current < _steps.size())
    _failure = "the window closed before step " + std::to_string(current + 1) + " \"" + _steps[current].what + "\"";
  if (!_failure.empty()) return false;
  const std::string scene = _settings.scene.empty() ? "the scene list" : _settings.scene;
  for (size_t i = 0; i < _stepFrames.size(); ++i)
    std::cout << scene << " step " << i + 1 << " (" << _steps[i].what << "): " << _stepFrames[i] << " frames\n";
  std::cout << scene << ": " << totalFrames() << " frames in " << _stepFrames.size() << " steps\n";
  return true;
}

// Sums passed steps only, so it is 0 before Run and partial after a failure.
int Walkthrough::totalFrames() const {
  int total = 0;
  for (int frames : _stepFrames) total += frames;
  return total;
}

}  // namespace torv::walkthrough
