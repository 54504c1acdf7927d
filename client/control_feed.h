// Hands the local player's keys and mouse of one tick to the local control.
// Kept apart from the window's key names: the local control names its keys by
// their role, which clash with the physical key names of the input module.
#pragma once

#include <cstdint>

// Keys in the local control's order: W, S, A, D, Q, E, R, 1, 2, 0, Space,
// left Ctrl, left Shift.
constexpr int CONTROL_FEED_KEYS = 13;

struct ControlFeed {
    uint8_t held[CONTROL_FEED_KEYS];
    int32_t mouse_dx, mouse_dy;
    int32_t wheel_up, wheel_down;   // in: notches waiting; out: notches left unconsumed
    uint8_t left_button, right_button;
    uint8_t stick_on_ice, look_follows_stick, spectator_camera_mode;
};

// Fills the local control's input from the feed, runs it for the slot, and
// hands back the wheel notches it did not consume.
void run_control_feed(int slot, ControlFeed &feed);
// A tick without the player's keys: what lasts one tick in the slot's command
// is cleared, the rest kept (the local control's clear_tick_command).
void clear_control_tick(int slot);
