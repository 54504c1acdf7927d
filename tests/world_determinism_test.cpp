// The world step gives the same world, bit for bit and tick for tick, in every
// build: scripted scenes are hashed after every tick and the chain of hashes is
// compared with the one recorded here. A change of these figures means the
// simulation's results changed; that is only right together with a deliberate
// change of behaviour.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/world_scenes.h"
#include "sim/physics/bonds.h"
#include "sim/physics/nets.h"
#include "sim/physics/world_step.h"

namespace {

struct DeterminismCase {
    const char *name;
    int skaters;
    bool vendingMachine;
    SceneMotion motion;
    int ticks;
    uint64_t expected;
};

const DeterminismCase kCases[] = {
    {"skating16_machine", 16, true, SCENE_SKATING, 500, 0xff4d98af3130bb34ull},
    {"idle16", 16, false, SCENE_IDLE, 300, 0xa22a282dd4ca6623ull},
    {"skating64", 64, false, SCENE_SKATING, 120, 0x9a690df594c6c131ull},
};

class WorldDeterminismTest : public ::testing::TestWithParam<DeterminismCase> {};

TEST_P(WorldDeterminismTest, HashChainMatchesTheRecordedOne)
{
    const DeterminismCase &c = GetParam();
    scene_build(c.skaters, c.vendingMachine);
    uint64_t chain = scene_world_hash();
    for (int t = 0; t < c.ticks; t++) {
        scene_tick(t, c.motion);
        chain = scene_world_hash(chain);
    }
    EXPECT_EQ(chain, c.expected) << c.name << ": 0x" << std::hex << chain;
}

INSTANTIATE_TEST_SUITE_P(Scenes, WorldDeterminismTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeterminismCase> &info) {
                             return std::string(info.param.name);
                         });

// The scenes really exercise what the hash guards: blades and body contacts,
// skaters meeting, sticks, the puck and the vending machine.
TEST(WorldDeterminismScene, SkatingSceneMakesEveryContactKind)
{
    scene_build(16, true);
    int seen[BOND_ANGULAR_JOINT + 1] = {};
    for (int t = 0; t < 500; t++) {
        scene_commands(t, SCENE_SKATING);
        bond_count_at_step_start = bond_count;
        bodies_update();
        nets_step();
        skater_step();
        for (int i = 0; i < bond_count; i++)
            if (bonds[i].kind >= 0 && bonds[i].kind <= BOND_ANGULAR_JOINT)
                seen[bonds[i].kind]++;
        solve();
        bonds_age();
    }
    for (int kind : {BOND_SKATE, BOND_RINK, BOND_BALL_JOINT, BOND_GRIP, BOND_SKATERS, BOND_PUCK, BOND_BODY_FACE,
                     BOND_ANGULAR_JOINT})
        EXPECT_GT(seen[kind], 0) << "kind " << kind;
}

}  // namespace
