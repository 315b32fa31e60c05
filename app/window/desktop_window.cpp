/*
 * Runs one or more Applications as phones side by side in a single SDL window. RunWindow checks
 * the options, creates the graphics context, has the factory build each device, sizes the window
 * and hands over to the frame loop in DesktopWindow. In each frame events go through the router to
 * the devices' inputs, then each device updates and renders into its own rectangle of the window,
 * and an ImGui layer with status bar, labels, fingers, side panel and help goes on top. Drawing
 * and mouse hits share one layout, so it has to be rebuilt whenever the window size or the panel
 * changes. A finished picture is swapped in only during the next frame, after the first device's
 * update.
 */
#include "app/window/desktop_window.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

#include "app/window/device_layout.h"
#include "app/window/window_input.h"
#include "engine/render/gl.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/graphics_context.h"
#include "engine/render/image_io.h"
#include "engine/render/render_system.h"
#include "engine/scene/application.h"
#include "engine/ui/font_file.h"
#include "engine/ui/ui_system.h"

namespace torv {

namespace {

// CPU time of the whole process (every thread, the renderer's too), in seconds.
double ProcessCpuSeconds() {
  // Whole seconds and nanoseconds are joined into one number: 2 s and 500,000,000 ns give 2.5.
  // Only the difference of two readings is used, for the frame report.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using engine::Application;
using engine::GraphicsContext;
using engine::RenderSystem;
using engine::Vector2;

// Upper limit of a measured frame step: after a 2 s stall the devices advance by 0.1 s instead of
// jumping. A fixed step from the options is not limited by it.
constexpr float kMaxFrameSeconds = 0.1f;
constexpr float kStatusHeight = kStatusBarHeight;  // scaled by the pixel ratio
// Counted on _clock, the sum of the frame steps, so with a fixed step of 0.02 s a notice stays for
// about 200 frames however long they really take.
constexpr double kNoticeSeconds = 4.0;

// Holds references to the options, graphics context, devices and logs without owning them, so it
// must be destroyed before them. Its destructor still writes to the devices' inputs.
class DesktopWindow {
 public:
  DesktopWindow(const WindowOptions& options, GraphicsContext& gfx, std::vector<std::unique_ptr<Application>>& devices,
                const DeviceLogs& logs)
      : _options(options), _gfx(gfx), _devices(devices), _logs(logs) {
    // Filled in device order, so one index means the same phone in _inputs, _devices and _layout.
    for (auto& d : _devices) _inputs.push_back(&d->input());
    _panelShown = _options.panel;
    // The window's layer has an ImGui context of its own. It is made current only while in use and
    // unset afterwards, so no other ImGui code draws into it by accident.
    _status = ImGui::CreateContext();
    ImGui::SetCurrentContext(_status);
    ImGuiIO& io = ImGui::GetIO();
    // Without these names ImGui writes no settings or log file into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Needed before the fonts are added, since it multiplies their size: at ratio 2 and text scale
    // 1 a font is baked at 30 pixels.
    _ratio = PixelRatio();
    // Latin-1 and the punctuation, arrows and symbols that guides and next steps use (• … – → ×).
    static const ImWchar kGlyphs[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x25A0, 0x25FF, 0};
    // The first size is the window's own; the side panel's smaller and larger texts each get a
    // font baked at their size, since a 1-pixel stroke (an underscore) scaled down can vanish.
    std::string fontError;
    const std::string font = engine::FindFontFile(engine::kUIFontFamily, fontError);
    if (font.empty()) std::cerr << "torv window: " << fontError << "; the window writes in ImGui's built-in font\n";
    for (float scale : SidePanel::kTextScales)
      if (!font.empty()) io.Fonts->AddFontFromFileTTF(font.c_str(), 15.0f * scale * _ratio, nullptr, kGlyphs);
    io.Fonts->Build();
    ImGui::SetCurrentContext(nullptr);
  }
  // Held fingers are let go while the input pointers are still valid, so no device is left with a
  // press. The controllers are closed here because RunWindow shuts their SDL subsystem down
  // afterwards. This also runs when Run throws.
  ~DesktopWindow() {
    _router.ReleaseAll(_inputs);
    ImGui::DestroyContext(_status);
    for (auto& [id, pad] : _controllers) SDL_GameControllerClose(pad);
  }

  int Run();

 private:
  float PixelRatio() const;
  std::vector<Vector2> Screens() const;
  void Relayout();
  bool PumpEvents();
  void UpdateHover();
  void Command(WindowCommand command);
  void SaveScreenshot();
  void SaveWindowScreenshot(int width, int height);
  void Notice(const std::string& text, bool error);
  void BeginPicture();
  void FinishPicture(float deltaSeconds);
  void Show();
  void DrawStatus(float deltaSeconds, int width, int height);
  void DrawLabels(ImDrawList* draw);
  void DrawFingers(ImDrawList* draw);
  void DrawHelp(ImDrawList* draw, int width, int height);
  float PanelWidth(int windowWidth) const;
  std::filesystem::path FreeScreenshotPath(const std::string& stem);
  int TargetFrameRate() const;

  const WindowOptions& _options;
  GraphicsContext& _gfx;
  std::vector<std::unique_ptr<Application>>& _devices;
  std::vector<engine::Input*> _inputs;
  DeviceLayout _layout;
  // Besides routing events it keeps the focused phone's index, which the status bar, the side
  // panel and the phone screenshot read.
  WindowInput _router;
  PointerHover _hover;
  ImGuiContext* _status = nullptr;
  // Keyed by joystick instance id, the id that a removal event carries.
  std::map<SDL_JoystickID, SDL_GameController*> _controllers;
  // Drawable pixels per window unit. SDL reports the mouse in window units while the layout is in
  // drawable pixels, so mouse positions are multiplied by this before a hit test.
  float _ratio = 1.0f;
  bool _overlay = false;
  bool _help = false;
  bool _quit = false;
  bool _windowShotPending = false;
  // True from FinishPicture until Show; it keeps the first frame from swapping in a buffer nobody
  // has drawn.
  bool _pictureUnshown = false;
  // Shared by window and phone screenshots, and raised before use, so the first number tried is 1.
  int _screenshots = 0;
  std::string _notice;
  double _noticeUntil = 0.0;
  // Sum of the frame steps in seconds, not wall time: with a fixed step it runs at the simulated
  // pace.
  double _clock = 0.0;
  double _fps = 0.0;
  int _fpsFrames = 0;
  double _fpsSince = 0.0;
  std::vector<double> _frameSeconds;  // whole frames, for the frame report
  double _reportCpuStart = -1.0;      // the process's CPU seconds when the report's frames began
  const DeviceLogs& _logs;
  SidePanel _panel;
  bool _panelShown = false;
};

// A drawable 1600 pixels wide in a window 800 units wide gives 2. If either width is zero the
// ratio falls back to 1, which avoids a division by zero.
float DesktopWindow::PixelRatio() const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(_gfx.window(), &w, &h);
  _gfx.GetDrawableSize(pw, ph);
  return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

std::vector<Vector2> DesktopWindow::Screens() const {
  std::vector<Vector2> screens;
  for (const auto& d : _devices)
    screens.emplace_back(static_cast<float>(d->input().screen().width), static_cast<float>(d->input().screen().height));
  return screens;
}

// Must run before the first event is handled and again after each change of the window size or of
// _panelShown, since hits, hover and the phones' draw regions all come from _layout. The ratio is
// refreshed first because the layout depends on it.
void DesktopWindow::Relayout() {
  int w = 0, h = 0;
  _gfx.GetDrawableSize(w, h);
  _ratio = PixelRatio();
  _router.pixelRatio(_ratio);
  _layout = PhoneLayout(Screens(), w, h, _ratio, _panelShown);
  // Each phone draws straight into its rectangle of the window (rows counted from the bottom).
  for (int i = 0; i < _layout.count(); ++i) {
    const engine::Rect& r = _layout.viewport(i);
    RenderSystem::WindowRegion region;
    region.x = static_cast<int>(std::lround(r.x));
    // At least one pixel each way, so a tiny window cannot give a renderer an empty region.
    region.width = std::max(1, static_cast<int>(std::lround(r.width)));
    region.height = std::max(1, static_cast<int>(std::lround(r.height)));
    // The layout counts y from the top, the region from the bottom: in a window 900 high, a phone
    // at y 20 with height 800 starts at 900 - 20 - 800 = 80.
    region.y = h - static_cast<int>(std::lround(r.y)) - region.height;
    auto& render = _devices[static_cast<size_t>(i)]->Service<RenderSystem>();
    // Capped at 1: a phone shown at half size passes 0.5, one enlarged to 1.5 passes 1.
    render.screenResolutionScale(std::min(1.0f, _layout.scale()));
    render.windowRegion(region);
  }
}

}  // namespace

// Needs no open window, only sizes in drawable pixels. The panel's strip is taken off the right
// before the phones are placed: a width of 1600 with a panel of 400 leaves them 1200.
DeviceLayout PhoneLayout(const std::vector<Vector2>& screens, int width, int height, float pixelRatio, bool panel) {
  DeviceLayout layout;
  const float panelWidth = panel ? SidePanel::WidthFor(static_cast<float>(width), pixelRatio) : 0.0f;
  layout.Update(screens, static_cast<float>(width) - panelWidth, static_cast<float>(height), kStatusHeight * pixelRatio);
  return layout;
}

namespace {

// Uses the same SidePanel::WidthFor as PhoneLayout, so the panel drawn later fills exactly the
// strip the phones left free.
float DesktopWindow::PanelWidth(int windowWidth) const {
  return _panelShown ? SidePanel::WidthFor(static_cast<float>(windowWidth), _ratio) : 0.0f;
}

// The first phone's rate paces the whole window. Zero or less means 60, and larger values are held
// to 240. It is read again each frame, so a change by the app takes effect at once.
int DesktopWindow::TargetFrameRate() const {
  int rate = _devices.front()->time().targetFrameRate();
  return rate > 0 ? std::clamp(rate, 1, 240) : 60;
}

// Empties the SDL queue and returns false when the window should close. The order matters: an
// event taken by an earlier stage (controllers, panel wheel, event hook) does not reach the
// router.
bool DesktopWindow::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    // Comes before every early exit below, so the hover tracker also sees events that a later
    // stage keeps for itself.
    _hover.Track(e, _ratio);
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
      // For an added controller SDL gives a device index, for a removed one an instance id, so the
      // instance id is looked up here to serve as the key.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
        _controllers[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
      continue;
    }
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
      // A controller that could not be opened has no entry, and its removal is ignored.
      if (auto it = _controllers.find(e.cdevice.which); it != _controllers.end()) {
        SDL_GameControllerClose(it->second);
        _controllers.erase(it);
      }
      continue;
    }
    // Done at once, so later events in the same queue are tested against the new layout. The event
    // itself still goes on to the hook and the router.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Relayout();
    if (e.type == SDL_MOUSEWHEEL && _panelShown) {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      if (_panel.Contains(static_cast<float>(mx) * _ratio, static_cast<float>(my) * _ratio)) {
        // Undoes the system's reversed scrolling: one notch passes 3 to Scroll, or -3 when the
        // direction is marked as flipped.
        const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        _panel.Scroll(3.0f * e.wheel.preciseY * sign);
        continue;
      }
    }
    if (_options.eventHook) {
      // The hook is told which phone an event belongs to: the one under the pointer for mouse
      // events, the focused one for other events and when the pointer is beside the phones.
      int device = _router.focused();
      if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION) {
        Vector2 p = e.type == SDL_MOUSEMOTION ? Vector2(float(e.motion.x), float(e.motion.y))
                                              : Vector2(float(e.button.x), float(e.button.y));
        if (auto hit = _layout.Hit(p * _ratio)) device = hit->device;
        // Any click focuses the phone under the mouse, so keys and mouse-look go to one phone.
        if (e.type == SDL_MOUSEBUTTONDOWN && device < _layout.count()) _router.focused(device);
      }
      // A hook that answers true has used the event, and the router does not see it.
      if (_options.eventHook(device, e)) continue;
    }
    Command(_router.Handle(e, _layout, _inputs));
    if (_quit) return false;
  }
  // Once, after the queue is empty, so the phones get only the last pointer position of the frame.
  UpdateHover();
  return true;
}

