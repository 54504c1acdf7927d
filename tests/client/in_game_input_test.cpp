// The in-game frame tick by tick with keys and mouse fed in place of the
// window system: what the skater and the cameras do while the chat field or
// the in-game menu has the keyboard, and when control comes back.
#include <gtest/gtest.h>

#include <cstring>

#include "client/camera.h"
#include "client/in_game.h"
#include "client/in_game_menu.h"
#include "client/input.h"
#include "client/widgets.h"
#include "common/host_role.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "sim/ai/ai.h"
#include "sim/physics/tick_loop.h"
#include "sim/physics/world.h"

namespace {

uint8_t fed_keys[KEY_STATE_SIZE];
int fed_dx, fed_dy;  // motion piled up since the last relative read

const uint8_t *fed_keyboard(int *count)
{
    *count = KEY_STATE_SIZE;
    return fed_keys;
}

uint32_t fed_absolute_mouse(int *x, int *y)
{
    *x = 40;
    *y = 40;
    return 0;
}

uint32_t fed_relative_mouse(int *dx, int *dy)
{
    *dx = fed_dx;
    *dy = fed_dy;
    fed_dx = fed_dy = 0;
    return 0;
}

// The clock the in-game menu reads; moved by the tests only.
uint32_t menu_clock_now = 1000;
uint32_t menu_clock() { return menu_clock_now; }

const int KEY_W = key_for_letter('w');
const int KEY_D = key_for_letter('d');
const int KEY_X = key_for_letter('x');

class InGameInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_source = input_source;
        input_source = InputSource{fed_keyboard, fed_absolute_mouse, fed_relative_mouse};
        std::memset(fed_keys, 0, sizeof fed_keys);
        fed_dx = fed_dy = 0;
        build_skater_templates();
        build_stick_shape();
        host_role.hosting = true;
        spectator_camera_mode = 0;
    }
    void TearDown() override
    {
        in_game_leave();
        for (int k = 0; k < MAX_SKELETONS; k++)
            if (skeletons[k].inUse)
                remove_skeleton(k);
        input_source = saved_source;
        host_role.hosting = false;
        spectator_camera_mode = 0;
        game_mode = GAME_MODE_GAME;
    }

    // One displayed frame without its drawing, then `ticks` ticks.
    void frame(int ticks = 1)
    {
        in_game_frame_input();
        in_game_frame_keys();
        for (int t = 0; t < ticks; t++)
            in_game_tick();
    }
    // A key pressed for one frame and let go in the next.
    void tap(int key)
    {
        fed_keys[key] = 1;
        frame();
        fed_keys[key] = 0;
        frame();
    }
    // Practice: the host's player is put on the ice by the first ticks.
    void enter_practice_on_the_ice()
    {
        game_mode = GAME_MODE_PRACTICE;
        in_game_enter();
        frame(3);
        ASSERT_NE(player_slots[0].skeleton, -1);
        frame(20);
    }
    Command &command() { return player_slots[0].command; }
    // Game: the host stays in the stands, watching through free camera 4.
    void enter_stands_with_the_free_camera()
    {
        game_mode = GAME_MODE_GAME;
        in_game_enter();
        spectator_camera_mode = 1;
        current_preset = 4;
        frame();
        ASSERT_EQ(player_slots[0].skeleton, -1);
    }

    InputSource saved_source{};
};

struct Takeover {
    const char *what;
    int openKey;    // opens the chat field or the in-game menu
    int closeKey;   // gives the keys back
    int32_t state;  // frame_state while open
};

const Takeover takeovers[] = {
    {"chat field", KEY_ENTER, KEY_ENTER, FRAME_PLAYING},
    {"in-game menu", KEY_ESCAPE, KEY_ESCAPE, FRAME_MENU},
};

TEST_F(InGameInput, HeldKeysStopActingWhileChatOrMenuHasTheKeyboard)
{
    enter_practice_on_the_ice();
    for (const Takeover &t : takeovers) {
        fed_keys[KEY_W] = 1;
        fed_keys[KEY_D] = 1;
        fed_keys[KEY_LEFT_CTRL] = 1;
        fed_dx = 60;
        frame();
        EXPECT_EQ(command().forward, 1) << t.what;
        EXPECT_EQ(command().turn, 1) << t.what;
        EXPECT_EQ(command().buttons, BUTTON_CROUCH) << t.what;
        const float stick_yaw = command().stickYaw;
        const float look_pitch = command().lookPitch;

        tap(t.openKey);  // the keys stay held meanwhile
        EXPECT_EQ(frame_state, t.state) << t.what;
        frame(4);
        EXPECT_EQ(command().forward, 0) << t.what;
        EXPECT_EQ(command().turn, 0) << t.what;
        EXPECT_EQ(command().buttons, 0) << t.what;
        // What is kept between ticks stays as it was.
        EXPECT_EQ(command().stickYaw, stick_yaw) << t.what;
        EXPECT_EQ(command().lookPitch, look_pitch) << t.what;

        fed_keys[KEY_W] = fed_keys[KEY_D] = fed_keys[KEY_LEFT_CTRL] = 0;
        tap(t.closeKey);
        EXPECT_EQ(frame_state, FRAME_PLAYING) << t.what;
        frame();
    }
}

TEST_F(InGameInput, PointerTravelWhileTheKeysWereTakenNeverReachesTheStick)
{
    enter_practice_on_the_ice();
    for (const Takeover &t : takeovers) {
        command().stickYaw = 0;
        tap(t.openKey);
        fed_dx = 500;  // the pointer crosses the menu, or drifts while typing
        frame(3);
        tap(t.closeKey);
        frame();
        EXPECT_EQ(command().stickYaw, 0) << t.what << ": the first read after is discarded";
        fed_dx = 64;
        frame();
        EXPECT_FLOAT_EQ(command().stickYaw, 64.0f / 512.0f) << t.what << ": later reads count";
    }
}

