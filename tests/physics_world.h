// Test helpers: an empty physics world on a freshly built rink.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "sim/physics/face_contacts.h"
#include "sim/physics/nets.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/physics/rink_contacts.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

inline void clear_physics_world()
{
    world_clear();
    build_stick_shape();
    build_rink();
}

// Every test of a physics fixture starts on an empty world and a fresh rink.
class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override { clear_physics_world(); }
};

// Each component of v within tol of (x, y, z).
inline void expect_vec_near(const Vec3 &v, float x, float y, float z, float tol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// A segment with unit inertia figures, at rest with identity orientation.
inline Segment &make_segment(int skeleton, int segment, const Vec3 &position, float mass)
{
    Skeleton &s = skeletons[skeleton];
    s.inUse = 1;
    s.slot = -1;
    Segment &g = s.segments[segment];
    std::memset(&g, 0, sizeof(Segment));
    g.position = position;
    g.mass = mass;
    g.radius = 0.1f;
    g.inverseInertia = Vec3{1, 1, 1};
    mat3_identity(g.orientation);
    mat3_identity(g.jointTarget);
    return g;
}
