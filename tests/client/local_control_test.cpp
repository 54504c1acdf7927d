/*
 * Drives local_control one call at a time and checks the Command it leaves in a player slot. The
 * tests put held keys, mouse movement or wheel notches into the global local_input, call
 * local_control for kSlot and read the result through cmd(). The skater's state matters too: the
 * slot names a skeleton whose waist orientation decides whether the get-up key acts, and a slot
 * with skeleton -1 is a spectator. Parts of the command and of local_input carry over from call to
 * call, so several tests call repeatedly, and the fixture wipes the globals before each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "client/local_control.h"
#include "common/math_constants.h"
#include "sim/ai/ai.h"
#include "sim/physics/world.h"

namespace {

// Slot and skeleton have different numbers, so code that indexed one table with the other's number
// would land on a zeroed entry and fail here.
constexpr int kSlot = 3;
constexpr int kSkeleton = 5;

class LocalControlTest : public ::testing::Test {
protected:
    // These globals outlive a test; without the wipe a held key, a stick angle or a puck in use
    // would leak into the next one. The identity waist orientation is what makes the skater count
    // as upright.
    void SetUp() override
    {
        std::memset(&local_input, 0, sizeof local_input);
        std::memset(player_slots, 0, sizeof player_slots);
        std::memset(skeletons, 0, sizeof skeletons);
        std::memset(bodies, 0, sizeof bodies);
        player_slots[kSlot].inUse = 1;
        player_slots[kSlot].skeleton = kSkeleton;
        Skeleton &sk = skeletons[kSkeleton];
        sk.inUse = 1;
        sk.segments[SEG_WAIST].position = Vec3{15, 1, 30};
        mat3_identity(sk.segments[SEG_WAIST].orientation);
    }
    Command &cmd() { return player_slots[kSlot].command; }
};

TEST_F(LocalControlTest, KeysSetAxesAndButtons)
{
    struct Case {
        ControlKey keys[3];
        int count;
        float forward, turn;
        int buttons;
    };
    // Forward with Backward cancels to 0, Backward with TurnLeft gives -1 on both axes, and
    // LeftShift and LeftCtrl lead to the same crouch bit.
    const Case cases[] = {
        {{ControlKey::Forward}, 1, 1, 0, 0},
        {{ControlKey::Forward, ControlKey::Backward}, 2, 0, 0, 0},
        {{ControlKey::Backward, ControlKey::TurnLeft}, 2, -1, -1, 0},
        {{ControlKey::TurnRight, ControlKey::Jump}, 2, 0, 1, BUTTON_JUMP},
        {{ControlKey::LeftShift}, 1, 0, 0, BUTTON_CROUCH},
        {{ControlKey::LeftCtrl, ControlKey::FetchPuck}, 2, 0, 0, BUTTON_CROUCH | BUTTON_FETCH_PUCK},
        {{ControlKey::CallPuck}, 1, 0, 0, BUTTON_CALL_PUCK},
        {{ControlKey::GetUp, ControlKey::Forward}, 2, 1, 0, 0},  // standing: G changes nothing
        {{ControlKey::JoinRed, ControlKey::JoinBlue, ControlKey::Spectate},
         3,
         0,
         0,
         BUTTON_JOIN_RED | BUTTON_JOIN_BLUE | BUTTON_SPECTATE},
    };
    for (const Case &c : cases) {
        std::memset(local_input.held, 0, sizeof local_input.held);
        for (int i = 0; i < c.count; i++)
            local_input.held[(int)c.keys[i]] = 1;
        // Stale bits are planted first: the buttons must be rebuilt on each call, and merely
        // adding the held ones would leave these set.
        cmd().buttons = 0x7f;
        local_control(kSlot);
        EXPECT_EQ(cmd().forward, c.forward);
        EXPECT_EQ(cmd().turn, c.turn);
        EXPECT_EQ(cmd().buttons, c.buttons);
    }
}

// G held while the skater lies on the ice: the computer players' rounds of
// crouching and standing up take over its command until it is upright.
TEST_F(LocalControlTest, GetUpKeyRunsTheGetUpRoundsWhileDown)
{
    Mat3 &waist = skeletons[kSkeleton].segments[SEG_WAIST].orientation;
    // A quarter turn about z lays the waist's up axis level, which is enough to count as down.
    mat3_rotate_about_axis(waist, Vec3{0, 0, 1}, HALF_PI);  // on its side
    local_input.held[(int)ControlKey::GetUp] = 1;
    local_input.held[(int)ControlKey::Forward] = 1;
    // One round is 120 ticks crouched and 60 released: ticks 1 to 120 hold crouch, 121 to 180 do
    // not, and 181 opens the next round. The steps sit on both sides of each change.
    struct Step {
        int tick;
        bool crouch;
    } steps[] = {{1, true}, {120, true}, {121, false}, {180, false}, {181, true}};
    int tick = 0;
    for (const Step &st : steps) {
        // The tick count runs on across the steps, so the step for 120 makes 119 further calls and
        // the one for 121 a single call.
        while (tick < st.tick) {
            local_control(kSlot);
            tick++;
        }
        SCOPED_TRACE(st.tick);
        EXPECT_EQ((cmd().buttons & BUTTON_CROUCH) != 0, st.crouch);
        EXPECT_EQ(local_input.getUpTicks, st.tick);
    }
    EXPECT_LE(cmd().forward, 0.0f);  // W does not drive while it gets up
    // let go: the keys again
    local_input.held[(int)ControlKey::GetUp] = 0;
    // The waist is still on its side here, so releasing G alone must reset getUpTicks and hand the
    // axes back to the keys. A later press then starts a round from its beginning.
    local_control(kSlot);
    EXPECT_EQ(cmd().forward, 1.0f);
    EXPECT_EQ(local_input.getUpTicks, 0);
    // upright again: G is ignored
    local_input.held[(int)ControlKey::GetUp] = 1;
    mat3_identity(waist);
    local_control(kSlot);
    EXPECT_EQ(cmd().buttons, 0);
    EXPECT_EQ(local_input.getUpTicks, 0);
}

TEST_F(LocalControlTest, SpectatorSendsMovesButNotStickOrJump)
{
    player_slots[kSlot].skeleton = -1;
    // A value set beforehand shows that the stick is left alone: 200 counts of mouse movement must
    // not change it, and the wheel notches must stay in local_input.
    cmd().stickYaw = 0.25f;
    local_input.held[(int)ControlKey::Forward] = 1;
    local_input.held[(int)ControlKey::Jump] = 1;
    local_input.held[(int)ControlKey::LeftCtrl] = 1;
    local_input.held[(int)ControlKey::JoinBlue] = 1;
    local_input.mouseDx = 200;
    local_input.wheelUp = 2;
    local_control(kSlot);
    EXPECT_EQ(cmd().forward, 1);
    EXPECT_EQ(cmd().buttons, BUTTON_JOIN_BLUE);
    EXPECT_EQ(cmd().stickYaw, 0.25f);
    EXPECT_EQ(cmd().stickTwist, 0.0f);
    EXPECT_EQ(local_input.wheelUp, 2);  // not consumed
}

// The slot still has its skeleton, so it is spectatorCameraMode alone that keeps the held JoinRed
// and Spectate keys out of the command.
TEST_F(LocalControlTest, SpectatorCameraKeepsTheNumberKeys)
{
    local_input.spectatorCameraMode = 1;
    local_input.held[(int)ControlKey::JoinRed] = 1;
    local_input.held[(int)ControlKey::Spectate] = 1;
    local_control(kSlot);
    EXPECT_EQ(cmd().buttons, 0);
}

// Four notches up reach the limit of 1 and three more stay there. Nine down then cross the whole
// range from 1 to -1 and stop. Notches are used up by the call, otherwise they would be counted
// again on the next one.
TEST_F(LocalControlTest, WheelTwistsTheBladeWithinLimits)
{
    local_input.wheelUp = 4;
    local_control(kSlot);
    EXPECT_EQ(cmd().stickTwist, 1.0f);
    EXPECT_EQ(local_input.wheelUp, 0);
    local_input.wheelUp = 3;
    local_control(kSlot);
    EXPECT_EQ(cmd().stickTwist, 1.0f);
    local_input.wheelDown = 9;
    local_control(kSlot);
    EXPECT_EQ(cmd().stickTwist, -1.0f);
}

TEST_F(LocalControlTest, MouseAimsTheStickWithinLimits)
{
    // Yaw moves 1/512 per count and pitch 1/1024, so 256 counts give 0.5 and -102 give about -0.1.
    local_input.mouseDx = 256;
    local_input.mouseDy = -102;
    local_control(kSlot);
    EXPECT_FLOAT_EQ(cmd().stickYaw, 0.5f);
    EXPECT_FLOAT_EQ(cmd().stickPitch, -102.0f / 1024.0f);
    // 100000 counts ask for far more than either range allows, so the result must be exactly the
    // limit. The yaw range is symmetric, while pitch has separate ends.
    local_input.mouseDx = 100000;
    local_input.mouseDy = 100000;
    local_control(kSlot);
    EXPECT_FLOAT_EQ(cmd().stickYaw, STICK_YAW_LIMIT);
    EXPECT_FLOAT_EQ(cmd().stickPitch, STICK_PITCH_MAX);
    local_input.mouseDx = -100000;
    local_input.mouseDy = -100000;
    local_control(kSlot);
    EXPECT_FLOAT_EQ(cmd().stickYaw, -STICK_YAW_LIMIT);
    EXPECT_FLOAT_EQ(cmd().stickPitch, STICK_PITCH_MIN);
}

TEST_F(LocalControlTest, StickOnIceNeverLiftsTheBlade)
{
    local_input.stickOnIce = 1;
    // With stickOnIce the lower end of pitch is 0 instead of STICK_PITCH_MIN. The last two moves,
    // 30 then -40, first leave the floor and then ask for a net move below it.
    for (int dy : {-50, -500, 30, -40}) {
        local_input.mouseDy = dy;
        local_control(kSlot);
        EXPECT_GE(cmd().stickPitch, 0.0f);
    }
}

TEST_F(LocalControlTest, FreeLookTurnsTheHeadNotTheStick)
{
    // Free look has its own scale: 650 counts turn the head by 1, so -325 gives -0.5, while the
    // stick's yaw stays at 0.
    local_input.rightButton = 1;
    local_input.mouseDx = 650;
    local_input.mouseDy = -325;
    local_control(kSlot);
    EXPECT_FLOAT_EQ(cmd().lookYaw, 1.0f);
    EXPECT_FLOAT_EQ(cmd().lookPitch, -0.5f);
    EXPECT_EQ(cmd().stickYaw, 0.0f);
    local_input.mouseDx = 65000;
    local_input.mouseDy = -65000;
    local_control(kSlot);
    EXPECT_FLOAT_EQ(cmd().lookYaw, LOOK_YAW_LIMIT);
    EXPECT_FLOAT_EQ(cmd().lookPitch, -LOOK_PITCH_LIMIT);
}

TEST_F(LocalControlTest, LookEasesTowardItsTargets)
{
    struct Case {
        ControlKey key;
        float yaw, pitch;
    };
    // ControlKey::Count stands for no look key held, where the head still eases to a pitch of its
    // own.
    const Case cases[] = {{ControlKey::Count, 0, 0.5890486f},
                          {ControlKey::LookLeft, -1.1780972f, 0.125f},
                          {ControlKey::LookRight, 1.1780972f, 0.125f}};
    for (const Case &c : cases) {
        std::memset(local_input.held, 0, sizeof local_input.held);
        if (c.key != ControlKey::Count)
            local_input.held[(int)c.key] = 1;
        cmd().lookYaw = 0;
        cmd().lookPitch = 0;
        local_control(kSlot);
        // Each call covers a sixteenth of the remaining way, so the first step from 0 is target /
        // 16, about 0.0736 for a yaw of 1.178. After 400 more calls the remainder, (15/16)^400, is
        // far below the tolerance.
        EXPECT_FLOAT_EQ(cmd().lookYaw, c.yaw / 16);
        EXPECT_FLOAT_EQ(cmd().lookPitch, c.pitch / 16);
        for (int i = 0; i < 400; i++)
            local_control(kSlot);
        EXPECT_NEAR(cmd().lookYaw, c.yaw, 1e-5);
        EXPECT_NEAR(cmd().lookPitch, c.pitch, 1e-5);
    }
    // E wins over Q.
    local_input.held[(int)ControlKey::LookLeft] = 1;
    // LookRight is still held and the yaw rests near 1.178. Had LookLeft won, one step would have
    // brought it down to about 1.03, under the bound.
    local_control(kSlot);
    EXPECT_GT(cmd().lookYaw, 1.1f);
}

TEST_F(LocalControlTest, WatchingThePuckKeepsTurningPastBehind)
{
    // The puck circles the skater; with the left button held the look yaw
    // keeps turning one way instead of jumping across +-pi.
    local_input.leftButton = 1;
    bodies[0].inUse = 1;
    const Vec3 centre = skeletons[kSkeleton].segments[SEG_WAIST].position;
    float previous = 0;
    float total = 0;
    for (int i = 0; i <= 600; i++) {
        // The puck starts straight ahead along -z and moves about 0.006 radians per call, so a
        // change of 0.1 can only come from a jump near the half turn.
        const double a = 1.1 * PI_DOUBLE * i / 600.0;  // to 1.1 pi
        bodies[0].position = Vec3{centre.x + (float)(5 * std::sin(a)), 0, centre.z - (float)(5 * std::cos(a))};
        local_control(kSlot);
        total += std::fabs(cmd().lookYaw - previous);
        EXPECT_LT(std::fabs(cmd().lookYaw - previous), 0.1f) << i;
        previous = cmd().lookYaw;
    }
    // Above pi, so the yaw was not wrapped; a wrapped angle would be negative here.
    EXPECT_GT(cmd().lookYaw, 3.2f);
}

}  // namespace
