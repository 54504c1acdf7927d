#include <gtest/gtest.h>

#include <cmath>

#include "common/math_constants.h"
#include "sim/physics/vec_math.h"

namespace {

void expect_vec(const Vec3 &v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(VecMath, NormalizeCrossAndTriangleNormal)
{
    struct Case {
        Vec3 in;
        Vec3 out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 3, 4}, {0, 0.6f, 0.8f}},
        {{-2, 0, 0}, {-1, 0, 0}},
    };
    for (const Case &c : cases) {
        Vec3 n;
        vec3_normalize(n, c.in);
        expect_vec(n, c.out.x, c.out.y, c.out.z);
    }
    Vec3 x{1, 0, 0}, y{0, 1, 0}, z;
    vec3_cross(z, x, y);
    expect_vec(z, 0, 0, 1);
    // Clockwise seen from above gives an upward normal.
    Vec3 n;
    triangle_normal(n, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1});
    expect_vec(n, 0, 1, 0);
    // Normalizing in place works.
    Vec3 v{0, 3, 4};
    vec3_normalize(v, v);
    expect_vec(v, 0, 0.6f, 0.8f);
}

TEST(VecMath, RotationIsClockwiseAboutTheAxis)
{
    Mat3 m;
    mat3_identity(m);
    mat3_rotate_about_axis(m, Vec3{0, 1, 0}, PI / 2);
    expect_vec(m.row[0], 0, 0, 1, 1e-6f);
    expect_vec(m.row[1], 0, 1, 0, 1e-6f);
    expect_vec(m.row[2], -1, 0, 0, 1e-6f);

    // Turning about the frame's own row uses the row as it was before the call.
    Mat3 a;
    mat3_identity(a);
    mat3_rotate_about_axis(a, Vec3{1, 0, 0}, 0.7f);
    Mat3 b = a;
    Vec3 axis = b.row[1];
    mat3_rotate_about_axis(b, b.row[1], 0.3f);
    Mat3 c = a;
    mat3_rotate_about_axis(c, axis, 0.3f);
    for (int r = 0; r < 3; r++)
        expect_vec(b.row[r], c.row[r].x, c.row[r].y, c.row[r].z, 0);
}

TEST(VecMath, SpinningBodyRulesAgree)
{
    // A body spinning with w = (0, 0.1, 0) turns its x row toward +z (clockwise
    // about +y); the point at arm r = (1, 0, 0) must move with r x w, i.e. toward +z
    // as well; and an impulse d at r changes angular momentum by d x r, which for
    // d = (0, 0, 1) at r = (1, 0, 0) must speed the same spin up (+y).
    Vec3 w{0, 0.1f, 0};
    Mat3 m;
    mat3_identity(m);
    Vec3 axis;
    vec3_normalize(axis, w);
    mat3_rotate_about_axis(m, axis, vec3_length(w));
    Vec3 r{1, 0, 0}, v;
    vec3_cross(v, r, w);
    EXPECT_GT(m.row[0].z, 0.09f);
    EXPECT_GT(v.z, 0.09f);
    Vec3 d{0, 0, 1}, dl;
    vec3_cross(dl, d, r);
    EXPECT_GT(dl.y, 0.0f);
}

TEST(VecMath, MatrixProductsMayAliasTheirInputs)
{
    Mat3 m, n;
    mat3_identity(m);
    mat3_rotate_about_axis(m, Vec3{0, 0, 1}, 0.4f);
    mat3_identity(n);
    mat3_rotate_about_axis(n, Vec3{1, 0, 0}, -1.1f);
    Mat3 sep;
    mat3_mul(sep, m, n);
    Mat3 inplace = m;
    mat3_mul(inplace, inplace, n);
    for (int r = 0; r < 3; r++)
        expect_vec(inplace.row[r], sep.row[r].x, sep.row[r].y, sep.row[r].z, 0);
    Mat3 t = m;
    mat3_transpose(t, t);
    EXPECT_FLOAT_EQ(t.row[0].y, m.row[1].x);
    Vec3 v{1, 2, 3};
    mat3_transform(v, v, n);
    Vec3 e;
    vec3_scale(e, n.row[0], 1);
    vec3_add_scaled(e, e, n.row[1], 2);
    vec3_add_scaled(e, e, n.row[2], 3);
    expect_vec(v, e.x, e.y, e.z);
}

}  // namespace
