// ARCameraBackground: makes the compositor's background the simulated camera image: when a
// screen picture is drawn, it renders the device's world, seen from the device
// camera's true pose, into an offscreen target with the phone camera's look (exposure and a
// little sensor noise, seeded by the frame number so runs stay deterministic) and hands it to the
// RenderSystem as the background; at half the screen's size each image pixel is a 2 × 2 block
// of the screen, read without filtering. A debug image (the depth manager's view of the depth
// buffer) replaces the camera image while it is set.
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
  // Camera-image pixels per screen pixel (at most the screen resolution scale).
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
  int64_t imagesRendered() const { return _rendered; }

  // A world's objects as draw items in environment coordinates, with their colours and textures.
  static std::vector<engine::DrawItem> BuildDrawItems(const sim::World& world);

 private:
  engine::Application& _app;
  const sim::World* _itemsWorld = nullptr;
  std::vector<engine::DrawItem> _items;
  std::vector<engine::DrawItem> _frameItems;  // the world's and this frame's other phones
  std::shared_ptr<engine::RenderTarget> _target;
  engine::TexturePtr _debug;
  engine::Matrix4x4 _debugTransform = engine::Matrix4x4::identity();
  int64_t _rendered = 0;
  int _viewers = 0;
  bool _showing = false;  // the RenderSystem's background is ours
};

}  // namespace arplatform
