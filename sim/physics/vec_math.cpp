/*
 * Computes triangle normals, and builds, multiplies, transposes and turns 3x3 matrices on top of
 * the header's inline vector operations.
 */
#include "sim/physics/vec_math.h"

#include <cmath>

void triangle_normal(Vec3 &out, const Vec3 &a, const Vec3 &b, const Vec3 &c)
{
    Vec3 ca, ba, n;
    vec3_sub(ca, c, a);
    vec3_sub(ba, b, a);
    vec3_cross(n, ca, ba);
    vec3_normalize(out, n);
}

void mat3_identity(Mat3 &m)
{
    m.row[0] = Vec3{1, 0, 0};
    m.row[1] = Vec3{0, 1, 0};
    m.row[2] = Vec3{0, 0, 1};
}

void mat3_mul(Mat3 &out, const Mat3 &a, const Mat3 &b)
{
    // Gathered in t first: when out is b, writing its rows directly would destroy rows of b that
    // later rows still need.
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

void mat3_transpose(Mat3 &out, const Mat3 &a)
{
    Mat3 t;
    t.row[0] = Vec3{a.row[0].x, a.row[1].x, a.row[2].x};
    t.row[1] = Vec3{a.row[0].y, a.row[1].y, a.row[2].y};
    t.row[2] = Vec3{a.row[0].z, a.row[1].z, a.row[2].z};
    out = t;
}

void mat3_rotate_about_axis(Mat3 &m, const Vec3 &axis, float theta)
{
    const Vec3 k = axis;  // the axis may be one of m's rows
    const float c = (float)std::cos(theta);
    const float s = (float)std::sin(theta);
    for (int i = 0; i < 3; i++) {
        Vec3 r = m.row[i];
        Vec3 p, u, w;
        // For a unit axis k, p is the part of r along k, w the part across it and u that part
        // turned a quarter clockwise, so p + w*cos + u*sin is the turned row. With k = z, r = x
        // and a quarter turn, u is (0, -1, 0) and x ends up at -y.
        vec3_scale(p, k, vec3_dot(k, r));
        vec3_cross(u, r, k);
        vec3_cross(w, k, u);
        Vec3 n;
        vec3_add_scaled(n, p, w, c);
        vec3_add_scaled(n, n, u, s);
        vec3_normalize(m.row[i], n);
    }
}
