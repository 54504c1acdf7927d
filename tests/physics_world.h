// Test helpers: an empty physics world on a freshly built rink.
#pragma once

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
