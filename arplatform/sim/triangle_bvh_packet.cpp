// TriangleBvh::RaycastPacket: four rays with a common origin traverse the tree together, each
// node's box and each leaf triangle tested against all four in SSE lanes. With one origin, the
// triangle test's origin terms are the same for every lane and computed once per triangle.
#include <cmath>
#include <limits>

#include "arplatform/sim/triangle_bvh.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace arplatform::sim {

using engine::Vector3;

#if defined(__SSE2__)

// Walks the tree with an explicit stack, keeping in `best` and `tri` the closest distance and
// triangle found so far for each lane. A lane with no hit keeps `tri` at -1, and its entry in
// `hits` is left unwritten on the SSE path.
uint32_t TriangleBvh::RaycastPacket(Vector3 o, const Vector3 d[4], float tMax, BvhHit hits[4], float tMin) const {
  // Written as a negated comparison so that a NaN limit is rejected along with an empty interval.
  // The test runs before the ray-by-ray fallback, so both paths refuse the same input.
  if (_nodes.empty() || !o.IsFinite() || !(tMax > tMin)) return 0;
  for (int i = 0; i < 4; ++i)
    if (!d[i].IsFinite() || d[i].sqrMagnitude() == 0.0f) {
      // Degenerate lanes are rare: answer ray by ray.
      uint32_t mask = 0;
      for (int k = 0; k < 4; ++k)
        if (Raycast(o, d[k], tMax, hits[k], tMin)) mask |= 1u << k;
      return mask;
    }
  // Lane k of each register belongs to ray k, one register per component, so bit k of a movemask
  // speaks for ray k.
  const __m128 dx = _mm_setr_ps(d[0].x, d[1].x, d[2].x, d[3].x);
  const __m128 dy = _mm_setr_ps(d[0].y, d[1].y, d[2].y, d[3].y);
  const __m128 dz = _mm_setr_ps(d[0].z, d[1].z, d[2].z, d[3].z);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 ix = _mm_div_ps(one, dx), iy = _mm_div_ps(one, dy), iz = _mm_div_ps(one, dz);
  const __m128 ox = _mm_mul_ps(_mm_set1_ps(o.x), ix), oy = _mm_mul_ps(_mm_set1_ps(o.y), iy),
               oz = _mm_mul_ps(_mm_set1_ps(o.z), iz);
  // Each lane's search interval is (tMin, best]. It starts at tMax and shrinks with each accepted
  // hit.
  const __m128 vMin = _mm_set1_ps(tMin);
  const __m128 zero = _mm_setzero_ps();
  const __m128 eps = _mm_set1_ps(1e-12f);
  const __m128 signMask = _mm_set1_ps(-0.0f);
  __m128 best = _mm_set1_ps(tMax);
  __m128i tri = _mm_set1_epi32(-1);
  const Vector3 lead = d[0];

  uint32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    // An inner node replaces its own entry by two, so after k levels the stack holds at most k + 1
    // entries. 64 slots therefore need a tree of no more than 63 inner levels.
    const Node& node = _nodes[stack[--top]];
    __m128 x0 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(node.min.x), ix), ox);
    __m128 x1 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(node.max.x), ix), ox);
    __m128 y0 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(node.min.y), iy), oy);
    __m128 y1 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(node.max.y), iy), oy);
    __m128 z0 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(node.min.z), iz), oz);
    __m128 z1 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(node.max.z), iz), oz);
    // Slab test: the latest entry and earliest exit over the three axes, clamped to tMin and to
    // the lane's best hit. Boxes that begin beyond a lane's current hit drop out for that lane.
    __m128 tn = _mm_max_ps(_mm_max_ps(_mm_min_ps(x0, x1), _mm_min_ps(y0, y1)), _mm_max_ps(_mm_min_ps(z0, z1), vMin));
    __m128 tf = _mm_min_ps(_mm_min_ps(_mm_max_ps(x0, x1), _mm_max_ps(y0, y1)), _mm_min_ps(_mm_max_ps(z0, z1), best));
    // A node is skipped when its interval is empty in all four lanes; one live lane is enough to
    // descend.
    if (_mm_movemask_ps(_mm_cmple_ps(tn, tf)) == 0) continue;

    if (node.count == 0) {
      // Visit the child nearer along the lead ray first (pushed last).
      uint32_t a = node.index, b = node.index + 1;
      const Node& na = _nodes[a];
      const Node& nb = _nodes[b];
      // Min plus max is twice the centre, which is enough here because only the sign of the dot
      // product is used. The order changes how early `best` shrinks; both children are still
      // pushed.
      Vector3 toB = (nb.min + nb.max) - (na.min + na.max);
      if (Vector3::Dot(toB, lead) < 0.0f) std::swap(a, b);
      stack[top++] = b;
      stack[top++] = a;
      continue;
    }
    for (uint32_t i = node.index, e = node.index + node.count; i < e; ++i) {
      const Tri& t = _tris[i];
      const __m128 e1x = _mm_set1_ps(t.e1.x), e1y = _mm_set1_ps(t.e1.y), e1z = _mm_set1_ps(t.e1.z);
      const __m128 e2x = _mm_set1_ps(t.e2.x), e2y = _mm_set1_ps(t.e2.y), e2z = _mm_set1_ps(t.e2.z);
      // p = d × e2; det = e1 · p
      __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
      __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
      __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
      __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
      // Clearing the sign bit gives |det|, which accepts triangles from either side and excludes
      // lanes nearly parallel to the triangle.
      __m128 valid = _mm_cmpgt_ps(_mm_andnot_ps(signMask, det), eps);
      if (_mm_movemask_ps(valid) == 0) continue;
      // Lanes with a tiny determinant may produce infinities here. They do no harm, since `valid`
      // is already clear for them and later tests can only clear more bits.
      __m128 inv = _mm_div_ps(one, det);
      // s = o − v0 and q = s × e1 are the same for every lane.
      Vector3 s = o - t.v0;
      Vector3 q = Vector3::Cross(s, t.e1);
      __m128 u = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(s.x), px), _mm_mul_ps(_mm_set1_ps(s.y), py)),
                                       _mm_mul_ps(_mm_set1_ps(s.z), pz)),
                            inv);
      __m128 v = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, _mm_set1_ps(q.x)), _mm_mul_ps(dy, _mm_set1_ps(q.y))),
                                       _mm_mul_ps(dz, _mm_set1_ps(q.z))),
                            inv);
      __m128 dist = _mm_mul_ps(_mm_set1_ps(Vector3::Dot(t.e2, q)), inv);
      valid = _mm_and_ps(valid, _mm_cmpge_ps(u, zero));
      valid = _mm_and_ps(valid, _mm_cmpge_ps(v, zero));
      valid = _mm_and_ps(valid, _mm_cmple_ps(_mm_add_ps(u, v), one));
      valid = _mm_and_ps(valid, _mm_cmpgt_ps(dist, vMin));
      // An equal distance is accepted, which makes tMax inclusive and lets a later triangle
      // replace an earlier one at the same distance.
      valid = _mm_and_ps(valid, _mm_cmple_ps(dist, best));
      if (_mm_movemask_ps(valid) == 0) continue;
      // Per-lane select: hit lanes take the new distance, the others keep their old one. `tri`
      // must be updated with the same mask so that distance and triangle stay paired.
      best = _mm_or_ps(_mm_and_ps(valid, dist), _mm_andnot_ps(valid, best));
      __m128i vi = _mm_castps_si128(valid);
      tri = _mm_or_si128(_mm_and_si128(vi, _mm_set1_epi32(static_cast<int>(t.source))), _mm_andnot_si128(vi, tri));
    }
  }
  alignas(16) float bestOut[4];
  alignas(16) int32_t triOut[4];
  _mm_store_ps(bestOut, best);
  _mm_store_si128(reinterpret_cast<__m128i*>(triOut), tri);
  uint32_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    // -1 marks a miss, so source indices must stay below 2^31 to survive the signed lanes.
    if (triOut[k] < 0) continue;
    hits[k].t = bestOut[k];
    hits[k].triangle = static_cast<uint32_t>(triOut[k]);
    mask |= 1u << k;
  }
  return mask;
}

#else

// Without SSE2 the rays are cast singly, with the same mask layout.
uint32_t TriangleBvh::RaycastPacket(Vector3 o, const Vector3 d[4], float tMax, BvhHit hits[4], float tMin) const {
  uint32_t mask = 0;
  for (int k = 0; k < 4; ++k)
    if (Raycast(o, d[k], tMax, hits[k], tMin)) mask |= 1u << k;
  return mask;
}

#endif

}  // namespace arplatform::sim
