#include "net/codecs.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

int64_t clamp_float_to_int64(double value, int64_t low, int64_t high)
{
    if (!(value == value))
        return low <= 0 && high >= 0 ? 0 : low;  // NaN
    if (value <= (double)low)
        return low;
    if (value >= (double)high)
        return high;
    return (int64_t)value;
}

static uint32_t low_mask(int width) { return width >= 32 ? 0xffffffffu : (1u << width) - 1u; }

// ---- index-or-none and signed -------------------------------------------------

int write_index_bits(BitWriter &w, int32_t value, int width)
{
    uint32_t v = value == -1 ? low_mask(width) : (uint32_t)value;
    return net_write_bits(w, v, width);
}

int read_index_bits(BitReader &r, int32_t &destination, int width)
{
    uint32_t v;
    if (width < 1 || width > 31 || !net_read_bits(r, v, width))
        return 0;
    destination = v == low_mask(width) ? -1 : (int32_t)v;
    return 1;
}

int write_signed_bits(BitWriter &w, int32_t value, int width) { return net_write_bits(w, (uint32_t)value, width); }

int read_signed_bits(BitReader &r, int32_t &destination, int width)
{
    uint32_t v;
    if (!net_read_bits(r, v, width))
        return 0;
    if (width < 32 && (v & (1u << (width - 1))))
        v |= ~low_mask(width);
    destination = (int32_t)v;
    return 1;
}

// ---- angle ----------------------------------------------------------------------

// The circle constant of the angle codec, as every peer uses it: 2 pi to
// eleven decimals, a double of its own (not 2 * PI_DOUBLE), since the angles'
// bytes on the wire follow from exactly this value.
static constexpr double ANGLE_CIRCLE = 6.28318530718;

uint32_t angle_encode(float angle, int width)
{
    uint32_t h = 1u << (width - 1);
    double scaled = std::fabs((double)angle) * (double)h / ANGLE_CIRCLE;
    // Huge magnitudes carry no fraction anyway; clamping keeps the cast defined.
    uint64_t m = (uint64_t)clamp_float_to_int64(scaled, 0, INT64_C(0x4000000000000000));
    uint32_t code = (uint32_t)(m & (h - 1));
    if (angle < 0.0f)
        code |= h;
    return code;
}

// The decoding divisor of the angles that travel in the snapshots, worked out
// once (the same correctly rounded quotient the division below gives).
static constexpr double ANGLE_BITS_DIVISOR = (double)(1u << (ANGLE_BITS - 1)) / ANGLE_CIRCLE;

float angle_decode(uint32_t code, int width)
{
    uint32_t h = 1u << (width - 1);
    uint32_t m = code & (h - 1);
    const double divisor = width == ANGLE_BITS ? ANGLE_BITS_DIVISOR : (double)h / ANGLE_CIRCLE;
    float a = (float)((double)m / divisor);
    return (code & h) ? -a : a;
}

int write_angle(BitWriter &w, float angle, int width)
{
    if (width < 2 || width > 31)
        return 0;
    return net_write_bits(w, angle_encode(angle, width), width);
}

int read_angle(BitReader &r, float &destination, int width)
{
    uint32_t v;
    if (width < 2 || width > 31 || !net_read_bits(r, v, width))
        return 0;
    destination = angle_decode(v, width);
    return 1;
}

// ---- fixed-point vector -----------------------------------------------------------

uint32_t fixed_encode(float value, int fraction)
{
    if (!(value >= 0.0f))
        return 0;  // negative and NaN travel as 0
    double scaled = (double)value * (double)(INT64_C(1) << fraction);
    uint64_t m = (uint64_t)clamp_float_to_int64(scaled, 0, INT64_C(0x4000000000000000));
    return (uint32_t)(m & low_mask(fraction + 6));
}

int write_fixed_vec3(BitWriter &w, const Vec3 &v, int fraction)
{
    if (fraction < 0 || fraction > 25)
        return 0;
    int width = fraction + 6;
    if ((int64_t)w.length * 8 + w.bit + 3 * width > (int64_t)w.capacity * 8)
        return 0;
    return net_write_bits(w, fixed_encode(v.x, fraction), width) &&
           net_write_bits(w, fixed_encode(v.y, fraction), width) &&
           net_write_bits(w, fixed_encode(v.z, fraction), width);
}