// The mouse hovers over at most one phone; every other phone's UI has no hover pointer.
void DesktopWindow::UpdateHover() {
  const std::optional<DeviceHit> hit = _hover.Hit(_layout);
  for (int i = 0; i < _layout.count(); ++i) {
    auto* ui = _devices[static_cast<size_t>(i)]->FindService<engine::UISystem>();
    if (ui == nullptr) continue;
    std::optional<Vector2> point;
    if (hit && hit->device == i) point = hit->point;
    // Set only on a change, so a resting mouse does not write the same hover point again each
    // frame.
    if (ui->hover() != point) ui->hover(point);
  }
}

void DesktopWindow::Command(WindowCommand command) {
  switch (command) {
    case WindowCommand::ToggleDebugOverlay:
      _overlay = !_overlay;
      // Each phone receives the window's own flag instead of toggling its own, so the overlays
      // cannot get out of step.
      for (auto& d : _devices) d->Service<RenderSystem>().debugOverlay(_overlay);
      break;
    case WindowCommand::ToggleHelp:
      _help = !_help;
      break;
    case WindowCommand::TogglePanel:
      _panelShown = !_panelShown;
      Relayout();
      break;
    case WindowCommand::Screenshot:
      _windowShotPending = true;  // read back from the next presented frame
      break;
    case WindowCommand::ScreenshotFocused:
      SaveScreenshot();
      break;
    case WindowCommand::Quit:
      _quit = true;
      break;
    case WindowCommand::None:
      break;
  }
}

