// Display-mode list, viewport arithmetic and the command line.
#include <gtest/gtest.h>

#include <vector>

#include "client/scene.h"
#include "client/window.h"
#include "common/host_role.h"
#include "sim/physics/world.h"

namespace {

struct Mode {
    int32_t w, h;
};

// Feeds the reported modes through add_display_modes as separate width and height arrays and reads
// the list back. The global count is zeroed before, so the list starts empty, and after, so no
// entries leak into other tests.
std::vector<Mode> mode_list(const std::vector<Mode> &reported)
{
    std::vector<int32_t> widths, heights;
    for (const Mode &m : reported) {
        widths.push_back(m.w);
        heights.push_back(m.h);
    }
    display_mode_count = 0;
    add_display_modes(widths.data(), heights.data(), (int)reported.size());
    std::vector<Mode> out;
    for (int i = 0; i < display_mode_count; i++) {
        EXPECT_EQ(display_modes[i].colourDepth, 32);
        out.push_back({display_modes[i].width, display_modes[i].height});
    }
    display_mode_count = 0;
    return out;
}

// Comparing two vectors with == needs this for their elements.
bool operator==(const Mode &a, const Mode &b) { return a.w == b.w && a.h == b.h; }

TEST(DisplayModes, OneEntryPerWidthThenTheDefault)
{
    struct Case {
        const char *what;
        std::vector<Mode> reported, expected;
    };
    // A repeated width overwrites the earlier height in its old place, so 1920x1200 stays first.
    // The default 1024x640 is appended last even if that width is already listed.
    const Case cases[] = {
        {"last height of a width wins",
         {{1920, 1080}, {1920, 1200}, {1280, 720}},
         {{1920, 1200}, {1280, 720}, {1024, 640}}},
        {"no modes", {}, {{1024, 640}}},
        {"1024 wide already listed", {{1024, 768}}, {{1024, 768}, {1024, 640}}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(mode_list(c.reported) == c.expected) << c.what;
}

TEST(DisplayModes, ModesFrom512OnAreIgnored)
{
    std::vector<Mode> reported;
    for (int i = 0; i < 600; i++)
        reported.push_back({100 + i, 50});
    std::vector<Mode> out = mode_list(reported);
    // The 600 widths run from 100 to 699 without repeats. The first 512 are kept, 100 to 611, and
    // the default follows at index 512, which makes 513.
    ASSERT_EQ(out.size(), 513u);
    EXPECT_EQ(out[511].w, 611);
    EXPECT_EQ(out[512].w, 1024);
}

TEST(Viewport, UiRectangleToWindowPixels)
{
    struct Case {
        int x, y, w, h, ww, wh;
        int expected[4];
    };
    const Case cases[] = {
        {0, 0, 1024, 640, 1600, 900, {0, 0, 1600, 900}},
        {10, 0, 1004, 640, 1000, 640, {9, 0, 980, 640}},
        {0, 0, 1024, 640, 1024, 640, {0, 0, 1024, 640}},
        {512, 320, 512, 320, 1024, 640, {512, 0, 512, 320}},  // bottom-right quarter
        {0, 0, 512, 320, 1000, 600, {0, 300, 500, 300}},      // top-left quarter
    };
    for (const Case &c : cases) {
        int v[4];
        // The result is x, y, width, height with y counted from the window's bottom: the top-left
        // quarter of a 600 high window starts at 600 - 300 = 300. Fractions are cut off: 10 * 1000
        // / 1024 = 9.77 gives 9, and 1004 * 1000 / 1024 = 980.47 gives 980.
        viewport_for_ui_rect(c.x, c.y, c.w, c.h, c.ww, c.wh, 1024, 640, v);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(v[k], c.expected[k]) << c.x << "," << c.y << " in " << c.ww << "x" << c.wh;
    }
}

TEST(CommandLine, OnlyExactDedicatedSetsTheFlag)
{
    struct Case {
        std::vector<const char *> args;
        int expected;
    };
    const Case cases[] = {
        {{"rinkgame", "anything", "-dedicated"}, 1},
        {{"rinkgame", "-Dedicated"}, 0},
        {{"rinkgame", "--dedicated"}, 0},
        {{"-dedicated"}, 0},  // the program name is never compared
        {{"rinkgame", "-dedicatedx"}, 0},
    };
    for (const Case &c : cases) {
        // Cleared for each case, or the first one's true would carry over into those that expect
        // 0.
        host_role.dedicated = false;
        scan_arguments((int)c.args.size(), const_cast<char **>(c.args.data()));
        EXPECT_EQ(host_role.dedicated, c.expected) << c.args.back();
    }
    host_role.dedicated = false;
}

TEST(ByteOrder, ProbeMatchesTheHost)
{
    probe_byte_order();
    const uint32_t word = 1;
    // The first byte in memory of the number 1 is 1 on a little-endian host, where the flag must
    // be 0; otherwise it must be 1.
    EXPECT_EQ(byte_order_flag, *(const unsigned char *)&word == 1 ? 0 : 1);
}

TEST(Display, AvailableWithADisplayOrAnExplicitVideoDriver)
{
    struct Case {
        const char *display, *wayland, *driver;
        bool available;
    };
    // One non-empty value of the three is enough; an empty string counts the same as an unset one.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},    {"", "", "", false},
        {":0", nullptr, nullptr, true},        {nullptr, "wayland-0", nullptr, true},
        {nullptr, nullptr, "offscreen", true}, {"", nullptr, "dummy", true},
    };
    // Null values are printed as "-", since a null char pointer must not be streamed.
    for (const Case &c : cases)
        EXPECT_EQ(display_available(c.display, c.wayland, c.driver), c.available)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.driver ? c.driver : "-");
}

TEST(FramePacing, MenusWaitOutTheRestOfAFrameAt120PerSecond)
{
    // Whole milliseconds: for 120 frames a second, 1000 / 120 is cut to 8.
    const uint32_t period = 1000 / MENU_FRAME_RATE;
    struct Case {
        uint32_t previous, now, wait;
    };
    const Case cases[] = {
        {0, 5000, 0},          // the first frame never waits
        {5000, 5000, period},  // drawn in no time: the whole period
        {5000, 5003, period - 3},
        {5000, 5000 + period, 0},  // vertical sync already waited
        {5000, 5100, 0},
        {0xFFFFFFFEu, 2, period - 4},  // across the clock's wrap
    };
    // The wait is the period less the time since the previous frame, and never below 0. Unsigned
    // subtraction keeps this right across the wrap: 2 - 0xFFFFFFFE is 4. A previous time of 0
    // stands for no frame yet.
    for (const Case &c : cases)
        EXPECT_EQ(frame_cap_wait_ms(c.previous, c.now, period), c.wait) << c.previous << " " << c.now;
}

}  // namespace
