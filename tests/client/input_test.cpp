// Typed characters from key edges, editing keys, and mouse scaling.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "client/input.h"

namespace {

// The keyboard tests write the key tables directly in place of a real keyboard, then call
// read_typed_key, which finds newly pressed keys by comparing key_state with previous_key_state.
// KeyFrame clears both tables when it is made and when it goes, so no key leaks from one case into
// another. The edited text, caret, anchor and overwrite flag are globals too, and the tests set
// them by hand. The mouse scaling test only checks arithmetic, while the last test sends events
// through SDL's real queue into pump_events.
struct KeyFrame {
    void clear()
    {
        std::memset(key_state, 0, sizeof(key_state));
        std::memset(previous_key_state, 0, sizeof(previous_key_state));
    }
    KeyFrame() { clear(); }
    ~KeyFrame() { clear(); }
};

// Down now but not in the previous frame, which is what counts as a fresh press.
void press(int key) { key_state[key] = 1; }
// Down in both frames, so the key acts as a modifier without being a fresh press itself.
void hold(int key) { key_state[key] = previous_key_state[key] = 1; }

struct TypedCase {
    const char *what;
    // Entries left out of an initializer are 0, and the loop in the test skips them.
    int keys[3];  // went down this frame (0 ends)
    bool shift;
    // Which kinds of characters the caller accepts; a key outside them gives -1.
    int classes;
    int expected;
};

TEST(ReadTypedKey, CharactersByClassAndShift)
{
    // Digits are written as an offset from the key for 1, so KEY_1 + 6 is the 7, while 0 has a
    // constant of its own. Minus belongs to two classes and period only to its own until shift is
    // held. The editing keys are tried with no classes at all, as they are reported whatever the
    // caller accepts. One call gives one result, so of two keys pressed together, such as z and 5,
    // only the one tested later is returned.
    const TypedCase cases[] = {
        {"letter", {key_for_letter('a')}, false, TYPED_ALL, 'a'},
        {"shifted letter", {key_for_letter('q')}, true, TYPED_ALL, 'Q'},
        {"letter outside classes", {key_for_letter('a')}, false, TYPED_DIGITS, -1},
        {"space", {KEY_SPACE}, true, TYPED_SPACE, ' '},
        {"main-row 7", {KEY_1 + 6}, false, TYPED_DIGITS, '7'},
        {"keypad 7", {KEY_KEYPAD_1 + 6}, false, TYPED_DIGITS, '7'},
        {"keypad 0", {KEY_KEYPAD_0}, false, TYPED_DIGITS, '0'},
        {"digit with shift is punctuation", {KEY_1}, true, TYPED_ALL, '!'},
        {"shifted 2", {KEY_1 + 1}, true, TYPED_PUNCTUATION, '@'},
        {"shifted 0", {KEY_0}, true, TYPED_PUNCTUATION, ')'},
        {"shifted digit without punctuation class", {KEY_1}, true, TYPED_DIGITS, -1},
        {"period", {KEY_PERIOD}, false, TYPED_PERIOD, '.'},
        {"period not punctuation", {KEY_PERIOD}, false, TYPED_PUNCTUATION, -1},
        {"shifted period", {KEY_PERIOD}, true, TYPED_PUNCTUATION, '>'},
        {"minus class", {KEY_MINUS}, false, TYPED_MINUS, '-'},
        {"minus punctuation", {KEY_MINUS}, false, TYPED_PUNCTUATION, '-'},
        {"shifted minus", {KEY_MINUS}, true, TYPED_ALL, '_'},
        {"keypad minus", {KEY_KEYPAD_MINUS}, false, TYPED_ALL, -1},
        {"shifted keypad minus", {KEY_KEYPAD_MINUS}, true, TYPED_ALL, '-'},
        {"slash", {KEY_SLASH}, false, TYPED_PUNCTUATION, '/'},
        {"shifted slash", {KEY_SLASH}, true, TYPED_PUNCTUATION, '?'},
        {"semicolon", {KEY_SEMICOLON}, false, TYPED_PUNCTUATION, ';'},
        {"shifted semicolon", {KEY_SEMICOLON}, true, TYPED_PUNCTUATION, ':'},
        {"equals", {KEY_EQUALS}, false, TYPED_PUNCTUATION, '='},
        {"plus", {KEY_EQUALS}, true, TYPED_PUNCTUATION, '+'},
        {"comma", {KEY_COMMA}, false, TYPED_PUNCTUATION, ','},
        {"less", {KEY_COMMA}, true, TYPED_PUNCTUATION, '<'},
        {"backslash", {KEY_BACKSLASH}, false, TYPED_PUNCTUATION, '\\'},
        {"bar", {KEY_BACKSLASH}, true, TYPED_PUNCTUATION, '|'},
        {"apostrophe", {KEY_APOSTROPHE}, false, TYPED_PUNCTUATION, '\''},
        {"double quote", {KEY_APOSTROPHE}, true, TYPED_PUNCTUATION, '"'},
        {"delete", {KEY_DELETE}, false, 0, TYPED_DELETE},
        {"backspace", {KEY_BACKSPACE}, false, 0, TYPED_BACKSPACE},
        {"enter", {KEY_ENTER}, false, 0, TYPED_DONE},
        {"escape", {KEY_ESCAPE}, false, 0, TYPED_DONE},
        {"tab", {KEY_TAB}, false, 0, TYPED_TAB},
        {"shift tab", {KEY_TAB}, true, 0, TYPED_SHIFT_TAB},
        {"later test wins: digit over letter", {key_for_letter('z'), KEY_1 + 4}, false, TYPED_ALL, '5'},
        {"later test wins: backspace over letter",
         {KEY_BACKSPACE, key_for_letter('b')},
         false,
         TYPED_ALL,
         TYPED_BACKSPACE},
        {"nothing pressed", {0}, false, TYPED_ALL, -1},
    };
    for (const TypedCase &c : cases) {
        KeyFrame frame;
        // The call also moves and clamps the caret within this text, so each case starts from an
        // empty one.
        edit_buffer[0] = 0;
        for (int k : c.keys)
            if (k != 0)
                press(k);
        // Held rather than pressed, as a player holds shift before the other key goes down.
        if (c.shift)
            hold(KEY_LEFT_SHIFT);
        EXPECT_EQ(read_typed_key(c.classes), c.expected) << c.what;
    }
}

TEST(ReadTypedKey, HeldKeyTypesOnce)
{
    KeyFrame frame;
    press(key_for_letter('a'));
    EXPECT_EQ(read_typed_key(TYPED_ALL), 'a');
    // Stands for the start of the next frame with the key still down: both tables now agree, so
    // there is no new press to report.
    std::memcpy(previous_key_state, key_state, sizeof(key_state));
    EXPECT_EQ(read_typed_key(TYPED_ALL), -1);
}

// The selection lies between caret and anchor; when the two are equal, nothing is selected.
struct CaretCase {
    const char *what;
    int key;
    bool shift;
    int caretBefore, anchorBefore;
    int caretAfter, anchorAfter;
};

TEST(ReadTypedKey, EditingKeysMoveCaretAndAnchor)
{
    // Without shift the anchor joins the caret at its new place, so "left" from caret 3 and anchor
    // 1 ends at 2 and 2 and drops the selection. With shift the anchor stays, so 3 and 3 become 2
    // and 3, with one letter selected. The last case presses nothing: the call alone pulls 9 and
    // -2 back into the 0 to 5 of "hello".
    const CaretCase cases[] = {
        {"home", KEY_HOME, false, 3, 3, 0, 0},
        {"end", KEY_END, false, 1, 1, 5, 5},
        {"left", KEY_LEFT, false, 3, 1, 2, 2},
        {"left at start", KEY_LEFT, false, 0, 0, 0, 0},
        {"right", KEY_RIGHT, false, 3, 3, 4, 4},
        {"right at end", KEY_RIGHT, false, 5, 5, 5, 5},
        {"shift extends", KEY_LEFT, true, 3, 3, 2, 3},
        {"shift home selects to start", KEY_HOME, true, 4, 4, 0, 4},
        {"clamped", 0, false, 9, -2, 5, 0},
    };
    for (const CaretCase &c : cases) {
        KeyFrame frame;
        std::strcpy(edit_buffer, "hello");
        caret = c.caretBefore;
        anchor = c.anchorBefore;
        if (c.key != 0)
            press(c.key);
        if (c.shift)
            hold(KEY_LEFT_SHIFT);
        // The result is ignored here; what matters is where the call leaves caret and anchor.
        read_typed_key(TYPED_ALL);
        EXPECT_EQ(caret, c.caretAfter) << c.what;
        EXPECT_EQ(anchor, c.anchorAfter) << c.what;
    }
    // KeyFrame clears only the key tables, so the text and its positions are put back by hand.
    edit_buffer[0] = 0;
    caret = anchor = 0;
}

TEST(ReadTypedKey, InsertFlipsOverwrite)
{
    KeyFrame frame;
    overwrite = 0;
    press(KEY_INSERT);
    // Insert changes the mode but types nothing, hence -1.
    EXPECT_EQ(read_typed_key(TYPED_ALL), -1);
    EXPECT_EQ(overwrite, 1);
    overwrite = 0;
}

TEST(MouseScaling, PixelToUiSpace)
{
    // Pixels are scaled to a 1024 by 640 space and rounded down: 999 * 1024 / 1000 is 1022.98 and
    // gives 1022, and 599 * 640 / 600 is 638.93 and gives 638. The last pixel therefore stays
    // inside the space.
    struct Case {
        int px, py, w, h, x, y;
    } cases[] = {
        {1024, 640, 2048, 1280, 512, 320},
        {999, 599, 1000, 600, 1022, 638},
        {0, 0, 1024, 640, 0, 0},
        {1023, 639, 1024, 640, 1023, 639},
    };
    for (const Case &c : cases) {
        int32_t x = -1, y = -1;
        mouse_pixel_to_ui(c.px, c.py, c.w, c.h, x, y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py;
    }
}

}  // namespace

namespace {

// The event queue alone needs no display.
TEST(PumpEvents, WheelNotchesAndQuitAreKeptOtherEventsDropped)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // The notches are added up over events, so the count has to start from zero.
    mouse = Mouse{};
    quit_requested = 0;
    auto wheel = [](int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        SDL_PushEvent(&e);
    };
    wheel(3);
    wheel(-2);
    wheel(1);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    SDL_PushEvent(&key);
    pump_events();
    // Up and down are summed apart, 3 + 1 and 2, and not offset against each other to a net 2.
    EXPECT_EQ(mouse.wheelUp, 4);
    EXPECT_EQ(mouse.wheelDown, 2);
    EXPECT_EQ(quit_requested, 0);
    SDL_Event drained;
    // SDL_PollEvent returns 0 on an empty queue, so the key event was taken out as well and not
    // left waiting.
    EXPECT_EQ(SDL_PollEvent(&drained), 0);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pump_events();
    EXPECT_EQ(quit_requested, 1);
    quit_requested = 0;
    mouse = Mouse{};
    // Pairs with the SDL_InitSubSystem call above, as SDL counts how often a subsystem was
    // started.
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
