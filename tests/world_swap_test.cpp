// Trading the world record with another one: what is in use on either side
// changes places, and trading back restores both worlds to the bit.
#include <gtest/gtest.h>

#include <cstring>

#include "common/host_role.h"
#include "fixtures/world_scenes.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"
#include "sim/physics/world_swap.h"

namespace {

WorldState other;
WorldState saved_live;
WorldState saved_other;

TEST(WorldSwap, TradesTheRecordsInUseAndTradingBackRestoresBoth)
{
    // The other world: a lone skater stepped a little; the live one a scene
    // of six skaters and the puck.
    world_clear();
    scene_build(1, false);
    for (int t = 0; t < 20; t++)
        world_step(host_rules_side());
    other = world_state;
    scene_build(6, false);
    for (int t = 0; t < 20; t++)
        world_step(host_rules_side());
    saved_live = world_state;
    saved_other = other;

    world_swap_used(other);
    EXPECT_EQ(bond_count, saved_other.bondCount);
    EXPECT_EQ(other.bondCount, saved_live.bondCount);
    for (int k = 0; k < MAX_SKELETONS; k++) {
        EXPECT_EQ(skeletons[k].inUse, saved_other.skeletons[k].inUse) << k;
        if (skeletons[k].inUse) {
            EXPECT_EQ(std::memcmp(&skeletons[k], &saved_other.skeletons[k], sizeof(Skeleton)), 0) << k;
        }
    }
    for (int g = 0; g < GOAL_NET_COUNT; g++)
        EXPECT_EQ(goal_nets[g].nodeCount, saved_other.goalNets[g].nodeCount);

    world_swap_used(other);
    EXPECT_EQ(std::memcmp(&world_state, &saved_live, sizeof(WorldState)), 0);
    EXPECT_EQ(std::memcmp(&other, &saved_other, sizeof(WorldState)), 0);
}

}  // namespace
