// The rink queries answer the same near every surface whatever shortcut they
// take through the open ice: points and spheres a hair beyond a board, the ice
// or a corner's arc still touch it, those a hair inside do not.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics_world.h"

namespace {

class RinkOpenIce : public ::testing::Test {
protected:
    void SetUp() override { clear_physics_world(); }
};

TEST_F(RinkOpenIce, ContactsRightAtEverySurface)
{
    const float e = 1.0f / 4096.0f;  // a quarter of a millimetre
    const float h = std::sqrt(0.5f);
    // A point on each surface's far side; `in` leads back into the playing area.
    struct Case {
        Vec3 q;
        Vec3 in;
    } cases[] = {
        {{15, 0, 30}, {0, 1, 0}},                                // ice, mid-rink
        {{9, 0, 9}, {0, 1, 0}},                                  // ice, where a corner's quadrant begins
        {{0, 1, 30}, {1, 0, 0}},                                 // side board x = 0
        {{30, 1, 30}, {-1, 0, 0}},                               // side board x = W
        {{15, 1, 0}, {0, 0, 1}},                                 // end board z = 0
        {{15, 1, 61}, {0, 0, -1}},                               // end board z = L
        {{8.5f - 8.5f * h, 1, 8.5f - 8.5f * h}, {h, 0, h}},      // corner 0's arc
        {{21.5f + 8.5f * h, 1, 52.5f + 8.5f * h}, {-h, 0, -h}},  // corner 2's arc
        {{8.5f, 1, 0}, {0, 0, 1}},                               // where corner 0 meets the end board
    };
    for (const auto &c : cases) {
        for (float rho : {0.0f, 0.125f}) {
            Vec3 beyond, inside;
            vec3_add_scaled(beyond, c.q, c.in, rho - e);
            vec3_add_scaled(inside, c.q, c.in, rho + 2 * e);
            RinkContact r;
            EXPECT_TRUE(rink_sphere_contact(beyond, rho, r)) << c.q.x << " " << c.q.y << " " << c.q.z << " r " << rho;
            EXPECT_GT(r.depth, 0.0f);
            EXPECT_FALSE(rink_sphere_contact(inside, rho, r)) << c.q.x << " " << c.q.y << " " << c.q.z << " r " << rho;
            EXPECT_EQ(r.depth, 0.0f);
            EXPECT_EQ(rink_point_contact(beyond, r), rho == 0.0f);
        }
    }
}

TEST_F(RinkOpenIce, OpenIceHasNoContact)
{
    for (float x = 0.5f; x < 30; x += 1.0f)
        for (float z = 0.5f; z < 61; z += 1.0f) {
            RinkContact r;
            const bool in_corner = std::hypot(std::fmax(std::fabs(x - 15) - 6.5f, 0.0f),
                                              std::fmax(std::fabs(z - 30.5f) - 22.0f, 0.0f)) > 8.5f - 0.5f;
            if (!in_corner) {
                EXPECT_FALSE(rink_point_contact(Vec3{x, 0.01f, z}, r)) << x << " " << z;
            }
        }
}

}  // namespace
