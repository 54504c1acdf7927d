// The in-game menu's panels keep to their own places, and the key list
// offers the keys of the game being played.
#include <gtest/gtest.h>

#include <string>

#include "client/in_game.h"
#include "client/in_game_menu.h"
#include "sim/rules/match.h"

namespace {

// These tests call the menu's layout and key-list functions directly with plain arguments, so no
// game has to be running. The boxes for several row and kick counts are checked against the 1024
// by 640 screen and, pair by pair, against each other. That pair check relies on
// menu_boxes_overlap, whose own edge rules have a separate test. The last test finds rows of
// key_help by their text and asks whether their scope applies in four situations.
TEST(InGameMenu, PanelsNeverOverlapAndStayOnTheScreen)
{
    struct Case {
        int keyRows, kicks;
        bool computerPlayers;
    };
    const Case cases[] = {
        {KEY_HELP_COUNT, 0, true},  {KEY_HELP_COUNT, 1, true},      {KEY_HELP_COUNT, 11, true},
        {KEY_HELP_COUNT, 3, false}, {KEY_HELP_COUNT + 4, 11, true},  // room for a few more keys
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.keyRows) + " key rows, " + std::to_string(c.kicks) + " kicks");
        MenuBox boxes[MENU_BOX_MAX];
        const int n = in_game_menu_boxes(c.keyRows, c.kicks, c.computerPlayers, boxes);
        // Stops the test at too high a count, because the loops below would read past the end of
        // boxes.
        ASSERT_LE(n, MENU_BOX_MAX);
        for (int a = 0; a < n; a++) {
            EXPECT_GE(boxes[a].x, 0);
            EXPECT_GE(boxes[a].y, 0);
            EXPECT_LE(boxes[a].x + boxes[a].w, 1024) << "box " << a;
            EXPECT_LE(boxes[a].y + boxes[a].h, 640) << "box " << a;
            // Starting at a + 1 takes each pair once and never compares a box with itself, which
            // would count as an overlap.
            for (int b = a + 1; b < n; b++)
                EXPECT_FALSE(menu_boxes_overlap(boxes[a], boxes[b])) << "boxes " << a << " and " << b;
        }
    }
}

TEST(InGameMenu, OverlapIsTestedOnBothAxes)
{
    const MenuBox a{0, 0, 10, 10};
    EXPECT_TRUE(menu_boxes_overlap(a, MenuBox{5, 5, 10, 10}));
    // One box ends at x 10 where the other begins, so they share an edge but no area. Panels may
    // therefore sit directly side by side.
    EXPECT_FALSE(menu_boxes_overlap(a, MenuBox{10, 0, 10, 10})) << "touching edges";
    // The x ranges 0 to 10 and 5 to 15 meet, but y 20 lies below the first box's end at 10; both
    // axes must meet for an overlap. The next line is the same with the axes swapped.
    EXPECT_FALSE(menu_boxes_overlap(a, MenuBox{5, 20, 10, 10}));
    EXPECT_FALSE(menu_boxes_overlap(a, MenuBox{20, 5, 10, 10}));
}

// Each row of the key list is offered only where it applies.
TEST(InGameMenu, KeyListOffersTheKeysOfTheGameBeingPlayed)
{
    struct Where {
        const char *what;
        int mode, hosting;
        bool spectating;
    };
    const Where places[] = {
        {"hosted Game, on a team", GAME_MODE_GAME, 1, false},
        {"joined Game, in the stands", GAME_MODE_GAME, 0, true},
        {"Practice", GAME_MODE_PRACTICE, 1, false},
        {"Skills", GAME_MODE_SKILLS, 1, false},
    };
    struct Row {
        const char *keys;
        bool shown[4];  // in the places above, in order
    };
    // The rows cover each kind of condition: R needs Practice, F1 a hosted Game, and "0, then 1 to
    // 7" a spectator in a Game. A change to a key's text in key_help must be made here too, since
    // rows are found by it.
    const Row rows[] = {
        {"Home", {true, true, true, true}},   {". (period)", {true, true, true, true}},
        {"Q / E", {true, true, true, true}},  {"Tab", {true, true, false, false}},
        {"R", {false, false, true, false}},   {"1 / 2 / 0", {true, true, false, false}},
        {"F1", {true, false, false, false}},  {"0, then 1 to 7", {false, true, false, false}},
        {"Escape", {true, true, true, true}},
    };
    for (const Row &r : rows) {
        const KeyHelp *found = nullptr;
        for (const KeyHelp &k : key_help)
            if (std::string(k.keys) == r.keys)
                found = &k;
        // Must stop the test, since found is dereferenced just below.
        ASSERT_NE(found, nullptr) << r.keys << " is missing from the key list";
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(key_help_applies(found->scope, places[p].mode, places[p].hosting, places[p].spectating),
                      r.shown[p])
                << r.keys << " in " << places[p].what;
    }
}

}  // namespace
