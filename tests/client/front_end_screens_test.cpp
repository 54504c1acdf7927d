// Pure choices of the join, options and level screens: version text, paging,
// the display modes offered and the computer players' level kept.
#include <gtest/gtest.h>

#include <cstring>

#include "client/front_end.h"
#include "client/join_screen.h"
#include "client/options_screen.h"
#include "client/window.h"
#include "common/settings.h"
#include "sim/ai/ai.h"

namespace {

TEST(JoinScreen, VersionDigitsAndPaging)
{
    int32_t v[3];
    version_digits(62, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 6);
    EXPECT_EQ(v[2], 2);
    version_digits(61, v);
    EXPECT_EQ(v[2], 1);
    EXPECT_TRUE(join_has_next_page(0, 17));   // 17 servers: page 0 shows 16
    EXPECT_FALSE(join_has_next_page(1, 17));  // page 1 shows the last one
    EXPECT_FALSE(join_has_next_page(0, 16));
}

// The level screen after C starts on the level kept in config.txt; a word
// it does not know (an edited file) starts it on normal. Choosing a level
// keeps its word.
TEST(LevelScreen, StartsOnTheLevelChosenLast)
{
    struct Case {
        const char *kept;
        int level;
    } cases[] = {{"easy", AI_LEVEL_EASY},   {"normal", AI_LEVEL_NORMAL}, {"hard", AI_LEVEL_HARD},
                 {"Hard", AI_LEVEL_NORMAL}, {"", AI_LEVEL_NORMAL},       {"hard ", AI_LEVEL_NORMAL}};
    for (const Case &k : cases) {
        std::strcpy(settings.computerlevel, k.kept);
        EXPECT_EQ(saved_computer_level(), k.level) << '"' << k.kept << '"';
    }
    for (int level : {AI_LEVEL_HARD, AI_LEVEL_EASY, AI_LEVEL_NORMAL}) {
        keep_computer_level(level);
        EXPECT_STREQ(settings.computerlevel, ai_level_names[level]);
        EXPECT_EQ(saved_computer_level(), level);
    }
    keep_computer_level(-1);  // Back keeps what was kept
    EXPECT_STREQ(settings.computerlevel, "normal");
}

struct ModeList : ::testing::Test {
    void SetUp() override
    {
        const DisplayMode modes[] = {{512, 384, 32}, {800, 600, 32}, {1024, 640, 32}, {800, 600, 32}};
        display_mode_count = 4;
        for (int i = 0; i < 4; i++)
            display_modes[i] = modes[i];
    }
    void TearDown() override { display_mode_count = 0; }
};

TEST_F(ModeList, NarrowModesHiddenAndLastMatchSelected)
{
    EXPECT_FALSE(mode_offered(0));
    EXPECT_TRUE(mode_offered(1));
    EXPECT_TRUE(mode_offered(2));
    EXPECT_FALSE(mode_offered(4));
    EXPECT_FALSE(mode_offered(-1));
    EXPECT_EQ(matching_display_mode(800, 600, 32), 3);
    EXPECT_EQ(matching_display_mode(800, 600, 16), -1);
}

// Options' Other page: a port outside 1 to 65535 or a bandwidth below 1 keeps
// the previous setting (70000 would become port 4464, 0 a random port, and a
// host with no bandwidth sends nothing); the field goes back to it once it is
// no longer edited, and the screen says so. Nothing is taken while the field
// is being edited.
TEST(OptionsNumbers, OutOfRangeKeepsThePreviousValue)
{
    struct Case {
        int32_t typed;
        int32_t low, high;
        int editing;
        int32_t settingAfter, typedAfter;
        int said;
    } cases[] = {
        {8080, PORT_LOWEST, PORT_HIGHEST, 0, 8080, 8080, 0},
        {65535, PORT_LOWEST, PORT_HIGHEST, 0, 65535, 65535, 0},
        {7000, PORT_LOWEST, PORT_HIGHEST, 1, 27585, 7000, 0},  // on the way to 70000: not yet
        {1, PORT_LOWEST, PORT_HIGHEST, 0, 1, 1, 0},
        {70000, PORT_LOWEST, PORT_HIGHEST, 0, 27585, 27585, 1},
        {0, PORT_LOWEST, PORT_HIGHEST, 0, 27585, 27585, 1},
        {-5, PORT_LOWEST, PORT_HIGHEST, 0, 27585, 27585, 1},
        {70000, PORT_LOWEST, PORT_HIGHEST, 1, 27585, 70000, 0},  // still typing
        {0, BANDWIDTH_LOWEST, BANDWIDTH_HIGHEST, 0, 27585, 27585, 1},
        {-1, BANDWIDTH_LOWEST, BANDWIDTH_HIGHEST, 0, 27585, 27585, 1},
        {1, BANDWIDTH_LOWEST, BANDWIDTH_HIGHEST, 0, 1, 1, 0},
        {INT32_MAX, BANDWIDTH_LOWEST, BANDWIDTH_HIGHEST, 0, INT32_MAX, INT32_MAX, 0},
    };
    for (const Case &c : cases) {
        int32_t setting = 27585;
        int32_t typed = c.typed;
        EXPECT_EQ(take_typed_number(typed, setting, c.low, c.high, c.editing), c.said) << c.typed;
        EXPECT_EQ(setting, c.settingAfter) << c.typed;
        EXPECT_EQ(typed, c.typedAfter) << c.typed;
    }
    // A setting that was already outside (from config.txt) is not reported again and again.
    int32_t setting = 0, typed = 0;
    EXPECT_EQ(take_typed_number(typed, setting, PORT_LOWEST, PORT_HIGHEST, 0), 0);
}

}  // namespace
