// Vector and rotation math shared by physics, skaters, network and rendering.
//
// Rotation sense: a positive angle turns clockwise when looking along the axis
// from its tip toward the origin (the opposite of the right-hand rule). With it:
//   - a body with angular velocity w turns each tick by |w| about w/|w|;
//   - a point at arm r of a body moving with v, w moves with v + r x w;
//   - a velocity change d applied at arm r changes angular momentum by d x r.
#pragma once

#include <cmath>

struct Vec3 {
    float x, y, z;
};

struct Vec2 {
    float x, y;
};

// Rows are the object's own x, y and z axes in world coordinates.
struct Mat3 {
    Vec3 row[3];
};

// normalize((c - a) x (b - a)): points toward the side from which a, b, c run clockwise.
void triangle_normal(Vec3 &out, const Vec3 &a, const Vec3 &b, const Vec3 &c);

void mat3_identity(Mat3 &m);
// out may alias a or b.
void mat3_mul(Mat3 &out, const Mat3 &a, const Mat3 &b);
// out may alias a.
void mat3_transpose(Mat3 &out, const Mat3 &a);
// Turns every row of m about axis k by theta (clockwise sense), then normalizes
// each row. k may be one of m's own rows.
void mat3_rotate_about_axis(Mat3 &m, const Vec3 &k, float theta);

inline Vec3 vec3(float x, float y, float z) { return Vec3{x, y, z}; }

// ---- small operations, defined here so the solver's inner loops inline them ----
inline void vec3_zero(Vec3 &v) { v.x = v.y = v.z = 0.0f; }
inline void vec3_copy(Vec3 &out, const Vec3 &a) { out = a; }
inline void vec3_negate(Vec3 &out, const Vec3 &a) { out = Vec3{-a.x, -a.y, -a.z}; }
inline void vec3_add(Vec3 &out, const Vec3 &a, const Vec3 &b) { out = Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline void vec3_sub(Vec3 &out, const Vec3 &a, const Vec3 &b) { out = Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline void vec3_scale(Vec3 &out, const Vec3 &a, float s) { out = Vec3{a.x * s, a.y * s, a.z * s}; }

inline void vec3_add_scaled(Vec3 &out, const Vec3 &a, const Vec3 &b, float s)
{
    out = Vec3{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

inline float vec3_dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// out must be neither a nor b.
inline void vec3_cross(Vec3 &out, const Vec3 &a, const Vec3 &b)
{
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

inline float vec3_length(const Vec3 &a) { return std::sqrt(vec3_dot(a, a)); }

inline float vec3_distance(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    vec3_sub(d, b, a);
    return vec3_length(d);
}

// A zero vector normalizes to zero; otherwise each component is multiplied by
// the float-rounded reciprocal of the length.
inline void vec3_normalize(Vec3 &out, const Vec3 &a)
{
    float len = vec3_length(a);
    if (len == 0.0f) {
        vec3_zero(out);
        return;
    }
    float inv = 1.0f / len;
    vec3_scale(out, a, inv);
}

inline void vec2_copy(Vec2 &out, const Vec2 &a) { out = a; }
inline void vec2_add(Vec2 &out, const Vec2 &a, const Vec2 &b) { out = Vec2{a.x + b.x, a.y + b.y}; }
inline void vec2_sub(Vec2 &out, const Vec2 &a, const Vec2 &b) { out = Vec2{a.x - b.x, a.y - b.y}; }
inline void vec2_scale(Vec2 &out, const Vec2 &a, float s) { out = Vec2{a.x * s, a.y * s}; }
inline void vec2_add_scaled(Vec2 &out, const Vec2 &a, const Vec2 &b, float s)
{
    out = Vec2{a.x + b.x * s, a.y + b.y * s};
}
inline float vec2_dot(const Vec2 &a, const Vec2 &b) { return a.x * b.x + a.y * b.y; }
inline float vec2_length(const Vec2 &a) { return std::sqrt(vec2_dot(a, a)); }

// out = v.x*row0 + v.y*row1 + v.z*row2 (local offset to world offset); out may alias v.
inline void mat3_transform(Vec3 &out, const Vec3 &v, const Mat3 &m)
{
    Vec3 c = v;
    out.x = c.x * m.row[0].x + c.y * m.row[1].x + c.z * m.row[2].x;
    out.y = c.x * m.row[0].y + c.y * m.row[1].y + c.z * m.row[2].y;
    out.z = c.x * m.row[0].z + c.y * m.row[1].z + c.z * m.row[2].z;
}
