// Vector and rotation math shared by physics, skaters, network and rendering.
//
// Rotation sense: a positive angle turns clockwise when looking along the axis
// from its tip toward the origin (the opposite of the right-hand rule). With it:
//   - a body with angular velocity w turns each tick by |w| about w/|w|;
//   - a point at arm r of a body moving with v, w moves with v + r x w;
//   - a velocity change d applied at arm r changes angular momentum by d x r.
#pragma once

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

void vec3_zero(Vec3 &v);
void vec3_copy(Vec3 &out, const Vec3 &a);
void vec3_negate(Vec3 &out, const Vec3 &a);
void vec3_add(Vec3 &out, const Vec3 &a, const Vec3 &b);
void vec3_sub(Vec3 &out, const Vec3 &a, const Vec3 &b);
void vec3_scale(Vec3 &out, const Vec3 &a, float s);
void vec3_add_scaled(Vec3 &out, const Vec3 &a, const Vec3 &b, float s);
float vec3_dot(const Vec3 &a, const Vec3 &b);
// out must be neither a nor b.
void vec3_cross(Vec3 &out, const Vec3 &a, const Vec3 &b);
float vec3_length(const Vec3 &a);
float vec3_distance(const Vec3 &a, const Vec3 &b);
// A zero vector normalizes to zero; otherwise each component is multiplied by
// the float-rounded reciprocal of the length.
void vec3_normalize(Vec3 &out, const Vec3 &a);
// normalize((c - a) x (b - a)): points toward the side from which a, b, c run clockwise.
void triangle_normal(Vec3 &out, const Vec3 &a, const Vec3 &b, const Vec3 &c);

void vec2_copy(Vec2 &out, const Vec2 &a);
void vec2_add(Vec2 &out, const Vec2 &a, const Vec2 &b);
void vec2_sub(Vec2 &out, const Vec2 &a, const Vec2 &b);
void vec2_scale(Vec2 &out, const Vec2 &a, float s);
void vec2_add_scaled(Vec2 &out, const Vec2 &a, const Vec2 &b, float s);
float vec2_dot(const Vec2 &a, const Vec2 &b);
float vec2_length(const Vec2 &a);

void mat3_identity(Mat3 &m);
// out may alias a or b.
void mat3_mul(Mat3 &out, const Mat3 &a, const Mat3 &b);
// out may alias a.
void mat3_transpose(Mat3 &out, const Mat3 &a);
// out = v.x*row0 + v.y*row1 + v.z*row2 (local offset to world offset); out may alias v.
void mat3_transform(Vec3 &out, const Vec3 &v, const Mat3 &m);
// Turns every row of m about axis k by theta (clockwise sense), then normalizes
// each row. k may be one of m's own rows.
void mat3_rotate_about_axis(Mat3 &m, const Vec3 &k, float theta);

inline Vec3 vec3(float x, float y, float z) { return Vec3{x, y, z}; }
