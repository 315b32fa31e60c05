/*
 * Derives from the world's triangles what the sensors can discover: flat faces with a grid of
 * cells on each, and the surface cut into cubic mesh cells grouped in blocks. Planes are found per
 * object by grouping triangles of like normal and offset; mesh cells come from clipping each
 * triangle against the cells it touches. Both number their cells consecutively, and the lookups
 * turn a point back into such a number using the grids stored while building. The world's objects,
 * positions and normals must be complete before Build runs.
 */
#include "arplatform/sim/world_surfaces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "arplatform/semantic_channels.h"
#include "arplatform/sim/world.h"

namespace arplatform::sim {

using engine::Vector3;

namespace {

constexpr float kMinPlaneArea = 0.04f;  // m²: smaller faces are never detected
// Bounds one plane to 500 × 500 = 250,000 cells.
constexpr int kMaxCellsPerAxis = 500;
constexpr int kMaxMeshGridPerAxis = 512;  // 128 m of meshed space along each axis

// Sky objects contribute neither planes nor mesh cells.
bool Excluded(const WorldObject& o) {
  static const uint32_t sky = 1u << SemanticChannelIndex("sky");
  return (o.channelMask & sky) != 0;
}

// Sutherland–Hodgman clip of a convex polygon against the half-space sign·p[axis] <= sign·limit.
int ClipAxis(const Vector3* in, int n, Vector3* out, int axis, float limit, float sign) {
  // Writes the clipped polygon to `out` and returns its corner count, 0 when nothing remains. `in`
  // and `out` must be different buffers. Clipping a convex polygon by one plane adds at most one
  // corner, so `out` needs room for n + 1.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const Vector3& a = in[i];
    const Vector3& b = in[(i + 1) % n];
    float da = sign * (a[axis] - limit), db = sign * (b[axis] - limit);
    if (da <= 0.0f) out[m++] = a;
    // Strict signs on both sides: a corner exactly on the plane was already copied above and would
    // otherwise be emitted twice.
    if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
      // Signed distances -1 and 3 give t = -1 / -4 = 0.25, a quarter of the way from a to b.
      float t = da / (da - db);
      Vector3 p = a + (b - a) * t;
      // Set exactly, so that rounding in the interpolation cannot leave the new corner slightly
      // off the cell face.
      p[axis] = limit;
      out[m++] = p;
    }
  }
  return m;
}

}  // namespace

void WorldSurfaces::Build(const World& world) {
  BuildPlanes(world);
  BuildMeshCells(world);
}

