/*
 * Keeps a list of enabled renderers and, at each render step, gives the RenderSystem a background
 * pass in which the newest one draws the camera image. Register and Unregister change the list and
 * the platform background's enabled flag; Release undoes the takeover when the list runs empty.
 */
#include "arplatform/framerenderer/frame_renderer_service.h"

#include <algorithm>

#include "arplatform/ar_camera_background.h"
#include "arplatform/framerenderer/ar_frame_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target.h"

namespace arplatform {

void FrameRendererService::Register(ARFrameRenderer* renderer) {
  // Removing first keeps each renderer in the list once and moves a repeat to the back, where
  // active() looks: A, B, A leaves B, A.
  Unregister(renderer);
  _renderers.push_back(renderer);
  _app.Service<ARCameraBackground>().enabled = false;
  if (auto* render = _app.FindService<engine::RenderSystem>()) render->ClearBackground();
}

void FrameRendererService::Unregister(ARFrameRenderer* renderer) {
  std::erase(_renderers, renderer);
  if (_renderers.empty()) Release();
}

void FrameRendererService::Release() {
  // A background pass is cleared only after OnRender has taken it over.
  if (_holdsBackground)
    if (auto* render = _app.FindService<engine::RenderSystem>()) render->ClearBackgroundPass();
  _holdsBackground = false;
  _app.Service<ARCameraBackground>().enabled = true;
}

void FrameRendererService::OnRender() {
  ARFrameRenderer* renderer = active();
  auto* render = _app.FindService<engine::RenderSystem>();
  if (renderer == nullptr || render == nullptr || !render->pictureWanted() || render->context() == nullptr) return;
  _holdsBackground = true;
  auto image = _app.Service<ARCameraBackground>().RenderCameraImage();
  if (!image) {
    // Without a new image the earlier pass must go, or it would keep drawing the old one.
    render->ClearBackgroundPass();
    return;
  }
  render->SetBackgroundPass([this, renderer, image](engine::GpuResources& resources,
                                                    const engine::Matrix4x4& projection, int, int) {
    // The renderer may have gone since the pass was set (disposed between frames).
    if (active() != renderer) return;
    renderer->DrawPass(resources, image->colorTexture(), projection);
    ++_drawn;
  });
}

}  // namespace arplatform
