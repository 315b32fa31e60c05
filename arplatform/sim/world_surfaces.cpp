/*
 * Turns a world's triangles into two lookup structures for the sensors: flat faces with a cell
 * grid each, and surface pieces clipped to mesh cells. One pass merges an object's coplanar
 * triangles into faces and numbers their grid cells in one shared range. The other collects the
 * closed solids, cuts every meshed triangle along x, y and z, removes what neighbouring solids
 * cover, then sorts the pieces so that blocks, cells and patches can refer to contiguous index
 * ranges. The query methods must use the same cell, key and boundary rules as the build, or
 * lookups miss patches that exist.
 */
#include "arplatform/sim/world_surfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "arplatform/semantic_channels.h"
#include "arplatform/sim/world.h"
#include "engine/geometry/triangle_bvh.h"

namespace arplatform::sim {

using engine::Vector3;

namespace {

constexpr float kMinPlaneArea = 0.04f;  // m²: smaller faces are never detected
constexpr int kMaxCellsPerAxis = 500;
// 1.0 / 0.25 + 0.5 = 4.5, truncated to 4; the added half keeps a quotient just under a whole
// number from losing a cell.
constexpr int kCellsPerBlock = static_cast<int>(WorldSurfaces::kMeshBlockSize / WorldSurfaces::kMeshCellSize + 0.5f);
// How far in front of a face another solid must begin for the face to count as open: faces
// closer to a solid than this touch it, and no sensor sees into the gap.
constexpr float kTouching = 1e-3f;
// Cell coordinates are packed into 21 bits each.
constexpr int kKeyBias = 1 << 20;

// Tests one bit of the mask, so an object that carries sky along with other channels is excluded
// too.
bool Excluded(const WorldObject& o) {
  static const uint32_t sky = 1u << SemanticChannelIndex("sky");
  return (o.channelMask & sky) != 0;
}

// Sutherland–Hodgman clip of a convex polygon against the half-space sign·p[axis] <= sign·limit.
int ClipAxis(const Vector3* in, int n, Vector3* out, int axis, float limit, float sign) {
  // Returns the number of corners written to `out`, which must not overlap `in`. For a convex
  // polygon one clip adds at most one corner, so `out` needs room for n + 1.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const Vector3& a = in[i];
    const Vector3& b = in[(i + 1) % n];
    float da = sign * (a[axis] - limit), db = sign * (b[axis] - limit);
    if (da <= 0.0f) out[m++] = a;
    // Strict signs on both ends: a corner exactly on the limit was already emitted above, and
    // adding a crossing for it would duplicate it.
    if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
      float t = da / (da - db);
      Vector3 p = a + (b - a) * t;
      // Interpolation can miss the limit by a rounding error. Setting the coordinate exactly lets
      // neighbouring cells share the same edge and lets CellRange recognise boundaries by
      // equality.
      p[axis] = limit;
      out[m++] = p;
    }
  }
  return m;
}

using Polygon = std::vector<Vector3>;

// The part of a convex polygon where Dot(normal, p) <= offset.
Polygon ClipPlane(const Polygon& in, Vector3 normal, float offset) {
  // Corners on the plane count as inside, so a polygon lying in the plane survives whole whichever
  // way the normal points. An empty input gives an empty result.
  Polygon out;
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const Vector3& a = in[i];
    const Vector3& b = in[(i + 1) % n];
    float da = Vector3::Dot(normal, a) - offset, db = Vector3::Dot(normal, b) - offset;
    if (da <= 0.0f) out.push_back(a);
    if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  return out;
}

// Sums the cross products of a fan around the first corner; the length of the sum is twice the
// area. Fewer than three corners give 0, and writing the bound as i + 1 avoids unsigned underflow
// on an empty polygon.
float PolygonArea(const Polygon& p) {
  Vector3 sum;
  for (size_t i = 1; i + 1 < p.size(); ++i) sum += Vector3::Cross(p[i] - p[0], p[i + 1] - p[0]);
  return 0.5f * sum.magnitude();
}

