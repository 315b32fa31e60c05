/*
 * Composes an application's picture from background, scene meshes, occlusion depth, UI and debug
 * lines, and renders item lists into separate targets. The setters only store state; OnRender, the
 * DrawScreen family and CaptureScreen choose a canvas (a window area, the system's own screen
 * target or a caller's target) and pass it to Compose, which reads that state and draws the layers
 * in a fixed order. Render and RenderCamera bypass Compose, drawing just meshes into the given
 * target. Both paths share the context's GpuResources, including one mesh pass that holds a single
 * prepared list at a time.
 */
#include "engine/render/render_system.h"

#include <chrono>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/render/camera.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/graphics_context.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine {

namespace {

// Runs `fn` with `app` current (its log receives the renderer's messages), unless it already is.
template <typename Fn>
void AsCurrent(Application& app, Fn&& fn) {
  if (Application::Current() == &app) {
    fn();
  } else {
    app.RunAsCurrent(fn);
  }
}

// ImGui::GetIO works on the current context, so the wanted one is made current for the lookup and
// the previous one put back. A null context gives a null atlas.
ImFontAtlas* AtlasOf(ImGuiContext* context) {
  if (context == nullptr) return nullptr;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // This backend honours ImDrawCmd::VtxOffset, so large UIs may use 16-bit indices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImFontAtlas* atlas = io.Fonts;
  ImGui::SetCurrentContext(previous);
  return atlas;
}

}  // namespace

RenderSystem::RenderSystem(Application& app) : _app(app) {}

RenderSystem::~RenderSystem() = default;

// The screen target's GL objects belong to the context they were made in, so it is dropped on a
// change. The expiry test also catches a new context that happens to sit at the old one's address.
void RenderSystem::Bind(GraphicsContext& context) {
  if (_bound != &context || _boundAlive.expired()) _screen.reset();
  _bound = &context;
  _boundAlive = context.aliveToken();
}

// A bound context that has since been destroyed is passed over for the global instance. The result
// may be null; RequireContext throws in that case.
GraphicsContext* RenderSystem::context() const {
  if (_bound != nullptr && !_boundAlive.expired()) return _bound;
  return GraphicsContext::Instance();
}

GraphicsContext& RenderSystem::RequireContext() const {
  GraphicsContext* c = context();
  if (c == nullptr)
    throw GraphicsError("Rendering needs a graphics context: create one with GraphicsContext::Create first");
  return *c;
}

// NaN and infinities become 1, as std::clamp cannot bring a NaN into range; 0.01 becomes 0.05 and
// 2 becomes 1.
void RenderSystem::screenResolutionScale(float scale) {
  _resolutionScale = std::isfinite(scale) ? std::clamp(scale, 0.05f, 1.0f) : 1.0f;
}

int RenderSystem::screenWidth() const { return std::max(1, _app.input().screen().width); }
int RenderSystem::screenHeight() const { return std::max(1, _app.input().screen().height); }

void RenderSystem::OnRender() {
  if (!pictureWanted()) return;
  // Cleared before the context check, so a request made without graphics is used up rather than
  // left pending.
  _pictureRequested = false;
  if (context() == nullptr) return;  // a device without graphics (logic tests) draws nothing
  DrawScreen();
}

void RenderSystem::DrawScreen() {
  if (_window && _window->width > 0 && _window->height > 0) {
    // Framebuffer 0 is the window's own. The area's size is used as it is, so the resolution scale
    // has no effect here.
    AsCurrent(_app, [&] { Compose({0, _window->x, _window->y, _window->width, _window->height, false}); });
    return;
  }
  DrawScreenTarget(_resolutionScale);
}

void RenderSystem::DrawScreenTarget(float scale) {
  AsCurrent(_app, [&] { Compose(ScreenCanvas(scale)); });
}

void RenderSystem::DrawScreenInto(RenderTarget& target) {
  AsCurrent(_app, [&] {
    Compose({target.framebuffer(), 0, 0, target.width(), target.height(), target.hasObjectIds()});
  });
}

// Draws at full scale whatever the resolution scale is, and leaves the screen target at that size
// until the next ScreenCanvas call resizes it. The 1 × 1 texture is just a placeholder for the
// assignment in the lambda.
Texture2D RenderSystem::CaptureScreen() {
  Texture2D pixels(1, 1);
  AsCurrent(_app, [&] {
    Compose(ScreenCanvas(1.0f));
    pixels = _screen->ReadColor();
  });
  return pixels;
}

