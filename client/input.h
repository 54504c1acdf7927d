// Keyboard and mouse: sampled once per frame, with the previous frame kept so
// that any code can ask whether a key is held or went down this frame.
#pragma once

#include <cstdint>

// Key index: the physical key code (USB HID usage, as SDL numbers scancodes).
constexpr int KEY_STATE_SIZE = 323;

enum KeyIndex {
    KEY_A = 4,
    KEY_Z = 29,
    KEY_1 = 30,
    KEY_9 = 38,
    KEY_0 = 39,
    KEY_ENTER = 40,
    KEY_ESCAPE = 41,
    KEY_BACKSPACE = 42,
    KEY_TAB = 43,
    KEY_SPACE = 44,
    KEY_MINUS = 45,
    KEY_EQUALS = 46,
    KEY_BACKSLASH = 49,
    KEY_SEMICOLON = 51,
    KEY_APOSTROPHE = 52,
    KEY_COMMA = 54,
    KEY_PERIOD = 55,
    KEY_SLASH = 56,
    KEY_F1 = 58,
    KEY_F4 = 61,
    KEY_F5 = 62,
    KEY_INSERT = 73,
    KEY_HOME = 74,
    KEY_DELETE = 76,
    KEY_END = 77,
    KEY_RIGHT = 79,
    KEY_LEFT = 80,
    KEY_KEYPAD_MINUS = 86,
    KEY_KEYPAD_1 = 89,
    KEY_KEYPAD_9 = 97,
    KEY_KEYPAD_0 = 98,
    KEY_LEFT_CTRL = 224,
    KEY_LEFT_SHIFT = 225,
};

// Letter keys by letter: KEY_A + ('x' - 'a').
constexpr int key_for_letter(char lower) { return KEY_A + (lower - 'a'); }

extern uint8_t key_state[KEY_STATE_SIZE];
extern uint8_t previous_key_state[KEY_STATE_SIZE];

struct Mouse {
    int32_t x, y;    // UI space (absolute mode), or (512, 320) in relative mode
    int32_t dx, dy;  // relative motion in window pixels, y down
    int32_t left, right;
    int32_t wheelUp, wheelDown;  // notches not yet consumed
};

extern Mouse mouse;
extern Mouse previous_mouse;
extern int32_t quit_requested;  // set when the window is closed; never cleared

bool key_held(int key);
bool key_went_down(int key);
bool left_button_went_down();

// Character classes of read_typed_key.
enum TypedKeyClass {
    TYPED_LETTERS = 1,
    TYPED_DIGITS = 2,
    TYPED_PERIOD = 4,
    TYPED_SPACE = 8,
    TYPED_MINUS = 16,
    TYPED_PUNCTUATION = 32,
    TYPED_ALL = 63,
};

// Control codes returned by read_typed_key.
enum TypedKeyCode {
    TYPED_DELETE = 9,
    TYPED_BACKSPACE = 10,
    TYPED_DONE = 11,  // Enter or Escape
    TYPED_TAB = 12,
    TYPED_SHIFT_TAB = 13,
};

// The edit buffer of the selected text field with its caret, anchor (the
// selection lies between them) and overwrite mode. read_typed_key moves caret
// and anchor for the editing keys; the text-field widget owns the rest.
constexpr int EDIT_BUFFER_SIZE = 256;
extern char edit_buffer[EDIT_BUFFER_SIZE];
extern int32_t caret;
extern int32_t anchor;
extern int32_t overwrite;
// Caret and anchor kept within the `length` characters of the edit buffer.
void clamp_caret(int length);

// Where the samples come from: the window system, unless a test feeds its own.
struct InputSource {
    const uint8_t *(*keyboard)(int *count);
    uint32_t (*absolute_mouse)(int *x, int *y);    // window pixels; button bits
    uint32_t (*relative_mouse)(int *dx, int *dy);  // motion since the last call
};
extern InputSource input_source;

// Drains the event queue: wheel notches and the quit request; the rest is dropped.
void pump_events();
void read_keys();
void read_mouse_absolute();
// The first read after discard_relative_read() reports no motion: what piled
// up meanwhile (the pointer's travel in a menu, or while a text field had the
// keyboard) is thrown away instead of landing on the stick in one tick.
void read_mouse_relative();
void discard_relative_read();
// Relative mode (playing) hides and captures the pointer; absolute mode (menus)
// frees it. Switching to relative mode discards the next relative read.
void set_relative_mouse_mode(int on);
// The character typed this frame (classes: a TypedKeyClass bit set), a
// TypedKeyCode, or -1. Reads key_state and previous_key_state only.
int read_typed_key(int classes);

// Window pixel to UI space (1024 x 640), in floating point, truncated.
void mouse_pixel_to_ui(int px, int py, int window_width, int window_height, int32_t &x, int32_t &y);
