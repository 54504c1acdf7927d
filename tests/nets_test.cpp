/*
 * Checks the two goal nets as cloth: how their nodes and links are laid out, how far they sag
 * under repeated steps, and how a puck and a net push each other. Each test begins with SetUp
 * clearing the world and rebuilding the rink, then reads or edits the shared goal_nets and bodies
 * arrays directly. That rebuild is what lets one test cut a net down to two nodes while another
 * counts on the full layout.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/physics/physics_constants.h"
#include "tests/physics_world.h"

namespace {

class Nets : public ::testing::Test {
protected:
    void SetUp() override { clear_physics_world(); }
};

// The corners go round the patch: fi moves from edge c0-c1 towards edge c3-c2, and fj from edge
// c0-c3 towards edge c1-c2. With both at 0.5 the result is the mean of the four corners.
Vec3 bilinear(const Vec3 &c0, const Vec3 &c1, const Vec3 &c2, const Vec3 &c3, float fi, float fj)
{
    Vec3 s, e, out;
    vec3_sub(s, c3, c0);
    vec3_add_scaled(s, c0, s, fi);
    vec3_sub(e, c2, c1);
    vec3_add_scaled(e, c1, e, fi);
    vec3_sub(out, e, s);
    vec3_add_scaled(out, s, out, fj);
    return out;
}

TEST_F(Nets, EachNetHasFourPatchesOfBilinearNodes)
{
    struct Patch {
        int c[4];
        int nx, ny;
    } patches[] = {{{4, 5, 6, 7}, 8, 4}, {{7, 6, 2, 3}, 8, 4}, {{6, 5, 1, 2}, 4, 4}, {{4, 7, 3, 0}, 4, 4}};
    for (int g = 0; g < 2; g++) {
        const GoalNet &net = goal_nets[g];
        // Two 8 by 4 patches have 9 * 5 nodes each and two 4 by 4 patches 5 * 5, so 90 + 50 = 140.
        // Leaving out links along borders, they have 52 and 24 links each, so 104 + 48 = 152.
        ASSERT_EQ(net.nodeCount, 140);
        ASSERT_EQ(net.linkCount, 152);
        int base = 0;
        for (const Patch &p : patches) {
            const Vec3 *gp = &goal_points[8 * g];
            for (int i = 0; i <= p.ny; i++) {
                for (int j = 0; j <= p.nx; j++) {
                    const NetNode &n = net.nodes[base + (p.nx + 1) * i + j];
                    Vec3 want =
                        bilinear(gp[p.c[0]], gp[p.c[1]], gp[p.c[2]], gp[p.c[3]], (float)i / p.ny, (float)j / p.nx);
                    EXPECT_NEAR(n.position.x, want.x, 2e-5f);
                    EXPECT_NEAR(n.position.y, want.y, 2e-5f);
                    EXPECT_NEAR(n.position.z, want.z, 2e-5f);
                    bool border = i == 0 || i == p.ny || j == 0 || j == p.nx;
                    EXPECT_EQ(n.damping, border ? 0.0f : net_free_damping);
                }
            }
            // Patches lie one after another and start at nodes 0, 45, 90 and 115; a border that
            // two patches share is stored in both.
            base += (p.nx + 1) * (p.ny + 1);
        }
        for (int l = 0; l < net.linkCount; l++) {
            const NetLink &link = net.links[l];
            // No link runs along a border: at least one end is free.
            EXPECT_TRUE(net.nodes[link.nodeA].damping != 0.0f || net.nodes[link.nodeB].damping != 0.0f);
            EXPECT_FLOAT_EQ(link.restLength,
                            vec3_distance(net.nodes[link.nodeA].position, net.nodes[link.nodeB].position));
        }
    }
}

TEST_F(Nets, ANetSagsWhileItsFrameNodesStayPut)
{
    // A copy, not a reference, because the steps below change goal_nets[0] in place.
    GoalNet before = goal_nets[0];
    // The top patch's middle node.
    const int middle = 9 * 2 + 4;
    for (int t = 0; t < 1500; t++)
        nets_step();
    const GoalNet &net = goal_nets[0];
    for (int i = 0; i < net.nodeCount; i++) {
        // Zero damping marks a frame node. Those are compared exactly, so not even rounding may
        // move them.
        if (net.nodes[i].damping != 0.0f)
            continue;
        EXPECT_EQ(net.nodes[i].position.x, before.nodes[i].position.x);
        EXPECT_EQ(net.nodes[i].position.y, before.nodes[i].position.y);
        EXPECT_EQ(net.nodes[i].position.z, before.nodes[i].position.z);
    }
    const float sag = before.nodes[middle].position.y - net.nodes[middle].position.y;
    EXPECT_GT(sag, 0.01f);
    EXPECT_LT(sag, 0.5f);
    // Settled: the links' stretch holds the cloth against gravity.
    float y = net.nodes[middle].position.y;
    nets_step();
    EXPECT_NEAR(net.nodes[middle].position.y, y, 1e-5f);
}

TEST_F(Nets, PuckPushesANearbyNodeAndLosesSpin)
{
    GoalNet &net = goal_nets[0];
    // Leaves the puck only the two hand-placed nodes to meet.
    goal_nets[1].nodeCount = 0;
    net.nodeCount = 2;
    net.linkCount = 0;
    net.nodes[0] = NetNode{{15.3f, 1, 30}, {0, 0, 0}, {0, 0, 0}, net_free_damping};
    net.nodes[1] = NetNode{{15, 1, 30.4f}, {0, 0, 0}, {0, 0, 0}, net_free_damping};  // out of reach
    int p = create_body(BODY_PUCK, Vec3{15, 1, 30}, 0);
    bodies[p].angularMomentum = Vec3{0, 2, 0};
    puck_net_contact(p);
    // The node is 0.3 from the puck, inside the 0.375 reach, so half the overlap is 0.0375. The
    // node takes three quarters of it (0.028125) and the puck one quarter the other way
    // (0.009375).
    const float d = (0.375f - 0.3f) * 0.5f;
    EXPECT_NEAR(net.nodes[0].velocity.x, 0.75f * d, 1e-6f);
    EXPECT_NEAR(bodies[p].velocity.x, -0.25f * d, 1e-6f);
    EXPECT_FLOAT_EQ(bodies[p].angularMomentum.y, 2 * 0.9375f);
    EXPECT_EQ(net.nodes[1].velocity.z, 0.0f);

    // A puck moving away faster than the overlap pushes nothing.
    net.nodes[0].velocity = Vec3{0, 0, 0};
    bodies[p].velocity = Vec3{-0.1f, 0, 0};
    puck_net_contact(p);
    EXPECT_EQ(net.nodes[0].velocity.x, 0.0f);
}

TEST_F(Nets, ClientStepRunsPuckContactsThenTheCloth)
{
    // A puck resting inside goal 0's mouth next to the top patch's middle node.
    const int middle = 9 * 2 + 4;
    Vec3 at = goal_nets[0].nodes[middle].position;
    at.y -= 0.2f;
    int p = create_body(BODY_PUCK, at, 0);
    nets_step_client();
    EXPECT_GT(goal_nets[0].nodes[middle].velocity.y, 0.0f);
    EXPECT_LT(bodies[p].velocity.y, 0.0f);
}

}  // namespace
