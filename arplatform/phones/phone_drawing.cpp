/*
 * Draws phones into a grey picture by casting a ray through each pixel that a phone might cover.
 * The phone's body corners are projected to bound those pixels, each ray is moved into the phone's
 * own space and tested against the body box, and a hit on the front face looks up the screen
 * picture. Depth is read and written as it goes, so phones also hide one another.
 */
#include "arplatform/phones/phone_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace arplatform::sim {

using engine::Vector3;

float ScreenImage::Sample(float u, float v) const {
  if (width <= 0 || height <= 0 || gray.size() < static_cast<size_t>(width) * height) return 0.0f;
  // Pixel centres lie at half steps, hence the 0.5: with a width of 4, u = 0.5 gives x = 1.5, an
  // equal mix of columns 1 and 2. Clamping repeats the edge pixels beyond the outermost centres.
  const float x = std::clamp(u * static_cast<float>(width) - 0.5f, 0.0f, static_cast<float>(width - 1));
  const float y = std::clamp(v * static_cast<float>(height) - 0.5f, 0.0f, static_cast<float>(height - 1));
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int cx, int cy) { return static_cast<float>(gray[static_cast<size_t>(cy) * width + cx]); };
  const float top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
  const float bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
  return top * (1 - fy) + bottom * fy;
}

namespace {

constexpr uint8_t kBodyGray = 28;
// Corners nearer than this along the view axis count as behind, which keeps the projection from
// dividing by zero or a negative depth.
constexpr float kNear = 0.01f;

// The picture's pixel rectangle that the phone's body can cover; empty when it is behind.
struct PixelBox {
  int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  bool empty() const { return c0 >= c1 || r0 >= r1; }
};

PixelBox Footprint(const PhoneGeometry& g, const engine::Matrix4x4& phoneToViewer, const vision::PinholeIntrinsics& k) {
  const Vector3 lo = g.bodyMin(), hi = g.bodyMax();
  float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
  int behind = 0;
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i choose the low or high bound on each axis, which visits all eight
    // corners.
    const Vector3 p = phoneToViewer.MultiplyPoint3x4({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    if (p.z < kNear) {
      ++behind;
      continue;
    }
    // Rows grow downwards while y points up, hence the minus.
    const float c = k.cx + k.fx * p.x / p.z, r = k.cy - k.fy * p.y / p.z;
    minX = std::min(minX, c), maxX = std::max(maxX, c), minY = std::min(minY, r), maxY = std::max(maxY, r);
  }
  if (behind == 8) return {};
  if (behind > 0) return {0, 0, k.width, k.height};  // straddles the camera plane: test every pixel
  auto clampTo = [](float v, int n) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(n))); };
  // The end column and row are exclusive and rounded outwards: 10.3 to 20.2 becomes 10 to 22. A
  // box wholly outside the picture clamps to equal ends and so counts as empty.
  return {clampTo(std::floor(minX), k.width), clampTo(std::floor(minY), k.height), clampTo(std::ceil(maxX) + 1, k.width),
          clampTo(std::ceil(maxY) + 1, k.height)};
}

// Slab test of a ray against an axis-aligned box; `t` is the entry distance and `axis` the slab
// it entered through (its sign in `side`).
bool HitBox(Vector3 o, Vector3 d, Vector3 lo, Vector3 hi, float& t, int& axis, float& side) {
  float enter = -std::numeric_limits<float>::max(), exit = std::numeric_limits<float>::max();
  const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to this slab can hit only if it starts between the two planes; dividing by
    // the tiny component is avoided.
    if (std::abs(ds[a]) < 1e-12f) {
      if (os[a] < los[a] || os[a] > his[a]) return false;
      continue;
    }
    float t0 = (los[a] - os[a]) / ds[a], t1 = (his[a] - os[a]) / ds[a];
    float s = -1.0f;
    // Moving towards positive values the ray enters by the low plane, side -1; otherwise the
    // distances come out reversed and it enters by the high plane, side +1.
    if (t0 > t1) std::swap(t0, t1), s = 1.0f;
    if (t0 > enter) enter = t0, axis = a, side = s;
    exit = std::min(exit, t1);
  }
  // The ray misses if it leaves one slab before entering another. An entry at or before the origin
  // means the box is behind or the viewer is inside it, and neither is drawn.
  if (enter > exit || enter <= 0.0f) return false;
  t = enter;
  return true;
}

void DrawPhone(const PhoneView& phone, const engine::Matrix4x4& cameraToWorld, vision::CameraImage& image) {
  const auto& k = image.intrinsics;
  const engine::Matrix4x4 viewerToPhone = phone.cameraToWorld.inverse() * cameraToWorld;
  const PixelBox box = Footprint(phone.geometry, viewerToPhone.inverse(), k);
  if (box.empty()) return;
  const PhoneGeometry& g = phone.geometry;
  const Vector3 lo = g.bodyMin(), hi = g.bodyMax(), screen = g.screenCentre();
  const float halfW = 0.5f * g.screenWidthMetres(), halfH = 0.5f * g.screenHeightMetres();
  const Vector3 origin = viewerToPhone.MultiplyPoint3x4(Vector3::zero());
  const bool hasDepth = image.depth.size() == image.gray.size();
  for (int r = box.r0; r < box.r1; ++r)
    for (int c = box.c0; c < box.c1; ++c) {
      // The viewer's ray has z = 1 in its camera, so the entry distance is the pixel's depth.
      const Vector3 local((static_cast<float>(c) + 0.5f - k.cx) / k.fx, -(static_cast<float>(r) + 0.5f - k.cy) / k.fy, 1.0f);
      float t = 0, side = 0;
      int axis = -1;
      if (!HitBox(origin, viewerToPhone.MultiplyVector(local), lo, hi, t, axis, side)) continue;
      const size_t i = static_cast<size_t>(r) * k.width + c;
      // A depth of 0 means nothing is there, so the phone is drawn. On equal depth the existing
      // pixel stays.
      if (hasDepth && image.depth[i] > 0.0f && image.depth[i] <= t) continue;
      uint8_t value = kBodyGray;
      if (axis == 2 && side < 0) {  // the front face, where the screen is
        const Vector3 p = origin + viewerToPhone.MultiplyVector(local) * t;
        const float x = p.x - screen.x, y = p.y - screen.y;
        // Metres from the screen's centre become uv with v growing downwards: the top-left corner,
        // x = -halfW and y = halfH, gives (0, 0). Hits outside the screen keep the body's grey.
        if (std::abs(x) <= halfW && std::abs(y) <= halfH)
          value = phone.screen ? static_cast<uint8_t>(std::lround(
                                     std::clamp(phone.screen->Sample(0.5f + x / (2 * halfW), 0.5f - y / (2 * halfH)), 0.0f, 255.0f)))
                               : uint8_t{8};
      }
      image.gray[i] = value;
      // Storing the depth lets the next phone be tested against this one, so the nearer wins in
      // either order. In a picture without matching depth, later phones simply cover earlier ones.
      if (hasDepth) image.depth[i] = t;
    }
}

}  // namespace

void DrawPhones(std::span<const PhoneView> phones, const engine::Matrix4x4& cameraToWorld, vision::CameraImage& image) {
  // The grey buffer must match the intrinsics exactly, since pixels are indexed by them; otherwise
  // the picture is left as it was.
  if (!image.intrinsics.IsValid() || image.gray.size() != static_cast<size_t>(image.intrinsics.width) * image.intrinsics.height)
    return;
  for (const PhoneView& phone : phones) DrawPhone(phone, cameraToWorld, image);
}

}  // namespace arplatform::sim
