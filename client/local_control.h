// Local control: the local player's keys and mouse turned into the command of
// their player slot. The input arrives in `local_input`, which the client
// fills from its window events every tick (tests and tools fill it directly),
// so the translation itself needs no window.
#pragma once

#include <cstdint>

// The keys the local control reads, by physical position.
enum ControlKey {
    KEY_FORWARD = 0,   // W
    KEY_BACKWARD,      // S
    KEY_TURN_LEFT,     // A
    KEY_TURN_RIGHT,    // D
    KEY_LOOK_LEFT,     // Q
    KEY_LOOK_RIGHT,    // E
    KEY_FETCH_PUCK,    // R
    KEY_JOIN_RED,      // 1
    KEY_JOIN_BLUE,     // 2
    KEY_SPECTATE,      // 0
    KEY_JUMP,          // Space
    KEY_LEFT_CTRL,     // crouch
    KEY_LEFT_SHIFT,    // crouch
    CONTROL_KEY_COUNT
};

// Everything local_control reads besides the world.
struct LocalInput {
    uint8_t held[CONTROL_KEY_COUNT];  // 1 while the key is held this tick
    int32_t mouseDx;                  // pixels moved right since the last tick
    int32_t mouseDy;                  // pixels moved down since the last tick
    int32_t wheelUp;                  // notches not yet consumed
    int32_t wheelDown;
    uint8_t leftButton;               // held: watch the puck
    uint8_t rightButton;              // held: free look
    uint8_t stickOnIce;               // "Stick on the ice": the blade cannot be lifted
    uint8_t lookFollowsStick;         // the look pitch follows the stick pitch
    uint8_t spectatorCameraMode;      // the spectator camera has the number keys
};

extern LocalInput local_input;

// Blade twist per wheel notch.
constexpr float TWIST_PER_NOTCH = 0.25f;

// Fills player_slots[slot].command from local_input and the world. The wheel
// notches are consumed (zeroed) when the slot controls a skater; the mouse
// motion is read as given, so the feeder writes it afresh every tick.
void local_control(int slot);

// local_control's first step alone: the parts of the command that last one
// tick (turn, forward, the buttons) are cleared; the stick, twist and look
// are kept. For ticks on which the player's keys are not read (the chat
// field or the in-game menu has them).
void clear_tick_command(int slot);
