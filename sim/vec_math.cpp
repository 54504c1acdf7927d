/*
 * Does the vector and matrix arithmetic on plain structs, with no shared state. Results are mostly
 * built in a temporary before out is written, so out may be one of the inputs; vec3_cross is the
 * exception. Matrices act on row vectors, and rotation is composed from the vector helpers.
 */
#include "sim/vec_math.h"

#include <cmath>

void vec3_zero(Vec3 &v) { v.x = v.y = v.z = 0.0f; }
void vec3_copy(Vec3 &out, const Vec3 &a) { out = a; }
void vec3_negate(Vec3 &out, const Vec3 &a) { out = Vec3{-a.x, -a.y, -a.z}; }
void vec3_add(Vec3 &out, const Vec3 &a, const Vec3 &b) { out = Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
void vec3_sub(Vec3 &out, const Vec3 &a, const Vec3 &b) { out = Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
void vec3_scale(Vec3 &out, const Vec3 &a, float s) { out = Vec3{a.x * s, a.y * s, a.z * s}; }

void vec3_add_scaled(Vec3 &out, const Vec3 &a, const Vec3 &b, float s)
{
    out = Vec3{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

float vec3_dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void vec3_cross(Vec3 &out, const Vec3 &a, const Vec3 &b)
{
    // Each component is stored at once, so if out were a, the next line would read the new x
    // instead of the old.
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

float vec3_length(const Vec3 &a) { return std::sqrt(vec3_dot(a, a)); }

float vec3_distance(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    vec3_sub(d, b, a);
    return vec3_length(d);
}

void vec3_normalize(Vec3 &out, const Vec3 &a)
{
    float len = vec3_length(a);
    // Guards the division for an exact zero length only; a NaN length fails this test and carries
    // through to out.
    if (len == 0.0f) {
        vec3_zero(out);
        return;
    }
    float inv = 1.0f / len;
    vec3_scale(out, a, inv);
}

// With a at the origin, b = (1,0,0) and c = (0,0,1) the result is (0,1,0). Swapping b and c flips
// it, and points on one line give zero.
void triangle_normal(Vec3 &out, const Vec3 &a, const Vec3 &b, const Vec3 &c)
{
    Vec3 ca, ba, n;
    vec3_sub(ca, c, a);
    vec3_sub(ba, b, a);
    vec3_cross(n, ca, ba);
    vec3_normalize(out, n);
}

void vec2_copy(Vec2 &out, const Vec2 &a) { out = a; }
void vec2_add(Vec2 &out, const Vec2 &a, const Vec2 &b) { out = Vec2{a.x + b.x, a.y + b.y}; }
void vec2_sub(Vec2 &out, const Vec2 &a, const Vec2 &b) { out = Vec2{a.x - b.x, a.y - b.y}; }
void vec2_scale(Vec2 &out, const Vec2 &a, float s) { out = Vec2{a.x * s, a.y * s}; }
void vec2_add_scaled(Vec2 &out, const Vec2 &a, const Vec2 &b, float s) { out = Vec2{a.x + b.x * s, a.y + b.y * s}; }
float vec2_dot(const Vec2 &a, const Vec2 &b) { return a.x * b.x + a.y * b.y; }
float vec2_length(const Vec2 &a) { return std::sqrt(vec2_dot(a, a)); }

void mat3_identity(Mat3 &m)
{
    m.row[0] = Vec3{1, 0, 0};
    m.row[1] = Vec3{0, 1, 0};
    m.row[2] = Vec3{0, 0, 1};
}

// Transforming by the product equals transforming by a first and then by b.
void mat3_mul(Mat3 &out, const Mat3 &a, const Mat3 &b)
{
    float t[3][3];
    for (int r = 0; r < 3; r++) {
        const float ar[3] = {a.row[r].x, a.row[r].y, a.row[r].z};
        t[r][0] = ar[0] * b.row[0].x + ar[1] * b.row[1].x + ar[2] * b.row[2].x;
        t[r][1] = ar[0] * b.row[0].y + ar[1] * b.row[1].y + ar[2] * b.row[2].y;
        t[r][2] = ar[0] * b.row[0].z + ar[1] * b.row[1].z + ar[2] * b.row[2].z;
    }
    for (int r = 0; r < 3; r++)
        out.row[r] = Vec3{t[r][0], t[r][1], t[r][2]};
}

// For a pure rotation this is also the inverse, which arm_posture uses to undo the joints above
// the hand.
void mat3_transpose(Mat3 &out, const Mat3 &a)
{
    Mat3 t;
    t.row[0] = Vec3{a.row[0].x, a.row[1].x, a.row[2].x};
    t.row[1] = Vec3{a.row[0].y, a.row[1].y, a.row[2].y};
    t.row[2] = Vec3{a.row[0].z, a.row[1].z, a.row[2].z};
    out = t;
}

void mat3_transform(Vec3 &out, const Vec3 &v, const Mat3 &m)
{
    Vec3 c = v;
    out.x = c.x * m.row[0].x + c.y * m.row[1].x + c.z * m.row[2].x;
    out.y = c.x * m.row[0].y + c.y * m.row[1].y + c.z * m.row[2].y;
    out.z = c.x * m.row[0].z + c.y * m.row[1].z + c.z * m.row[2].z;
}

// Expects a unit axis, since the parts below scale with its squared length. A quarter turn about
// +y takes (0,0,1) to (-1,0,0).
void mat3_rotate_about_axis(Mat3 &m, const Vec3 &axis, float theta)
{
    const Vec3 k = axis;  // the axis may be one of m's rows
    const float c = (float)std::cos(theta);
    const float s = (float)std::sin(theta);
    for (int i = 0; i < 3; i++) {
        Vec3 r = m.row[i];
        Vec3 p, u, w;
        // Splits the row into p along the axis and w across it; u is w turned a quarter, so cos
        // and sin blend w into u while p stays put.
        vec3_scale(p, k, vec3_dot(k, r));
        vec3_cross(u, r, k);
        vec3_cross(w, k, u);
        Vec3 n;
        vec3_add_scaled(n, p, w, c);
        vec3_add_scaled(n, n, u, s);
        // Stops rounding from changing row lengths over repeated turns; it does not restore right
        // angles between rows.
        vec3_normalize(m.row[i], n);
    }
}
