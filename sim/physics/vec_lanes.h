// Vec3 arithmetic held in the lanes of one SIMD register, for the solver's
// inner loops. Every operation does per component exactly what the matching
// vec_math.h operation does (same operations, same order, same rounding), so
// results are bit for bit those of the plain code; lane 3 carries no meaning.
// Without SSE2 the same operations run on plain floats.
#pragma once

#include "sim/physics/vec_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>

struct Lanes {
    __m128 v;
};

// Reads exactly the three floats of a (no read beyond them).
inline Lanes lanes_load(const Vec3 &a)
{
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(&a.x));
    return Lanes{_mm_movelh_ps(xy, _mm_load_ss(&a.z))};
}
// The same for a field that another field of at least 4 bytes follows in the
// same record: one 16-byte read, whose fourth float lands in the unused lane.
// Not for a field that the solver writes often (accumulators are read with
// lanes_load, each read matching one of the two writes of lanes_store, which the
// processor then hands on directly), nor for one followed by such a field (see
// lanes_load_behind), nor for one followed by an integer: the integer's bits
// read as a float are mostly tiny, and arithmetic on tiny floats is many times
// slower, even in the unused lane.
inline Lanes lanes_load_field(const Vec3 &a) { return Lanes{_mm_loadu_ps(&a.x)}; }
// The same for a field that follows a field of at least 4 bytes in the same
// record: one 16-byte read starting at the float before it, turned so that x, y
// and z land in lanes 0 to 2. For a field whose follower the solver writes
// often: a read that overlaps a recent narrower write has to wait until that
// write has reached the cache, where a read of the float before does not.
inline Lanes lanes_load_behind(const Vec3 &a)
{
    const __m128 v = _mm_loadu_ps(reinterpret_cast<const float *>(reinterpret_cast<const char *>(&a) - sizeof(float)));
    return Lanes{_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1))};
}
// Writes exactly the three floats of out.
inline void lanes_store(Vec3 &out, Lanes a)
{
    _mm_storel_pi(reinterpret_cast<__m64 *>(&out.x), a.v);
    _mm_store_ss(&out.z, _mm_movehl_ps(a.v, a.v));
}
inline Lanes lanes_zero() { return Lanes{_mm_setzero_ps()}; }
inline Lanes lanes_set1(float s) { return Lanes{_mm_set1_ps(s)}; }
// As vec3_dot: (x*x' + y*y') + z*z'.
inline float lanes_dot(Lanes a, Lanes b)
{
    const __m128 p = _mm_mul_ps(a.v, b.v);
    const __m128 xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(p, p)));
}
inline Lanes lanes_add(Lanes a, Lanes b) { return Lanes{_mm_add_ps(a.v, b.v)}; }
inline Lanes lanes_sub(Lanes a, Lanes b) { return Lanes{_mm_sub_ps(a.v, b.v)}; }
inline Lanes lanes_mul(Lanes a, Lanes b) { return Lanes{_mm_mul_ps(a.v, b.v)}; }
inline Lanes lanes_div(Lanes a, Lanes b) { return Lanes{_mm_div_ps(a.v, b.v)}; }
inline Lanes lanes_scale(Lanes a, float s) { return Lanes{_mm_mul_ps(a.v, _mm_set1_ps(s))}; }
inline Lanes lanes_negate(Lanes a) { return Lanes{_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
// a + b * s, as vec3_add_scaled.
inline Lanes lanes_add_scaled(Lanes a, Lanes b, float s) { return lanes_add(a, lanes_scale(b, s)); }
// Lane i of a, in every lane.
template <int i> inline Lanes lanes_spread(Lanes a) { return Lanes{_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(i, i, i, i))}; }
// As vec3_cross: (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x).
inline Lanes lanes_cross(Lanes a, Lanes b)
{
    const __m128 a_yzx = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 a_zxy = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 b_yzx = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 b_zxy = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 1, 0, 2));
    return Lanes{_mm_sub_ps(_mm_mul_ps(a_yzx, b_zxy), _mm_mul_ps(a_zxy, b_yzx))};
}
inline Lanes lanes_make(float x, float y, float z, float w) { return Lanes{_mm_setr_ps(x, y, z, w)}; }
// The three dot products (d . r0, d . r1, d . r2) in lanes 0 to 2, each summed
// as vec3_dot does: (x*x' + y*y') + z*z'.
inline Lanes lanes_dot3(Lanes d, Lanes r0, Lanes r1, Lanes r2)
{
    __m128 p0 = _mm_mul_ps(d.v, r0.v), p1 = _mm_mul_ps(d.v, r1.v), p2 = _mm_mul_ps(d.v, r2.v);
    __m128 p3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // p0 now holds the x products, p1 the y, p2 the z
    return Lanes{_mm_add_ps(_mm_add_ps(p0, p1), p2)};
}

