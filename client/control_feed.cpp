/*
 * Copies one tick's keys, mouse and camera flags from a ControlFeed into the shared local_input,
 * runs local_control for the slot and returns the wheel notches left over.
 */
#include "client/control_feed.h"

#include "client/local_control.h"

static_assert(CONTROL_FEED_KEYS == CONTROL_KEY_COUNT, "one held flag per control key");

void clear_control_tick(int slot) { clear_tick_command(slot); }

void run_control_feed(int slot, ControlFeed &feed)
{
    for (int k = 0; k < CONTROL_KEY_COUNT; k++)
        local_input.held[k] = feed.held[k];
    local_input.mouseDx = feed.mouse_dx;
    local_input.mouseDy = feed.mouse_dy;
    local_input.wheelUp = feed.wheel_up;
    local_input.wheelDown = feed.wheel_down;
    local_input.leftButton = feed.left_button;
    local_input.rightButton = feed.right_button;
    local_input.stickOnIce = feed.stick_on_ice;
    local_input.lookFollowsStick = feed.look_follows_stick;
    local_input.spectatorCameraMode = feed.spectator_camera_mode;
    local_control(slot);
    // Without this copy back the caller would hand in notches that local_control has already used.
    feed.wheel_up = local_input.wheelUp;
    feed.wheel_down = local_input.wheelDown;
}
