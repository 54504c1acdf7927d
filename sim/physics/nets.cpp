/*
 * Models each goal net as point masses joined by springy links and lets the puck push against
 * them. The goal points must be set before nets_build, because node places and rest lengths come
 * from them. nets_step first moves the nodes by the velocities they hold, then runs two link
 * passes that prepare the velocities for the next tick. puck_net_contact changes velocities
 * directly, so nets_step_client calls it first and its pushes move the nodes in the same tick.
 */
#include "sim/physics/nets.h"

#include "sim/physics/bonds.h"
#include "sim/physics/physics_constants.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

namespace {

// c0 to c3 go around the patch; nx counts the steps from c0 to c1 and ny those from c0 to c3. The
// top, with 8 by 4 steps, has 9 * 5 = 45 nodes.
struct NetPatch {
    int c0, c1, c2, c3;
    int nx, ny;
};

// Top, back and the two sides, as offsets from the goal's first point.
const NetPatch net_patches[4] = {
    {4, 5, 6, 7, 8, 4},
    {7, 6, 2, 3, 8, 4},
    {6, 5, 1, 2, 4, 4},
    {4, 7, 3, 0, 4, 4},
};

void add_link(GoalNet &net, int a, int b)
{
    if (net.linkCount >= NET_MAX_LINKS)
        return;
    NetLink &link = net.links[net.linkCount++];
    link.nodeA = a;
    link.nodeB = b;
    // Taken from the places at building time, so a new net starts without tension.
    link.restLength = vec3_distance(net.nodes[a].position, net.nodes[b].position);
}

// One of the two link passes of a tick; links read velocities as they were at
// the start of the pass.
void net_link_pass(GoalNet &net)
{
    for (int i = 0; i < net.nodeCount; i++)
        vec3_zero(net.nodes[i].velocityChange);
    for (int i = 0; i < net.linkCount; i++) {
        const NetLink &link = net.links[i];
        NetNode &a = net.nodes[link.nodeA];
        NetNode &b = net.nodes[link.nodeB];
        Vec3 d, u;
        vec3_sub(d, b.position, a.position);
        float len = vec3_length(d);
        if (len > tiny_length)
            u = Vec3{d.x / len, d.y / len, d.z / len};
        else
            vec3_zero(u);
        Vec3 rel;
        vec3_scale(rel, b.velocity, 0.5f);
        vec3_add_scaled(rel, rel, a.velocity, -0.5f);
        // A quarter of the stretch plus half the speed at which the ends part; each end takes half
        // of x. A link at rest stretched by 0.04 gives x = 0.01, so the ends gain 0.005 towards
        // each other.
        float x = (len - link.restLength) * 0.25f + vec3_dot(rel, u);
        vec3_add_scaled(a.velocityChange, a.velocityChange, u, x * 0.5f);
        vec3_add_scaled(b.velocityChange, b.velocityChange, u, -(x * 0.5f));
    }
    for (int i = 0; i < net.nodeCount; i++)
        vec3_add(net.nodes[i].velocity, net.nodes[i].velocity, net.nodes[i].velocityChange);
}

}  // namespace

void nets_build()
{
    for (int g = 0; g < GOAL_NET_COUNT; g++) {
        // net_build_patch appends after the nodes already there, so without this reset a second
        // build would pile new patches on the old ones.
        goal_nets[g].nodeCount = 0;
        goal_nets[g].linkCount = 0;
        for (const NetPatch &p : net_patches)
            net_build_patch(g, p.c0, p.c1, p.c2, p.c3, p.nx, p.ny);
    }
}