// Creates or resizes the screen target to the scaled screen: 1080 × 2400 at 0.5 gives 540 × 1200.
// A side of 5 at 0.05 would round to 0, hence the minimum of 1. The scale is clamped again because
// DrawScreenTarget passes on its caller's value.
RenderSystem::Canvas RenderSystem::ScreenCanvas(float scale) {
  GraphicsContext& gfx = RequireContext();
  const float s = std::isfinite(scale) ? std::clamp(scale, 0.05f, 1.0f) : 1.0f;
  const int w = std::max(1, static_cast<int>(std::lround(screenWidth() * s)));
  const int h = std::max(1, static_cast<int>(std::lround(screenHeight() * s)));
  if (!_screen) {
    _screen = std::make_unique<RenderTarget>(gfx, RenderTargetDesc{.width = w, .height = h});
  } else {
    _screen->Resize(w, h);
  }
  return {_screen->framebuffer(), 0, 0, w, h, _screen->hasObjectIds()};
}

// Sets the scissor rectangle without enabling the test; ClearDepth switches it on for its clear,
// which the viewport alone would not confine.
void RenderSystem::Use(const Canvas& canvas) const {
  glViewport(canvas.x, canvas.y, canvas.width, canvas.height);
  glScissor(canvas.x, canvas.y, canvas.width, canvas.height);
}

