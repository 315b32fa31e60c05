/*
 * Keeps a device's screen picture and lets the phones of a room draw each other. A viewer walks
 * the room's list, skips itself and phones of another world, and asks the rest for their picture,
 * which is taken on demand and cached by frame number. The picture goes out as a grey image
 * through OtherPhones into the camera image, or as a texture through AppendDrawItems. The
 * gyroscope is fed separately, from the camera rig's rotation.
 */
#include "arplatform/phones/phone_service.h"

#include <algorithm>
#include <cmath>

#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/render/graphics_context.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_system.h"

namespace arplatform::sim {

namespace {
constexpr float kScreenPictureScale = 0.25f;  // of the logical screen size
}  // namespace

using engine::Matrix4x4;
using engine::Quaternion;

PhoneService::~PhoneService() {
  // The room holds plain pointers and may outlive this phone, so the entry has to go before the
  // object does.
  if (_room) std::erase(_room->_phones, this);
}

void PhoneService::JoinRoom(std::shared_ptr<PhoneRoom> room) {
  // Leaving comes first, while _room still names the old room. Joining the same room twice
  // therefore leaves one entry, and a null room just leaves.
  if (_room) std::erase(_room->_phones, this);
  _room = std::move(room);
  if (_room) _room->_phones.push_back(this);
}

Matrix4x4 PhoneService::cameraToWorld() const { return _app.Service<SimulatedDevice>().cameraToWorld(); }

Quaternion PhoneService::SensorAttitude(const Quaternion& cameraRotation) {
  // attitude = P · R · D: D takes sensor device axes to the camera's (z out of the screen is the
  // camera's −z), R is the camera's rotation, P takes the environment's axes to east, north, up.
  const Matrix4x4 r = Matrix4x4::Rotate(cameraRotation);
  Matrix4x4 a = Matrix4x4::identity();
  const int toEnvironment[3] = {0, 2, 1};  // sensor world axis i is environment axis toEnvironment[i]
  const float deviceSign[3] = {1, 1, -1};
  // An unrotated camera gives the rows (1, 0, 0), (0, 0, -1), (0, 1, 0), a quarter turn about x:
  // the phone's top points up and its screen faces south. The axis swap and the sign flip each
  // mirror the frame, and together they leave a proper rotation that a quaternion can hold.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) a(row, col) = r(toEnvironment[row], col) * deviceSign[col];
  return Quaternion::Normalize(a.rotation());
}

void PhoneService::OnPumpEvents() {
  auto* device = _app.FindService<SimulatedDevice>();
  if (device == nullptr) return;
  _app.input().gyro().attitude = SensorAttitude(device->cameraRig().pose().rotation());
}

bool PhoneService::DrawScreenPicture(ScreenImage& out) {
  auto* render = _app.FindService<engine::RenderSystem>();
  // Returning false makes screenImage store an empty picture, which viewers show as a dark screen.
  if (render == nullptr || render->context() == nullptr) return false;
  engine::Texture2D color(1, 1);
  if (render->drawEveryFrame()) {
    color = PictureDrawnEveryFrame(*render);
  } else {
    render->DrawScreenTarget(kScreenPictureScale);  // headless: a small one, now
    color = render->screenTarget()->ReadColor();
  }
  // The colour copy is kept before the grey conversion, so screenTexture can hand it out without
  // building one from grey.
  _screenTexture = std::make_shared<engine::Texture2D>(color);
  _screenTexture->name = "PhoneScreen";
  _screenTextureInColour = true;
  out.width = color.width();
  out.height = color.height();
  out.gray.resize(static_cast<size_t>(out.width) * out.height);
  const auto& rgba = color.rgba();
  for (int y = 0; y < out.height; ++y) {
    // The texture's rows start at the bottom and the grey image's at the top: with a height of 4,
    // y = 0 reads row 3.
    const uint8_t* src = rgba.data() + static_cast<size_t>(out.height - 1 - y) * out.width * 4;  // bottom row first
    uint8_t* dst = out.gray.data() + static_cast<size_t>(y) * out.width;
    for (int x = 0; x < out.width; ++x, src += 4)
      dst[x] = static_cast<uint8_t>((299 * src[0] + 587 * src[1] + 114 * src[2] + 500) / 1000);
  }
  return true;
}

// Reading back a picture just drawn waits until the renderer has drawn everything queued before
// it (in the window, both phones' frames: a hitch of several milliseconds every few frames). So a
// device drawing every frame draws the asked-for picture into one small target and reads the
// other, drawn at the refresh before and long finished: the picture is one refresh older. The
// first picture is read at once.
engine::Texture2D PhoneService::PictureDrawnEveryFrame(engine::RenderSystem& render) {
  // A 1080 by 1920 screen gives 270 by 480; the lower bound of 1 keeps a tiny screen from asking
  // for an empty target.
  const int w = std::max(1, static_cast<int>(std::lround(render.screenWidth() * kScreenPictureScale)));
  const int h = std::max(1, static_cast<int>(std::lround(render.screenHeight() * kScreenPictureScale)));
  for (auto& target : _pictures)
    if (!target || target->width() != w || target->height() != h) {
      target = render.CreateRenderTarget({.width = w, .height = h});
      // A replaced target holds no earlier picture, so the next read must come from the one drawn
      // in this call.
      _pictureRead = false;
    }
  // Starting at 0, the calls draw 0 and read 0, draw 1 and read 0, then draw 0 and read 1. The
  // second call thus returns the first picture again.
  const int draw = _nextPicture, read = _pictureRead ? 1 - draw : draw;
  render.DrawScreenInto(*_pictures[draw]);
  _nextPicture = 1 - draw;
  _pictureRead = true;
  return _pictures[read]->ReadColor();
}

const ScreenImage& PhoneService::screenImage() {
  const int64_t frame = _app.time().frameCount();
  // With a refresh of 6, a picture taken at frame 10 serves up to frame 15 and is taken anew at
  // 16. A negative frame counts as no picture yet.
  if (_screen.frame >= 0 && frame - _screen.frame < screenRefreshFrames) return _screen;
  // Cleared before the picture is taken, because only DrawScreenPicture sets it again. A custom
  // screenSource or a failure leaves it false, and screenTexture then works from the grey image.
  _screenTextureInColour = false;
  const bool ok = screenSource ? screenSource(_screen) : DrawScreenPicture(_screen);
  if (!ok) _screen = ScreenImage{};
  // Stamped after the source has run, since the source or the reset may overwrite the whole image.
  // A failure is stamped too, so it is retried at the next refresh and not on every call.
  _screen.frame = frame;
  return _screen;
}

engine::TexturePtr PhoneService::screenTexture() {
  // This call must come first: it may replace _screenTexture and the colour flag that the lines
  // below read.
  const ScreenImage& screen = screenImage();
  if (_screenTextureFrame == screen.frame && _screenTexture) return _screenTexture;
  _screenTextureFrame = screen.frame;
  if (!_screenTextureInColour) {
    if (screen.width <= 0 || screen.height <= 0) {
      _screenTexture.reset();
      return nullptr;
    }
    auto texture = std::make_shared<engine::Texture2D>(screen.width, screen.height);
    texture->name = "PhoneScreen";
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x) {
        const float v = screen.gray[static_cast<size_t>(y) * screen.width + x] / 255.0f;
        // Grey rows run from the top and texture rows from the bottom, so the picture is flipped
        // back here.
        texture->SetPixel(x, screen.height - 1 - y, {v, v, v, 1.0f});
      }
    _screenTexture = std::move(texture);
  }
  // DrawScreenPicture leaves its colour texture without this call, so it is made here for both
  // kinds.
  _screenTexture->Apply();
  return _screenTexture;
}