void WorldSurfaces::BuildPlanes(const World& world) {
  const float cosHorizontal = std::cos(10.0f * engine::Mathf::Deg2Rad);
  const float sinVertical = std::sin(10.0f * engine::Mathf::Deg2Rad);
  const float cosSameFace = std::cos(2.0f * engine::Mathf::Deg2Rad);
  _planes.clear();
  // -1 stays for triangles that end up in no plane.
  _trianglePlane.assign(world.triangleCount(), -1);
  _planeCells = 0;
  auto positions = world.positions();

  for (uint32_t oi = 0; oi < world.objects().size(); ++oi) {
    const WorldObject& o = world.objects()[oi];
    if (!o.detectPlanes || Excluded(o)) continue;
    struct Face {
      Vector3 normalSum;
      float offset;
      float area;
      PlaneAlignment alignment;
      std::vector<uint32_t> triangles;
    };
    std::vector<Face> faces;
    for (uint32_t t = o.firstTriangle; t < o.firstTriangle + o.triangleCount; ++t) {
      Vector3 n = world.TriangleNormal(t);
      PlaneAlignment alignment;
      // Horizontal means within 10° of straight up, so undersides and ceilings, with n.y near -1,
      // match neither test and are skipped. Vertical allows a 10° lean either way.
      if (n.y >= cosHorizontal)
        alignment = PlaneAlignment::Horizontal;
      else if (std::fabs(n.y) <= sinVertical)
        alignment = PlaneAlignment::Vertical;
      else
        continue;
      const Vector3* p = &positions[t * 3];
      float area = 0.5f * Vector3::Cross(p[1] - p[0], p[2] - p[0]).magnitude();
      float offset = Vector3::Dot(n, p[0]);
      auto same = std::find_if(faces.begin(), faces.end(), [&](const Face& f) {
        // A triangle joins the first face within 2° and 1 cm. Adjacency is not required, so
        // separate coplanar parts of one object form a single plane. The offset compared is that
        // of the face's first triangle.
        return Vector3::Dot(f.normalSum.normalized(), n) >= cosSameFace && std::fabs(f.offset - offset) < 0.01f;
      });
      if (same == faces.end()) {
        // Normals are summed weighted by area, so slivers hardly tilt the face's direction.
        faces.push_back({n * area, offset, area, alignment, {t}});
      } else {
        same->normalSum += n * area;
        same->area += area;
        same->triangles.push_back(t);
      }
    }
    const engine::Quaternion rotation = world.description().objects[oi].rotation;
    for (const Face& f : faces) {
      // 0.04 m² is a 20 cm square. The area is the sum over the whole face, so many small
      // triangles can still qualify together.
      if (f.area < kMinPlaneArea) continue;
      PlaneCandidate c;
      c.object = oi;
      c.alignment = f.alignment;
      c.normal = f.normalSum.normalized();
      c.area = f.area;
      if (f.alignment == PlaneAlignment::Horizontal) {
        // Follows the object's own rotation, so the cell grid of a turned table lines up with its
        // edges.
        c.axisU = Vector3::ProjectOnPlane(rotation * Vector3::right(), c.normal).normalized();
        // If the rotation turns the object's right axis onto the normal, its projection vanishes,
        // and the world's right axis stands in.
        if (c.axisU.sqrMagnitude() == 0.0f) c.axisU = Vector3::ProjectOnPlane(Vector3::right(), c.normal).normalized();
      } else {
        // For a vertical face U runs level, and V = U × normal then points down, so rows count
        // from the top edge.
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
          // Averaging the heights of all corners along the normal places the grid in the middle of
          // the small offsets the grouping tolerates.
          w += Vector3::Dot(p, c.normal);
        }
      w /= static_cast<float>(f.triangles.size() * 3);
      // The small subtraction keeps rounding from adding a cell: an extent of 4.0005 cells gives
      // 4, not 5. Even a very thin face gets one.
      c.cellsU = std::clamp(static_cast<int>(std::ceil((maxU - minU) / kPlaneCellSize - 1e-3f)), 1, kMaxCellsPerAxis);
      c.cellsV = std::clamp(static_cast<int>(std::ceil((maxV - minV) / kPlaneCellSize - 1e-3f)), 1, kMaxCellsPerAxis);
      c.gridOrigin = c.axisU * minU + c.axisV * minV + c.normal * w;
      // Cell numbers run on from plane to plane, so one number identifies both the plane and the
      // cell.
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
  // Clamping puts points on the far edge, or beyond the grid, into the nearest border cell. With
  // 10 cells per row, u = 3 and v = 2 give firstCell + 23.
  int u = std::clamp(static_cast<int>(std::floor(Vector3::Dot(d, c.axisU) / kPlaneCellSize)), 0, c.cellsU - 1);
  int v = std::clamp(static_cast<int>(std::floor(Vector3::Dot(d, c.axisV) / kPlaneCellSize)), 0, c.cellsV - 1);
  return c.firstCell + static_cast<uint32_t>(v * c.cellsU + u);
}

void WorldSurfaces::BuildMeshCells(const World& world) {
  _cells.clear();
  _blocks.clear();
  _cellVertices.clear();
  _cellGrid.clear();
  auto positions = world.positions();
  // Inverted start bounds: if no triangle contributes, lo stays above hi and the function returns
  // with an empty grid, which CellIndex answers with -1.
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const WorldObject& o : world.objects()) {
    if (Excluded(o)) continue;
    for (uint32_t i = o.firstTriangle * 3; i < (o.firstTriangle + o.triangleCount) * 3; ++i) {
      lo = Vector3::Min(lo, positions[i]);
      hi = Vector3::Max(hi, positions[i]);
    }
  }
  if (lo.x > hi.x) return;
  for (int a = 0; a < 3; ++a) {
    _gridMin[a] = static_cast<int>(std::floor(lo[a] / kMeshCellSize));
    int top = static_cast<int>(std::floor(hi[a] / kMeshCellSize));
    // Both end cells count, hence the + 1. A larger world is cut off 512 cells from its low
    // corner, and triangle parts beyond are left out below.
    _gridDims[a] = std::clamp(top - _gridMin[a] + 1, 1, kMaxMeshGridPerAxis);
  }

  // Clip every triangle into the cells its bounds touch, keyed by (block, cell) so that the
  // cells of one block end up next to each other.
  using Key = std::tuple<int, int, int, int, int, int>;
  std::map<Key, std::vector<Vector3>> pieces;
  // The small addition keeps a cell that starts on a block border from rounding into the block
  // before it: 2.99999 still becomes 3. floor, unlike truncation, also suits negative cells.
  auto blockOf = [](int c) { return static_cast<int>(std::floor(c * kMeshCellSize / kMeshBlockSize + 1e-4f)); };
  for (const WorldObject& o : world.objects()) {
    if (Excluded(o)) continue;
    for (uint32_t t = o.firstTriangle; t < o.firstTriangle + o.triangleCount; ++t) {
      const Vector3* p = &positions[t * 3];
      Vector3 tmin = Vector3::Min(p[0], Vector3::Min(p[1], p[2])), tmax = Vector3::Max(p[0], Vector3::Max(p[1], p[2]));
      int c0[3], c1[3];
      for (int a = 0; a < 3; ++a) {
        c0[a] = std::max(_gridMin[a], static_cast<int>(std::floor(tmin[a] / kMeshCellSize)));
        c1[a] = std::min(_gridMin[a] + _gridDims[a] - 1, static_cast<int>(std::floor(tmax[a] / kMeshCellSize)));
      }
      for (int z = c0[2]; z <= c1[2]; ++z)
        for (int y = c0[1]; y <= c1[1]; ++y)
          for (int x = c0[0]; x <= c1[0]; ++x) {
            // Three corners plus at most one for each of six clips make 9, within the 12 slots.
            Vector3 bufA[12] = {p[0], p[1], p[2]}, bufB[12];
            int n = 3;
            const int cell[3] = {x, y, z};
            for (int a = 0; a < 3 && n >= 3; ++a) {
              // The first clip keeps what lies above the cell's low face, the second what lies
              // below its high face. Clipping in pairs returns the polygon to bufA for the next
              // axis.
              n = ClipAxis(bufA, n, bufB, a, cell[a] * kMeshCellSize, -1.0f);
              n = ClipAxis(bufB, n, bufA, a, (cell[a] + 1) * kMeshCellSize, 1.0f);
            }
            if (n < 3) continue;
            auto& out = pieces[{blockOf(x), blockOf(y), blockOf(z), x, y, z}];
            // Fans the convex polygon out from corner 0: five corners give three triangles.
            for (int i = 1; i + 1 < n; ++i) {
              // The cross product's length is twice the area, so pieces under about 5e-7 m² are
              // dropped.
              if (Vector3::Cross(bufA[i] - bufA[0], bufA[i + 1] - bufA[0]).sqrMagnitude() < 1e-12f) continue;
              out.insert(out.end(), {bufA[0], bufA[i], bufA[i + 1]});
            }
          }
    }
  }

  // 0 marks an empty cell; filled ones store their index plus one.
  _cellGrid.assign(static_cast<size_t>(_gridDims[0]) * _gridDims[1] * _gridDims[2], 0);
  for (auto& [key, vertices] : pieces) {
    // The map entry was made before slivers were dropped, so it can be left without vertices.
    if (vertices.empty()) continue;
    auto [bx, by, bz, x, y, z] = key;
    // Keys arrive sorted by block first, so comparing with the last block is enough to know when a
    // new one starts.
    if (_blocks.empty() || _blocks.back().x != bx || _blocks.back().y != by || _blocks.back().z != bz)
      _blocks.push_back({bx, by, bz, {}});
    MeshCell cell{x,
                  y,
                  z,
                  static_cast<uint32_t>(_blocks.size() - 1),
                  static_cast<uint32_t>(_cellVertices.size()),
                  static_cast<uint32_t>(vertices.size())};
    _cellVertices.insert(_cellVertices.end(), vertices.begin(), vertices.end());
    _blocks.back().cells.push_back(static_cast<uint32_t>(_cells.size()));
    size_t g =
        (static_cast<size_t>(z - _gridMin[2]) * _gridDims[1] + (y - _gridMin[1])) * _gridDims[0] + (x - _gridMin[0]);
    _cells.push_back(cell);
    // Read after the push, so the size is already the cell's index plus one.
    _cellGrid[g] = static_cast<uint32_t>(_cells.size());
  }
}

// Gives -1 for a point outside the grid or in a cell without surface. The index order, x fastest
// and then y and z, must match the one used when filling the grid.
int WorldSurfaces::CellIndex(Vector3 p) const {
  if (_cellGrid.empty()) return -1;
  int c[3];
  for (int a = 0; a < 3; ++a) {
    c[a] = static_cast<int>(std::floor(p[a] / kMeshCellSize)) - _gridMin[a];
    if (c[a] < 0 || c[a] >= _gridDims[a]) return -1;
  }
  uint32_t v = _cellGrid[(static_cast<size_t>(c[2]) * _gridDims[1] + c[1]) * _gridDims[0] + c[0]];
  return static_cast<int>(v) - 1;
}

// A point on a surface along a cell border can round into the empty neighbour. The lookup is
// therefore repeated 5 mm behind the surface and then 5 mm in front before giving up with -1.
int WorldSurfaces::MeshCellAt(Vector3 point, Vector3 normal) const {
  int c = CellIndex(point);
  if (c < 0) c = CellIndex(point - normal * 0.005f);
  if (c < 0) c = CellIndex(point + normal * 0.005f);
  return c;
}

}  // namespace arplatform::sim
