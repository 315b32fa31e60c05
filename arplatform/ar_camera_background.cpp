#include "arplatform/ar_camera_background.h"

#include <algorithm>
#include <cmath>

#include "arplatform/phones/phone_service.h"
#include "arplatform/sim/simulated_device.h"

namespace arplatform {

std::vector<engine::DrawItem> ARCameraBackground::BuildDrawItems(const sim::World& world) {
  std::vector<engine::DrawItem> items;
  const auto& shaded = world.shadedMeshes();
  for (size_t i = 0; i < world.objects().size(); ++i) {
    const sim::WorldObject& o = world.objects()[i];
    auto material = o.unlit ? engine::Material::Unlit(o.color, o.texture) : engine::Material::Lit(o.color, o.texture);
    material->name = o.name;
    material->mainTextureScale = o.textureScale;
    items.push_back({shaded[i], engine::Matrix4x4::identity(), material, 0});
  }
  return items;
}

void ARCameraBackground::SetDebugImage(engine::TexturePtr image, const engine::Matrix4x4& screenToTexture) {
  _debug = std::move(image);
  _debugTransform = screenToTexture;
}

void ARCameraBackground::RemoveViewer() {
  if (_viewers > 0) --_viewers;
  if (_viewers > 0 || !_showing) return;
  // The last viewer went: hand the background back so the scene draws its own.
  _showing = false;
  _debug.reset();
  if (auto* render = _app.FindService<engine::RenderSystem>()) render->ClearBackground();
}

void ARCameraBackground::OnRender() {
  auto* render = _app.FindService<engine::RenderSystem>();
  if (!enabled || _viewers == 0 || render == nullptr || !render->pictureWanted() || render->context() == nullptr)
    return;
  if (_debug) {
    render->SetBackground(_debug, _debugTransform);
    _showing = true;
    return;
  }
  if (!RenderCameraImage()) return;
  render->SetBackground(_target);
  _showing = true;
}

std::shared_ptr<engine::RenderTarget> ARCameraBackground::RenderCameraImage() {
  auto* render = _app.FindService<engine::RenderSystem>();
  if (render == nullptr || render->context() == nullptr) return nullptr;
  auto* device = _app.FindService<sim::SimulatedDevice>();
  if (device == nullptr || !device->hasWorld()) return nullptr;
  const sim::World& world = device->world();
  if (_itemsWorld != &world) {
    _items = BuildDrawItems(world);
    _itemsWorld = &world;
  }
  // Never more pixels than the picture shows: a phone drawn small in the window (its screen
  // resolution scale below the camera's) gets its camera image at the size it is drawn.
  const float scale = std::min(resolutionScale, render->screenResolutionScale());
  int w = std::max(1, static_cast<int>(std::lround(render->screenWidth() * scale)));
  int h = std::max(1, static_cast<int>(std::lround(render->screenHeight() * scale)));
  if (!_target) _target = render->CreateRenderTarget({w, h, false});
  _target->Resize(w, h);
  const sim::DeviceCamera& camera = device->camera();
  const sim::CameraPose& pose = device->cameraRig().pose();
  auto view =
      engine::RenderView::FromPose(pose.position, pose.rotation(), camera.verticalFovDegrees(),
                                   static_cast<float>(camera.screenWidth()) / camera.screenHeight(), 0.03f, 200.0f);
  engine::CameraLook frameLook = look;
  frameLook.seed = static_cast<uint32_t>(_app.time().frameCount()) + look.seed;
  // The other phones of the room are things in it too.
  auto* phones = _app.FindService<sim::PhoneService>();
  const std::vector<engine::DrawItem>* items = &_items;
  if (phones != nullptr && phones->room()) {
    _frameItems = _items;
    phones->AppendDrawItems(_frameItems);
    items = &_frameItems;
  }
  render->Render(*_target, view, *items, {true, engine::Color::black(), &frameLook});
  ++_rendered;
  return _target;
}

}  // namespace arplatform