// Clears only the canvas: in a window, the other devices' pictures share the framebuffer.
void RenderSystem::ClearDepth(const Canvas& canvas) const {
  Use(canvas);
  glEnable(GL_SCISSOR_TEST);
  // glClear obeys the depth mask, so a mask left off by an earlier pass would turn the clear into
  // nothing.
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// Clearing first keeps at most one of image, target and geometry set, which DrawBackground and
// Compose rely on to choose.
void RenderSystem::SetBackground(TexturePtr image, const Matrix4x4& screenToTexture) {
  ClearBackground();
  _backgroundImage = std::move(image);
  _backgroundTransform = screenToTexture;
}

void RenderSystem::SetBackground(std::shared_ptr<RenderTarget> image, const Matrix4x4& screenToTexture) {
  ClearBackground();
  _backgroundTarget = std::move(image);
  _backgroundTransform = screenToTexture;
}

void RenderSystem::SetBackgroundGeometry(std::span<const DrawItem> items, const RenderView& view,
                                         const CameraLook& look) {
  ClearBackground();
  _backgroundItems.assign(items.begin(), items.end());
  _backgroundView = view;
  _backgroundLook = look;
  _backgroundGeometry = true;
}

// Drops what belonged to the scene and restores the default light. The UI frame and the resolution
// scale are not touched here.
void RenderSystem::OnSceneUnloading(Scene&) {
  ClearBackground();
  ClearOcclusionDepth();
  ClearBackgroundPass();
  _lighting = LightSettings{};
}

// The transform, view and look keep their old values, which are read only while a matching source
// is set.
void RenderSystem::ClearBackground() {
  _backgroundImage.reset();
  _backgroundTarget.reset();
  _backgroundGeometry = false;
  _backgroundItems.clear();
}

void RenderSystem::SetOcclusionDepth(TexturePtr metres, const Matrix4x4& screenToTexture) {
  _occlusion = std::move(metres);
  _occlusionTransform = screenToTexture;
}

void RenderSystem::ClearOcclusionDepth() { _occlusion.reset(); }

// Keeps the raw pointers for later pictures too, so both must stay valid until replaced. A UI
// source, when set, takes precedence.
void RenderSystem::SetUIDrawData(ImGuiContext* context, ImDrawData* drawData) { _uiFrame = {context, drawData}; }

std::shared_ptr<RenderTarget> RenderSystem::CreateRenderTarget(const RenderTargetDesc& desc) {
  return std::make_shared<RenderTarget>(RequireContext(), desc);
}

std::vector<DrawItem> RenderSystem::CollectDrawItems(uint32_t cullingMask) const {
  std::vector<DrawItem> items;
  for (MeshRenderer* r : _app.ActiveComponents<MeshRenderer>()) {
    const GameObject& object = r->gameObject();
    // The range check comes first because shifting by a negative amount or by 32 and more is
    // undefined. With mask 8, layer 3 passes (8 >> 3 is 1) and layer 2 does not (8 >> 2 is 2,
    // whose low bit is 0).
    if (object.layer < 0 || object.layer > 31 || ((cullingMask >> object.layer) & 1u) == 0) continue;
    const MeshFilter* filter = object.GetComponent<MeshFilter>();
    if (filter == nullptr || !filter->sharedMesh) continue;
    items.push_back({filter->sharedMesh, object.transform().localToWorldMatrix(), r->sharedMaterial, r->objectId});
  }
  return items;
}

void RenderSystem::Render(RenderTarget& target, const RenderView& view, std::span<const DrawItem> items,
                          const RenderPassOptions& options) {
  GpuResources& resources = RequireContext().resources();
  uint64_t epoch = resources.NextEpoch();
  target.Bind();
  // Buffer clears obey the scissor and the write masks, so all are reset to make the clear reach
  // the whole target.
  glDisable(GL_SCISSOR_TEST);
  if (options.clear) {
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const Color& c = options.clearColor;
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    glClearBufferfv(GL_COLOR, 0, colour);
    if (target.hasObjectIds()) {
      const GLuint zero[4] = {0, 0, 0, 0};
      // The id attachment holds unsigned integers, which need the unsigned clear call; the float
      // one above is for colour.
      glClearBufferuiv(GL_COLOR, 1, zero);
    }
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
  }
  AsCurrent(_app, [&] {
    resources.meshPass.Draw(resources, _lighting, view, items, epoch, target.hasObjectIds(), options.cameraLook);
  });
  target.SetLastProjection(view.projection);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderSystem::RenderCamera(const Camera& camera, RenderTarget& target, const RenderPassOptions& options) {
  std::vector<DrawItem> items = CollectDrawItems(camera.cullingMask);
  Render(target, camera.view(), items, options);
}

// Draws one picture into the canvas. Without a main camera, the background and UI are still drawn,
// and a background pass receives the projection of a default RenderView.
void RenderSystem::Compose(const Canvas& canvas) {
  GraphicsContext& gfx = RequireContext();
  GpuResources& resources = gfx.resources();
  const uint64_t epoch = resources.NextEpoch();
  const int w = canvas.width, h = canvas.height;
  _passTimes.clear();
  GLuint fragmentQuery = 0;
  if (_passTiming) {
    glGenQueries(1, &fragmentQuery);
    glBeginQuery(GL_SAMPLES_PASSED, fragmentQuery);
  }
  auto passStart = std::chrono::steady_clock::now();
  auto passDone = [&](const char* pass) {
    if (!_passTiming) return;
    glEndQuery(GL_SAMPLES_PASSED);
    // Waits for the GPU so that the measured time includes the pass's drawing and not just its
    // submission. Timing therefore slows the picture as a whole.
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    GLuint64 fragments = 0;
    glGetQueryObjectui64v(fragmentQuery, GL_QUERY_RESULT, &fragments);
    _passTimes.push_back({pass, std::chrono::duration<double, std::milli>(now - passStart).count(), fragments});
    glBeginQuery(GL_SAMPLES_PASSED, fragmentQuery);
    // Taken anew after the query is read, so that this bookkeeping is not charged to the next
    // pass.
    passStart = std::chrono::steady_clock::now();
  };
  glBindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ClearDepth(canvas);

  // The background goes first without a depth test, the cheapest way to cover the screen (a
  // background pass is drawn below, once the main camera's projection is known).
  if (!_backgroundPass) {
    if (_backgroundGeometry) {
      DrawBackgroundGeometry(resources, canvas, epoch);
    } else {
      DrawBackground(resources);
    }
    passDone("background");
  }
  Camera* camera = Camera::main(_app);
  RenderView view;
  if (camera != nullptr) {
    view = camera->view();
    std::vector<DrawItem> items = CollectDrawItems(camera->cullingMask);
    // Must follow DrawBackgroundGeometry, which uses the same mesh pass and would replace the
    // items prepared here.
    resources.meshPass.Prepare(resources, view, items, epoch, canvas.objectIds);
    // Nothing reads the picture's depth afterwards but the debug overlay's lines.
    resources.meshPass.clipOccludersToContent(!_debugOverlay);
    if (_screen && canvas.framebuffer == _screen->framebuffer()) _screen->SetLastProjection(view.projection);
  }
  if (_backgroundPass) {
    Use(canvas);
    _backgroundPass(resources, view.projection, w, h);
    passDone("background pass");
  }
  if (camera != nullptr) {
    // Runs before the opaque items so that the depth it writes can hide them. A background pass
    // replaces this step.
    if (_occlusion && !_backgroundPass) {
      DrawOcclusion(resources, view.projection);
      passDone("occlusion depth");
    }
    resources.meshPass.DrawOpaque(resources, _lighting);
    passDone("opaque");
    resources.meshPass.DrawBlended(resources, _lighting);
    passDone("blended");
  }
  DrawUI(resources, canvas);
  passDone("ui");
  if (_passTiming) {
    // passDone always opens another query, so the one begun after the UI has to be ended before it
    // is deleted; its count is not read.
    glEndQuery(GL_SAMPLES_PASSED);
    glDeleteQueries(1, &fragmentQuery);
  }
  if (_debugOverlay && camera != nullptr) {
    // Sets the viewport back to the canvas after the UI. The overlay comes after the last
    // passDone, so it is missing from the pass times.
    Use(canvas);
    resources.debug.Render(_app.debugDraw(), view);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ++_picturesDrawn;
}

void RenderSystem::DrawBackground(GpuResources& resources) {
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  GLuint texture = 0;
  if (_backgroundImage) texture = resources.textures.Get(*_backgroundImage, resources.epoch());
  if (_backgroundTarget) texture = _backgroundTarget->colorTexture();
  // Texture 0 means no background is set or none could be had; the gradient then fills the canvas.
  if (texture != 0) {
    resources.background.Use();
    resources.background.Set("uNdcDepth", 0.0f);
    resources.background.Set("uTexture", 0);
    resources.background.Set("uScreenToTexture", _backgroundTransform);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
  } else {
    resources.gradient.Use();
    resources.gradient.Set("uNdcDepth", 0.0f);
    resources.gradient.Set("uTop", gradientTop);
    resources.gradient.Set("uBottom", gradientBottom);
  }
  resources.DrawFullscreen();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDepthMask(GL_TRUE);
}

void RenderSystem::DrawBackgroundGeometry(GpuResources& resources, const Canvas& canvas, uint64_t epoch) {
  resources.meshPass.Draw(resources, _lighting, _backgroundView, _backgroundItems, epoch, canvas.objectIds,
                          &_backgroundLook);
  // The room's depth only sorted the room itself: virtual objects go over it as over an image.
  ClearDepth(canvas);
}

void RenderSystem::DrawOcclusion(GpuResources& resources, const Matrix4x4& projection) {
  if (_occlusion->format() != TextureFormat::RFloat) {
    Log::Current().Error("The occlusion depth image must be single-channel float metres; it is ignored");
    // Dropping the image makes the error appear once instead of with each picture.
    _occlusion.reset();
    return;
  }
  GLuint texture = resources.textures.Get(*_occlusion, resources.epoch());
  if (texture == 0) return;
  // OpenGL writes no depth while the depth test is off, so it is enabled with GL_ALWAYS to store
  // every value. The colour mask keeps the background visible.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  resources.depthFromMetres.Use();
  resources.depthFromMetres.Set("uNdcDepth", 0.0f);
  resources.depthFromMetres.Set("uDepth", 0);
  resources.depthFromMetres.Set("uScreenToTexture", _occlusionTransform);
  // The scale and offset in the projection's z row, the terms that relate distance to depth, so
  // the written depth can be compared with that of the meshes.
  resources.depthFromMetres.Set("uProjectionZ", projection(2, 2), projection(2, 3));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  resources.DrawFullscreen();
  glBindTexture(GL_TEXTURE_2D, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_LESS);
}

// A std::exception from the UI source is logged and costs only the UI: Compose carries on and
// finishes the picture. Null draw data draws nothing.
void RenderSystem::DrawUI(GpuResources& resources, const Canvas& canvas) {
  UIDrawFrame frame = _uiFrame;
  if (_uiSource) {
    try {
      frame = _uiSource();
    } catch (const std::exception& e) {
      Log::Current().Exception(std::string(e.what()) + " (in the UI draw source)");
      return;
    }
  }
  if (frame.drawData == nullptr) return;
  resources.imgui.Render(frame.drawData, AtlasOf(frame.context), canvas.width, canvas.height, resources.epoch(),
                         canvas.x, canvas.y);
}

}  // namespace engine