void net_build_patch(int g, int c0, int c1, int c2, int c3, int nx, int ny)
{
    if (g < 0 || g >= GOAL_NET_COUNT || nx < 1 || ny < 1)
        return;
    GoalNet &net = goal_nets[g];
    const int base = net.nodeCount;
    // A patch that does not fit is left out whole, before any node or link is written.
    if (base + (nx + 1) * (ny + 1) > NET_MAX_NODES)
        return;
    const Vec3 *p = &goal_points[8 * g];
    Vec3 row_start = p[c0], row_end = p[c1], start_step, end_step;
    vec3_sub(start_step, p[c3], p[c0]);
    vec3_scale(start_step, start_step, 1.0f / ny);
    vec3_sub(end_step, p[c2], p[c1]);
    vec3_scale(end_step, end_step, 1.0f / ny);
    for (int i = 0; i <= ny; i++) {
        Vec3 node = row_start, step;
        vec3_sub(step, row_end, row_start);
        vec3_scale(step, step, 1.0f / nx);
        for (int j = 0; j <= nx; j++) {
            NetNode &n = net.nodes[base + (nx + 1) * i + j];
            n = NetNode{};
            n.position = node;
            bool border = i == 0 || i == ny || j == 0 || j == nx;
            n.damping = border ? 0.0f : net_free_damping;
            vec3_add(node, node, step);
        }
        vec3_add(row_start, row_start, start_step);
        vec3_add(row_end, row_end, end_step);
    }
    net.nodeCount = base + (nx + 1) * (ny + 1);
    for (int i = 0; i < ny; i++) {
        for (int j = 0; j < nx; j++) {
            int here = base + (nx + 1) * i + j;
            // Links along the four borders are left out, here for the first row and below for the
            // first column; the loops stop short of the last ones. Both ends of such a link would
            // be fixed.
            if (i > 0)
                add_link(net, here, here + 1);
            if (j > 0)
                add_link(net, here, here + nx + 1);
        }
    }
}

void nets_step()
{
    for (GoalNet &net : goal_nets) {
        for (int i = 0; i < net.nodeCount; i++) {
            NetNode &n = net.nodes[i];
            n.velocity.y -= gravity_per_tick;
            // Damping has to follow gravity and come before the move: the factor 0 then wipes out
            // whatever gravity, links or puck gave a border node, and it stays in place.
            vec3_scale(n.velocity, n.velocity, n.damping);
            vec3_add(n.position, n.position, n.velocity);
        }
    }
    for (int pass = 0; pass < 2; pass++)
        for (GoalNet &net : goal_nets)
            net_link_pass(net);
}

void puck_net_contact(int puck)
{
    Body &p = bodies[puck];
    for (GoalNet &net : goal_nets) {
        for (int i = 0; i < net.nodeCount; i++) {
            NetNode &n = net.nodes[i];
            Vec3 d, u;
            vec3_sub(d, n.position, p.position);
            float len = vec3_length(d);
            if (len >= net_puck_reach)
                continue;
            if (len > tiny_length)
                u = Vec3{d.x / len, d.y / len, d.z / len};
            else
                vec3_zero(u);
            Vec3 push;
            vec3_scale(push, u, (net_puck_reach - len) * 0.5f);
            vec3_add_scaled(push, push, p.velocity, 0.5f);
            vec3_add_scaled(push, push, n.velocity, -0.5f);
            // Skips nodes already moving away fast enough. A node at the puck's very centre has a
            // zero u and ends here too, as it gives no direction to push in.
            if (vec3_dot(push, u) <= 0.0f)
                continue;
            friction_clamp(push, u, 0.2f);
            // Applied at once, so later nodes meet the puck already slowed. At rest and 0.275
            // apart, push is 0.1 * 0.5 = 0.05: the puck gets 0.0125 away from the node and the
            // node 0.0375 away from the puck.
            vec3_add_scaled(p.velocity, p.velocity, push, -0.25f);
            vec3_add_scaled(n.velocity, n.velocity, push, 0.75f);
            // Taken once per node pushed, so spin fades with the number of nodes touched: eight of
            // them leave about 60 percent.
            vec3_scale(p.angularMomentum, p.angularMomentum, 0.9375f);
        }
    }
}

void nets_step_client()
{
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].kind == BODY_PUCK)
            puck_net_contact(i);
    nets_step();
}
