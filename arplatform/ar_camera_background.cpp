/*
 * Each drawn frame, OnRender passes the simulated world to the RenderSystem as draw items, or
 * passes the debug image if one is set. The items are built once per world and kept, along with a
 * copy for each texture level in use, so most of a frame's work is the new view and look.
 * PrepareFrame does this for both OnRender and RenderCameraImage and leaves its results in
 * members. RemoveViewer gives the background up when the last viewer goes, but only if it was set
 * from here.
 */
#include "arplatform/ar_camera_background.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "arplatform/phones/phone_service.h"
#include "arplatform/sim/simulated_device.h"

namespace arplatform {

// The two lists are read in step: shaded[i] holds the parts of objects()[i]. An object gives one
// item per part, each with its own material. The identity matrix means that the part meshes are
// used where they lie, with no transform of the object applied.
std::vector<engine::DrawItem> ARCameraBackground::BuildDrawItems(const sim::World& world) {
  std::vector<engine::DrawItem> items;
  const auto& shaded = world.shadedObjects();
  for (size_t i = 0; i < world.objects().size(); ++i) {
    const sim::WorldObject& o = world.objects()[i];
    for (const sim::ShadedPart& part : shaded[i]) {
      // A part with a texture of its own has the object's texture, tiled, in it already.
      const engine::TexturePtr& texture = part.texture ? part.texture : o.texture;
      auto material = o.unlit ? engine::Material::Unlit(o.color, texture) : engine::Material::Lit(o.color, texture);
      material->name = o.name;
      // Scale one keeps the tiling from being applied twice: with a textureScale of 4, a part's
      // own texture would otherwise repeat 4 x 4 = 16 times.
      material->mainTextureScale = part.texture ? engine::Vector2::one() : o.textureScale;
      items.push_back({part.mesh, engine::Matrix4x4::identity(), material, 0});
    }
  }
  return items;
}

namespace {

// `texture` halved `level` times (each texel the mean of four), sampled bilinearly.
engine::TexturePtr Level(const engine::Texture2D& texture, int level) {
  // Starting from a copy leaves the source and its filter mode untouched, even at level 0 where
  // nothing is halved.
  auto out = std::make_shared<engine::Texture2D>(texture);
  // Halving stops once a side is one texel, as the next step would give size zero. An odd side
  // loses its last texel: 5 becomes 2, read from texels 0 to 3.
  for (int l = 0; l < level && out->width() > 1 && out->height() > 1; ++l) {
    const engine::Texture2D& from = *out;
    auto half = std::make_shared<engine::Texture2D>(from.width() / 2, from.height() / 2);
    for (int y = 0; y < half->height(); ++y)
      for (int x = 0; x < half->width(); ++x) {
        engine::Color sum(0, 0, 0, 0);
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const engine::Color c = from.GetPixel(2 * x + dx, 2 * y + dy);
            sum = engine::Color(sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a);
          }
        half->SetPixel(x, y, sum * 0.25f);
      }
    // These are read before out is reassigned, because that can free the texture `from` refers to.
    half->name = from.name;
    half->wrapMode = from.wrapMode;
    out = half;
  }
  out->filterMode = engine::FilterMode::Bilinear;
  out->Apply();
  return out;
}

}  // namespace

// The limits lie midway between the scales 1, 0.5 and 0.25 that the levels fit exactly: (1 + 0.5)
// / 2 = 0.75 and (0.5 + 0.25) / 2 = 0.375. The result stays within 0 to 2, the valid indices of
// _itemsAtLevel.
int ARCameraBackground::TextureLevel(float scale) {
  if (scale >= 0.75f) return 0;
  if (scale >= 0.375f) return 1;
  return 2;
}

std::vector<engine::DrawItem> ARCameraBackground::WithoutMipmaps(std::vector<engine::DrawItem> items, int level) {
  std::map<const engine::Texture2D*, engine::TexturePtr> copies;  // shared textures stay shared
  for (auto& item : items) {
    const engine::TexturePtr& texture = item.material->mainTexture;
    if (!texture || texture->filterMode != engine::FilterMode::Mipmapped) continue;
    // A texture seen for the first time gets a null entry here, so Level runs once per texture and
    // later items take the finished copy.
    engine::TexturePtr& copy = copies[texture.get()];
    if (!copy) copy = Level(*texture, level);
    // The material is copied before its texture is changed, since the caller's items still point
    // to the old one and must keep their mipmaps.
    auto material = std::make_shared<engine::Material>(*item.material);
    material->mainTexture = copy;
    item.material = material;
  }
  return items;
}

