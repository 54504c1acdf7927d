#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/physics_world.h"

namespace {

void expect_vec(const Vec3 &v, float x, float y, float z, float tol = 1e-5f) { expect_vec_near(v, x, y, z, tol); }

class FaceContacts : public PhysicsWorldTest {
protected:
    // A vending machine whose box spans x 14.625..15.375, y 0..1.5, z 29.625..30.375.
    int machine()
    {
        int m = create_body(BODY_VENDING_MACHINE, Vec3{15, 0.9375f, 30}, 0);
        body_rebuild_points(m);
        return m;
    }
};

TEST_F(FaceContacts, SegmentThroughATriangle)
{
    // The unit square on the ice as two triangles with upward normals.
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{1, 0, 1}, d{0, 0, 1};
    Vec3 n;
    triangle_normal(n, a, b, c);
    expect_vec(n, 0, 1, 0);
    Vec3 h;
    float t;
    // Exactly on the shared diagonal: found by both triangles.
    EXPECT_TRUE(segment_triangle_crossing(Vec3{0.5f, 1, 0.5f}, Vec3{0.5f, -1, 0.5f}, a, b, c, n, h, t));
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    EXPECT_TRUE(segment_triangle_crossing(Vec3{0.5f, 1, 0.5f}, Vec3{0.5f, -1, 0.5f}, a, c, d, n, h, t));
    // Both ends in front, the far end in front, or outside the triangle.
    EXPECT_FALSE(segment_triangle_crossing(Vec3{0.5f, 1, 0.2f}, Vec3{0.5f, 0.5f, 0.2f}, a, b, c, n, h, t));
    EXPECT_FALSE(segment_triangle_crossing(Vec3{0.5f, -1, 0.2f}, Vec3{0.5f, 1, 0.2f}, a, b, c, n, h, t));
    EXPECT_FALSE(segment_triangle_crossing(Vec3{0.2f, 1, 0.5f}, Vec3{0.2f, -1, 0.5f}, a, b, c, n, h, t));
}

TEST_F(FaceContacts, SweepFindsTheEarliestFace)
{
    int m = machine();
    ASSERT_TRUE(body_faces_sweep(m, Vec3{15.1f, 2, 30.1f}, Vec3{15.1f, 1.4f, 30.1f}));
    expect_vec(face_hit.normal, 0, 1, 0);
    expect_vec(face_hit.point, 15.1f, 1.5f, 30.1f);
    EXPECT_NEAR(face_hit.fraction, 0.5f / 0.6f, 1e-5f);
    EXPECT_NEAR(face_hit.depth, 0.1f, 1e-5f);
    // Straight through the box: the front face, not the back one.
    ASSERT_TRUE(body_faces_sweep(m, Vec3{14, 1, 30}, Vec3{16, 1, 30}));
    expect_vec(face_hit.normal, -1, 0, 0);
    // Outside the bounds, or ending in front of the face.
    EXPECT_FALSE(body_faces_sweep(m, Vec3{14, 2, 30}, Vec3{16, 2, 30}));
    EXPECT_FALSE(body_faces_sweep(m, Vec3{15.1f, 2, 30.1f}, Vec3{15.1f, 1.6f, 30.1f}));
}

TEST_F(FaceContacts, SphereAgainstFacesAndEdges)
{
    int m = machine();
    ASSERT_TRUE(body_faces_sphere_contact(m, Vec3{15.1f, 1.55f, 30.1f}, 0.1f));
    expect_vec(face_hit.normal, 0, 1, 0);
    expect_vec(face_hit.point, 15.1f, 1.5f, 30.1f);
    EXPECT_NEAR(face_hit.depth, 0.05f, 1e-5f);
    // Over the top edge at x = 15.375: the edge, with a diagonal normal.
    const float o = 0.05f;
    ASSERT_TRUE(body_faces_sphere_contact(m, Vec3{15.375f + o, 1.5f + o, 30}, 0.1f));
    expect_vec(face_hit.normal, std::sqrt(0.5f), std::sqrt(0.5f), 0);
    EXPECT_NEAR(face_hit.depth, o * std::sqrt(2.0f), 1e-5f);
    // Only a corner within reach: corners are not tested.
    EXPECT_FALSE(body_faces_sphere_contact(m, Vec3{15.375f + o, 1.5f + o, 30.375f + o}, 0.1f));
    EXPECT_FALSE(body_faces_sphere_contact(m, Vec3{15.1f, 1.65f, 30.1f}, 0.1f));
}

TEST_F(FaceContacts, SphereBehindAFacePlaneFindsNothingFromIt)
{
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 0, 1};
    Vec3 n, h, hn;
    float dist;
    triangle_normal(n, a, b, c);
    expect_vec(n, 0, 1, 0);
    EXPECT_FALSE(sphere_triangle_contact(Vec3{0.2f, -0.01f, 0.2f}, 0.1f, a, b, c, n, h, hn, dist));
    ASSERT_TRUE(sphere_triangle_contact(Vec3{0.2f, 0.05f, 0.2f}, 0.1f, a, b, c, n, h, hn, dist));
    EXPECT_NEAR(dist, 0.05f, 1e-6f);
    // Beside the triangle but within reach of edge (a, b) from the outside.
    ASSERT_TRUE(sphere_edge_contact(Vec3{0.5f, 0.05f, -0.05f}, 0.1f, a, b, h, hn, dist));
    expect_vec(h, 0.5f, 0, 0);
    EXPECT_FALSE(sphere_edge_contact(Vec3{-0.05f, 0.05f, 0}, 0.1f, a, b, h, hn, dist));
}

