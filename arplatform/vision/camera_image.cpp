/*
 * Turns a world, a camera placement and pinhole intrinsics into a grey picture with optional
 * depth. RenderCameraImage sizes the buffers, then hands bands of rows to RenderRows, which casts
 * a ray through each pixel centre and passes hits to Shade. Unproject runs the same pixel-to-ray
 * formula on a stored depth, so the two must change together or depths stop landing on the
 * surfaces they came from.
 */
#include "arplatform/vision/camera_image.h"

#include <algorithm>
#include <cmath>

#include "arplatform/sim/world.h"
#include "engine/render/mesh_pass.h"

using engine::Color;
using engine::Vector2;
using engine::Vector3;

namespace arplatform::vision {

// Half the picture height spans half the angle, so fy = (height / 2) / tan(fov / 2): 90 degrees
// over 640 rows gives 320 / 1 = 320 pixels.
PinholeIntrinsics PinholeIntrinsics::FromVerticalFov(float verticalFovDegrees, int width, int height) {
  PinholeIntrinsics k;
  k.width = width;
  k.height = height;
  k.fy = 0.5f * static_cast<float>(height) / std::tan(verticalFovDegrees * 0.5f * 3.14159265f / 180.0f);
  k.fx = k.fy;
  k.cx = 0.5f * static_cast<float>(width);
  k.cy = 0.5f * static_cast<float>(height);
  return k;
}

// NaN fails too, since it compares false with everything. A principal point exactly on the border
// passes.
bool PinholeIntrinsics::IsValid() const {
  auto finitePositive = [](float v) { return std::isfinite(v) && v > 0.0f && v < 1e6f; };
  return width >= 1 && width <= 4096 && height >= 1 && height <= 4096 && finitePositive(fx) && finitePositive(fy) &&
         std::isfinite(cx) && std::isfinite(cy) && cx >= 0 && cx <= width && cy >= 0 && cy <= height;
}

// Takes continuous pixel positions: for the depth stored at column c, pass c + 0.5, the centre its
// ray went through. The minus turns rows growing downwards into y growing upwards.
Vector3 CameraImage::Unproject(float column, float row, float depthMetres) const {
  const auto& k = intrinsics;
  return {(column - k.cx) / k.fx * depthMetres, -(row - k.cy) / k.fy * depthMetres, depthMetres};
}

namespace {

float Luminance(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// The shaded grey value of the surface a ray hit, in 0..1.
float Shade(const sim::World& world, const sim::WorldHit& hit, Vector3 rayDirection,
            const engine::LightSettings& light) {
  const sim::WorldObject& o = world.objects()[hit.object];
  Color c = o.color;
  if (o.texture && o.mesh && !o.mesh->uvs().empty()) {
    const auto& tris = o.mesh->triangles();
    const auto& uvs = o.mesh->uvs();
    // hit.triangle counts through the whole world, while the mesh's index list starts at its own
    // first triangle.
    size_t local = hit.triangle - o.firstTriangle;
    auto p = world.positions();
    Vector3 a = p[hit.triangle * 3], b = p[hit.triangle * 3 + 1], cc = p[hit.triangle * 3 + 2];
    // Barycentric weights of the hit point.
    Vector3 e0 = b - a, e1 = cc - a, d = hit.point - a;
    float d00 = Vector3::Dot(e0, e0), d01 = Vector3::Dot(e0, e1), d11 = Vector3::Dot(e1, e1);
    float d20 = Vector3::Dot(d, e0), d21 = Vector3::Dot(d, e1);
    float den = d00 * d11 - d01 * d01;
    // den is zero for a triangle without area; the object's plain colour is then kept instead of
    // dividing by it.
    if (std::abs(den) > 1e-20f && local * 3 + 2 < tris.size()) {
      // A hit exactly on b has d = e0, which gives v = 1, w = 0 and u = 0, so tb alone is used.
      float v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den, u = 1.0f - v - w;
      Vector2 ta = uvs[tris[local * 3]], tb = uvs[tris[local * 3 + 1]], tc = uvs[tris[local * 3 + 2]];
      Vector2 uv = ta * u + tb * v + tc * w;
      Color t = o.texture->Sample(uv.x * o.textureScale.x, uv.y * o.textureScale.y);
      c = Color(c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a);
    }
  }
  float g = Luminance(c);
  if (!o.unlit) {
    Vector3 n = hit.normal;
    // Turns the normal towards the viewer, so a face seen from behind is lit like a front.
    if (Vector3::Dot(n, rayDirection) > 0) n = -n;
    float diffuse = std::max(Vector3::Dot(n, -light.direction), 0.0f);
    g *= Luminance(light.ambient) + Luminance(light.color) * diffuse;
  }
  return std::clamp(g, 0.0f, 1.0f);
}

// Writes only the pixels of its own rows, which lets bands run at the same time without locks.
void RenderRows(const sim::World& world, const engine::Matrix4x4& cameraToWorld, const PinholeIntrinsics& k,
                CameraImage& out, bool withDepth, float maxDepth, int rowBegin, int rowEnd) {
  const engine::LightSettings light;
  const Vector3 origin = cameraToWorld.GetPosition();
  for (int r = rowBegin; r < rowEnd; ++r) {
    for (int c = 0; c < k.width; ++c) {
      Vector3 local((static_cast<float>(c) + 0.5f - k.cx) / k.fx, -(static_cast<float>(r) + 0.5f - k.cy) / k.fy, 1.0f);
      // Left unnormalised on purpose: a unit vector would make hit.distance the length along the
      // ray, not the depth along z.
      Vector3 direction = cameraToWorld.MultiplyVector(local);
      size_t i = static_cast<size_t>(r) * k.width + c;
      sim::WorldHit hit;
      if (world.Raycast(origin, direction, maxDepth, hit)) {
        out.gray[i] = static_cast<uint8_t>(std::lround(Shade(world, hit, direction, light) * 255.0f));
        if (withDepth) out.depth[i] = hit.distance;  // the direction has z = 1 in camera space
      } else {
        out.gray[i] = 0;
        if (withDepth) out.depth[i] = 0.0f;
      }
    }
  }
}

}  // namespace

void RenderCameraImage(const sim::World& world, const engine::Matrix4x4& cameraToWorld, const PinholeIntrinsics& k,
                       CameraImage& out, bool withDepth, float maxDepthMetres, engine::TaskPool& tasks) {
  out.intrinsics = k;
  size_t pixels = static_cast<size_t>(std::max(k.width, 0)) * std::max(k.height, 0);
  out.gray.assign(pixels, 0);
  if (withDepth)
    out.depth.assign(pixels, 0.0f);
  else
    out.depth.clear();
  // Checked after the buffers are filled, so bad intrinsics still leave a black picture of the
  // requested size, and no division by a zero focal length.
  if (!k.IsValid()) return;
  // Bands of 16 rows: 40 for the detector's 640-row picture, enough to keep a pool busy.
  tasks.ParallelFor(k.height, 16, [&](int begin, int end) {
    RenderRows(world, cameraToWorld, k, out, withDepth, maxDepthMetres, begin, end);
  });
}

}  // namespace arplatform::vision
