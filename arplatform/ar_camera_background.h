// ARCameraBackground: makes the compositor's background the simulated camera image: when a
// screen picture is drawn, the device's world, seen from the device camera's true pose with the
// phone camera's look (exposure and a little sensor noise, seeded by the frame number so runs
// stay deterministic), is handed to the RenderSystem as background geometry, which draws the room
// straight into the picture at the picture's own resolution: no image is rendered and then
// magnified. A debug image (the depth manager's view of the depth buffer) replaces the camera
// image while it is set. RenderCameraImage renders the same view into an image of its own for a
// custom frame renderer.
// Create it with app.Service<ARCameraBackground>() where a RenderSystem draws the device; it
// does nothing on frames that draw no picture or without a graphics context.
//
// It draws only while a viewer (an enabled ARCameraDriver) is in the scene: a scene without an
// AR camera, such as the scene list, shows its own background and costs no camera image.
#pragma once

#include <memory>
#include <vector>

#include "engine/render/render_system.h"
#include "engine/scene/application.h"

namespace arplatform {

namespace sim {
class World;
}

class ARCameraBackground : public engine::ApplicationService {
 public:
  explicit ARCameraBackground(engine::Application& app) : _app(app) {}

  // Before the RenderSystem composes the picture.
  int order() const override { return 900; }
  void OnRender() override;

  bool enabled = true;
  // ARCameraDriver registers itself while enabled; no viewer, no camera image.
  void AddViewer() { ++_viewers; }
  void RemoveViewer();
  int viewers() const { return _viewers; }
  // Pixels of RenderCameraImage's image per screen pixel (at most the screen resolution scale).
  float resolutionScale = 0.5f;
  // Exposure and sensor noise of the picture; the seed is added to the frame number.
  engine::CameraLook look{1.0f, 0.03f, 0};

  // Renders this frame's camera image into the background's target and returns it (null without
  // a RenderSystem with a context or a world), whether or not the background shows it: a custom
  // frame renderer draws it itself.
  std::shared_ptr<engine::RenderTarget> RenderCameraImage();

  void SetDebugImage(engine::TexturePtr image, const engine::Matrix4x4& screenToTexture);
  void ClearDebugImage() { _debug.reset(); }
  bool showingDebugImage() const { return _debug != nullptr; }
  // Camera images drawn, as background geometry or by RenderCameraImage.
  int64_t imagesRendered() const { return _rendered; }

  // A world's objects as draw items in environment coordinates, with their colours and textures.
  static std::vector<engine::DrawItem> BuildDrawItems(const sim::World& world);
  // The same items with their mipmapped textures sampled bilinearly from one level (no mipmap
  // filtering, which costs a third of the frame on the software renderer): level 0, the full
  // size, for a picture at about the phone's own resolution, where the room's textures are seldom
  // minified; level n, halved n times, for a picture drawn 2^n times smaller.
  static std::vector<engine::DrawItem> WithoutMipmaps(std::vector<engine::DrawItem> items, int level = 0);
  // The texture level for a picture drawn at `scale` times the phone's resolution.
  static int TextureLevel(float scale);

 private:
  engine::Application& _app;
  const sim::World* _itemsWorld = nullptr;
  // The camera's view and look of this frame, and its items (the world's, with their mipmaps for
  // level < 0, else WithoutMipmaps at that level, and the room's other phones); null without a
  // world. The items stay valid until the next call.
  const std::vector<engine::DrawItem>* PrepareFrame(int level);
  std::vector<engine::DrawItem> _items;
  std::vector<engine::DrawItem> _itemsAtLevel[3];
  std::vector<engine::DrawItem> _frameItems;  // the world's and this frame's other phones, when there are any
  engine::RenderView _view;
  engine::CameraLook _frameLook;
  std::shared_ptr<engine::RenderTarget> _target;
  engine::TexturePtr _debug;
  engine::Matrix4x4 _debugTransform = engine::Matrix4x4::identity();
  int64_t _rendered = 0;
  int _viewers = 0;
  bool _showing = false;  // the RenderSystem's background is ours
};

}  // namespace arplatform
