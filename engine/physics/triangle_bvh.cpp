// Ray casts through a TriangleBvh: four child boxes and four triangles per SIMD step.
#include "engine/physics/triangle_bvh.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics_internal {

namespace {

// Barycentric slack at triangle edges: a ray through the seam of two meshes (neighbouring mesh
// blocks, whose shared edge rounds differently in each) must not slip between them.
constexpr float kEdgeSlack = 1e-6f;

// Inverts one direction component and keeps its sign, which Raycast uses to choose near and far
// planes. Components below 1e-20 in size become ±1e30, and a negative zero counts as positive.
inline float SafeInverse(float d) {
  // A huge finite value instead of infinity keeps 0 × inverse from turning into NaN.
  if (std::fabs(d) < 1e-20f) return d < 0.0f ? -1e30f : 1e30f;
  return 1.0f / d;
}

}  // namespace

// Tests the four lanes of one block and moves best, bestBlock and bestLane to a hit with 0 <= t <=
// best; without one they stay as they were, so Raycast can carry the same three from block to
// block. The SSE2 and scalar branches use the same formulas and slack and must be changed
// together.
void TriangleBvh::TestBlock(const TriBlock& t, uint32_t block, Vector3 o, Vector3 d, Sides sides, float& best,
                            uint32_t& bestBlock, int& bestLane) {
  // Möller–Trumbore on four triangles at once; a positive determinant means the front side.
#if defined(__SSE2__)
  const __m128 dx = _mm_set1_ps(d.x), dy = _mm_set1_ps(d.y), dz = _mm_set1_ps(d.z);
  // The aligned loads rely on TriBlock's 16-byte alignment and on each coordinate array being
  // exactly 16 bytes long.
  const __m128 x0 = _mm_load_ps(t.x0), y0 = _mm_load_ps(t.y0), z0 = _mm_load_ps(t.z0);
  const __m128 e1x = _mm_sub_ps(_mm_load_ps(t.x1), x0), e1y = _mm_sub_ps(_mm_load_ps(t.y1), y0),
               e1z = _mm_sub_ps(_mm_load_ps(t.z1), z0);
  const __m128 e2x = _mm_sub_ps(_mm_load_ps(t.x2), x0), e2y = _mm_sub_ps(_mm_load_ps(t.y2), y0),
               e2z = _mm_sub_ps(_mm_load_ps(t.z2), z0);
  // p = d × e2, shared by the determinant and u.
  const __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
  const __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
  const __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
  // det = e1 · (d × e2) = -d · (e1 × e2), so it is positive when the ray runs against the normal.
  // With e1 = x, e2 = y and d = -z it is 1, a front hit.
  const __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  // The zero triangle of an unused lane has determinant 0 and fails under each of the three
  // settings.
  __m128 mask = sides == Sides::Front  ? _mm_cmpgt_ps(det, zero)
                : sides == Sides::Back ? _mm_cmplt_ps(det, zero)
                                       : _mm_cmpneq_ps(det, zero);
  if (_mm_movemask_ps(mask) == 0) return;
  // Lanes with a zero determinant divide to infinity or NaN here, but their mask bits are already
  // clear and later steps only AND into the mask.
  const __m128 invDet = _mm_div_ps(one, det);
  const __m128 sx = _mm_sub_ps(_mm_set1_ps(o.x), x0), sy = _mm_sub_ps(_mm_set1_ps(o.y), y0),
               sz = _mm_sub_ps(_mm_set1_ps(o.z), z0);
  const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz)), invDet);
  // q = s × e1 with s = o - v0, shared by v and t.
  const __m128 qx = _mm_sub_ps(_mm_mul_ps(sy, e1z), _mm_mul_ps(sz, e1y));
  const __m128 qy = _mm_sub_ps(_mm_mul_ps(sz, e1x), _mm_mul_ps(sx, e1z));
  const __m128 qz = _mm_sub_ps(_mm_mul_ps(sx, e1y), _mm_mul_ps(sy, e1x));
  const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz)), invDet);
  const __m128 tt = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), invDet);
  // A u of -5e-7 still counts as a hit and -2e-6 does not. v needs no upper test of its own, since
  // the limits on u and u + v bound it.
  const __m128 low = _mm_set1_ps(-kEdgeSlack), high = _mm_set1_ps(1.0f + kEdgeSlack);
  mask = _mm_and_ps(mask, _mm_and_ps(_mm_cmpge_ps(u, low), _mm_cmple_ps(u, high)));
  mask = _mm_and_ps(mask, _mm_and_ps(_mm_cmpge_ps(v, low), _mm_cmple_ps(_mm_add_ps(u, v), high)));
  mask = _mm_and_ps(mask, _mm_and_ps(_mm_cmpge_ps(tt, zero), _mm_cmple_ps(tt, _mm_set1_ps(best))));
  int bits = _mm_movemask_ps(mask);
  if (bits == 0) return;
  alignas(16) float ts[4];
  _mm_store_ps(ts, tt);
  // The mask compared all lanes with the best on entry, so each lane is checked again as best
  // shrinks. On equal distances the later lane wins.
  for (int l = 0; l < 4; ++l)
    if ((bits & (1 << l)) != 0 && ts[l] <= best) {
      best = ts[l];
      bestBlock = block;
      bestLane = l;
    }
