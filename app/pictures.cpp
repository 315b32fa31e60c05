/*
 * Turns what a headless device shows into PNG files. The screenshot command works out its path
 * when the step runs and hands it to SaveScreenshot, which makes sure a graphics context exists,
 * runs one frame with a picture requested, then reads the screen back and writes it. The context
 * is shared by the whole process, while each device's UI is connected to its renderer separately,
 * by AttachRenderer.
 */
#include "app/pictures.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/script_context.h"
#include "engine/render/graphics_context.h"
#include "engine/render/image_io.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"

namespace torv {

namespace {
std::unique_ptr<engine::GraphicsContext>& HeadlessContext() {
  static std::unique_ptr<engine::GraphicsContext> context;  // the process's one GL context
  return context;
}
}  // namespace

void EnsureGraphics() {
  if (engine::GraphicsContext::Instance() != nullptr) return;
  engine::GraphicsContextOptions options;
  options.headless = true;
  HeadlessContext() = engine::GraphicsContext::Create(options);
}

void AttachRenderer(engine::Application& app) {
  auto& render = app.Service<engine::RenderSystem>();
  auto* ui = &app.Service<engine::UISystem>();
  // The callback keeps a bare pointer to the UI system, so that service has to live as long as the
  // renderer may call it.
  render.SetUISource([ui] {
    ImDrawData* data = ui->BuildDrawData();
    return engine::UIDrawFrame{ui->imguiContext(), data};
  });
}

void SaveScreenshot(engine::Application& app, const std::string& path) {
  EnsureGraphics();
  // One frame that draws a picture, so services that prepare it (the camera image) take part.
  auto& render = app.Service<engine::RenderSystem>();
  render.RequestPicture();
  app.Frame(1.0f / 60.0f);
  engine::Texture2D picture(1, 1);
  app.RunAsCurrent([&] { picture = render.CaptureScreen(); });
  std::filesystem::path file(path);
  std::error_code ec;
  // ec is not looked at: when a folder cannot be made, the write below is what fails.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  engine::WritePng(path, picture);
}

void RegisterPictureCommands(ScriptCommands& commands) {
  commands.Register("screenshot", [](const std::vector<ScriptToken>& a) {
    if (a.size() != 1) throw std::invalid_argument("expected: screenshot FILE");
    std::string file = a[0].text;
    if (file.empty()) throw std::invalid_argument("FILE must not be empty");
    return [file](ScriptContext& ctx) {
      std::filesystem::path p(file);
      // With the output folder "out", a/b.png becomes out/a/b.png; an absolute FILE is used as it
      // is.
      if (p.is_relative() && !ctx.outputFolder.empty()) p = std::filesystem::path(ctx.outputFolder) / p;
      std::string path = p.string();
      try {
        SaveScreenshot(ctx.app(), path);
        ctx.out() << "screenshot: " << path << "\n";
      } catch (const std::exception& e) {
        ctx.Error(std::string("cannot take the screenshot: ") + e.what());
      }
    };
  });
}

}  // namespace torv