void PhoneService::AppendDrawItems(std::vector<engine::DrawItem>& items) {
  static const std::shared_ptr<const engine::Mesh> cube = engine::CreatePrimitiveMesh(engine::PrimitiveType::Cube);
  static const std::shared_ptr<const engine::Mesh> quad = engine::CreatePrimitiveMesh(engine::PrimitiveType::Quad);
  static const auto body = engine::Material::Lit(engine::Color(0.09f, 0.09f, 0.10f));
  if (!_room) return;
  auto* mine = _app.FindService<SimulatedDevice>();
  for (PhoneService* other : _room->_phones) {
    if (other == this) continue;
    auto* device = other->_app.FindService<SimulatedDevice>();
    // Worlds are compared by address, so two equal but separate worlds do not see each other. The
    // hasWorld checks come before world() is used.
    if (device == nullptr || mine == nullptr || !device->hasWorld() || !mine->hasWorld() || &device->world() != &mine->world())
      continue;
    const PhoneGeometry g = other->geometry();
    const Matrix4x4 pose = device->cameraToWorld();
    const engine::Vector3 lo = g.bodyMin(), hi = g.bodyMax();
    // The cube is moved to the middle of the box and scaled by its size, about 0.071 by 0.138 by
    // 0.008 metres for the default phone.
    items.push_back({cube, pose * Matrix4x4::TRS((lo + hi) * 0.5f, Quaternion::identity(), hi - lo), body, 0});
    // The screen a hair in front of the body's face, facing away from the camera like the face.
    const engine::Vector3 c = g.screenCentre() - engine::Vector3(0, 0, 0.0005f);
    // Asking for the texture may make the other device draw its screen now, which is why phones of
    // other worlds are skipped first.
    auto screen = engine::Material::Unlit(engine::Color::white(), other->screenTexture());
    if (!screen->mainTexture) screen->color = engine::Color(0.02f, 0.02f, 0.03f);
    items.push_back({quad, pose * Matrix4x4::TRS(c, Quaternion::identity(), {g.screenWidthMetres(), g.screenHeightMetres(), 1}),
                     screen, 0});
  }
}