void ARCameraBackground::SetDebugImage(engine::TexturePtr image, const engine::Matrix4x4& screenToTexture) {
  _debug = std::move(image);
  _debugTransform = screenToTexture;
}

void ARCameraBackground::RemoveViewer() {
  // Stopping at zero matters: at -1, the next AddViewer would only bring the count to 0 and
  // OnRender would still draw nothing.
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
  // The debug image takes the place of the camera image and does not count in _rendered.
  if (_debug) {
    render->SetBackground(_debug, _debugTransform);
    _showing = true;
    return;
  }
  // A picture drawn smaller than the phone's resolution (a phone in the window) reads smaller
  // textures, so they do not shimmer.
  const std::vector<engine::DrawItem>* items = PrepareFrame(TextureLevel(render->screenResolutionScale()));
  if (items == nullptr) return;
  render->SetBackgroundGeometry(*items, _view, _frameLook);
  ++_rendered;
  _showing = true;
}

const std::vector<engine::DrawItem>* ARCameraBackground::PrepareFrame(int level) {
  auto* device = _app.FindService<sim::SimulatedDevice>();
  if (device == nullptr || !device->hasWorld()) return nullptr;
  const sim::World& world = device->world();
  // The level copies derive from _items, so they are emptied with it; otherwise they would go on
  // showing the previous world.
  if (_itemsWorld != &world) {
    _items = BuildDrawItems(world);
    for (auto& items : _itemsAtLevel) items.clear();
    _itemsWorld = &world;
  }
  const sim::DeviceCamera& camera = device->camera();
  const sim::CameraPose& pose = device->cameraRig().pose();
  // The cast makes the aspect ratio a float division. In integers, a portrait screen of 1080 by
  // 1920 would give 0.
  _view = engine::RenderView::FromPose(pose.position, pose.rotation(), camera.verticalFovDegrees(),
                                       static_cast<float>(camera.screenWidth()) / camera.screenHeight(), 0.03f,
                                       200.0f);
  _frameLook = look;
  // The sum goes into the frame's copy, so look.seed stays as set and does not grow from frame to
  // frame.
  _frameLook.seed = static_cast<uint32_t>(_app.time().frameCount()) + look.seed;
  // Each level is filled on first use. Level -1 means the items with their mipmaps and must not
  // reach the array index.
  if (level >= 0 && _itemsAtLevel[level].empty()) _itemsAtLevel[level] = WithoutMipmaps(_items, level);
  const std::vector<engine::DrawItem>& worldItems = level >= 0 ? _itemsAtLevel[level] : _items;
  // The other phones of the room are things in it too.
  auto* phones = _app.FindService<sim::PhoneService>();
  if (phones == nullptr || !phones->room()) return &worldItems;
  // Phones are appended to a copy, because in the cached list they would pile up frame after
  // frame.
  _frameItems = worldItems;
  phones->AppendDrawItems(_frameItems);
  return &_frameItems;
}

std::shared_ptr<engine::RenderTarget> ARCameraBackground::RenderCameraImage() {
  auto* render = _app.FindService<engine::RenderSystem>();
  if (render == nullptr || render->context() == nullptr) return nullptr;
  const std::vector<engine::DrawItem>* items = PrepareFrame(-1);
  if (items == nullptr) return nullptr;
  // Never more pixels than the picture shows: a phone drawn small in the window (its screen
  // resolution scale below the camera's) gets its camera image at the size it is drawn.
  const float scale = std::min(resolutionScale, render->screenResolutionScale());
  int w = std::max(1, static_cast<int>(std::lround(render->screenWidth() * scale)));
  int h = std::max(1, static_cast<int>(std::lround(render->screenHeight() * scale)));
  // One target is created and then resized on each call, so the image returned earlier is the same
  // object and is drawn over by the next call.
  if (!_target) _target = render->CreateRenderTarget({w, h, false});
  _target->Resize(w, h);
  render->Render(*_target, _view, *items, {true, engine::Color::black(), &_frameLook});
  ++_rendered;
  return _target;
}

}  // namespace arplatform