int read_fixed_vec3(BitReader &r, Vec3 &destination, int fraction)
{
    if (fraction < 0 || fraction > 25)
        return 0;
    int width = fraction + 6;
    if ((int64_t)r.position * 8 + r.bit + 3 * width > (int64_t)r.length * 8)
        return 0;
    float step = 1.0f / (float)(1 << fraction);
    uint32_t x, y, z;
    net_read_bits(r, x, width);
    net_read_bits(r, y, width);
    net_read_bits(r, z, width);
    destination = Vec3{(float)x * step, (float)y * step, (float)z * step};
    return 1;
}

// ---- direction --------------------------------------------------------------------

static const Vec3 OCTAHEDRON_VERTICES[6] = {
    {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f},
    {1.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 1.0f},  {0.0f, 1.0f, 0.0f},
};

static const int OCTANT_TRIANGLES[8][3] = {
    {5, 3, 4}, {5, 4, 1}, {5, 2, 3}, {5, 1, 2}, {4, 3, 0}, {1, 4, 0}, {3, 2, 0}, {2, 1, 0},
};

struct Triangle {
    Vec3 a, b, c;
};

static void octant_triangle(Triangle &t, int octant)
{
    t.a = OCTAHEDRON_VERTICES[OCTANT_TRIANGLES[octant][0]];
    t.b = OCTAHEDRON_VERTICES[OCTANT_TRIANGLES[octant][1]];
    t.c = OCTAHEDRON_VERTICES[OCTANT_TRIANGLES[octant][2]];
}

static void midpoint(Vec3 &out, const Vec3 &a, const Vec3 &b)
{
    Vec3 s;
    vec3_add(s, a, b);
    vec3_normalize(out, s);
}

// Replaces t by its sub-triangle `which`: 0 the corner at a, 1 at b, 2 at c, 3 the middle.
static void subdivide(Triangle &t, int which, const Vec3 &m_ab, const Vec3 &m_bc, const Vec3 &m_ca)
{
    Triangle n;
    switch (which) {
    case 0:
        n = Triangle{t.a, m_ab, m_ca};
        break;
    case 1:
        n = Triangle{m_ab, t.b, m_bc};
        break;
    case 2:
        n = Triangle{m_ca, m_bc, t.c};
        break;
    default:
        n = Triangle{m_ab, m_bc, m_ca};
        break;
    }
    t = n;
}

// True when d lies on the inner side of the edge from `from` to `to`.
static bool inside_edge(const Vec3 &to, const Vec3 &from, const Vec3 &d)
{
    Vec3 edge, rel, c;
    vec3_sub(edge, to, from);
    vec3_sub(rel, d, from);
    vec3_cross(c, edge, rel);
    return vec3_dot(c, d) > 0.0f;
}

uint32_t direction_encode(const Vec3 &d, int width)
{
    int octant = (d.x < 0.0f ? 1 : 0) | (d.z < 0.0f ? 2 : 0) | (d.y < 0.0f ? 4 : 0);
    uint32_t code = (uint32_t)octant;
    Triangle t;
    octant_triangle(t, octant);
    for (int i = 3; i < width && i < 31; i += 2) {
        Vec3 m_ab, m_bc, m_ca;
        midpoint(m_ab, t.a, t.b);
        midpoint(m_bc, t.b, t.c);
        midpoint(m_ca, t.c, t.a);
        int which;
        if (inside_edge(m_ab, m_ca, d))
            which = 0;
        else if (inside_edge(m_bc, m_ab, d))
            which = 1;
        else if (inside_edge(m_ca, m_bc, d))
            which = 2;
        else
            which = 3;
        code |= (uint32_t)which << i;
        subdivide(t, which, m_ab, m_bc, m_ca);
    }
    return code & low_mask(width);
}

#if defined(__SSE2__)

// The decoder's triangle with corner i (a, b, c) in lane i of x, y and z; lane
// 3 is zero. Each level's three midpoints are worked out at once with the very
// operations, order and rounding of midpoint(), so the decoded directions are
// bit for bit the plain ones.
struct TriangleLanes {
    __m128 x, y, z;
};