std::vector<PhoneView> PhoneService::OtherPhones() {
  std::vector<PhoneView> views;
  if (!_room) return views;
  auto* mine = _app.FindService<SimulatedDevice>();
  for (PhoneService* other : _room->_phones) {
    if (other == this) continue;
    auto* device = other->_app.FindService<SimulatedDevice>();
    if (device == nullptr || mine == nullptr || !device->hasWorld() || !mine->hasWorld() ||
        &device->world() != &mine->world())
      continue;
    // The view points at the other phone's own cached image, which its next refresh overwrites in
    // place. Use the views at once and do not keep them beyond that phone's life.
    views.push_back({.cameraToWorld = device->cameraToWorld(), .geometry = other->geometry(), .screen = &other->screenImage()});
  }
  return views;
}

void PhoneService::CaptureCameraImage(const vision::PinholeIntrinsics& k, vision::CameraImage& out, int worldScale) {
  auto& device = _app.Service<SimulatedDevice>();
  const Matrix4x4 pose = device.cameraToWorld();
  worldScale = std::clamp(worldScale, 1, 8);
  vision::PinholeIntrinsics small = k;
  small.width = std::max(1, k.width / worldScale);
  small.height = std::max(1, k.height / worldScale);
  // The factors come from the rounded size, not from 1/worldScale: a width of 642 at scale 4 gives
  // 160 columns and a factor of 160/642. Focal lengths and centre then match the image that is
  // really rendered.
  const float sx = static_cast<float>(small.width) / k.width, sy = static_cast<float>(small.height) / k.height;
  small.fx *= sx, small.cx *= sx, small.fy *= sy, small.cy *= sy;
  vision::RenderCameraImage(device.world(), pose, small, _coarse, /*withDepth=*/true);
  out.intrinsics = k;
  out.gray.resize(static_cast<size_t>(k.width) * k.height);
  out.depth.resize(out.gray.size());
  // Nearest enlargement: a column table, and rows that repeat their source row are copied whole.
  _columns.resize(static_cast<size_t>(k.width));
  // The cap guards against a float product that rounds up to the width. At 640 wide and scale 4,
  // columns 0 to 3 read source column 0.
  for (int c = 0; c < k.width; ++c) _columns[c] = std::min(small.width - 1, static_cast<int>(static_cast<float>(c) * sx));
  int previous = -1;
  for (int r = 0; r < k.height; ++r) {
    const int sr = std::min(small.height - 1, static_cast<int>(static_cast<float>(r) * sy));
    uint8_t* gray = out.gray.data() + static_cast<size_t>(r) * k.width;
    float* depth = out.depth.data() + static_cast<size_t>(r) * k.width;
    // The row above already holds the enlarged values. Starting previous at -1 means row 0 is
    // always filled from the source, so no copy reaches before the buffer.
    if (sr == previous) {
      std::copy_n(gray - k.width, k.width, gray);
      std::copy_n(depth - k.width, k.width, depth);
      continue;
    }
    previous = sr;
    const uint8_t* g = _coarse.gray.data() + static_cast<size_t>(sr) * small.width;
    const float* d = _coarse.depth.data() + static_cast<size_t>(sr) * small.width;
    for (int c = 0; c < k.width; ++c) gray[c] = g[_columns[c]], depth[c] = d[_columns[c]];
  }
  // Phones go in after the enlargement, so they are drawn at full resolution on an image whose
  // intrinsics, grey and depth are already filled.
  const auto phones = OtherPhones();
  DrawPhones(phones, pose, out);
}

}  // namespace arplatform::sim
