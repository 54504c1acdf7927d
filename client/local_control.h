// Local control: the local player's keys and mouse turned into the command of
// their player slot. The input arrives in `local_input`, which the game fills
// from its window's keys and mouse every tick (tests fill it directly), so the
// translation itself needs no window.
#pragma once

#include <cstdint>

// The keys the local control reads, by role. Scoped: the window's physical
// key names (KEY_* in client/input.h) live beside them.
enum class ControlKey : uint8_t {
    Forward,    // W
    Backward,   // S
    TurnLeft,   // A
    TurnRight,  // D
    LookLeft,   // Q
    LookRight,  // E
    FetchPuck,  // R
    JoinRed,    // 1
    JoinBlue,   // 2
    Spectate,   // 0
    Jump,       // Space
    LeftCtrl,   // crouch
    LeftShift,  // crouch
    GetUp,      // G: the computer players' way up off the ice
    CallPuck,   // C: asks a computer team-mate with the puck to pass it
    Count
};
constexpr int CONTROL_KEY_COUNT = (int)ControlKey::Count;

// The physical key (a KeyIndex of client/input.h) of each control key.
extern const int control_key_codes[CONTROL_KEY_COUNT];

// Everything local_control reads besides the world.
struct LocalInput {
    uint8_t held[CONTROL_KEY_COUNT];  // by ControlKey: 1 while the key is held this tick
    int32_t mouseDx;                  // pixels moved right since the last tick
    int32_t mouseDy;                  // pixels moved down since the last tick
    int32_t wheelUp;                  // notches not yet consumed
    int32_t wheelDown;
    uint8_t leftButton;           // held: watch the puck
    uint8_t rightButton;          // held: free look
    uint8_t stickOnIce;           // "Stick on the ice": the blade cannot be lifted
    uint8_t lookFollowsStick;     // the look pitch follows the stick pitch
    uint8_t spectatorCameraMode;  // the spectator camera has the number keys
    int32_t getUpTicks;           // kept by local_control: ticks the get-up key has been getting the skater up
};

extern LocalInput local_input;

// Blade twist per wheel notch.
constexpr float TWIST_PER_NOTCH = 0.25f;

// Fills player_slots[slot].command from local_input and the world. The wheel
// notches are consumed (zeroed) when the slot controls a skater; the mouse
// motion is read as given, so the game writes it afresh every tick.
void local_control(int slot);

// local_control's first step alone: the parts of the command that last one
// tick (turn, forward, the buttons) are cleared; the stick, twist and look
// are kept. For ticks on which the player's keys are not read (the chat
// field or the in-game menu has them).
void clear_tick_command(int slot);