// Lane i of `m` (the midpoints ab, bc, ca) or of `t` (the corners) per
// sub-triangle, as subdivide() picks them.
static inline __m128 pick_sub_triangle(__m128 t, __m128 m, int which)
{
    switch (which) {
    case 0: {                                                             // a, ab, ca
        const __m128 am = _mm_shuffle_ps(t, m, _MM_SHUFFLE(0, 0, 0, 0));  // a a ab ab
        return _mm_shuffle_ps(am, m, _MM_SHUFFLE(3, 2, 2, 0));            // a ab ca 0
    }
    case 1: {                                                             // ab, b, bc
        const __m128 mt = _mm_shuffle_ps(m, t, _MM_SHUFFLE(1, 1, 0, 0));  // ab ab b b
        return _mm_shuffle_ps(mt, m, _MM_SHUFFLE(3, 1, 2, 0));            // ab b bc 0
    }
    case 2: {                                                             // ca, bc, c
        const __m128 mm = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 2, 2));  // ca ca bc bc
        return _mm_shuffle_ps(mm, t, _MM_SHUFFLE(3, 2, 2, 0));            // ca bc c 0
    }
    default:
        return m;  // ab, bc, ca
    }
}

static inline TriangleLanes octant_triangle_lanes(uint32_t code)
{
    const int *corners = OCTANT_TRIANGLES[code & 7u];
    const Vec3 &a = OCTAHEDRON_VERTICES[corners[0]], &b = OCTAHEDRON_VERTICES[corners[1]],
               &c = OCTAHEDRON_VERTICES[corners[2]];
    return TriangleLanes{_mm_setr_ps(a.x, b.x, c.x, 0.0f), _mm_setr_ps(a.y, b.y, c.y, 0.0f),
                         _mm_setr_ps(a.z, b.z, c.z, 0.0f)};
}

// One level: the midpoints ab, bc, ca, then the sub-triangle `which`.
static inline void subdivide_lanes(TriangleLanes &t, int which)
{
    // s = a + b, b + c, c + a
    const __m128 sx = _mm_add_ps(t.x, _mm_shuffle_ps(t.x, t.x, _MM_SHUFFLE(3, 0, 2, 1)));
    const __m128 sy = _mm_add_ps(t.y, _mm_shuffle_ps(t.y, t.y, _MM_SHUFFLE(3, 0, 2, 1)));
    const __m128 sz = _mm_add_ps(t.z, _mm_shuffle_ps(t.z, t.z, _MM_SHUFFLE(3, 0, 2, 1)));
    // vec3_normalize: times the rounded reciprocal of the length; zero stays zero
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sy, sy)), _mm_mul_ps(sz, sz)));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
    const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
    t.x = pick_sub_triangle(t.x, _mm_andnot_ps(zero, _mm_mul_ps(sx, inverse)), which);
    t.y = pick_sub_triangle(t.y, _mm_andnot_ps(zero, _mm_mul_ps(sy, inverse)), which);
    t.z = pick_sub_triangle(t.z, _mm_andnot_ps(zero, _mm_mul_ps(sz, inverse)), which);
}

// The direction at the centre of the last triangle: normalise((a + b) + c).
static inline void triangle_lanes_centre(Vec3 &out, const TriangleLanes &t)
{
    float x[4], y[4], z[4];
    _mm_storeu_ps(x, t.x);
    _mm_storeu_ps(y, t.y);
    _mm_storeu_ps(z, t.z);
    const Vec3 sum = {(x[0] + x[1]) + x[2], (y[0] + y[1]) + y[2], (z[0] + z[1]) + z[2]};
    vec3_normalize(out, sum);
}

void direction_decode(Vec3 &out, uint32_t code, int width)
{
    TriangleLanes t = octant_triangle_lanes(code);
    for (int i = 3; i < width && i < 31; i += 2)
        subdivide_lanes(t, (int)((code >> i) & 3u));
    triangle_lanes_centre(out, t);
}

void direction_decode_pair(Vec3 &out_a, uint32_t code_a, Vec3 &out_b, uint32_t code_b, int width)
{
    // Each level waits for the last one's square roots; two codes side by side
    // keep the processor busy meanwhile.
    TriangleLanes a = octant_triangle_lanes(code_a), b = octant_triangle_lanes(code_b);
    for (int i = 3; i < width && i < 31; i += 2) {
        subdivide_lanes(a, (int)((code_a >> i) & 3u));
        subdivide_lanes(b, (int)((code_b >> i) & 3u));
    }
    triangle_lanes_centre(out_a, a);
    triangle_lanes_centre(out_b, b);
}

