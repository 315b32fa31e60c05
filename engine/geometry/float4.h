// Float4 and Mask4: four float lanes and a per-lane mask, for the few operations the triangle
// BVH's four-wide box and triangle tests need. SSE2 where the compiler has it, plain arrays
// elsewhere (define TORV_FLOAT4_SCALAR to force them); both give the same results, including
// for NaN: Min(a, b) and Max(a, b) return b when either is NaN, and a NaN lane fails every
// comparison but !=. Internal to engine/geometry.
#pragma once

#include <cstdint>

#if defined(__SSE2__) && !defined(TORV_FLOAT4_SCALAR)
#include <emmintrin.h>
#define TORV_FLOAT4_SSE2 1
#endif

namespace engine::geometry_internal {

#if defined(TORV_FLOAT4_SSE2)

struct Mask4 {
  __m128 m;
  // Bit i set when lane i is.
  int Bits() const { return _mm_movemask_ps(m); }
  Mask4 operator&(Mask4 o) const { return {_mm_and_ps(m, o.m)}; }
};

struct Float4 {
  __m128 v;
  static Float4 Splat(float f) { return {_mm_set1_ps(f)}; }
  static Float4 Set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
  static Float4 Load(const float* p) { return {_mm_load_ps(p)}; }  // 16-byte aligned
  void Store(float* p) const { _mm_store_ps(p, v); }               // 16-byte aligned
  // Each lane rounded towards zero; for lanes within the int range.
  void Truncate(int32_t* p) const { _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_cvttps_epi32(v)); }
  // The least lane; for lanes without NaN.
  float MinLane() const {
    __m128 m = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(m);
  }
  Float4 operator+(Float4 o) const { return {_mm_add_ps(v, o.v)}; }
  Float4 operator-(Float4 o) const { return {_mm_sub_ps(v, o.v)}; }
  Float4 operator*(Float4 o) const { return {_mm_mul_ps(v, o.v)}; }
  Float4 operator/(Float4 o) const { return {_mm_div_ps(v, o.v)}; }
  Mask4 operator<(Float4 o) const { return {_mm_cmplt_ps(v, o.v)}; }
  Mask4 operator<=(Float4 o) const { return {_mm_cmple_ps(v, o.v)}; }
  Mask4 operator>(Float4 o) const { return {_mm_cmpgt_ps(v, o.v)}; }
  Mask4 operator>=(Float4 o) const { return {_mm_cmpge_ps(v, o.v)}; }
  Mask4 operator!=(Float4 o) const { return {_mm_cmpneq_ps(v, o.v)}; }
};

inline Float4 Min(Float4 a, Float4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline Float4 Max(Float4 a, Float4 b) { return {_mm_max_ps(a.v, b.v)}; }
// a where the mask is set, b elsewhere.
inline Float4 Select(Mask4 m, Float4 a, Float4 b) { return {_mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v))}; }

#else

struct Mask4 {
  int bits;
  int Bits() const { return bits; }
  Mask4 operator&(Mask4 o) const { return {bits & o.bits}; }
};

struct Float4 {
  float v[4];
  static Float4 Splat(float f) { return {{f, f, f, f}}; }
  static Float4 Set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
  static Float4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  float MinLane() const {
    float a = v[0] < v[1] ? v[0] : v[1], b = v[2] < v[3] ? v[2] : v[3];
    return a < b ? a : b;
  }
  void Store(float* p) const {
    for (int i = 0; i < 4; ++i) p[i] = v[i];
  }
  void Truncate(int32_t* p) const {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<int32_t>(v[i]);
  }
  template <typename Op>
  Float4 Map(Float4 o, Op op) const {
    return {{op(v[0], o.v[0]), op(v[1], o.v[1]), op(v[2], o.v[2]), op(v[3], o.v[3])}};
  }
  template <typename Op>
  Mask4 Compare(Float4 o, Op op) const {
    int bits = 0;
    for (int i = 0; i < 4; ++i) bits |= op(v[i], o.v[i]) ? 1 << i : 0;
    return {bits};
  }
  Float4 operator+(Float4 o) const { return Map(o, [](float a, float b) { return a + b; }); }
  Float4 operator-(Float4 o) const { return Map(o, [](float a, float b) { return a - b; }); }
  Float4 operator*(Float4 o) const { return Map(o, [](float a, float b) { return a * b; }); }
  Float4 operator/(Float4 o) const { return Map(o, [](float a, float b) { return a / b; }); }
  Mask4 operator<(Float4 o) const { return Compare(o, [](float a, float b) { return a < b; }); }
  Mask4 operator<=(Float4 o) const { return Compare(o, [](float a, float b) { return a <= b; }); }
  Mask4 operator>(Float4 o) const { return Compare(o, [](float a, float b) { return a > b; }); }
  Mask4 operator>=(Float4 o) const { return Compare(o, [](float a, float b) { return a >= b; }); }
  Mask4 operator!=(Float4 o) const { return Compare(o, [](float a, float b) { return a != b; }); }
};

inline Float4 Min(Float4 a, Float4 b) { return a.Map(b, [](float x, float y) { return x < y ? x : y; }); }
inline Float4 Max(Float4 a, Float4 b) { return a.Map(b, [](float x, float y) { return x > y ? x : y; }); }
inline Float4 Select(Mask4 m, Float4 a, Float4 b) {
  return {{m.bits & 1 ? a.v[0] : b.v[0], m.bits & 2 ? a.v[1] : b.v[1], m.bits & 4 ? a.v[2] : b.v[2],
           m.bits & 8 ? a.v[3] : b.v[3]}};
}

#endif

}  // namespace engine::geometry_internal