// A closed convex object (box, cylinder, sphere) as the intersection of its faces' half-spaces.
struct Solid {
  uint32_t object = 0;
  // The normals must point outward. The planes are deduplicated when the solid is built, so a
  // box's twelve triangles leave six.
  std::vector<std::pair<Vector3, float>> planes;  // inside: Dot(normal, p) <= offset
  Vector3 min, max;
};

// Removes from `pieces` the parts whose front (a hair along `front`) lies inside the solid.
void CutAway(std::vector<Polygon>& pieces, const Solid& solid, Vector3 front) {
  // Pieces below this area (m²) are treated as rounding slivers: too small an overlap leaves the
  // piece uncut, and too small a remainder is dropped.
  constexpr float kMinArea = 1e-10f;
  std::vector<Polygon> kept;
  for (Polygon& piece : pieces) {
    // The solid's half-spaces, moved back by the hair, so that they are tested at the front.
    Polygon inside = piece;
    for (const auto& [n, d] : solid.planes) {
      // Testing p + kTouching * front against a plane equals testing p against d - kTouching *
      // Dot(n, front). For a floor at y = 0 facing up under a box whose bottom has n = (0, -1, 0)
      // and d = 0, the offset becomes 0.001, so floor points count as inside the box and are
      // hidden. A face level with the box's top stays outside and is kept.
      inside = ClipPlane(inside, n, d - kTouching * Vector3::Dot(n, front));
      if (inside.size() < 3) break;
    }
    if (inside.size() < 3 || PolygonArea(inside) < kMinArea) {
      kept.push_back(std::move(piece));
      continue;
    }
    // Convex minus convex: what lies outside each half-space in turn.
    Polygon rest = std::move(piece);
    for (const auto& [n, d] : solid.planes) {
      const float offset = d - kTouching * Vector3::Dot(n, front);
      // Each pass keeps the part beyond this plane and carries on with the part within it, so the
      // kept parts do not overlap. What remains in `rest` after the last plane is the hidden part,
      // and it is dropped.
      Polygon outside = ClipPlane(rest, -n, -offset);
      if (outside.size() >= 3 && PolygonArea(outside) >= kMinArea) kept.push_back(std::move(outside));
      rest = ClipPlane(rest, n, offset);
      if (rest.size() < 3) break;
    }
  }
  pieces = std::move(kept);
}

// Rounds down, so -0.1 m falls in cell -1, not 0. The clamp comes before the conversion to int,
// and keeps the biased value between 1 and 2^21 - 1 so that Pack's fields cannot spill into each
// other.
int CellOf(float v) {
  float c = std::floor(v / WorldSurfaces::kMeshCellSize);
  return static_cast<int>(std::clamp(c, static_cast<float>(1 - kKeyBias), static_cast<float>(kKeyBias - 1)));
}

// Division rounding down for negative cells as well: with 4 cells per block, -1 and -4 give block
// -1, and -5 gives -2. Plain integer division would put -1 in block 0.
int BlockOf(int cell) { return cell >= 0 ? cell / kCellsPerBlock : -((-cell + kCellsPerBlock - 1) / kCellsPerBlock); }

// Adding the bias makes each coordinate non-negative, so keys compare by x, then y, then z.
uint64_t Pack(int x, int y, int z) {
  return (static_cast<uint64_t>(x + kKeyBias) << 42) | (static_cast<uint64_t>(y + kKeyBias) << 21) |
         static_cast<uint64_t>(z + kKeyBias);
}

// The cells along one axis that a convex polygon lies in. A polygon lying in a cell boundary
// belongs to the cell in front of it.
void CellRange(const Vector3* p, int n, int axis, float normal, int& lo, int& hi) {
  float mn = p[0][axis], mx = p[0][axis];
  for (int i = 1; i < n; ++i) mn = std::min(mn, p[i][axis]), mx = std::max(mx, p[i][axis]);
  lo = CellOf(mn);
  hi = CellOf(mx);
  // A flat polygon at x = 1.0 is in cell 4 by rounding down. Facing +x it stays there; facing -x
  // it moves to cell 3, which spans 0.75 to 1.0. MeshPatchAt probes in front of the face first to
  // match this.
  if (mn == mx && normal < 0.0f && mn == static_cast<float>(lo) * WorldSurfaces::kMeshCellSize) hi = --lo;
}

}  // namespace

