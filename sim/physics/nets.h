// Goal nets: a cloth of point masses and links spanned over each goal frame.
// The border nodes are fixed to the frame; the inside sags under gravity and
// bulges when the puck strikes it. Nets slow the puck and take its spin; they
// never decide goals.
#pragma once

#include <cstdint>

#include "sim/physics/vec_math.h"

constexpr int NET_MAX_NODES = 256;
constexpr int NET_MAX_LINKS = 512;
constexpr int GOAL_NET_COUNT = 2;
// Damping of a free node; a node fixed to the frame has 0.
constexpr float net_free_damping = 0.9375f;
// The puck pushes every node closer than this to its centre.
constexpr float net_puck_reach = 0.375f;

struct NetNode {
    Vec3 position;
    Vec3 velocity;  // metres per tick
    Vec3 velocityChange;
    float damping;  // 0.9375 free, 0 fixed
};

struct NetLink {
    int32_t nodeA;
    int32_t nodeB;
    float restLength;
};

struct GoalNet {
    int32_t nodeCount;
    NetNode nodes[NET_MAX_NODES];
    int32_t linkCount;
    NetLink links[NET_MAX_LINKS];
};

// The nets themselves, goal_nets, are in the world's record (sim/physics/world.h).

// Builds both nets from the goal points (four patches each).
void nets_build();
// Appends one patch spanned by goal points 8g+c0..c3 to net g: (ny+1) rows of
// (nx+1) nodes running from the c0-c1 edge to the c3-c2 edge.
void net_build_patch(int g, int c0, int c1, int c2, int c3, int nx, int ny);
// Advances both nets by one tick.
void nets_step();
// Pushes the nodes of both nets away from the puck and the puck back.
void puck_net_contact(int puck);
// A joined client's own net step: every puck's net contact, then nets_step.
void nets_step_client();
