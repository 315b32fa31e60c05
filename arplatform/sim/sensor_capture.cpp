/*
 * Turns a camera pose into per-pixel depth, normals, triangles and channel bits by casting rays
 * into a world's BVH. Capture refreshes the camera-space ray table when the camera model has
 * changed, sizes the output and gathers the shared inputs in a Job. CastRows then fills bands of
 * rows, each writing only its own pixels. Noise comes last, on the calling thread, since its
 * generator state runs on from one pixel to the next.
 */
#include "arplatform/sim/sensor_capture.h"

#include <algorithm>
#include <cmath>

namespace arplatform::sim {

using engine::Vector2;
using engine::Vector3;

struct SensorCapture::Job {
  const World* world;
  const SensorCaptureSettings* settings;
  const std::vector<Vector3>* directions;
  Vector3 origin, cx, cy, cz;
  SensorImage* out;
};

void SensorCapture::PrepareDirections(const DeviceCamera& camera, int width, int height) {
  if (_directions && _width == width && _height == height && _screenWidth == camera.screenWidth() &&
      _screenHeight == camera.screenHeight() && _fov == camera.longSideFovDegrees &&
      _orientation == camera.orientation())
    return;
  // A new table is made instead of overwriting the old one, because images from earlier captures
  // may still hold the old table and need it for WorldPoint.
  auto table = std::make_shared<std::vector<Vector3>>(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Vector2 uv{(x + 0.5f) / static_cast<float>(width), (y + 0.5f) / static_cast<float>(height)};
      (*table)[static_cast<size_t>(y) * width + x] = camera.SensorDirection(uv);
    }
  _directions = std::move(table);
  _width = width;
  _height = height;
  _screenWidth = camera.screenWidth();
  _screenHeight = camera.screenHeight();
  _fov = camera.longSideFovDegrees;
  _orientation = camera.orientation();
}

void SensorCapture::CastRows(const Job& job, int rowBegin, int rowEnd) {
  const World& world = *job.world;
  const float maxDepth = job.settings->maxDepthMetres;
  SensorImage& out = *job.out;
  const int width = out.width;
  const engine::TriangleBvh& bvh = world.bvh();
  const auto& objects = world.objects();
  const std::vector<Vector3>& dirs = *job.directions;
  auto store = [&](size_t i, const Vector3& w, const engine::TriangleBvh::Hit* hit) {
    if (hit != nullptr) {
      out.depth[i] = hit->t;
      Vector3 normal = world.TriangleNormal(hit->triangle);
      // Rays hit both sides of a triangle, so a normal that points along the ray is flipped to
      // face the camera.
      out.normals[i] = Vector3::Dot(normal, w) > 0.0f ? -normal : normal;
      out.triangles[i] = hit->triangle;
      out.channels[i] = objects[world.TriangleObject(hit->triangle)].channelMask;
    } else {
      out.depth[i] = maxDepth;
      out.normals[i] = Vector3::zero();
      out.triangles[i] = SensorImage::kNoTriangle;
      out.channels[i] = 0;
    }
  };
  // World ray through pixel i; z = 1 in camera space, so t is the forward depth.
  auto ray = [&](size_t i) {
    const Vector3& d = dirs[i];
    // The sum is not normalised: with unit length, t would be the distance along the ray, and
    // WorldPoint's direction times depth would land in the wrong place.
    return job.cx * d.x + job.cy * d.y + job.cz * d.z;
  };
  auto single = [&](int x, int y) {
    size_t i = out.Index(x, y);
    Vector3 w = ray(i);
    engine::TriangleBvh::Hit hit;
    store(i, w, bvh.Raycast(job.origin, w, maxDepth, hit, engine::TriangleBvh::Sides::Both, World::kRayStart) ? &hit : nullptr);
  };
  // 2 × 2 blocks of pixels as ray packets; an odd last row or column ray by ray.
  int y = rowBegin;
  for (; y + 1 < rowEnd; y += 2) {
    int x = 0;
    for (; x + 1 < width; x += 2) {
      const size_t idx[4] = {out.Index(x, y), out.Index(x + 1, y), out.Index(x, y + 1), out.Index(x + 1, y + 1)};
      const Vector3 w[4] = {ray(idx[0]), ray(idx[1]), ray(idx[2]), ray(idx[3])};
      engine::TriangleBvh::Hit hits[4];
      // Bit k of the mask belongs to w[k], so idx, w and hits must keep the same pixel order.
      uint32_t mask = bvh.RaycastPacket(job.origin, w, maxDepth, hits, engine::TriangleBvh::Sides::Both, World::kRayStart);
      for (int k = 0; k < 4; ++k) store(idx[k], w[k], (mask >> k) & 1u ? &hits[k] : nullptr);
    }
    if (x < width) {
      single(x, y);
      single(x, y + 1);
    }
  }
  if (y < rowEnd)
    for (int x = 0; x < width; ++x) single(x, y);
}

void SensorCapture::Capture(const World& world, const DeviceCamera& camera, const SensorCaptureSettings& settings,
                            const engine::Matrix4x4& cameraToWorld, SensorImage& out, engine::TaskPool& tasks) {
  int width, height;
  camera.SensorSize(settings.longSide, width, height);
  PrepareDirections(camera, width, height);
  const size_t n = static_cast<size_t>(width) * height;
  out.width = width;
  out.height = height;
  out.intrinsics = camera.SensorIntrinsics(width, height);
  out.orientation = camera.orientation();
  out.cameraToWorld = cameraToWorld;
  out.maxDepth = settings.maxDepthMetres;
  out.directions = _directions;
  // A reused image keeps its storage here; old values do not survive, because store writes all
  // four arrays for every pixel, hit or miss.
  out.depth.resize(n);
  out.normals.resize(n);
  out.channels.resize(n);
  out.triangles.resize(n);

  Job job{&world,
          &settings,
          _directions.get(),
          cameraToWorld.GetPosition(),
          cameraToWorld.MultiplyVector(Vector3::right()),
          cameraToWorld.MultiplyVector(Vector3::up()),
          cameraToWorld.MultiplyVector(Vector3::forward()),
          &out};
  // Bands of kBandRows rows (an even number, as CastRows wants): a 256-pixel sensor has nine.
  constexpr int kBandRows = 16;
  // The bands use job by reference from this stack frame, so ParallelFor has to finish them all
  // before it returns.
  tasks.ParallelFor(height, kBandRows, [&](int begin, int end) { CastRows(job, begin, end); });
  if (settings.depthNoiseMetres > 0.0f) {
    // A cheap deterministic generator: the sum of two uniforms is close enough to a bell.
    for (size_t i = 0; i < n; ++i) {
      auto next = [this] {
        // A zero state would stay zero for good; the state starts non-zero, and these shift steps
        // cannot turn a non-zero state into zero.
        _noiseState ^= _noiseState << 13;
        _noiseState ^= _noiseState >> 7;
        _noiseState ^= _noiseState << 17;
        return static_cast<float>(_noiseState >> 40) / static_cast<float>(1u << 24);
      };
      float noise = (next() + next() - 1.0f) * settings.depthNoiseMetres * 1.7320508f;
      // Noise must not push a near surface behind the camera: 0.02 m with noise of -0.05 becomes
      // 0.01, not -0.03.
      out.depth[i] = std::max(0.01f, out.depth[i] + noise);
    }
  }
}

}  // namespace arplatform::sim