// Needs the world's triangles, normals, objects and description to be in place already. Both steps
// clear their own results first, so a second call replaces the first.
void WorldSurfaces::Build(const World& world) {
  BuildPlanes(world);
  BuildMeshPatches(world);
}

void WorldSurfaces::BuildPlanes(const World& world) {
  // Within 10° of straight up counts as horizontal, and within 10° of level as vertical. The first
  // test is signed, so downward faces such as a ceiling match neither and yield no candidate.
  const float cosHorizontal = std::cos(10.0f * engine::Mathf::Deg2Rad);
  const float sinVertical = std::sin(10.0f * engine::Mathf::Deg2Rad);
  const float cosSameFace = std::cos(2.0f * engine::Mathf::Deg2Rad);
  _planes.clear();
  _trianglePlane.assign(world.triangleCount(), -1);
  _planeCells = 0;
  auto positions = world.positions();

  for (uint32_t oi = 0; oi < world.objects().size(); ++oi) {
    const WorldObject& o = world.objects()[oi];
    if (!o.detectPlanes || Excluded(o)) continue;
    struct Face {
      // Sum of the normals weighted by area, so large triangles dominate the face's direction. The
      // offset and alignment, by contrast, stay those of the face's first triangle.
      Vector3 normalSum;
      float offset;
      float area;
      PlaneAlignment alignment;
      std::vector<uint32_t> triangles;
      uint64_t bucket = 0;  // where in `buckets` it is listed, and at which place
      uint32_t slot = 0;
    };
    std::vector<Face> faces;
    // The faces by offset (1 cm) and current normal's x and z (0.04): a triangle that joins a
    // face lies within 1 cm of its offset and 2° of its normal, so within one bucket of it on
    // each key; the first such face (in the order made) is the one it joins.
    std::unordered_map<uint64_t, std::vector<uint32_t>> buckets;
    auto key = [](float offset, Vector3 normal, int dOffset, int dx, int dz) {
      auto index = [](float v, float step, int bits) {
        const float k = std::floor(v / step);
        // Stops two short of the field's range, so that adding the bias and a step of -1 or +1
        // stays within the field and cannot carry into its neighbour.
        const float limit = static_cast<float>(1 << (bits - 1)) - 2.0f;
        return static_cast<uint64_t>(static_cast<int64_t>(std::isfinite(k) ? std::clamp(k, -limit, limit) : 0.0f) +
                                     (int64_t{1} << (bits - 1)));
      };
      return ((index(offset, 0.01f, 26) + dOffset) << 32) | ((index(normal.x, 0.04f, 16) + dx) << 16) |
             (index(normal.z, 0.04f, 16) + dz);
    };
    auto list = [&](uint32_t face) {
      Face& f = faces[face];
      f.bucket = key(f.offset, f.normalSum.normalized(), 0, 0, 0);
      auto& entries = buckets[f.bucket];
      f.slot = static_cast<uint32_t>(entries.size());
      entries.push_back(face);
    };
    // Removes the face in constant time by moving the bucket's last entry into its place and
    // updating that entry's slot. If the face is itself the last entry, it is simply popped.
    auto unlist = [&](uint32_t face) {
      auto& entries = buckets[faces[face].bucket];
      const uint32_t moved = entries.back();
      entries[faces[face].slot] = moved;
      faces[moved].slot = faces[face].slot;
      entries.pop_back();
    };
    for (uint32_t t = o.firstTriangle; t < o.firstTriangle + o.triangleCount; ++t) {
      Vector3 n = world.TriangleNormal(t);
      PlaneAlignment alignment;
      if (n.y >= cosHorizontal)
        alignment = PlaneAlignment::Horizontal;
      else if (std::fabs(n.y) <= sinVertical)
        alignment = PlaneAlignment::Vertical;
      else
        continue;
      const Vector3* p = &positions[t * 3];
      float area = 0.5f * Vector3::Cross(p[1] - p[0], p[2] - p[0]).magnitude();
      float offset = Vector3::Dot(n, p[0]);
      // Starting at faces.size() stands for "no match". Taking the lowest matching index makes the
      // result independent of the order inside the buckets, which unlist changes.
      uint32_t same = static_cast<uint32_t>(faces.size());
      for (int dOffset = -1; dOffset <= 1; ++dOffset)
        for (int dx = -1; dx <= 1; ++dx)
          for (int dz = -1; dz <= 1; ++dz) {
            // Looks in 27 buckets, the triangle's own and its neighbours. Normals 2° apart differ
            // by at most about 0.035 in x or z, less than the 0.04 step, so one bucket either way
            // is enough.
            auto it = buckets.find(key(offset, n, dOffset, dx, dz));
            if (it == buckets.end()) continue;
            for (uint32_t fi : it->second) {
              const Face& f = faces[fi];
              if (fi < same && Vector3::Dot(f.normalSum.normalized(), n) >= cosSameFace &&
                  std::fabs(f.offset - offset) < 0.01f)
                same = fi;
            }
          }
      if (same == faces.size()) {
        faces.push_back({n * area, offset, area, alignment, {t}});
        list(same);
      } else {
        Face& f = faces[same];
        f.normalSum += n * area;
        f.area += area;
        f.triangles.push_back(t);
        // The joined triangle may have tilted the average normal into another bucket; left where
        // it was, the face could be missed by later triangles. unlist must run first because it
        // reads the old bucket and slot, which list overwrites.
        if (key(f.offset, f.normalSum.normalized(), 0, 0, 0) != f.bucket) {
          unlist(same);
          list(same);
        }
      }
    }
    // Uses the same index for the world's object and its description, so the two lists must stay
    // in the same order.
    const engine::Quaternion rotation = world.description().objects[oi].rotation;
    for (const Face& f : faces) {
      // Compares the area of the whole face, so small triangles count together; a 20 cm by 20 cm
      // face is about the smallest accepted. Triangles of rejected faces keep -1 in
      // _trianglePlane.
      if (f.area < kMinPlaneArea) continue;
      PlaneCandidate c;
      c.object = oi;
      c.alignment = f.alignment;
      c.normal = f.normalSum.normalized();
      c.area = f.area;
      if (f.alignment == PlaneAlignment::Horizontal) {
        // The grid follows the object's own x axis, so its cells turn with the object. If that
        // axis is parallel to the normal the projection vanishes, and the world's x axis is used
        // instead.
        c.axisU = Vector3::ProjectOnPlane(rotation * Vector3::right(), c.normal).normalized();
        if (c.axisU.sqrMagnitude() == 0.0f) c.axisU = Vector3::ProjectOnPlane(Vector3::right(), c.normal).normalized();
      } else {
        // Runs level along the wall. axisV then points downward, so row 0 of a vertical grid is at
        // the top.
        c.axisU = Vector3::Cross(Vector3::up(), c.normal).normalized();
      }
      c.axisV = Vector3::Cross(c.axisU, c.normal).normalized();
      float minU = 1e30f, maxU = -1e30f, minV = 1e30f, maxV = -1e30f, w = 0.0f;
      for (uint32_t t : f.triangles)
        for (int k = 0; k < 3; ++k) {
          Vector3 p = positions[t * 3 + k];
          float u = Vector3::Dot(p, c.axisU), v = Vector3::Dot(p, c.axisV);
          minU = std::min(minU, u), maxU = std::max(maxU, u);
          minV = std::min(minV, v), maxV = std::max(maxV, v);
          w += Vector3::Dot(p, c.normal);
        }
      // Averages the height along the normal over all corners, since merged triangles may differ
      // slightly in offset.
      w /= static_cast<float>(f.triangles.size() * 3);
      // The small subtraction stops rounding from adding a cell: a 1 m extent that comes out as
      // 10.000001 cells still gives 10. The upper clamp limits a grid to 50 m per axis; points
      // beyond it fall into the edge cells in PlaneCellAt.
      c.cellsU = std::clamp(static_cast<int>(std::ceil((maxU - minU) / kPlaneCellSize - 1e-3f)), 1, kMaxCellsPerAxis);
      c.cellsV = std::clamp(static_cast<int>(std::ceil((maxV - minV) / kPlaneCellSize - 1e-3f)), 1, kMaxCellsPerAxis);
      c.gridOrigin = c.axisU * minU + c.axisV * minV + c.normal * w;
      // Candidates take consecutive ranges of one numbering, so a single set indexed by cell can
      // cover every plane.
      c.firstCell = _planeCells;
      _planeCells += static_cast<uint32_t>(c.cellsU * c.cellsV);
      int index = static_cast<int>(_planes.size());
      for (uint32_t t : f.triangles) _trianglePlane[t] = index;
      _planes.push_back(c);
    }
  }
}

