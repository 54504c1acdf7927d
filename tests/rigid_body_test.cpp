/*
 * Checks how single bodies and segments turn, fall, get their points and take slots in the shared
 * tables. A test typically places a body in the global bodies array, calls a simulation step or
 * helper, and compares the stored result with figures worked out by hand. Angular velocity is
 * derived from momentum, inverse inertia and orientation, so angular_velocity_from_momentum has to
 * run after one of these is edited. Vertices, bounds and face normals are likewise derived from
 * the pose, by body_rebuild_points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/host_role.h"
#include "common/math_constants.h"
#include "sim/physics/bonds.h"
#include "sim/physics/physics_constants.h"
#include "sim/rules/world_tick.h"
#include "tests/physics_world.h"

namespace {

// Floats between 16 and 32 lie about 1.9e-6 apart, so for a coordinate such as z = 30 the default
// tolerance demands the exact value.
void expect_vec(const Vec3 &v, float x, float y, float z, float tol = 1e-6f) { expect_vec_near(v, x, y, z, tol); }

using RigidBody = PhysicsWorldTest;

// A body of that kind at (15, 1, 30) with the given inverse inertia and
// angular momentum, its angular velocity taken from them; its index.
int spinning_body(int kind, const Vec3 &inverse_inertia, const Vec3 &momentum)
{
    const int b = create_body(kind, Vec3{15, 1, 30}, 0);
    // The overrides must follow create_body, which fills in the inverse inertia of the kind.
    bodies[b].inverseInertia = inverse_inertia;
    bodies[b].angularMomentum = momentum;
    angular_velocity_from_momentum(bodies[b]);
    return b;
}

TEST_F(RigidBody, AngularVelocityFollowsMomentumThroughTheBodyAxes)
{
    // With the orientation still unturned, the momentum along y meets only the y entry of the
    // inverse inertia: 1 * 4 = 4.
    int b = spinning_body(BODY_PUCK, Vec3{2, 4, 8}, Vec3{0, 1, 0});
    Body &body = bodies[b];
    expect_vec(body.angularVelocity, 0, 4, 0);

    // Turned a quarter about y, the body's own x axis lies along world z.
    mat3_rotate_about_axis(body.orientation, Vec3{0, 1, 0}, HALF_PI);
    // World z is now the body's x axis, so the x entry applies and the rate is 2. Using the
    // inverse inertia in world axes would give 8.
    body.angularMomentum = Vec3{0, 0, 1};
    angular_velocity_from_momentum(body);
    expect_vec(body.angularVelocity, 0, 0, 2);
}

// The three rotation rules together: a spinning body's point moves with
// v + r x w, its orientation turns the same way under integration, and an
// impulse against that point's motion, applied as d x r, slows the spin.
TEST_F(RigidBody, PointVelocityTurningAndImpulsesShareOneRotationSense)
{
    int b = spinning_body(BODY_VENDING_MACHINE, Vec3{1, 1, 1}, Vec3{0, 0.01f, 0});
    Body &body = bodies[b];
    const Vec3 arm{1, 0, 0};
    Vec3 q;
    vec3_add(q, body.position, arm);
    Vec3 v = body_point_velocity(body, q);
    // With r = (1, 0, 0) and w = (0, 0.01, 0), r x w is (0, 0, 0.01). The order w x r would flip
    // the sign.
    expect_vec(v, 0, 0, 0.01f);

    // Integration turns the body's x axis (the arm's direction) the same way.
    Mat3 before = body.orientation;
    body.velocity = Vec3{0, gravity_per_tick, 0};  // cancel gravity for the check
    body_integrate_tick(b);
    Vec3 moved;
    // Turning the x axis by 0.01 rad gives z = sin(0.01), about 0.01, and shortens x by about
    // 0.00005, which the tolerance of 1e-4 absorbs.
    vec3_sub(moved, body.orientation.row[0], before.row[0]);
    EXPECT_NEAR(moved.z, 0.01f, 1e-4f);
    EXPECT_NEAR(moved.x, 0.0f, 1e-4f);

    // An impulse opposing the point's motion reduces the spin.
    mat3_identity(body.orientation);
    // Both accumulators start from zero so that the sums checked below hold this one impulse
    // alone.
    vec3_zero(body.velocityChange);
    vec3_zero(body.angularMomentumChange);
    body.velocity = Vec3{0, 0, 0};
    // Here d = (0, 0, -0.004) and r = (1, 0, 0), so d x r is (0, -0.004, 0). It waits in
    // angularMomentumChange until apply_changes adds it; with unit inverse inertia the spin then
    // drops from 0.01 to 0.006.
    body_apply_at_point(body, Vec3{0, 0, -0.004f}, q);
    expect_vec(body.angularMomentumChange, 0, -0.004f, 0);
    apply_changes(body);
    EXPECT_NEAR(body.angularVelocity.y, 0.006f, 1e-7f);
    EXPECT_LT(body_point_velocity(body, q).z, 0.01f);
}

TEST_F(RigidBody, PointVelocityOfASpinningBody)
{
    int b = create_body(BODY_PUCK, Vec3{15, 1, 30}, 0);
    // The spin is written directly and the momentum left alone, since body_point_velocity works
    // from angularVelocity.
    bodies[b].angularVelocity = Vec3{0, 1, 0};
    expect_vec(body_point_velocity(bodies[b], Vec3{16, 1, 30}), 0, 0, 1);
}

TEST_F(RigidBody, SegmentMovesBeforeGravityActs)
{
    // The first call moves the segment by its old velocity of zero and only then adds gravity, so
    // the height stays exactly 3. The second call moves it by the one tick of gravity gained
    // before.
    Segment &s = make_segment(0, 0, Vec3{15, 3, 30}, 1);
    const Mat3 start = s.orientation;
    segment_integrate(0, 0);
    EXPECT_EQ(s.position.y, 3.0f);
    EXPECT_FLOAT_EQ(s.velocity.y, -gravity_per_tick);
    segment_integrate(0, 0);
    EXPECT_FLOAT_EQ(s.position.y, 3.0f - gravity_per_tick);
    for (int r = 0; r < 3; r++)
        expect_vec(s.orientation.row[r], start.row[r].x, start.row[r].y, start.row[r].z, 0.0f);

    // A spin of 2^-17 per tick counts as none.
    s.angularMomentum = Vec3{1.0f / 131072, 0, 0};
    segment_integrate(0, 0);
    for (int r = 0; r < 3; r++)
        expect_vec(s.orientation.row[r], start.row[r].x, start.row[r].y, start.row[r].z, 0.0f);
}

TEST_F(RigidBody, PuckFallsSixteenAndAHalfIterationStepsInItsFirstTick)
{
    // Unlike a segment, a body already falls during its first tick. 16.5 is the mean of 1 to 32,
    // the figure that 32 equal sub-steps give when gravity is added before each move.
    int b = create_body(BODY_PUCK, Vec3{15, 5, 30}, 0);
    world_step(host_rules_side());
    EXPECT_NEAR(bodies[b].position.y, 5.0f - 16.5f * gravity_per_iteration, 2e-6f);
    EXPECT_NEAR(bodies[b].velocity.y, -gravity_per_tick, 1e-9f);
}

TEST_F(RigidBody, PuckRimHasThreeRingsOfSixteen)
{
    // The yaw of 0.4 makes the angle checks depend on the puck's own axes. It leaves the puck
    // flat, so ring heights can still be read along world y.
    int b = create_body(BODY_PUCK, Vec3{15, 1, 30}, 0.4f);
    body_rebuild_points(b);
    const Body &p = bodies[b];
    ASSERT_EQ(p.vertexCount, 48);
    // Vertices 0 to 15 form the lower ring, 16 to 31 the upper and 32 to 47 the middle one. Only
    // the middle ring has the full radius.
    const float radius[3] = {0.9375f * puck_radius, 0.9375f * puck_radius, puck_radius};
    const float height[3] = {-puck_half_thickness, puck_half_thickness, 0};
    for (int v = 0; v < 48; v++) {
        Vec3 d;
        vec3_sub(d, p.vertices[v], p.position);
        int ring = v / 16;
        EXPECT_NEAR(d.y, height[ring], 4e-6f);
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), radius[ring], 4e-6f);
        // Point k of a ring lies at angle k * pi/8 from the puck's own x axis.
        float k = (float)(v % 16) * 0.39269908f;
        EXPECT_NEAR(vec3_dot(d, p.orientation.row[0]), std::cos(k) * radius[ring], 4e-6f);
        EXPECT_NEAR(vec3_dot(d, p.orientation.row[2]), std::sin(k) * radius[ring], 4e-6f);
    }
}

// Every face normal of a faced body points away from the body's interior.
void expect_outward_faces(const Body &b, const Vec3 &inside)
{
    // The given point must lie inside the body. For the machine's bottom face, the centre is 0.75
    // below that point and the normal is (0, -1, 0), so the dot product is 0.75; a reversed corner
    // order would make it negative.
    for (int f = 0; f < b.faceCount; f++) {
        Vec3 centre{0, 0, 0};
        for (int k = 0; k < 4; k++)
            vec3_add(centre, centre, b.vertices[b.faces[f][k]]);
        vec3_scale(centre, centre, 0.25f);
        vec3_sub(centre, centre, inside);
        EXPECT_GT(vec3_dot(centre, b.faceNormals[f]), 0.0f) << "face " << f;
    }
}

TEST_F(RigidBody, VendingMachineCornersBoundsAndFaces)
{
    int b = create_body(BODY_VENDING_MACHINE, Vec3{10, 2, 20}, 0);
    body_rebuild_points(b);
    const Body &m = bodies[b];
    // Corners 0 and 6 are diagonal opposites, so in an unturned box they coincide with the bounds.
    expect_vec(m.vertices[0], 10 - 0.375f, 2 - 0.9375f, 20 - 0.375f);
    expect_vec(m.vertices[6], 10 + 0.375f, 2 + 0.5625f, 20 + 0.375f);
    expect_vec(m.boundsMin, 10 - 0.375f, 2 - 0.9375f, 20 - 0.375f);
    expect_vec(m.boundsMax, 10 + 0.375f, 2 + 0.5625f, 20 + 0.375f);
    ASSERT_EQ(m.faceCount, 6);
    expect_vec(m.faceNormals[0], 0, -1, 0);
    expect_vec(m.faceNormals[5], 0, 1, 0);
    // The box reaches 0.9375 below the body's position but only 0.5625 above it, which puts its
    // middle 0.1875 lower than the position.
    expect_outward_faces(m, Vec3{10, 2 - 0.1875f, 20});
}

TEST_F(RigidBody, StickPointsFollowTheStickFrame)
{
    int b = create_body(BODY_STICK, Vec3{12, 1, 25}, 0.7f);
    body_rebuild_points(b);
    const Body &s = bodies[b];
    for (int i = 0; i < 12; i++) {
        Vec3 expect;
        mat3_transform(expect, stick_points[i], s.orientation);
        vec3_add(expect, expect, s.position);
        expect_vec(s.vertices[i], expect.x, expect.y, expect.z, 1e-6f);
        EXPECT_GE(s.vertices[i].x, s.boundsMin.x);
        EXPECT_LE(s.vertices[i].y, s.boundsMax.y);
    }
    // The blade centre is rebuilt as a vertex like the others, and it lies within the faced box,
    // so it can serve as the inside point for the face check.
    Vec3 centre;
    mat3_transform(centre, stick_blade_centre, s.orientation);
    vec3_add(centre, centre, s.position);
    expect_vec(s.vertices[stick_blade_vertex], centre.x, centre.y, centre.z);
    expect_outward_faces(s, s.vertices[stick_blade_vertex]);
}

TEST_F(RigidBody, CreateBodySetsKindFiguresAndFailsWhenFull)
{
    int puck = create_body(BODY_PUCK, Vec3{15, 1, 30}, 0);
    EXPECT_EQ(puck, 0);
    const Body &p = bodies[puck];
    EXPECT_FLOAT_EQ(p.mass, 0.16f);
    // The inverse inertias leave out the mass: these are the solid cylinder formulas for unit
    // mass, giving 1 / 0.0078125 = 128 about the puck's axis, although its mass is 0.16.
    EXPECT_FLOAT_EQ(p.inverseInertia.y, 1.0f / (0.125f * 0.125f / 2));
    EXPECT_FLOAT_EQ(p.inverseInertia.x, 12.0f / (3 * 0.125f * 0.125f + 0.0825f * 0.0825f));
    EXPECT_EQ(p.ownerSkeleton, -1);
    int stick = create_body(BODY_STICK, Vec3{15, 1, 30}, HALF_PI);
    EXPECT_FLOAT_EQ(bodies[stick].inverseInertia.x, 12.0f / (0.0625f + 4.0f));
    EXPECT_EQ(bodies[stick].faces[0][0], 4);  // box corner 3 is stick point 4
    expect_vec(bodies[stick].orientation.row[0], 0, 0, 1, 1e-6f);
    // A new body starts with no movement behind it, so a reused slot does not carry over an old
    // path.
    expect_vec(bodies[stick].previousPosition, 15, 1, 30);

    // Slots 0 and 1 hold the puck and the stick. Free slots are handed out from the lowest index
    // up, and a full table yields -1.
    for (int i = 2; i < MAX_BODIES; i++)
        EXPECT_EQ(create_body(BODY_PUCK, Vec3{1, 1, 1}, 0), i);
    EXPECT_EQ(create_body(BODY_PUCK, Vec3{1, 1, 1}, 0), -1);
    remove_body(7);
    // Removing -1, the result of a failed create_body, or an index just past the table must leave
    // the other slots as they are; 7 is then the only free one.
    remove_body(-1);
    remove_body(MAX_BODIES);
    EXPECT_EQ(find_free_body(), 7);
    EXPECT_EQ(create_body(BODY_VENDING_MACHINE, Vec3{1, 1, 1}, 0), 7);
    EXPECT_FLOAT_EQ(bodies[7].mass, 72.0f);
}

TEST_F(RigidBody, StickGripHoldsTheStickInBothHands)
{
    make_segment(3, SEG_HAND1, Vec3{15, 1, 30}, 1);
    int stick = create_body(BODY_STICK, Vec3{15, 1, 30.5f}, 0);
    // create_body leaves the owner at -1, so it must be set before stick_grip can tell whose
    // segments to bond.
    bodies[stick].ownerSkeleton = 3;
    stick_grip(stick);
    ASSERT_EQ(bond_count, 4);
    const int segment[4] = {5, 5, 5, 8};
    const float stiffness[4] = {0.125f, 0.125f, 0.125f, 0.03125f};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(bonds[i].kind, BOND_GRIP);
        EXPECT_EQ(bonds[i].skeleton, 3);
        EXPECT_EQ(bonds[i].segment, segment[i]);
        EXPECT_EQ(bonds[i].other, stick);
        EXPECT_FLOAT_EQ(bonds[i].stiffness, stiffness[i]);
        EXPECT_FLOAT_EQ(bonds[i].damping, 0.25f);
    }
    expect_vec(bonds[3].anchorB, 0, -0.0625f, 0.125f);

    // At the table's limit the grips are skipped.
    bond_count = MAX_BONDS - 2;
    // Only two of the four grips fit, and the count must stop at MAX_BONDS.
    stick_grip(stick);
    EXPECT_EQ(bond_count, MAX_BONDS);
}

TEST_F(RigidBody, OnlyAnUprightVendingMachineDriftsTowardThePuck)
{
    create_body(BODY_PUCK, Vec3{15, 0.04f, 30}, 0);
    int m = create_body(BODY_VENDING_MACHINE, Vec3{15, 1, 20}, 0);
    // The puck lies at (0, -0.96, 10) from the machine. The push has length 0.0001 along that full
    // direction, so it includes a slight downward part.
    vending_machine_drift(m);
    expect_vec(bodies[m].velocity, 0, -0.0001f * 0.96f / std::sqrt(0.96f * 0.96f + 100.0f),
               0.0001f * 10.0f / std::sqrt(0.96f * 0.96f + 100.0f), 1e-9f);

    // Clearing the first push lets the exact zero below show that a machine lying on its side gets
    // none.
    vec3_zero(bodies[m].velocity);
    mat3_rotate_about_axis(bodies[m].orientation, Vec3{0, 0, 1}, HALF_PI);
    vending_machine_drift(m);
    expect_vec(bodies[m].velocity, 0, 0, 0, 0.0f);
}

}  // namespace
