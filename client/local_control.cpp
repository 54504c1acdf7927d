/*
 * Turns the sampled local_input into the Command of one player slot. Movement and buttons are
 * rebuilt from nothing on each call, while stick and look angles carry over and are nudged by
 * mouse, wheel and easing. A slot without a skeleton in use gets movement, fetch and team buttons
 * and nothing more. The wheel counts are used up here, and lookWrapSign in the slot carries the
 * side of the puck from one call to the next.
 */
#include "client/local_control.h"

#include <cmath>

#include "client/input.h"
#include "common/math_constants.h"
#include "sim/ai/ai.h"
#include "sim/physics/world.h"

LocalInput local_input;

const int control_key_codes[CONTROL_KEY_COUNT] = {
    key_for_letter('w'), key_for_letter('s'),
    key_for_letter('a'), key_for_letter('d'),
    key_for_letter('q'), key_for_letter('e'),
    key_for_letter('r'), KEY_1,
    KEY_1 + 1,           KEY_0,
    KEY_SPACE,           KEY_LEFT_CTRL,
    KEY_LEFT_SHIFT,      key_for_letter('g'),
    key_for_letter('c'),
};

namespace {

// Divisors from mouse counts to angle: 256 counts sideways turn the stick by 256 / 512 = 0.5,
// while 256 counts down pitch it by 0.25.
constexpr float LOOK_SENSITIVITY = 650.0f;
constexpr float STICK_YAW_SENSITIVITY = 512.0f;
constexpr float STICK_PITCH_SENSITIVITY = 1024.0f;
constexpr float LOOK_DOWN_AT_ICE = 3 * PI / 16;
constexpr float LOOK_ASIDE_YAW = 3 * PI / 8;
constexpr float LOOK_ASIDE_PITCH = 0.125f;
constexpr float LOOK_UNWRAP_LIMIT = LOOK_YAW_LIMIT;
// Each call closes a sixteenth of the gap to the target: a gap of 0.8 shrinks to 0.75, so the head
// eases over instead of snapping.
constexpr float LOOK_FOLLOW = 1.0f / 16.0f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool held(ControlKey k) { return local_input.held[(int)k] != 0; }

// Turn the head toward the puck (body 0), keeping the yaw continuous while
// the puck passes behind the skater.
void watch_puck(PlayerSlot &ps, const Skeleton &sk)
{
    Command &cmd = ps.command;
    const Segment &waist = sk.segments[SEG_WAIST];
    const Mat3 &m = waist.orientation;
    Vec3 v;
    vec3_add_scaled(v, waist.position, m.row[1], 0.5f);
    // v now runs from the puck to a point half a unit along the waist's second axis, opposite to
    // the line of sight. That is why yaw takes -x, and why a puck below that point gives a
    // positive pitch, which is a look down.
    vec3_sub(v, v, bodies[0].position);
    const float x = vec3_dot(v, m.row[0]);
    const float y = vec3_dot(v, m.row[1]);
    const float z = vec3_dot(v, m.row[2]);
    float yaw = std::atan2(-x, z);
    const float pitch = std::atan2(y, std::sqrt(x * x + z * z));
    // atan2 jumps between -PI and PI behind the skater. If the last yaw was negative and the new
    // one is 3.1, and that is past the limit, 3.1 - 2 PI = -3.18 keeps the head on the same side.
    // A lookWrapSign of 0 means no side is remembered and the yaw is taken as it is.
    if (ps.lookWrapSign == -1 && yaw > LOOK_UNWRAP_LIMIT)
        yaw -= TWO_PI;
    if (ps.lookWrapSign == 1 && yaw < -LOOK_UNWRAP_LIMIT)
        yaw += TWO_PI;
    ps.lookWrapSign = yaw < 0 ? -1 : 1;
    cmd.lookPitch += (pitch - cmd.lookPitch) * LOOK_FOLLOW;
    cmd.lookYaw += (yaw - cmd.lookYaw) * LOOK_FOLLOW;
}

}  // namespace

// Leaves the stick and look angles alone, since they build up over ticks; clearing them would lose
// the player's aim.
void clear_tick_command(int slot)
{
    if (slot < 0 || slot >= MAX_PLAYER_SLOTS)
        return;
    Command &cmd = player_slots[slot].command;
    cmd.turn = 0;
    cmd.unusedAxis = 0;
    cmd.forward = 0;
    cmd.buttons = 0;
}