// Shows the text in the status bar for kNoticeSeconds and prints it too. A newer notice replaces
// the current one and restarts the time. The flush makes the line appear at once when the output
// is piped.
void DesktopWindow::Notice(const std::string& text, bool error) {
  _notice = text;
  std::fprintf(error ? stderr : stdout, "%s\n", text.c_str());
  std::fflush(error ? stderr : stdout);
  _noticeUntil = _clock + kNoticeSeconds;
}

// Reads the back buffer, so it must run after the whole picture is drawn and before the swap,
// after which the buffer's content is undefined.
void DesktopWindow::SaveWindowScreenshot(int width, int height) {
  // Cleared first, so a failed write is reported once and not tried again in each following frame.
  _windowShotPending = false;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // Rows are read without padding, matching the buffer of width times height times 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  engine::Texture2D image(width, height);
  image.rgba().assign(pixels.begin(), pixels.end());
  const auto path = FreeScreenshotPath("torv-window-" + std::to_string(_devices.size()) + "-phones-");
  try {
    engine::WritePng(path.string(), image);
    Notice("Screenshot saved: " + path.string(), false);
  } catch (const std::exception& error) {
    Notice(std::string("Screenshot failed: ") + error.what(), true);
  }
}

// The next screenshot number whose file does not exist yet: a window opened again in the same
// folder never overwrites the pictures of an earlier one.
std::filesystem::path DesktopWindow::FreeScreenshotPath(const std::string& stem) {
  // With an error code exists() does not throw. If the folder cannot be examined it answers false,
  // the path is returned, and any problem shows up when the picture is written.
  std::error_code ec;
  for (;;) {
    auto path = std::filesystem::path(_options.screenshotFolder) / (stem + std::to_string(++_screenshots) + ".png");
    if (!std::filesystem::exists(path, ec)) return path;
  }
}

