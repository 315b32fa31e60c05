// libFuzzer target for the triangle BVH: the input's bytes are floats (any value, NaN and
// infinities included) that make a triangle list or an indexed mesh, and four rays from one
// origin. The build must count every triangle it leaves out, and every query must answer
// within its contract: hits finite and inside [tMin, tMax] on kept triangles, the any-hit query
// agreeing with the closest hit, a packet finding at least what each of its rays finds alone,
// and box queries naming only overlapping triangles.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/geometry/triangle_bvh.h"

namespace {

using engine::TriangleBvh;
using engine::Vector3;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  float Float() {
    float f = 0.0f;
    if (at + 4 <= size) std::memcpy(&f, data + at, 4);
    at += 4;
    return f;
  }
  Vector3 Vector() {
    float x = Float(), y = Float();
    return {x, y, Float()};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  Reader in{data + 1, size - 1};
  const Vector3 origin = in.Vector();
  Vector3 directions[4];
  for (Vector3& d : directions) d = in.Vector();
  const float tMax = in.Float(), tMin = (mode & 8) ? in.Float() : 0.0f;
  std::vector<Vector3> vertices;
  while (in.at + 12 <= in.size) vertices.push_back(in.Vector());

  // Mode bit 0: an indexed mesh whose indices come from the vertices' bits (some outside the
  // list); otherwise the vertices are corners, three per triangle.
  std::vector<Vector3> corners;
  std::vector<int> indices;
  TriangleBvh::BuildReport report;
  TriangleBvh bvh;
  if (mode & 1) {
    const int count = static_cast<int>(vertices.size());
    for (const Vector3& v : vertices) {
      uint32_t bits;
      std::memcpy(&bits, &v.x, 4);
      indices.push_back(static_cast<int>(bits % static_cast<uint32_t>(count + 2)) - 1);
    }
    bvh = TriangleBvh::FromMesh(vertices, indices, &report);
    Check(report.inputTriangles == indices.size() / 3 && report.trailing == indices.size() % 3);
    for (size_t t = 0; t < report.inputTriangles; ++t)
      for (int k = 0; k < 3; ++k) {
        const int i = indices[t * 3 + k];
        corners.push_back(i >= 0 && i < count ? vertices[static_cast<size_t>(i)] : Vector3{NAN, NAN, NAN});
      }
  } else {
    bvh = TriangleBvh::FromTriangles(vertices, &report);
    corners.assign(vertices.begin(), vertices.begin() + static_cast<long>(report.inputTriangles * 3));
    Check(report.inputTriangles == vertices.size() / 3 && report.trailing == vertices.size() % 3);
  }
  Check(report.kept + report.degenerate + report.invalidIndices + report.nonFinite == report.inputTriangles);
  Check(bvh.triangleCount() == report.kept);

  const auto sides = static_cast<TriangleBvh::Sides>((mode >> 1) % 3);
  auto valid = [&](const TriangleBvh::Hit& hit) {
    if (!std::isfinite(hit.t) || hit.t < tMin || hit.t > tMax || hit.triangle >= report.inputTriangles) return false;
    const Vector3 a = corners[hit.triangle * 3], b = corners[hit.triangle * 3 + 1], c = corners[hit.triangle * 3 + 2];
    if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) return false;
    const Vector3 n = Vector3::Cross(b - a, c - a);
    return n.x == hit.normal.x && n.y == hit.normal.y && n.z == hit.normal.z;
  };
  TriangleBvh::Hit packet[4];
  const uint32_t mask = bvh.RaycastPacket(origin, directions, tMax, packet, sides, tMin);
  for (int k = 0; k < 4; ++k) {
    TriangleBvh::Hit hit;
    const bool got = bvh.Raycast(origin, directions[k], tMax, hit, sides, tMin);
    if (got) Check(valid(hit));
    Check(bvh.Occluded(origin, directions[k], tMax, sides, tMin) == got);
    const bool inPacket = (mask >> k) & 1u;
    if (inPacket) Check(valid(packet[k]));
    if (got) Check(inPacket && packet[k].t <= hit.t);
  }

  // A box around the origin, as large as the first direction.
  const Vector3 r{std::fabs(directions[0].x), std::fabs(directions[0].y), std::fabs(directions[0].z)};
  const Vector3 lo = origin - r, hi = origin + r;
  bvh.QueryAabb(lo, hi, [&](uint32_t t, Vector3 a, Vector3 b, Vector3 c) {
    Check(t < report.inputTriangles);
    Check(a.x == corners[t * 3].x && b.y == corners[t * 3 + 1].y && c.z == corners[t * 3 + 2].z);
    Check(std::fmin(a.x, std::fmin(b.x, c.x)) <= hi.x && std::fmax(a.x, std::fmax(b.x, c.x)) >= lo.x);
  });
  return 0;
}