TEST_F(InGameInput, TypedLettersNeitherShowTheSideViewNorFlyTheCamera)
{
    ASSERT_NO_FATAL_FAILURE(enter_stands_with_the_free_camera());

    tap(KEY_ENTER);
    ASSERT_NE(keyboard_taken, 0);
    const Vec3 before = camera_presets[4].position;
    for (int key : {KEY_W, KEY_D, key_for_letter('q'), KEY_X}) {
        fed_keys[key] = 1;
        frame(8);
        EXPECT_FALSE(play_key_held(key));
        fed_keys[key] = 0;
        frame(8);
    }
    EXPECT_EQ(camera_presets[4].position.x, before.x);
    EXPECT_EQ(camera_presets[4].position.y, before.y);
    EXPECT_EQ(camera_presets[4].position.z, before.z);
    EXPECT_STREQ(chat_line, "wdqx");

    tap(KEY_ENTER);  // the line is sent and the keys are the game's again
    fed_keys[KEY_W] = 1;
    fed_keys[KEY_X] = 1;
    frame(8);
    EXPECT_TRUE(play_key_held(KEY_X));
    const Vec3 after = camera_presets[4].position;
    EXPECT_TRUE(after.x != before.x || after.z != before.z) << "W flies the free camera";
}

// A chat line typed on after an Escape ended the typing and opened the menu:
// the letters do nothing for a moment; after it, E asks before leaving and
// only E right after leaves.
TEST_F(InGameInput, LettersTypedIntoTheMenuNeitherLeaveNorAct)
{
    uint32_t (*saved_clock)() = clock_ms_source;
    clock_ms_source = menu_clock;
    enter_practice_on_the_ice();
    const int computer_players = ai_count_team(0, false);

    tap(KEY_ENTER);
    for (char c : {'h', 'e'})
        tap(key_for_letter(c));
    tap(KEY_ESCAPE);  // ends the typing ("he" is sent) and opens the menu
    ASSERT_EQ(frame_state, FRAME_MENU);
    for (char c : {'l', 'l', 'o', 'e', 'r', 'e'}) {
        menu_clock_now += 100;
        tap(key_for_letter(c));
        EXPECT_EQ(frame_state, FRAME_MENU) << c << " acted while the player was still typing";
    }
    EXPECT_EQ(ai_count_team(0, false), computer_players) << "R added a computer player";
    EXPECT_FALSE(leave_question_shown());

    struct Case {
        const char *what;
        const char *keys;  // letters pressed one after another
        int32_t state;     // frame_state after them
    };
    const Case cases[] = {
        {"one E asks", "e", FRAME_MENU},
        {"another key between withdraws the question", "ele", FRAME_MENU},
        {"a word with two Es", "there", FRAME_MENU},
        {"E twice leaves", "ee", FRAME_LEAVING},
    };
    for (const Case &c : cases) {
        menu_clock_now += MENU_TYPING_GRACE_MS;  // past the grace
        frame_state = FRAME_MENU;
        tap(KEY_SPACE);  // withdraws any question left from the case before
        for (const char *k = c.keys; *k != 0; k++) {
            menu_clock_now += 100;
            tap(key_for_letter(*k));
        }
        EXPECT_EQ(frame_state, c.state) << c.what;
    }
    frame_state = FRAME_MENU;
    tap(KEY_SPACE);
    tap(key_for_letter('e'));
    menu_clock_now += 60000;  // frames may come slowly: the question waits
    tap(key_for_letter('e'));
    EXPECT_EQ(frame_state, FRAME_LEAVING) << "a second E however late leaves";
    clock_ms_source = saved_clock;
}

// Opened by Escape during play (nobody typing), the menu takes E at once.
TEST_F(InGameInput, AMenuOpenedOnPurposeAsksAtTheFirstE)
{
    uint32_t (*saved_clock)() = clock_ms_source;
    clock_ms_source = menu_clock;
    enter_practice_on_the_ice();
    tap(KEY_ESCAPE);
    ASSERT_EQ(frame_state, FRAME_MENU);
    tap(key_for_letter('e'));
    EXPECT_TRUE(leave_question_shown());
    tap(key_for_letter('e'));
    EXPECT_EQ(frame_state, FRAME_LEAVING);
    clock_ms_source = saved_clock;
}

// Neither the chat field nor the in-game menu lets the flying keys move a
// spectator's free camera.
TEST_F(InGameInput, FreeCameraStaysWhileChatOrMenuHasTheKeyboard)
{
    for (const Takeover &t : takeovers) {
        SCOPED_TRACE(t.what);
        ASSERT_NO_FATAL_FAILURE(enter_stands_with_the_free_camera());
        tap(t.openKey);
        ASSERT_EQ(frame_state, t.state);
        const Vec3 before = camera_presets[4].position;
        for (char letter : {'w', 'a', 's', 'd', 'q', 'z'}) {
            fed_keys[key_for_letter(letter)] = 1;
            frame(8);
            fed_keys[key_for_letter(letter)] = 0;
            frame(2);
        }
        EXPECT_EQ(camera_presets[4].position.x, before.x);
        EXPECT_EQ(camera_presets[4].position.y, before.y);
        EXPECT_EQ(camera_presets[4].position.z, before.z);
        tap(t.closeKey);
        in_game_leave();
    }
}

}  // namespace