// ai_get_up_command comes after the keys and mouse have been applied, so what it writes into cmd
// stands. It is called only while GetUp is held; letting go, or a false result, sets getUpTicks to
// 0 so that the next try starts from the beginning.
void local_control(int slot)
{
    if (slot < 0 || slot >= MAX_PLAYER_SLOTS)
        return;
    PlayerSlot &ps = player_slots[slot];
    Command &cmd = ps.command;

    clear_tick_command(slot);
    if (held(ControlKey::Forward))
        cmd.forward += 1;
    if (held(ControlKey::Backward))
        cmd.forward -= 1;
    if (held(ControlKey::TurnLeft))
        cmd.turn -= 1;
    if (held(ControlKey::TurnRight))
        cmd.turn += 1;
    if (held(ControlKey::FetchPuck))
        cmd.buttons |= BUTTON_FETCH_PUCK;
    if (!local_input.spectatorCameraMode) {
        if (held(ControlKey::JoinRed))
            cmd.buttons |= BUTTON_JOIN_RED;
        if (held(ControlKey::JoinBlue))
            cmd.buttons |= BUTTON_JOIN_BLUE;
        if (held(ControlKey::Spectate))
            cmd.buttons |= BUTTON_SPECTATE;
    }

    // Without a skeleton the command is complete here, and pending wheel notches stay in
    // local_input.
    const int s = ps.skeleton;
    if (s < 0 || s >= MAX_SKELETONS || !skeletons[s].inUse)
        return;

    // Blade twist from the wheel.
    cmd.stickTwist += TWIST_PER_NOTCH * (float)local_input.wheelUp;
    cmd.stickTwist -= TWIST_PER_NOTCH * (float)local_input.wheelDown;
    // Zeroed once used, or the same notches would twist the blade again on the next call.
    local_input.wheelUp = 0;
    local_input.wheelDown = 0;
    cmd.stickTwist = clampf(cmd.stickTwist, -1.0f, 1.0f);

    const float dx = (float)local_input.mouseDx;
    const float dy = (float)local_input.mouseDy;
    if (local_input.rightButton) {
        // Free look: the mouse turns the head, the stick stays.
        cmd.lookYaw = clampf(cmd.lookYaw + dx / LOOK_SENSITIVITY, -LOOK_YAW_LIMIT, LOOK_YAW_LIMIT);
        cmd.lookPitch = clampf(cmd.lookPitch + dy / LOOK_SENSITIVITY, -LOOK_PITCH_LIMIT, LOOK_PITCH_LIMIT);
        ps.lookWrapSign = 0;
    } else {
        cmd.stickYaw += dx / STICK_YAW_SENSITIVITY;
        cmd.stickPitch += dy / STICK_PITCH_SENSITIVITY;
        if (local_input.stickOnIce && cmd.stickPitch < 0)
            cmd.stickPitch = 0;
        if (local_input.leftButton) {
            watch_puck(ps, skeletons[s]);
        } else {
            float yaw_target = 0;
            float pitch_target = LOOK_DOWN_AT_ICE;
            if (local_input.lookFollowsStick)
                pitch_target = LOOK_DOWN_AT_ICE + cmd.stickPitch * 0.5f;
            if (held(ControlKey::LookLeft)) {
                yaw_target = -LOOK_ASIDE_YAW;
                pitch_target = LOOK_ASIDE_PITCH;
            }
            // Tested after LookLeft, so with both keys held the head goes right.
            if (held(ControlKey::LookRight)) {
                yaw_target = LOOK_ASIDE_YAW;
                pitch_target = LOOK_ASIDE_PITCH;
            }
            cmd.lookPitch += (pitch_target - cmd.lookPitch) * LOOK_FOLLOW;
            cmd.lookYaw += (yaw_target - cmd.lookYaw) * LOOK_FOLLOW;
            ps.lookWrapSign = 0;
        }
    }
    cmd.stickYaw = clampf(cmd.stickYaw, -STICK_YAW_LIMIT, STICK_YAW_LIMIT);
    cmd.stickPitch = clampf(cmd.stickPitch, STICK_PITCH_MIN, STICK_PITCH_MAX);

    if (held(ControlKey::Jump))
        cmd.buttons |= BUTTON_JUMP;
    if (held(ControlKey::LeftCtrl) || held(ControlKey::LeftShift))
        cmd.buttons |= BUTTON_CROUCH;
    if (held(ControlKey::CallPuck))
        cmd.buttons |= BUTTON_CALL_PUCK;
    // G held: the rounds of crouching, standing, stick sweeps and rolls the
    // computer players get up with take over until the skater is up
    if (!held(ControlKey::GetUp) || !ai_get_up_command(s, local_input.getUpTicks, cmd))
        local_input.getUpTicks = 0;
}
