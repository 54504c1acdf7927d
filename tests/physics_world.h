// Test helpers: an empty physics world on a freshly built rink.
#pragma once

#include <cstring>

#include "sim/face_contacts.h"
#include "sim/nets.h"
#include "sim/rigid_body.h"
#include "sim/rink.h"
#include "sim/rink_contacts.h"
#include "sim/skater.h"
#include "sim/world.h"

inline void clear_physics_world()
{
    std::memset(bonds, 0, sizeof(bonds));
    std::memset(bond_scratch, 0, sizeof(bond_scratch));
    bond_count = 0;
    bond_count_at_step_start = 0;
    std::memset(skeletons, 0, sizeof(skeletons));
    std::memset(bodies, 0, sizeof(bodies));
    std::memset(puck_touches, 0, sizeof(puck_touches));
    puck_touch_head = puck_touch_tail = 0;
    goal_reports[0] = goal_reports[1] = 0;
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