#else
  for (int l = 0; l < 4; ++l) {
    Vector3 v0{t.x0[l], t.y0[l], t.z0[l]};
    Vector3 e1 = Vector3{t.x1[l], t.y1[l], t.z1[l]} - v0, e2 = Vector3{t.x2[l], t.y2[l], t.z2[l]} - v0;
    Vector3 p = Vector3::Cross(d, e2);
    float det = Vector3::Dot(e1, p);
    // In the Both case a NaN determinant gets past this line, but it makes t NaN too and so fails
    // the range test at the end.
    if (sides == Sides::Front ? !(det > 0.0f) : sides == Sides::Back ? !(det < 0.0f) : det == 0.0f) continue;
    float invDet = 1.0f / det;
    Vector3 s = o - v0;
    float u = Vector3::Dot(s, p) * invDet;
    if (u < -kEdgeSlack || u > 1.0f + kEdgeSlack) continue;
    Vector3 q = Vector3::Cross(s, e1);
    float v = Vector3::Dot(d, q) * invDet;
    if (v < -kEdgeSlack || u + v > 1.0f + kEdgeSlack) continue;
    float tt = Vector3::Dot(e2, q) * invDet;
    if (tt >= 0.0f && tt <= best) {
      best = tt;
      bestBlock = block;
      bestLane = l;
    }
  }
#endif
}

