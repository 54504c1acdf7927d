/*
 * Samples keyboard and mouse into globals and keeps the sample before, so that a press is found by
 * comparing the two. pump_events gathers what arrives as events (wheel notches, quitting, a
 * resized window), while read_keys and one of the two mouse readers poll the current state through
 * input_source. read_typed_key then turns fresh presses into one character or control code and
 * moves the caret of the shared edit buffer. A second read_keys in the same frame would overwrite
 * the previous sample with the current one and hide presses.
 */
#include "client/input.h"

#include <SDL.h>

#include <cstring>

#include "client/window.h"

uint8_t key_state[KEY_STATE_SIZE];
uint8_t previous_key_state[KEY_STATE_SIZE];
Mouse mouse;
Mouse previous_mouse;
int32_t quit_requested;
InputSource input_source = {SDL_GetKeyboardState, SDL_GetMouseState, SDL_GetRelativeMouseState};
static int32_t relative_read_discarded;

char edit_buffer[EDIT_BUFFER_SIZE];
int32_t caret;
int32_t anchor;
int32_t overwrite;

bool key_held(int key) { return key >= 0 && key < KEY_STATE_SIZE && key_state[key] == 1; }

bool key_went_down(int key) { return key_held(key) && previous_key_state[key] == 0; }

bool left_button_went_down() { return mouse.left == 1 && previous_mouse.left == 0; }

void pump_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_MOUSEWHEEL) {
            if (event.wheel.y > 0)
                mouse.wheelUp += event.wheel.y;
            else if (event.wheel.y < 0)
                mouse.wheelDown -= event.wheel.y;
        } else if (event.type == SDL_QUIT) {
            quit_requested = 1;
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            refresh_window_pixels();
        }
    }
}

void read_keys()
{
    // The copy must come before the new sample is stored; the other way round both arrays would
    // match and key_went_down would report nothing.
    std::memcpy(previous_key_state, key_state, sizeof(key_state));
    int count = 0;
    const Uint8 *state = input_source.keyboard(&count);
    // Keys beyond the count the source reports, or the whole table when it returns null, read as
    // released, so no stale press stays behind.
    for (int i = 0; i < KEY_STATE_SIZE; i++)
        key_state[i] = (state != nullptr && i < count) ? state[i] : 0;
}

// Scales by the ratio of UI size to window size: in a 1920 x 1080 window, pixel (960, 540) becomes
// 960 * 1024 / 1920 = 512 and 540 * 640 / 1080 = 320. A window dimension of zero or less gives 0
// instead of a division by zero.
void mouse_pixel_to_ui(int px, int py, int window_width, int window_height, int32_t &x, int32_t &y)
{
    x = window_width > 0 ? (int32_t)((double)px * 1024.0 / (double)window_width) : 0;
    y = window_height > 0 ? (int32_t)((double)py * 640.0 / (double)window_height) : 0;
}

void read_mouse_absolute()
{
    SDL_PumpEvents();
    previous_mouse = mouse;
    int px = 0, py = 0;
    Uint32 buttons = input_source.absolute_mouse(&px, &py);
    const WindowPixels pixels = window_pixels();
    mouse_pixel_to_ui(px, py, pixels.width, pixels.height, mouse.x, mouse.y);
    mouse.left = (buttons & SDL_BUTTON(1)) ? 1 : 0;
    mouse.right = (buttons & SDL_BUTTON(3)) ? 1 : 0;
}

void read_mouse_relative()
{
    SDL_PumpEvents();
    previous_mouse = mouse;
    int dx = 0, dy = 0;
    // The source is read even when its motion is to be dropped, because this call is what uses up
    // the motion piled up since the last one.
    Uint32 buttons = input_source.relative_mouse(&dx, &dy);
    mouse.dx = relative_read_discarded ? 0 : dx;
    mouse.dy = relative_read_discarded ? 0 : dy;
    relative_read_discarded = 0;
    mouse.x = 512;
    mouse.y = 320;
    mouse.left = (buttons & SDL_BUTTON(1)) ? 1 : 0;
    mouse.right = (buttons & SDL_BUTTON(3)) ? 1 : 0;
}

void discard_relative_read() { relative_read_discarded = 1; }

void set_relative_mouse_mode(int on)
{
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    if (on)
        discard_relative_read();
}

// Characters of the punctuation keys, without and with Shift.
struct PunctuationKey {
    int key;
    char plain;
    char shifted;  // 0: this key types nothing with Shift
};