#else

void direction_decode(Vec3 &out, uint32_t code, int width)
{
    Triangle t;
    octant_triangle(t, (int)(code & 7u));
    for (int i = 3; i < width && i < 31; i += 2) {
        Vec3 m_ab, m_bc, m_ca;
        midpoint(m_ab, t.a, t.b);
        midpoint(m_bc, t.b, t.c);
        midpoint(m_ca, t.c, t.a);
        subdivide(t, (int)((code >> i) & 3u), m_ab, m_bc, m_ca);
    }
    Vec3 sum;
    vec3_add(sum, t.a, t.b);
    vec3_add(sum, sum, t.c);
    vec3_normalize(out, sum);
}

void direction_decode_pair(Vec3 &out_a, uint32_t code_a, Vec3 &out_b, uint32_t code_b, int width)
{
    direction_decode(out_a, code_a, width);
    direction_decode(out_b, code_b, width);
}

#endif

int write_direction(BitWriter &w, const Vec3 &direction, int width)
{
    if (width < 3 || width > 31)
        return 0;
    return net_write_bits(w, direction_encode(direction, width), width);
}

int read_direction(BitReader &r, Vec3 &destination, int width)
{
    uint32_t v;
    if (width < 3 || width > 31 || !net_read_bits(r, v, width))
        return 0;
    direction_decode(destination, v, width);
    return 1;
}

int read_direction_pair(BitReader &r, Vec3 &first, Vec3 &second, int width)
{
    uint32_t a, b;
    if (width < 3 || width > 31 || !net_read_bits(r, a, width))
        return 0;
    if (!net_read_bits(r, b, width)) {
        direction_decode(first, a, width);
        return 0;
    }
    direction_decode_pair(first, a, second, b, width);
    return 1;
}

// ---- delta integer ----------------------------------------------------------------

// Selector and field width for a value against its baseline.
static int delta_selector(int32_t value, int32_t baseline, int has_baseline, int &field_width)
{
    if (has_baseline) {
        int64_t d = (int64_t)value - (int64_t)baseline;
        int64_t a = d < 0 ? -d : d;
        if (a <= 3) {
            field_width = 3;
            return 0;
        }
        if (a < 32) {
            field_width = 6;
            return 1;
        }
        if (a < 2048) {
            field_width = 12;
            return 2;
        }
    }
    field_width = 0;
    return 3;
}

int delta_int_cost(int32_t value, int32_t baseline, int has_baseline, int raw_width)
{
    int field_width;
    int selector = delta_selector(value, baseline, has_baseline, field_width);
    return 2 + (selector == 3 ? raw_width : field_width);
}

int write_delta_int(BitWriter &w, int32_t value, int32_t baseline, int has_baseline, int raw_width)
{
    if (raw_width < 1 || raw_width > 31)
        return 0;
    int field_width;
    int selector = delta_selector(value, baseline, has_baseline, field_width);
    int cost = 2 + (selector == 3 ? raw_width : field_width);
    if ((int64_t)w.length * 8 + w.bit + cost > (int64_t)w.capacity * 8)
        return 0;
    net_write_bits(w, (uint32_t)selector, 2);
    if (selector == 3)
        return net_write_bits(w, (uint32_t)value, raw_width);
    return write_signed_bits(w, (int32_t)((int64_t)value - (int64_t)baseline), field_width);
}

int read_delta_int(BitReader &r, int32_t &destination, int32_t baseline, int raw_width)
{
    if (raw_width < 1 || raw_width > 31)
        return 0;
    BitReader start = r;
    uint32_t selector;
    if (!net_read_bits(r, selector, 2))
        return 0;
    if (selector == 3) {
        int32_t raw;
        if (!net_read_bits_int(r, raw, raw_width)) {
            r = start;
            return 0;
        }
        destination = raw;
        return 1;
    }
    static const int FIELD_WIDTHS[3] = {3, 6, 12};
    int32_t d;
    if (!read_signed_bits(r, d, FIELD_WIDTHS[selector])) {
        r = start;
        return 0;
    }
    destination = (int32_t)(uint32_t)((int64_t)baseline + d);
    return 1;
}