uint32_t WorldSurfaces::PlaneCellAt(int plane, Vector3 point) const {
  const PlaneCandidate& c = _planes[plane];
  Vector3 d = point - c.gridOrigin;
  // Cells are numbered row by row along axisU. With cellsU = 10, a point 0.37 m along U and 0.12 m
  // along V is in column 3, row 1, which is firstCell + 13.
  int u = std::clamp(static_cast<int>(std::floor(Vector3::Dot(d, c.axisU) / kPlaneCellSize)), 0, c.cellsU - 1);
  int v = std::clamp(static_cast<int>(std::floor(Vector3::Dot(d, c.axisV) / kPlaneCellSize)), 0, c.cellsV - 1);
  return c.firstCell + static_cast<uint32_t>(v * c.cellsU + u);
}

void WorldSurfaces::BuildMeshPatches(const World& world) {
  _patches.clear();
  _blocks.clear();
  _patchVertices.clear();
  _cellIndex.clear();
  auto positions = world.positions();
  const auto& objects = world.objects();
  const auto& descriptions = world.description().objects;

  // The solids whose touching faces are hidden: closed convex shapes, but not one that holds the
  // camera's start (a room modelled as a box seen from inside).
  std::vector<Solid> solids;
  const Vector3 start = world.description().camera.position;
  for (uint32_t oi = 0; oi < objects.size(); ++oi) {
    const WorldObject& o = objects[oi];
    // An object without a description is treated as a quad, which is not a closed solid and so
    // hides nothing.
    const ShapeKind shape = oi < descriptions.size() ? descriptions[oi].shape : ShapeKind::Quad;
    if (Excluded(o) || o.triangleCount == 0 ||
        (shape != ShapeKind::Box && shape != ShapeKind::Cylinder && shape != ShapeKind::Sphere))
      continue;
    Solid solid;
    solid.object = oi;
    solid.min = Vector3{1e30f, 1e30f, 1e30f};
    solid.max = Vector3{-1e30f, -1e30f, -1e30f};
    bool holdsStart = true;
    for (uint32_t t = o.firstTriangle; t < o.firstTriangle + o.triangleCount; ++t) {
      const Vector3 n = world.TriangleNormal(t);
      const float d = Vector3::Dot(n, positions[t * 3]);
      for (int k = 0; k < 3; ++k) {
        solid.min = Vector3::Min(solid.min, positions[t * 3 + k]);
        solid.max = Vector3::Max(solid.max, positions[t * 3 + k]);
      }
      // A zero normal must not become a plane: every point satisfies it in both directions, so
      // CutAway would keep the whole remainder as outside and hide nothing.
      if (n.sqrMagnitude() < 0.5f) continue;
      const bool known = std::any_of(solid.planes.begin(), solid.planes.end(), [&](const auto& plane) {
        return Vector3::Dot(plane.first, n) > 1.0f - 1e-6f &&
               std::fabs(plane.second - d) <= 1e-6f * (1.0f + std::fabs(d));
      });
      if (!known) solid.planes.emplace_back(n, d);
      // Being strictly beyond one face is enough to be outside a convex solid. A start exactly on
      // the surface still counts as held, and that solid is left out.
      if (Vector3::Dot(n, start) > d) holdsStart = false;
    }
    if (!holdsStart && !solid.planes.empty()) solids.push_back(std::move(solid));
  }
  // A stand-in triangle across each solid's bounds finds the solids near a piece of surface.
  std::vector<Vector3> standIns;
  for (const Solid& s : solids) {
    Vector3 lo = s.min, hi = s.max, size = hi - lo;
    // Widens the bounds by a thousandth of the longest side plus 1 mm, so 3 mm for a 2 m box, to
    // find solids that only touch the surface.
    const float margin = 1e-3f * std::max(size.x, std::max(size.y, size.z)) + kTouching;
    lo -= Vector3{margin, margin, margin};
    hi += Vector3{margin, margin, margin};
    // Two of the corners are opposite corners of the widened box, so the triangle's bounds equal
    // that box. One triangle per solid, in order, makes the index returned by the query an index
    // into `solids`.
    standIns.insert(standIns.end(), {lo, hi, Vector3{hi.x, lo.y, hi.z}});
  }
  const engine::TriangleBvh solidIndex = engine::TriangleBvh::FromTriangles(standIns);

  // Every triangle is cut into the cells it crosses, slab by slab along x, then y, then z, so
  // that the work follows the cells it touches; each piece loses what other solids hide.
  struct Piece {
    uint64_t block, cell;
    uint32_t object, triangle;
    uint32_t firstVertex, vertexCount;
  };
  std::vector<Piece> pieces;
  std::vector<Vector3> vertices;
  std::vector<uint32_t> near;
  std::vector<Polygon> parts;
  for (uint32_t oi = 0; oi < objects.size(); ++oi) {
    const WorldObject& o = objects[oi];
    if (Excluded(o)) continue;
    for (uint32_t t = o.firstTriangle; t < o.firstTriangle + o.triangleCount; ++t) {
      const Vector3* p = &positions[t * 3];
      const Vector3 normal = world.TriangleNormal(t);
      Vector3 tmin = Vector3::Min(p[0], Vector3::Min(p[1], p[2])), tmax = Vector3::Max(p[0], Vector3::Max(p[1], p[2]));
      near.clear();
      const Vector3 pad{2.0f * kTouching, 2.0f * kTouching, 2.0f * kTouching};
      solidIndex.QueryAabb(tmin - pad, tmax + pad, [&](uint32_t s, const Vector3&, const Vector3&, const Vector3&) {
        if (solids[s].object != oi) near.push_back(s);
      });
      // Six clips add at most six corners to a triangle, giving 9, so 16 entries suffice.
      Vector3 bufX[16], bufY[16], bufZ[16], tmp[16];
      int x0, x1;
      CellRange(p, 3, 0, normal.x, x0, x1);
      for (int x = x0; x <= x1; ++x) {
        int n = ClipAxis(p, 3, tmp, 0, x * kMeshCellSize, -1.0f);
        n = ClipAxis(tmp, n, bufX, 0, (x + 1) * kMeshCellSize, 1.0f);
        if (n < 3) continue;
        // The inner clips overwrite n, so the slab's own corner count is kept for the next y. ny
        // does the same for z.
        const int nx = n;
        int y0, y1;
        // The range comes from the slab already clipped in x, not from the whole triangle, which
        // keeps a long diagonal triangle from visiting all the cells of its bounding box.
        CellRange(bufX, nx, 1, normal.y, y0, y1);
        for (int y = y0; y <= y1; ++y) {
          n = ClipAxis(bufX, nx, tmp, 1, y * kMeshCellSize, -1.0f);
          n = ClipAxis(tmp, n, bufY, 1, (y + 1) * kMeshCellSize, 1.0f);
          if (n < 3) continue;
          const int ny = n;
          int z0, z1;
          CellRange(bufY, ny, 2, normal.z, z0, z1);
          for (int z = z0; z <= z1; ++z) {
            n = ClipAxis(bufY, ny, tmp, 2, z * kMeshCellSize, -1.0f);
            n = ClipAxis(tmp, n, bufZ, 2, (z + 1) * kMeshCellSize, 1.0f);
            if (n < 3) continue;
            parts.assign(1, Polygon(bufZ, bufZ + n));
            Vector3 pmin = bufZ[0], pmax = bufZ[0];
            for (int i = 1; i < n; ++i) pmin = Vector3::Min(pmin, bufZ[i]), pmax = Vector3::Max(pmax, bufZ[i]);
            // `near` was gathered for the whole triangle, so a solid may be far from this cell's
            // piece. The bounds test skips it before the costlier cut.
            for (uint32_t s : near) {
              const Solid& solid = solids[s];
              bool apart = false;
              for (int a = 0; a < 3; ++a)
                apart = apart || pmax[a] < solid.min[a] - 2.0f * kTouching || pmin[a] > solid.max[a] + 2.0f * kTouching;
              if (apart) continue;
              CutAway(parts, solid, normal);
              if (parts.empty()) break;
            }
            const uint32_t first = static_cast<uint32_t>(vertices.size());
            for (const Polygon& part : parts)
              for (size_t i = 1; i + 1 < part.size(); ++i) {
                // Skips fan triangles smaller than about half a square millimetre (5e-7 m²).
                if (Vector3::Cross(part[i] - part[0], part[i + 1] - part[0]).sqrMagnitude() < 1e-12f) continue;
                vertices.insert(vertices.end(), {part[0], part[i], part[i + 1]});
              }
            // A fully hidden piece is not recorded, which is why MeshPatchAt can return -1 on a
            // face that does exist.
            if (vertices.size() == first) continue;
            pieces.push_back({Pack(BlockOf(x), BlockOf(y), BlockOf(z)), Pack(x, y, z), oi, t, first,
                              static_cast<uint32_t>(vertices.size()) - first});
          }
        }
      }
    }
  }

  // Pieces of one object's face in one cell become one patch; the patches of a block, and of a
  // cell within it, end up next to each other.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    // The block must come first, since cells of one block are not adjacent in cell order. A
    // triangle gives at most one piece per cell, so no two pieces compare equal and the order is
    // reproducible.
    return std::tie(a.block, a.cell, a.object, a.triangle) < std::tie(b.block, b.cell, b.object, b.triangle);
  });
  _patchVertices.reserve(vertices.size());
  auto unpack = [](uint64_t key, int c[3]) {
    c[0] = static_cast<int>((key >> 42) & 0x1FFFFF) - kKeyBias;
    c[1] = static_cast<int>((key >> 21) & 0x1FFFFF) - kKeyBias;
    c[2] = static_cast<int>(key & 0x1FFFFF) - kKeyBias;
  };
  // Marks the pieces of the current group, one object in one cell, that already belong to a patch.
  std::vector<uint8_t> taken;
  for (size_t i = 0; i < pieces.size();) {
    size_t end = i;
    while (end < pieces.size() && pieces[end].cell == pieces[i].cell && pieces[end].object == pieces[i].object) ++end;
    int block[3];
    unpack(pieces[i].block, block);
    // Because of the sort, a change of block or cell means a new one begins, so comparing with the
    // last entry is enough and its patches stay contiguous.
    if (_blocks.empty() || _blocks.back().x != block[0] || _blocks.back().y != block[1] || _blocks.back().z != block[2])
      _blocks.push_back({block[0], block[1], block[2], static_cast<uint32_t>(_patches.size()), 0});
    if (_cellIndex.empty() || _cellIndex.back().key != pieces[i].cell)
      _cellIndex.push_back({pieces[i].cell, static_cast<uint32_t>(_patches.size()), 0});
    taken.assign(end - i, 0);
    for (size_t a = i; a < end; ++a) {
      if (taken[a - i]) continue;
      const Vector3 normal = world.TriangleNormal(pieces[a].triangle);
      const float offset = Vector3::Dot(normal, positions[pieces[a].triangle * 3]);
      MeshPatch patch{static_cast<uint32_t>(_blocks.size() - 1), pieces[a].object, normal,
                      static_cast<uint32_t>(_patchVertices.size()), 0};
      for (size_t b = a; b < end; ++b) {
        if (taken[b - i]) continue;
        const Vector3 n = world.TriangleNormal(pieces[b].triangle);
        const float d = Vector3::Dot(n, positions[pieces[b].triangle * 3]);
        // Pieces are compared with the patch's first piece, not with a running average, so a
        // curved surface cannot drift into one patch. The limits are about 0.8° and 0.1 mm.
        if (Vector3::Dot(n, normal) < 0.9999f || std::fabs(d - offset) > 1e-4f) continue;
        taken[b - i] = 1;
        _patchVertices.insert(_patchVertices.end(), vertices.begin() + pieces[b].firstVertex,
                              vertices.begin() + pieces[b].firstVertex + pieces[b].vertexCount);
      }
      patch.vertexCount = static_cast<uint32_t>(_patchVertices.size()) - patch.firstVertex;
      _patches.push_back(patch);
      ++_blocks.back().patchCount;
      ++_cellIndex.back().patchCount;
    }
    i = end;
  }
  // The entries were made in block order, but PatchIn's binary search needs key order. Cell (1, 0,
  // 0) in block (0, 0, 0) was added before cell (0, 0, 4) in block (0, 0, 1), yet its key is
  // larger. Moving entries is harmless because firstPatch is an absolute index.
  std::sort(_cellIndex.begin(), _cellIndex.end(), [](const CellEntry& a, const CellEntry& b) { return a.key < b.key; });
  _patches.shrink_to_fit();
  _blocks.shrink_to_fit();
  _cellIndex.shrink_to_fit();
}

