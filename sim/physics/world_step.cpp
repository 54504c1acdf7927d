/*
 * Advances the physics by one tick, in which the solver repeats one round over the bodies and
 * skeletons in use. A round zeroes their change accumulators, moves the bodies, finds their
 * contacts and works the bonds, then hands every record in use to apply_changes.
 */
#include "sim/physics/world_step.h"

#include "sim/physics/bonds.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/nets.h"
#include "sim/physics/physics_constants.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink_contacts.h"
#include "sim/physics/world.h"

void physics_step(void (*skaters_step)())
{
    // Taken before any stage runs, so bonds the stages append land at or above this count and
    // solve drops them by putting it back.
    bond_count_at_step_start = bond_count;
    goal_crossing_count = 0;
    bodies_update();
    nets_step();
    skaters_step();
    solve();
    // Runs after solve has cut the count back, so the step's own contacts are already gone.
    bonds_age();
}

void bodies_iterate(int iteration)
{
    for (int i = 0; i < MAX_BODIES; i++) {
        Body &b = bodies[i];
        if (!b.inUse || (b.kind != BODY_PUCK && b.kind != BODY_STICK))
            continue;
        body_integrate_iteration(i);
        if (b.kind == BODY_STICK) {
            // Bounds and face normals only matter to a puck close by (which
            // refreshes them) and after the last iteration.
            stick_rebuild_points_deferred(i);
            stick_rink_contacts(i);
        } else {
            body_rebuild_points(i);
            if (iteration == 0)
                puck_rink_contacts(i);
        }
    }
    // A second pass, so that every puck and stick has made this iteration's move before pucks are
    // tested, whatever their index.
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].kind == BODY_PUCK)
            puck_body_contacts(i);
    if (iteration == solver_iterations - 1)
        for (int i = 0; i < MAX_BODIES; i++)
            body_refresh_faces(i);
}

void solve()
{
    bonds_prepare();
    for (int j = 0; j < solver_iterations; j++) {
        for (Skeleton &s : skeletons) {
            if (!s.inUse)
                continue;
            for (Segment &g : s.segments) {
                // Zeroed in each iteration, since a change left over from the last one would be
                // applied again.
                vec3_zero(g.velocityChange);
                vec3_zero(g.angularMomentumChange);
            }
        }
        for (Body &b : bodies) {
            if (!b.inUse)
                continue;
            vec3_zero(b.velocityChange);
            vec3_zero(b.angularMomentumChange);
            // Later iterations find the angular velocity that apply_changes
            // worked out from the same momentum, orientation and inertia.
            if (j == 0)
                angular_velocity_from_momentum(b);
        }
        bodies_iterate(j);
        bonds_apply_iteration(j);
        for (Skeleton &s : skeletons) {
            if (!s.inUse)
                continue;
            for (Segment &g : s.segments)
                apply_changes(g);
        }
        for (Body &b : bodies)
            if (b.inUse)
                apply_changes(b);
    }
    bond_count = bond_count_at_step_start;
}