// Walks the tree nearest child first, with an explicit stack, and shrinks best at each hit so that
// farther boxes drop out. The direction need not have unit length, and hit is written only when
// the result is true.
bool TriangleBvh::Raycast(Vector3 origin, Vector3 direction, float tMax, Sides sides, RayHit& hit) const {
  if (_nodes.empty()) return false;
  const Vector3 inv{SafeInverse(direction.x), SafeInverse(direction.y), SafeInverse(direction.z)};
  // With the ray's direction signs each axis's near and far planes are known in advance (offsets
  // into Node4: min arrays first, max arrays 12 floats later), so an inverted (unused) box
  // yields an empty interval and no comparison needs a branch.
  const int nearX = inv.x >= 0.0f ? 0 : 12, nearY = inv.y >= 0.0f ? 4 : 16, nearZ = inv.z >= 0.0f ? 8 : 20;
  // An axis's min and max offsets have a fixed sum, so the far one is found by subtraction: nearY
  // = 4 gives farY = 16, and 16 gives 4.
  const int farX = 12 - nearX, farY = 20 - nearY, farZ = 28 - nearZ;
  float best = tMax;
  uint32_t bestBlock = 0;
  int bestLane = -1;
  struct Pending {
    uint32_t child;
    uint32_t count;
    float entry;
  };
  Pending stack[kTriangleBvhStack];
  int top = 0;
#if defined(__SSE2__)
  const __m128 ox = _mm_set1_ps(origin.x), oy = _mm_set1_ps(origin.y), oz = _mm_set1_ps(origin.z);
  const __m128 ix = _mm_set1_ps(inv.x), iy = _mm_set1_ps(inv.y), iz = _mm_set1_ps(inv.z);
#endif
  // Count 0 marks an inner node, so the walk opens node 0. Even a mesh that fits in one leaf has
  // such a root, with that leaf in its first slot.
  Pending current{0, 0, 0.0f};
  for (;;) {
    if (current.count > 0) {
      // Rounds up to whole blocks: 4 triangles take one block, 5 take two.
      const uint32_t end = current.child + (current.count + 3) / 4;
      for (uint32_t b = current.child; b < end; ++b) TestBlock(_blocks[b], b, origin, direction, sides, best, bestBlock, bestLane);
    } else {
      const Node4& node = _nodes[current.child];
      // Indexing on from minX into the other arrays relies on Node4 declaring its six float arrays
      // back to back in this order.
      const float* f = node.minX;
      alignas(16) float entry[4];
      int mask = 0;
#if defined(__SSE2__)
      __m128 nx = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(f + nearX), ox), ix);
      __m128 ny = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(f + nearY), oy), iy);
      __m128 nz = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(f + nearZ), oz), iz);
      __m128 fx = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(f + farX), ox), ix);
      __m128 fy = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(f + farY), oy), iy);
      __m128 fz = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(f + farZ), oz), iz);
      // The zero clips away boxes behind the origin and gives a ray that starts inside a box an
      // entry of 0; best in tFar drops boxes beyond the closest hit so far.
      __m128 tNear = _mm_max_ps(_mm_max_ps(nx, ny), _mm_max_ps(nz, _mm_setzero_ps()));
      __m128 tFar = _mm_min_ps(_mm_min_ps(fx, fy), _mm_min_ps(fz, _mm_set1_ps(best)));
      mask = _mm_movemask_ps(_mm_cmple_ps(tNear, tFar));
      _mm_store_ps(entry, tNear);
#else
      for (int k = 0; k < 4; ++k) {
        float nx = (f[nearX + k] - origin.x) * inv.x, ny = (f[nearY + k] - origin.y) * inv.y;
        float nz = (f[nearZ + k] - origin.z) * inv.z, fx = (f[farX + k] - origin.x) * inv.x;
        float fy = (f[farY + k] - origin.y) * inv.y, fz = (f[farZ + k] - origin.z) * inv.z;
        entry[k] = std::max(std::max(nx, ny), std::max(nz, 0.0f));
        if (entry[k] <= std::min(std::min(fx, fy), std::min(fz, best))) mask |= 1 << k;
      }
#endif
      if (mask != 0) {
        // Go on with the nearest child; queue the others, farthest deepest in the stack.
        Pending found[4];
        int n = 0;
        for (int k = 0; k < 4; ++k) {
          if ((mask & (1 << k)) == 0) continue;
          Pending p{node.child[k], node.count[k], entry[k]};
          int j = n++;
          // Insertion sort by descending entry: distances 2, 5, 3 end up as 5, 3, 2, with the
          // nearest last.
          while (j > 0 && found[j - 1].entry < p.entry) {
            found[j] = found[j - 1];
            --j;
          }
          found[j] = p;
        }
        for (int k = 0; k + 1 < n; ++k) stack[top++] = found[k];
        current = found[n - 1];
        continue;
      }
    }
    // Next queued item still nearer than the best hit.
    bool more = false;
    // best may have shrunk since an item was queued, so its entry is compared again. Items deeper
    // in the stack are not ordered against this one, so a rejected item does not end the search.
    while (top > 0 && !more) {
      current = stack[--top];
      more = current.entry <= best;
    }
    if (!more) break;
  }
  if (bestLane < 0) return false;
  const TriBlock& t = _blocks[bestBlock];
  const int l = bestLane;
  Vector3 v0{t.x0[l], t.y0[l], t.z0[l]}, v1{t.x1[l], t.y1[l], t.z1[l]}, v2{t.x2[l], t.y2[l], t.z2[l]};
  hit.t = best;
  // Lanes follow the tree's order; source leads back to the triangle's number in the input list.
  hit.triangle = t.source[l];
  hit.normal = Vector3::Cross(v1 - v0, v2 - v0);
  return true;
}

}  // namespace engine::physics_internal
