// PhoneService: this device as a phone in the room. Devices of one process that share a World
// join one PhoneRoom; each then sees the others in its camera pictures as phone bodies whose
// screens show what those devices show (PhoneView, DrawPhones), and each device's gyroscope
// reports the attitude of its camera.
//
// The gyroscope speaks the sensor's own convention, as a phone's does: a right-handed frame with
// x right, y to the top of the phone and z out of its screen, relative to a world frame with
// x east (the environment's x), y north (its z) and z up; the identity is the phone lying flat,
// screen up, top to the north.
//
// A device's screen picture is taken from its RenderSystem (a picture drawn at a quarter of the
// logical size) at most every `screenRefreshFrames` frames, and only when another device asks
// for it; without a graphics context the screen stays dark. A device that draws every frame (the
// window) hands out the picture drawn at the refresh before, so that reading it back never waits
// for the renderer.
//
//   app.Service<PhoneService>().JoinRoom(room);                 // every device of the world
//   vision::CameraImage image;
//   app.Service<PhoneService>().CaptureCameraImage(k, image);    // world and other phones
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "arplatform/phones/phone_drawing.h"
#include "engine/render/render_view.h"
#include "engine/scene/application.h"

namespace engine {
class RenderSystem;
class RenderTarget;
}  // namespace engine

namespace arplatform::sim {

class PhoneService;

// The phones of one process that may see each other. Shared by the devices (std::shared_ptr);
// a phone leaves it when its device goes.
class PhoneRoom {
 public:
  const std::vector<PhoneService*>& phones() const { return _phones; }

 private:
  friend class PhoneService;
  std::vector<PhoneService*> _phones;
};

class PhoneService : public engine::ApplicationService {
 public:
  explicit PhoneService(engine::Application& app) : _app(app) {}
  ~PhoneService() override;

  void JoinRoom(std::shared_ptr<PhoneRoom> room);
  const std::shared_ptr<PhoneRoom>& room() const { return _room; }

  PhoneGeometry geometry() const { return PhoneGeometry::ForScreen(_app.input().screen()); }
  // The device camera's true pose in the world.
  engine::Matrix4x4 cameraToWorld() const;

  // Right after the SimulatedDevice has moved the camera: feeds the gyroscope.
  int order() const override { return -190; }
  void OnPumpEvents() override;

  // The gyroscope attitude (sensor convention, see above) of a camera at `cameraToWorld`.
  static engine::Quaternion SensorAttitude(const engine::Quaternion& cameraRotation);

  // What this phone's screen shows; refreshed when older than `screenRefreshFrames` frames.
  const ScreenImage& screenImage();
  int screenRefreshFrames = 6;
  // Takes the screen picture; the default draws it with the device's RenderSystem.
  std::function<bool(ScreenImage&)> screenSource;

  // The same picture as a texture: in colour when the RenderSystem drew it, else in grey.
  engine::TexturePtr screenTexture();

  // The other phones of the room that look at this device's world.
  std::vector<PhoneView> OtherPhones();
  // The other phones as things to draw in this device's camera image: a dark body each and its
  // screen showing that phone's picture, in world coordinates.
  void AppendDrawItems(std::vector<engine::DrawItem>& items);
  // This device's camera picture of its world (rendered at 1/`worldScale` of `k` and enlarged)
  // with the other phones drawn in at the full size of `k`; depth included.
  void CaptureCameraImage(const vision::PinholeIntrinsics& k, vision::CameraImage& out, int worldScale = 4);

 private:
  bool DrawScreenPicture(ScreenImage& out);
  engine::Texture2D PictureDrawnEveryFrame(engine::RenderSystem& render);

  engine::Application& _app;
  std::shared_ptr<PhoneRoom> _room;
  ScreenImage _screen;
  engine::TexturePtr _screenTexture;
  int64_t _screenTextureFrame = -1;
  bool _screenTextureInColour = false;
  // Drawn every frame (the window): the screen picture is drawn into one of these in turn and
  // read back from the other, drawn at the refresh before (see DrawScreenPicture).
  std::shared_ptr<engine::RenderTarget> _pictures[2];
  int _nextPicture = 0;
  bool _pictureRead = false;
  vision::CameraImage _coarse;
  std::vector<int> _columns;
};

}  // namespace arplatform::sim