TEST_F(FaceContacts, TouchRingKeepsTheLastThreeDistinctTouches)
{
    auto entries = [] {
        std::vector<int> out;
        for (int i = puck_touch_tail; i != puck_touch_head; i = (i + 1) & 3)
            out.push_back(puck_touches[i]);
        return out;
    };
    for (int k = 0; k < 5; k++)
        puck_touch_push(7);
    EXPECT_EQ(entries(), (std::vector<int>{7}));
    puck_touch_push(2);
    puck_touch_push(7);
    EXPECT_EQ(entries(), (std::vector<int>{7, 2, 7}));
    puck_touch_push(4);
    EXPECT_EQ(entries(), (std::vector<int>{2, 7, 4}));
    EXPECT_EQ(puck_touches[(puck_touch_head - 1) & 3], 4);
}

TEST_F(FaceContacts, PuckAgainstAStickRecordsTheOwner)
{
    int p = create_body(BODY_PUCK, Vec3{15, 0.04125f, 30}, 0);
    int s = create_body(BODY_STICK, Vec3{15, 1, 31}, 0);
    bodies[s].ownerSlot = 5;
    // The blade's faces lie across x; its centre sits 0.1 beyond the puck's
    // centre in x, so the rim pokes through the near face.
    Vec3 centre;
    mat3_transform(centre, stick_blade_centre, bodies[s].orientation);
    vec3_sub(bodies[s].position, Vec3{15.1f, 0.06f, 30}, centre);
    body_rebuild_points(s);
    body_rebuild_points(p);
    puck_body_contacts(p);
    EXPECT_EQ(puck_touch_head, 1);
    EXPECT_EQ(puck_touches[0], 5);
    // The puck is pushed back toward smaller x, the stick the other way.
    EXPECT_LT(bodies[p].velocityChange.x, 0.0f);
    EXPECT_GT(bodies[s].velocityChange.x, 0.0f);

    // An unowned stick, or one 1.5 or more away, leaves the ring alone.
    puck_touch_head = puck_touch_tail = 0;
    bodies[s].ownerSlot = -1;
    puck_body_contacts(p);
    EXPECT_EQ(puck_touch_head, 0);
    bodies[s].ownerSlot = 5;
    bodies[p].position.z -= 1.6f;
    vec3_zero(bodies[p].velocityChange);
    puck_body_contacts(p);
    EXPECT_EQ(puck_touch_head, 0);
    EXPECT_EQ(bodies[p].velocityChange.x, 0.0f);
}

TEST_F(FaceContacts, PuckAgainstTheVendingMachineIsPushedOut)
{
    int p = create_body(BODY_PUCK, Vec3{15.375f + 0.1f, 0.04125f, 30}, 0);
    int m = machine();
    body_rebuild_points(p);
    puck_body_contacts(p);
    EXPECT_GT(bodies[p].velocityChange.x, 0.0f);
    EXPECT_LT(bodies[m].velocityChange.x, 0.0f);
    // Momentum is shared by mass: 0.16 * dvP = -72 * dvM.
    EXPECT_NEAR(0.16f * bodies[p].velocityChange.x, -72.0f * bodies[m].velocityChange.x, 1e-7f);
    EXPECT_EQ(puck_touch_head, 0);
}

}  // namespace