int WorldSurfaces::PatchIn(uint64_t cellKey, Vector3 normal, uint32_t object) const {
  auto it = std::lower_bound(_cellIndex.begin(), _cellIndex.end(), cellKey,
                             [](const CellEntry& e, uint64_t key) { return e.key < key; });
  if (it == _cellIndex.end() || it->key != cellKey) return -1;
  int best = -1;
  // The normal must be within about 8° of the patch's; among those that are, the closest wins, and
  // the earliest on a tie.
  float bestDot = 0.99f;
  for (uint32_t i = it->firstPatch; i < it->firstPatch + it->patchCount; ++i) {
    const MeshPatch& patch = _patches[i];
    if (patch.object != object) continue;
    const float dot = Vector3::Dot(patch.normal, normal);
    if (dot > bestDot) bestDot = dot, best = static_cast<int>(i);
  }
  return best;
}

int WorldSurfaces::MeshPatchAt(Vector3 point, Vector3 normal, uint32_t object) const {
  uint64_t tried[3];
  int count = 0;
  // The cell in front first: that is where a face on a cell boundary lives.
  for (float along : {0.005f, 0.0f, -0.005f}) {
    // Steps 5 mm along the normal, so a hit point slightly off the face through rounding still
    // finds its cell. At y = 0 facing up the first probe lands in cell 0, and facing down in cell
    // -1, as CellRange assigned them.
    const Vector3 q = point + normal * along;
    const uint64_t key = Pack(CellOf(q.x), CellOf(q.y), CellOf(q.z));
    // Away from a boundary the three probes usually share one cell, which is then searched only
    // once.
    if (std::find(tried, tried + count, key) != tried + count) continue;
    tried[count++] = key;
    if (int patch = PatchIn(key, normal, object); patch >= 0) return patch;
  }
  return -1;
}

// Counts capacity, the memory actually reserved, rather than the elements in use. The plane
// candidates and their triangle table are not included.
size_t WorldSurfaces::meshBytes() const {
  return _patches.capacity() * sizeof(MeshPatch) + _blocks.capacity() * sizeof(MeshBlockPatches) +
         _patchVertices.capacity() * sizeof(Vector3) + _cellIndex.capacity() * sizeof(CellEntry);
}

}  // namespace arplatform::sim