void DesktopWindow::SaveScreenshot() {
  Application& app = *_devices[static_cast<size_t>(_router.focused())];
  std::string scene = app.activeScene() != nullptr ? app.activeScene()->name() : "none";
  // Only letters and digits are kept, so a scene name cannot add folders to the path: "Main
  // Menu/2" becomes "Main_Menu_2". The cast matters because isalnum is undefined for negative char
  // values.
  std::replace_if(
      scene.begin(), scene.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  const auto path = FreeScreenshotPath("torv-device" + std::to_string(_router.focused() + 1) + "-" + scene + "-");
  try {
    // Takes the focused phone's own screen at once, during event handling, without the window's
    // labels, bar or panel.
    engine::WritePng(path.string(), app.Service<RenderSystem>().CaptureScreen());
    Notice("Screenshot saved: " + path.string(), false);
  } catch (const std::exception& error) {
    Notice(std::string("Screenshot failed: ") + error.what(), true);
  }
}

// The window's background; the phones then draw into their rectangles of it.
void DesktopWindow::BeginPicture() {
  int w = 0, h = 0;
  _gfx.GetDrawableSize(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w, h);
  // Scissor and colour mask both limit glClear, so a state left over from the last frame's drawing
  // could leave parts of the old picture standing.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.07f, 0.07f, 0.08f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The window's own layer over the phones; the picture is shown by the next frame's Show.
void DesktopWindow::FinishPicture(float deltaSeconds) {
  int w = 0, h = 0;
  _gfx.GetDrawableSize(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  DrawStatus(deltaSeconds, w, h);
  // After DrawStatus, so the picture includes the window's own layer.
  if (_windowShotPending) SaveWindowScreenshot(w, h);
  glFlush();  // the renderer's threads start on it while the next frame's first phone updates
  _pictureUnshown = true;
}

// The swap may wait for the display when vertical sync is on, which is why Run first updates a
// phone and only then calls this.
void DesktopWindow::Show() {
  if (!_pictureUnshown) return;
  _pictureUnshown = false;
  _gfx.SwapWindow();
}

// Everything goes into one draw list, so later calls cover earlier ones: outline, labels and
// fingers, then the bar, the panel and finally the help.
void DesktopWindow::DrawStatus(float deltaSeconds, int width, int height) {
  ImGui::SetCurrentContext(_status);
  ImGuiIO& io = ImGui::GetIO();
  // ImGui works in drawable pixels here, the layout's unit, so phone rectangles are used without
  // conversion.
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  // ImGui requires a positive time step, while a measured one can be clamped to 0.
  io.DeltaTime = std::max(deltaSeconds, 1e-4f);
  ImGui::NewFrame();
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const int focused = _router.focused();
  if (_devices.size() > 1 && focused < _layout.count()) {
    const engine::Rect& r = _layout.viewport(focused);
    draw->AddRect(ImVec2(r.x - 3, r.y - 3), ImVec2(r.xMax() + 3, r.yMax() + 3), IM_COL32(90, 160, 255, 255), 0.0f, 0,
                  3.0f * _ratio);
  }
  if (_devices.size() > 1) DrawLabels(draw);
  DrawFingers(draw);
  const float barHeight = kStatusHeight * _ratio;
  draw->AddRectFilled(ImVec2(0, height - barHeight), ImVec2(static_cast<float>(width), static_cast<float>(height)),
                      IM_COL32(24, 24, 28, 255));
  const Application& app = *_devices[static_cast<size_t>(focused)];
  std::string scene = app.activeScene() != nullptr ? app.activeScene()->name() : "no scene";
  char text[512];
  // Either text is cut to the buffer's size, so a long screenshot path cannot overrun it.
  if (_clock < _noticeUntil) {
    std::snprintf(text, sizeof text, "%.1f fps | %s", _fps, _notice.c_str());
  } else {
    std::snprintf(text, sizeof text, "%.0f fps | Phone %d of %zu: %s | F1 help | F2 panel%s", _fps, focused + 1,
                  _devices.size(), scene.c_str(), _overlay ? " | overlay on" : "");
  }
  draw->AddText(ImVec2(8.0f * _ratio, height - barHeight + 5.0f * _ratio), IM_COL32(220, 220, 225, 255), text);
  if (_panelShown) {
    Application& device = *_devices[static_cast<size_t>(focused)];
    // Without a content callback the panel still draws, with empty content and the focused phone's
    // log lines.
    const SidePanelContent content = _options.panelContent ? _options.panelContent(device, focused) : SidePanelContent{};
    const float panelWidth = PanelWidth(width);
    _panel.Draw(draw, content, _logs.Lines(focused), focused, static_cast<int>(_devices.size()),
                static_cast<float>(width) - panelWidth, panelWidth, static_cast<float>(height) - barHeight, _ratio);
  }
  if (_help) DrawHelp(draw, width, height);
  ImGui::Render();
  _gfx.resources().imgui.Render(ImGui::GetDrawData(), io.Fonts, width, height, _gfx.resources().NextEpoch());
  ImGui::SetCurrentContext(nullptr);
}

// "Phone N" in the top-left corner of each phone, the focused one in the outline's blue; a phone
// with a role (it hosts a networking session) reads "Phone N · host".
void DesktopWindow::DrawLabels(ImDrawList* draw) {
  for (int i = 0; i < _layout.count(); ++i) {
    const engine::Rect& r = _layout.viewport(i);
    std::string label = "Phone " + std::to_string(i + 1);
    if (_options.deviceRole)
      if (std::string role = _options.deviceRole(*_devices[static_cast<size_t>(i)]); !role.empty())
        label += " \u00b7 " + role;
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    const ImVec2 at(r.x + 6.0f * _ratio, r.y + 6.0f * _ratio);
    const bool focused = i == _router.focused();
    draw->AddRectFilled(ImVec2(at.x - 4 * _ratio, at.y - 2 * _ratio),
                        ImVec2(at.x + size.x + 4 * _ratio, at.y + size.y + 2 * _ratio),
                        focused ? IM_COL32(90, 160, 255, 230) : IM_COL32(20, 20, 24, 200), 4.0f * _ratio);
    draw->AddText(at, IM_COL32(255, 255, 255, 255), label.c_str());
  }
}

// A ring with the finger's id at every finger the window holds down, where its phone feels it.
void DesktopWindow::DrawFingers(ImDrawList* draw) {
  const float radius = 13.0f * _ratio;
  _router.HeldFingers([&](const HeldFinger& finger) {
    if (finger.device < 0 || finger.device >= _layout.count()) return;
    // The router gives the finger in the phone's own coordinates; the layout maps it back to
    // window pixels.
    const Vector2 p = _layout.FromDevice(finger.device, finger.position);
    const ImVec2 centre(p.x, p.y);
    draw->AddCircleFilled(centre, radius, IM_COL32(255, 180, 40, 80));
    draw->AddCircle(centre, radius, IM_COL32(255, 180, 40, 255), 0, 3.0f * _ratio);
    char id[8];
    std::snprintf(id, sizeof id, "%d", finger.id);
    const ImVec2 size = ImGui::CalcTextSize(id);
    draw->AddText(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), IM_COL32(255, 255, 255, 255), id);
  });
}

// Every control in a panel over the middle of the window (F1 again closes it), its text made
// smaller (down to 60 %) when a small window cannot hold it at full size.
void DesktopWindow::DrawHelp(ImDrawList* draw, int width, int height) {
  const auto controls = WindowControls();
  ImFont* font = ImGui::GetFont();
  const float fontSize = ImGui::GetFontSize();
  float inputWidth = 0.0f, effectWidth = 0.0f;
  for (const WindowControl& c : controls) {
    inputWidth = std::max(inputWidth, ImGui::CalcTextSize(c.input).x);
    effectWidth = std::max(effectWidth, ImGui::CalcTextSize(c.effect).x);
  }
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  const float pad = 14.0f * _ratio, gap = 18.0f * _ratio;
  // Two columns when they fit, else each effect on the line under its input.
  const bool columns = inputWidth + gap + effectWidth + 2 * pad <= W;
  // The title takes 1.5 lines: 20 controls need 21.5 rows in two columns and 41.5 when stacked.
  const float rows = static_cast<float>(controls.size()) * (columns ? 1.0f : 2.0f) + 1.5f;
  const float fullWidth = columns ? inputWidth + gap + effectWidth : std::max(inputWidth, 2 * gap + effectWidth);
  const float fullHeight = ImGui::GetTextLineHeightWithSpacing() * 1.15f * rows;
  // The tighter direction decides: a full height of 1000 with room for 800 gives 0.8 if the width
  // fits. The scale stays at 0.6 or above, so in a very small window the panel may still not fit.
  const float scale = std::clamp(std::min((H - 2 * pad) / fullHeight, (W - 2 * pad) / fullWidth), 0.6f, 1.0f);
  const float line = ImGui::GetTextLineHeightWithSpacing() * 1.15f * scale;
  const float indent = (columns ? inputWidth + gap : 2 * gap) * scale;
  const float w = std::min(W, fullWidth * scale + 2 * pad);
  const float h = line * rows + 2 * pad;
  // A panel taller than the window starts at the top edge, which keeps the title in view and lets
  // the end run off the bottom.
  const ImVec2 p0((W - w) * 0.5f, std::max(0.0f, (H - h) * 0.5f));
  draw->AddRectFilled(p0, ImVec2(p0.x + w, p0.y + h), IM_COL32(16, 16, 20, 235), 8.0f * _ratio);
  draw->AddRect(p0, ImVec2(p0.x + w, p0.y + h), IM_COL32(90, 160, 255, 255), 8.0f * _ratio, 0, 1.5f * _ratio);
  auto text = [&](float x, float y, ImU32 colour, const char* s) {
    draw->AddText(font, fontSize * scale, ImVec2(x, y), colour, s);
  };
  float y = p0.y + pad;
  text(p0.x + pad, y, IM_COL32(255, 255, 255, 255), "Window controls (F1 closes)");
  y += line * 1.5f;
  for (const WindowControl& c : controls) {
    text(p0.x + pad, y, IM_COL32(150, 200, 255, 255), c.input);
    if (!columns) y += line;
    text(p0.x + pad + indent, y, IM_COL32(225, 225, 230, 255), c.effect);
    y += line;
  }
}

// The frame loop. Within a frame the order is hook, events, first phone's update, swap of the
// previous picture, then clearing and drawing the new one.
int DesktopWindow::Run() {
  Relayout();
  SDL_StartTextInput();
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  Uint64 last = SDL_GetPerformanceCounter();
  // The first frame has no predecessor to measure from, so it uses one frame at the target rate,
  // such as 1/60 s.
  float delta = 1.0f / static_cast<float>(TargetFrameRate());
  // A frame count of 0 means running until the window is closed.
  for (int frame = 0; _options.frames == 0 || frame < _options.frames; ++frame) {
    const Uint64 start = SDL_GetPerformanceCounter();
    if (_options.frameSeconds > 0.0f)
      delta = _options.frameSeconds;
    else if (frame > 0)
      delta = std::clamp(static_cast<float>(start - last) / static_cast<float>(frequency), 0.0f, kMaxFrameSeconds);
    last = start;
    _clock += delta;
    // Before PumpEvents, so events the hook pushes into SDL's queue are handled in this same
    // frame.
    if (_options.frameHook) _options.frameHook(frame);
    if (!PumpEvents()) break;
    // The first phone's update runs while the renderer still draws the last frame's picture.
    _devices.front()->Update(delta);
    // Must come before BeginPicture, which clears the back buffer that still holds the last
    // picture.
    Show();
    BeginPicture();
    for (size_t i = 0; i < _devices.size(); ++i) {
      // The first phone was updated above; skipping it here keeps it at one update a frame.
      if (i > 0) _devices[i]->Update(delta);
      _devices[i]->Render();
      glFlush();  // the renderer's threads draw this phone while the next one updates
    }
    FinishPicture(delta);

    ++_fpsFrames;
    // The rate is averaged over at least half a second so the display stays readable: 30 frames in
    // 0.5 s show as 60.
    if (_clock - _fpsSince >= 0.5) {
      _fps = _fpsFrames / (_clock - _fpsSince);
      _fpsFrames = 0;
      _fpsSince = _clock;
    }
    // Pace to the target rate when vertical sync did not already wait long enough.
    const double budget = 1.0 / TargetFrameRate();
    const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(frequency);
    // Whole milliseconds, rounded down: with a budget of 16.7 ms and 10 ms spent it waits 6. A
    // remainder of up to 1 ms is not waited for.
    if (spent + 0.001 < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000.0));
    // The first second is left out so that start-up work does not distort the report. The times
    // include the pacing delay.
    if (_options.frameReport && _clock > 1.0) {
      if (_reportCpuStart < 0.0) _reportCpuStart = ProcessCpuSeconds();
      _frameSeconds.push_back(static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(frequency));
    }
  }
  // The last picture is still waiting when the loop ends; this shows it, or does nothing if there
  // is none.
  Show();
  if (_options.frameReport && !_frameSeconds.empty()) {
    std::vector<double> s = _frameSeconds;
    std::sort(s.begin(), s.end());
    // Times are sorted from short to long, so with 200 frames the median is entry 100 and the slow
    // frame entry 190. A long time is a low rate, hence the 95th percentile of time is printed as
    // the 5th percentile of fps.
    const double median = s[s.size() / 2], slow = s[std::min(s.size() - 1, s.size() * 95 / 100)];
    int w = 0, h = 0;
    SDL_GetWindowSize(_gfx.window(), &w, &h);
    // CPU per frame tells scenes apart where every one runs at the paced rate.
    const double cpuMs = (ProcessCpuSeconds() - _reportCpuStart) * 1000.0 / static_cast<double>(s.size());
    std::printf(
        "frame report: %zu frames, %zu phones, window %dx%d: median %.1f fps, 5th percentile %.1f fps, CPU %.1f ms "
        "a frame\n",
        s.size(), _devices.size(), w, h, 1.0 / median, 1.0 / slow, cpuMs);
  }
  return 0;
}

// The window's size fitting the devices into most of the usable display area.
void FitWindow(GraphicsContext& gfx, const WindowOptions& options, const std::vector<Vector2>& screens) {
  // Both sizes must be given; with only one of them the window is fitted automatically.
  if (options.windowWidth > 0 && options.windowHeight > 0) {
    SDL_SetWindowSize(gfx.window(), options.windowWidth, options.windowHeight);
  } else {
    // These values remain in use if SDL cannot report the display's usable area.
    SDL_Rect usable{0, 0, 1280, 900};
    SDL_GetDisplayUsableBounds(0, &usable);
    const float panel = options.panel ? SidePanel::kWidth : 0.0f;
    Vector2 natural = DeviceLayout::SizeFor(screens, 1.0f, kStatusHeight) + Vector2(panel, 0.0f);
    // The panel keeps its width while the phones shrink, so it is taken off both sides of the
    // ratio. With 1280 usable, a panel of 300 and a natural width of 1500 this is (1152 - 300) /
    // 1200 = 0.71. The phones are not enlarged beyond 1.
    float scale = std::min({1.0f, (0.9f * static_cast<float>(usable.w) - panel) / (natural.x - panel),
                            0.85f * static_cast<float>(usable.h) / natural.y});
    Vector2 size = DeviceLayout::SizeFor(screens, scale, kStatusHeight) + Vector2(panel, 0.0f);
    SDL_SetWindowSize(gfx.window(), std::max(320, static_cast<int>(size.x)), std::max(240, static_cast<int>(size.y)));
  }
  // After the resize, because the centred position depends on the final size.
  SDL_SetWindowPosition(gfx.window(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  SDL_ShowWindow(gfx.window());
}

}  // namespace

// Returns 0 after a normal close and 1 when the options are invalid, the graphics context cannot
// be created or a device or the loop throws. The reason is printed to stderr.
int RunWindow(const WindowOptions& options, const DeviceFactory& factory) {
  if (std::string problem = ValidateWindowOptions(options); !problem.empty()) {
    std::fprintf(stderr, "torv window: %s\n", problem.c_str());
    return 1;
  }
  std::unique_ptr<GraphicsContext> gfx;
  try {
    gfx = GraphicsContext::Create({.headless = false, .windowTitle = options.title, .vsync = options.vsync});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "torv window: %s\n", error.what());
    return 1;
  }
  // A failure here is not fatal: the window runs without controllers, and the result is kept so
  // that only a successful start is undone.
  const bool controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  int code = 0;
  {
    std::vector<std::unique_ptr<Application>> devices;
    DeviceLogs logs;  // from each device's first frame in the window on
    try {
      for (int i = 0; i < options.devices; ++i) {
        devices.push_back(factory(i));
        // A factory that returns null ends the whole run through the catch below instead of being
        // dereferenced.
        if (!devices.back())
          throw std::runtime_error("the device factory made no Application for device " + std::to_string(i + 1));
        logs.Attach(*devices.back(), i, options.printLog);
        auto& render = devices.back()->Service<RenderSystem>();
        render.Bind(*gfx);
        render.drawEveryFrame(true);
      }
      std::vector<Vector2> screens;
      for (auto& d : devices)
        screens.emplace_back(static_cast<float>(d->input().screen().width),
                             static_cast<float>(d->input().screen().height));
      FitWindow(*gfx, options, screens);
      // Built after all devices exist, because it collects pointers to their inputs, and destroyed
      // at the end of the try block while they are still alive.
      DesktopWindow window(options, *gfx, devices, logs);
      code = window.Run();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "torv window: %s\n", error.what());
      code = 1;
    }
    // Devices go before the graphics context they render with.
    while (!devices.empty()) devices.pop_back();
  }
  if (controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  gfx.reset();
  return code;
}

}  // namespace torv
