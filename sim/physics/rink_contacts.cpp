#include "sim/physics/rink_contacts.h"

#include <cstring>

#include "sim/physics/bonds.h"
#include "sim/physics/nets.h"
#include "sim/physics/physics_constants.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

namespace {

// Per-point rink response of a body: pushes the point q out by e * depth_rate,
// damps its velocity by velocity_rate, caps the push (cap 0: none) and limits it
// to the friction cone.
void push_point_out(Body &b, const Vec3 &q, float depth_rate, float velocity_rate, float cap, float mu)
{
    RinkContact c;
    if (!rink_point_contact(q, c))
        return;
    Vec3 d;
    vec3_scale(d, c.normal, c.depth * depth_rate);
    vec3_add_scaled(d, d, body_point_velocity(b, q), -velocity_rate);
    if (cap > 0.0f) {
        float len = vec3_length(d);
        if (len > cap)
            d = Vec3{d.x * cap / len, d.y * cap / len, d.z * cap / len};
    }
    if (vec3_dot(d, c.normal) > 0.0f) {
        friction_clamp(d, c.normal, mu);
        body_apply_at_point(b, d, q);
    }
}

// Counts the crossing into goal_reports and keeps it, with the touches of the
// moment, among the step's crossings.
void report_goal(int goal)
{
    goal_reports[goal]++;
    if (goal_crossing_count < 0 || goal_crossing_count >= GOAL_CROSSINGS_PER_STEP)
        return;
    GoalCrossing &c = goal_crossings[goal_crossing_count++];
    c.goal = goal;
    std::memcpy(c.touches, puck_touches, sizeof c.touches);
    c.touchHead = puck_touch_head;
    c.touchTail = puck_touch_tail;
}

void goal_line_tests(const Body &b)
{
    const Vec3 &p = b.position, &prev = b.previousPosition;
    // Goal 0: crossing toward smaller z between the posts, under the crossbar.
    float z0 = goal_points[goal_bars[0].first].z;
    if (prev.z > z0 && z0 >= p.z && goal_points[goal_bars[1].first].x < p.x &&
        p.x < goal_points[goal_bars[0].first].x && p.y <= goal_points[goal_bars[0].second].y) {
        report_goal(0);
    }
    // Goal 1: crossing toward larger z.
    float z1 = goal_points[goal_bars[2].first].z;
    if (prev.z < z1 && z1 <= p.z && goal_points[goal_bars[2].second].x < p.x &&
        p.x < goal_points[goal_bars[3].second].x && p.y <= goal_points[goal_bars[2].second].y) {
        report_goal(1);
    }
}

}  // namespace

void puck_update(int body)
{
    Body &b = bodies[body];
    // Air drag: the puck loses u*u/64 of its speed u every tick.
    float u = vec3_length(b.velocity);
    if (u > tiny_length) {
        Vec3 dir;
        dir = Vec3{b.velocity.x / u, b.velocity.y / u, b.velocity.z / u};
        vec3_add_scaled(b.velocity, b.velocity, dir, -(u * u / 64.0f));
    }
    goal_line_tests(b);
    // The goal frames: the normal speed is reversed and kept at 1/8.
    SweepHit hit;
    if (goal_bars_sweep(b.previousPosition, b.position, b.radius, hit)) {
        vec3_add_scaled(b.position, hit.point, hit.normal, 1.0f / 64.0f);
        vec3_add_scaled(b.velocity, b.velocity, hit.normal, -(1.125f * vec3_dot(b.velocity, hit.normal)));
    }
    puck_net_contact(body);
    b.previousPosition = b.position;
}

void vending_machine_update(int body)
{
    Body &b = bodies[body];
    body_integrate_tick(body);
    body_rebuild_points(body);
    vec3_zero(b.velocityChange);
    vec3_zero(b.angularMomentumChange);
    for (int k = 0; k < vending_machine_corners; k++)
        push_point_out(b, b.vertices[k], 1.0f / 128.0f, 1.0f / 8.0f, 1.0f / 450.0f, 0.1f);
    apply_changes(b);
    vending_machine_drift(body);
}

void stick_rink_contacts(int body)
{
    Body &b = bodies[body];
    // The shaft's top end, then the blade centre.
    const int shaft_top[4] = {0, 5, 6, 11};
    for (int v : shaft_top)
        push_point_out(b, b.vertices[v], 1.0f / 256.0f, 1.0f / 8.0f, 1.0f / 225.0f, 0.1f);
    push_point_out(b, b.vertices[stick_blade_vertex], 1.0f / 64.0f, 1.0f / 8.0f, 1.0f / 225.0f, 0.1f);
}

void puck_rink_contacts(int body)
{
    Body &b = bodies[body];
    for (int v = 0; v < b.vertexCount && v < BODY_MAX_VERTICES; v++)
        push_point_out(b, b.vertices[v], 1.0f / 128.0f, 1.0f / 64.0f, 0.0f, 0.075f);
}

void bodies_update()
{
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].kind == BODY_STICK)
            stick_grip(i);
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].kind == BODY_PUCK)
            puck_update(i);
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].kind == BODY_VENDING_MACHINE)
            vending_machine_update(i);
}