static const PunctuationKey punctuation_keys[] = {
    {KEY_SLASH, '/', '?'},      {KEY_SEMICOLON, ';', ':'},  {KEY_MINUS, '-', '_'},
    {KEY_KEYPAD_MINUS, 0, '-'}, {KEY_EQUALS, '=', '+'},     {KEY_PERIOD, 0, '>'},
    {KEY_COMMA, ',', '<'},      {KEY_BACKSLASH, '\\', '|'}, {KEY_APOSTROPHE, '\'', '"'},
};
constexpr int PUNCTUATION_KEY_COUNT = sizeof(punctuation_keys) / sizeof(punctuation_keys[0]);

// Main-row digits 0 to 9 with Shift.
static const char shifted_digits[10] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};

// Key codes run 1 to 9 and then 0, so digit 3 is KEY_1 + 2 = 32 while digit 0 needs its own case.
static int digit_key(int digit) { return digit == 0 ? KEY_0 : KEY_1 + digit - 1; }
static int keypad_key(int digit) { return digit == 0 ? KEY_KEYPAD_0 : KEY_KEYPAD_1 + digit - 1; }

void clamp_caret(int length)
{
    if (anchor < 0)
        anchor = 0;
    if (anchor > length)
        anchor = length;
    if (caret < 0)
        caret = 0;
    if (caret > length)
        caret = length;
}

// Checks overwrite code, so when several keys go down in one frame the last match wins: A and B
// together give 'b', and a control key beats a character. Only left Shift counts. With it down,
// the digit, period and minus classes add nothing; Shift+1 gives '!' from shifted_digits[1] if
// TYPED_PUNCTUATION is asked for.
int read_typed_key(int classes)
{
    const bool shift = key_held(KEY_LEFT_SHIFT);
    int code = -1;

    if (classes & TYPED_LETTERS) {
        for (int i = 0; i < 26; i++)
            if (key_went_down(KEY_A + i))
                code = (shift ? 'A' : 'a') + i;
    }
    if ((classes & TYPED_SPACE) && key_went_down(KEY_SPACE))
        code = ' ';

    if (!shift) {
        if (classes & TYPED_DIGITS) {
            for (int d = 0; d < 10; d++)
                if (key_went_down(digit_key(d)) || key_went_down(keypad_key(d)))
                    code = '0' + d;
        }
        if ((classes & TYPED_PERIOD) && key_went_down(KEY_PERIOD))
            code = '.';
        if ((classes & TYPED_MINUS) && key_went_down(KEY_MINUS))
            code = '-';
        if (classes & TYPED_PUNCTUATION) {
            for (int i = 0; i < PUNCTUATION_KEY_COUNT; i++)
                if (punctuation_keys[i].plain != 0 && key_went_down(punctuation_keys[i].key))
                    code = (unsigned char)punctuation_keys[i].plain;
        }
    } else if (classes & TYPED_PUNCTUATION) {
        for (int d = 0; d < 10; d++)
            if (key_went_down(digit_key(d)))
                code = (unsigned char)shifted_digits[d];
        for (int i = 0; i < PUNCTUATION_KEY_COUNT; i++)
            if (punctuation_keys[i].shifted != 0 && key_went_down(punctuation_keys[i].key))
                code = (unsigned char)punctuation_keys[i].shifted;
    }

    if (key_went_down(KEY_DELETE))
        code = TYPED_DELETE;
    if (key_went_down(KEY_BACKSPACE))
        code = TYPED_BACKSPACE;
    if (key_went_down(KEY_ENTER) || key_went_down(KEY_ESCAPE))
        code = TYPED_DONE;
    if (key_went_down(KEY_TAB))
        code = shift ? TYPED_SHIFT_TAB : TYPED_TAB;

    // Editing keys move the caret of the text field being edited; without
    // Shift the selection collapses onto the caret.
    const int32_t length = (int32_t)strnlen(edit_buffer, EDIT_BUFFER_SIZE - 1);
    bool moved = false;
    if (key_went_down(KEY_INSERT))
        overwrite = !overwrite;
    if (key_went_down(KEY_HOME)) {
        caret = 0;
        moved = true;
    }
    if (key_went_down(KEY_END)) {
        caret = length;
        moved = true;
    }
    if (key_went_down(KEY_LEFT)) {
        if (caret > 0)
            caret--;
        moved = true;
    }
    if (key_went_down(KEY_RIGHT)) {
        if (caret < length)
            caret++;
        moved = true;
    }
    if (moved && !shift)
        anchor = caret;

    // Runs on every call, so a caret or anchor left beyond a text that has since been shortened is
    // pulled back even when no editing key went down.
    clamp_caret(length);
    return code;
}
