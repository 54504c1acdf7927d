// Pure choices of the join and options screens: version text, paging and the
// display modes offered.
#include <gtest/gtest.h>

#include "client/join_screen.h"
#include "client/options_screen.h"
#include "client/window.h"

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
    EXPECT_TRUE(join_has_next_page(0, 17));    // 17 servers: page 0 shows 16
    EXPECT_FALSE(join_has_next_page(1, 17));   // page 1 shows the last one
    EXPECT_FALSE(join_has_next_page(0, 16));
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

}  // namespace
