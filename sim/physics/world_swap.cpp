/*
 * Exchanges the live world with another record in place, without building a third. Counts bound
 * the packed tables, in-use flags pick the skeletons and bodies, and the puck touches and goal
 * reports trade whole.
 */
#include "sim/physics/world_swap.h"

#include <algorithm>
#include <utility>

static int larger(int a, int b) { return a > b ? a : b; }

static void swap_net(GoalNet &a, GoalNet &b)
{
    // The larger count covers both sides: with 10 nodes against 3, ten change places, so the
    // longer side arrives complete and whatever lies past both counts stays put.
    std::swap_ranges(a.nodes, a.nodes + larger(a.nodeCount, b.nodeCount), b.nodes);
    std::swap_ranges(a.links, a.links + larger(a.linkCount, b.linkCount), b.links);
    std::swap(a.nodeCount, b.nodeCount);
    std::swap(a.linkCount, b.linkCount);
}

void world_swap_used(WorldState &other)
{
    WorldState &w = world_state;
    const int bonds_used = larger(w.bondCount, other.bondCount);
    std::swap_ranges(w.bonds, w.bonds + bonds_used, other.bonds);
    std::swap_ranges(w.bondScratch, w.bondScratch + bonds_used, other.bondScratch);
    std::swap(w.bondCount, other.bondCount);
    std::swap(w.bondCountAtStepStart, other.bondCountAtStepStart);
    // Flagged records can leave gaps, so each index is checked; one free on both sides keeps its
    // old contents.
    for (int k = 0; k < MAX_SKELETONS; k++)
        if (w.skeletons[k].inUse || other.skeletons[k].inUse)
            std::swap(w.skeletons[k], other.skeletons[k]);
    for (int b = 0; b < MAX_BODIES; b++)
        if (w.bodies[b].inUse || other.bodies[b].inUse)
            std::swap(w.bodies[b], other.bodies[b]);
    for (int g = 0; g < GOAL_NET_COUNT; g++)
        swap_net(w.goalNets[g], other.goalNets[g]);
    std::swap(w.puckTouches, other.puckTouches);
    std::swap(w.puckTouchHead, other.puckTouchHead);
    std::swap(w.puckTouchTail, other.puckTouchTail);
    std::swap(w.goalReports, other.goalReports);
    std::swap_ranges(w.goalCrossings, w.goalCrossings + larger(w.goalCrossingCount, other.goalCrossingCount),
                     other.goalCrossings);
    std::swap(w.goalCrossingCount, other.goalCrossingCount);
}