#else

struct Lanes {
    float v[4];
};

inline Lanes lanes_load(const Vec3 &a) { return Lanes{{a.x, a.y, a.z, 0.0f}}; }
inline Lanes lanes_load_field(const Vec3 &a) { return lanes_load(a); }
inline Lanes lanes_load_behind(const Vec3 &a) { return lanes_load(a); }
inline void lanes_store(Vec3 &out, Lanes a) { out = Vec3{a.v[0], a.v[1], a.v[2]}; }
inline Lanes lanes_zero() { return Lanes{{0, 0, 0, 0}}; }
inline Lanes lanes_set1(float s) { return Lanes{{s, s, s, s}}; }
inline float lanes_dot(Lanes a, Lanes b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }
inline Lanes lanes_add(Lanes a, Lanes b) { return Lanes{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], 0.0f}}; }
inline Lanes lanes_sub(Lanes a, Lanes b) { return Lanes{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f}}; }
inline Lanes lanes_mul(Lanes a, Lanes b) { return Lanes{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], 0.0f}}; }
inline Lanes lanes_div(Lanes a, Lanes b) { return Lanes{{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], 0.0f}}; }
inline Lanes lanes_scale(Lanes a, float s) { return Lanes{{a.v[0] * s, a.v[1] * s, a.v[2] * s, 0.0f}}; }
inline Lanes lanes_negate(Lanes a) { return Lanes{{-a.v[0], -a.v[1], -a.v[2], 0.0f}}; }
inline Lanes lanes_add_scaled(Lanes a, Lanes b, float s) { return lanes_add(a, lanes_scale(b, s)); }
template <int i> inline Lanes lanes_spread(Lanes a) { return Lanes{{a.v[i], a.v[i], a.v[i], a.v[i]}}; }
inline Lanes lanes_cross(Lanes a, Lanes b)
{
    return Lanes{{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
                  a.v[0] * b.v[1] - a.v[1] * b.v[0], 0.0f}};
}
inline Lanes lanes_make(float x, float y, float z, float w) { return Lanes{{x, y, z, w}}; }
inline Lanes lanes_dot3(Lanes d, Lanes r0, Lanes r1, Lanes r2)
{
    const Lanes *r[3] = {&r0, &r1, &r2};
    Lanes out{{0, 0, 0, 0}};
    for (int i = 0; i < 3; i++)
        out.v[i] = d.v[0] * r[i]->v[0] + d.v[1] * r[i]->v[1] + d.v[2] * r[i]->v[2];
    return out;
}

#endif

// lanes_dot3(d, r0, r1, r2) from the columns of the rows: c0 = (r0.x, r1.x,
// r2.x), c1 the y parts, c2 the z parts; the same products summed in the same order.
inline Lanes lanes_dot3_columns(Lanes d, Lanes c0, Lanes c1, Lanes c2)
{
    return lanes_add(lanes_add(lanes_mul(lanes_spread<0>(d), c0), lanes_mul(lanes_spread<1>(d), c1)),
                     lanes_mul(lanes_spread<2>(d), c2));
}
// As vec3_length.
inline float lanes_length(Lanes a) { return std::sqrt(lanes_dot(a, a)); }
// As mat3_transform: v.x*row0 + v.y*row1 + v.z*row2.
inline Lanes lanes_transform(const Vec3 &v, Lanes row0, Lanes row1, Lanes row2)
{
    return lanes_add(lanes_add(lanes_scale(row0, v.x), lanes_scale(row1, v.y)), lanes_scale(row2, v.z));
}
