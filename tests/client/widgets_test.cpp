// The widget state machine: clicks, shortcuts, text editing, Tab order,
// toggles, choices and disabled widgets, driven frame by frame with injected
// key and mouse state (no window).
#include <gtest/gtest.h>

#include <cstring>

#include "client/font.h"
#include "client/input.h"
#include "client/widgets.h"

namespace {

// Every glyph is half the text size wide.
struct WidgetFrames : ::testing::Test {
    // Widgets, input and the edit buffer are globals, so each test has to start from a known
    // state. With an advance of 0.5, a glyph of size 20 is 10 units wide.
    void SetUp() override
    {
        for (float &a : fonts[current_font].advance)
            a = 0.5f;
        clear_input();
        clear_widget_selection();
        keyboard_taken = 0;
        overwrite = 0;
        std::memset(edit_buffer, 0, sizeof(edit_buffer));
    }
    void TearDown() override { clear_input(); }
    static void clear_input()
    {
        std::memset(key_state, 0, sizeof(key_state));
        std::memset(previous_key_state, 0, sizeof(previous_key_state));
        mouse = Mouse{};
        previous_mouse = Mouse{};
        // A mouse at 0, 0 would lie on the widgets that tests place in that corner; -100 is
        // outside all of them.
        mouse.x = mouse.y = -100;
    }
    // A new frame: this frame's keys become the previous ones.
    static void next_frame(int mx = -100, int my = -100, int left = 0)
    {
        // The copy has to come before the clearing, or the previous frame's keys would be lost.
        // Keys do not stay down by themselves: a caller that wants one held must set it again
        // after this call.
        std::memcpy(previous_key_state, key_state, sizeof(key_state));
        std::memset(key_state, 0, sizeof(key_state));
        previous_mouse = mouse;
        mouse.x = mx;
        mouse.y = my;
        mouse.left = left;
    }
};

// A screen: a button with a shortcut, then two text fields.
char field_a[32];
char field_b[32];
// The whole screen is declared anew each frame, as the widget functions expect. The order fixes
// the indices the tests use: 0 is Back, 1 is field a, 2 is field b. Each property call applies to
// the widget added just before it.
void declare_screen(int capacity = 8)
{
    begin_widgets();
    add_widget("Back", 0, 0, 100, 20, 20, 0, 1, 1, 1, 1);
    widget_set_shortcut(KEY_ESCAPE);
    add_widget("a", 0, 100, 200, 20, 20, 0, 1, 1, 1, 1);
    widget_set_text_field(field_a, capacity);
    add_widget("b", 0, 200, 200, 20, 20, 0, 1, 1, 1, 1);
    widget_set_text_field(field_b, capacity);
}

// Runs one complete frame: input, declaration, update. The key is set after next_frame, which
// clears key_state; 0 means no key.
void frame(int mx = -100, int my = -100, int left = 0, int key = 0, int capacity = 8)
{
    WidgetFrames::next_frame(mx, my, left);
    if (key != 0)
        key_state[key] = 1;
    declare_screen(capacity);
    update_widgets();
}

// Each letter takes two frames, down and up, so that a repeated letter counts as a new press.
void type(const char *letters)
{
    for (const char *p = letters; *p != 0; p++) {
        frame(-100, -100, 0, key_for_letter(*p));
        frame();  // key released
    }
}

TEST_F(WidgetFrames, DeclarationAlignsAndPropertiesApplyToLastWidget)
{
    begin_widgets();
    widget_set_hidden();  // nothing declared yet: ignored
    add_widget("Game", 512, 382, 160, 26, 24, 1 | 8, 0.5f, 0.5f, 0.5f, 1);
    widget_set_disabled();
    // Flags 1 | 8 centre the box across and put its bottom on y: 512 - 160 / 2 = 432 and 382 - 26
    // = 356. The label goes to the middle of the box, 356 + 26 / 2 = 369, and disabling halves the
    // colour from 0.5 to 0.25.
    EXPECT_EQ(widgets[0].x, 432);
    EXPECT_EQ(widgets[0].y, 356);
    EXPECT_EQ(widgets[0].labelX, 512);
    EXPECT_EQ(widgets[0].labelY, 369);
    EXPECT_EQ(widgets[0].labelAlign, 5);
    EXPECT_EQ(widgets[0].disabled, 1);
    EXPECT_FLOAT_EQ(widgets[0].r, 0.25f);
    EXPECT_EQ(widgets[0].hidden, 0);
    char name[32] = "";
    add_widget("name", 640, 400, 128, 32, 24, 0, 0, 0, 0, 1);
    widget_set_text_field(name, 24);
    // A text field's label moves out of the box to just above it, at the left edge: 400 - 24 (the
    // text size) = 376.
    EXPECT_EQ(widgets[1].labelX, 640);
    EXPECT_EQ(widgets[1].labelY, 376);
    EXPECT_EQ(widgets[1].labelAlign, 0);
    EXPECT_EQ(widget_count, 2);
}

TEST_F(WidgetFrames, FullTableIgnoresFurtherWidgetsAndLongLabelsAreCut)
{
    begin_widgets();
    for (int i = 0; i < MAX_WIDGETS; i++)
        ASSERT_EQ(add_widget("x", 0, 0, 1, 1, 1, 0, 1, 1, 1, 1), i);
    // A full table answers -1 and keeps its count, so nothing is written past the end.
    EXPECT_EQ(add_widget("y", 0, 0, 1, 1, 1, 0, 1, 1, 1, 1), -1);
    EXPECT_EQ(widget_count, MAX_WIDGETS);
    begin_widgets();
    char long_label[100];
    std::memset(long_label, 'n', 99);
    long_label[99] = 0;
    add_widget(long_label, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1);
    // Of the 99 characters, 63 are kept, followed by the terminator.
    EXPECT_EQ(std::strlen(widgets[0].text), 63u);
}

TEST_F(WidgetFrames, ShortcutSelectsUnlessTextFieldHeldKeyboard)
{
    field_a[0] = field_b[0] = 0;
    frame(-100, -100, 0, KEY_ESCAPE);
    EXPECT_EQ(widgets[0].selected, 1);
    EXPECT_EQ(widgets[0].lit, 1);
    frame(10, 105, 1);  // click into field a: Back deselects
    EXPECT_EQ(widgets[0].selected, 0);
    EXPECT_EQ(widgets[1].selected, 1);
    frame(-100, -100, 0, KEY_ESCAPE);  // ends the editing, not the screen
    EXPECT_EQ(widgets[0].selected, 0);
    EXPECT_EQ(widgets[1].selected, 0);
    // A frame without keys releases Escape. Otherwise the next frame would see it as still held,
    // not pressed anew.
    frame();
    frame(-100, -100, 0, KEY_ESCAPE);
    EXPECT_EQ(widgets[0].selected, 1);
}

TEST_F(WidgetFrames, ClickSelectsAllTypingReplacesClickInsideMovesCaret)
{
    std::strcpy(field_a, "abcd");
    frame(10, 105, 1);
    // The first click on a field selects its whole text, wherever in the text it lands: anchor at
    // one end, caret at the other.
    EXPECT_EQ(anchor, 0);
    EXPECT_EQ(caret, 4);
    EXPECT_EQ(keyboard_taken, 1);
    frame(10, 105, 0);
    // The x replaces the selected "abcd" and the y goes in after it.
    type("xy");
    EXPECT_STREQ(field_a, "xy");
    // A click on the second character (10 units a glyph): caret there, nothing selected.
    frame(15, 105, 1);
    EXPECT_EQ(widgets[1].selected, 1);
    // The field is already selected, so this click places the caret instead: 15 units at 10 a
    // glyph falls in character 1. Anchor equal to caret means an empty selection.
    EXPECT_EQ(caret, 1);
    EXPECT_EQ(anchor, 1);
    frame(15, 105, 0);
    type("z");
    EXPECT_STREQ(field_a, "xzy");
}

TEST_F(WidgetFrames, CapacityStopsInsertButTypingOverSelectionWorks)
{
    std::strcpy(field_a, "abcdefgh");
    frame(10, 105, 1);  // everything selected
    frame(10, 105, 0);
    // The field is full at 8 characters, but the selection is removed first, which makes room for
    // the q.
    type("q");
    EXPECT_STREQ(field_a, "q");
    // After "q" there is room for seven more letters, r to x; the y is dropped.
    type("rstuvwxy");
    EXPECT_STREQ(field_a, "qrstuvwx");
}

TEST_F(WidgetFrames, EditingKeysDeleteBackspaceAndOverwrite)
{
    std::strcpy(field_a, "abc");
    frame(10, 105, 1);
    frame(10, 105, 0);
    frame(-100, -100, 0, KEY_HOME);  // caret to 0, selection collapses
    // No release frame is needed between different keys: next_frame has cleared Home, and Delete
    // was up in the frame before.
    frame(-100, -100, 0, KEY_DELETE);
    EXPECT_STREQ(field_a, "bc");
    frame(-100, -100, 0, KEY_END);
    frame(-100, -100, 0, KEY_BACKSPACE);
    EXPECT_STREQ(field_a, "b");
    frame(-100, -100, 0, KEY_HOME);
    // Insert switches to overwriting. With the caret before "b", the z replaces it; the y then
    // finds nothing to replace and is appended.
    frame(-100, -100, 0, KEY_INSERT);
    frame();
    type("zy");
    EXPECT_STREQ(field_a, "zy");  // replaced b, then appended
}

TEST_F(WidgetFrames, TabWrapsToFirstTextFieldAndShiftTabGoesBack)
{
    field_a[0] = field_b[0] = 0;
    frame(10, 205, 1);  // field b, the last text field
    frame(10, 205, 0);
    frame(-100, -100, 0, KEY_TAB);
    EXPECT_EQ(widgets[2].selected, 0);
    // Field b lets go in the frame of the Tab itself; field a is checked one frame later.
    frame();
    EXPECT_EQ(widgets[1].selected, 1);
    // Shift is put in both the current and the previous state, so it counts as held while Tab is a
    // fresh press. frame() can set only one key, which is why its steps are written out here.
    key_state[KEY_LEFT_SHIFT] = 1;
    previous_key_state[KEY_LEFT_SHIFT] = 1;
    std::memcpy(previous_key_state, key_state, sizeof(key_state));
    next_frame();
    key_state[KEY_LEFT_SHIFT] = 1;
    key_state[KEY_TAB] = 1;
    declare_screen();
    update_widgets();
    EXPECT_EQ(widgets[1].selected, 0);
    // Going back from the first text field wraps to the last one and skips the Back button.
    EXPECT_EQ(widgets[2].selected, 1);
}

TEST_F(WidgetFrames, ClickOutsideDeselectsAndKeepsEditedText)
{
    std::strcpy(field_a, "ab");
    frame(10, 105, 1);
    frame(10, 105, 0);
    type("k");
    frame(900, 600, 1);
    EXPECT_EQ(widgets[1].selected, 0);
    EXPECT_STREQ(field_a, "k");
}

TEST_F(WidgetFrames, TextLongerThanTheFieldIsKeptUntilEdited)
{
    // A name from the configuration file may be longer than the name field.
    std::strcpy(field_a, "abcdefghijkl");
    frame(10, 105, 1);  // selected by a click: all of it selected
    frame(10, 105, 0);
    // The edit buffer holds only the 8 characters that fit, while field_a keeps all 12. Moving the
    // caret, tabbing round and pressing Enter must not copy the shorter text back.
    EXPECT_STREQ(edit_buffer, "abcdefgh");
    frame(-100, -100, 0, KEY_END);
    frame(-100, -100, 0, KEY_LEFT);
    frame(-100, -100, 0, KEY_TAB);  // on to the other field, then back
    frame(-100, -100, 0, KEY_TAB);
    frame(-100, -100, 0, KEY_ENTER);
    frame();
    EXPECT_EQ(widgets[1].selected, 0);
    EXPECT_STREQ(field_a, "abcdefghijkl");

    frame(10, 105, 1);
    frame(10, 105, 0);
    frame(-100, -100, 0, KEY_END);
    frame(-100, -100, 0, KEY_BACKSPACE);  // an edit: the field's text is taken
    // Backspace at the end of the 8-character copy removes the h, and from then on the shortened
    // text replaces the long one.
    EXPECT_STREQ(field_a, "abcdefg");
}

TEST_F(WidgetFrames, NumberFieldParsesSignedDecimalAndKeepsValueOnGarbage)
{
    int32_t port = 27585;
    // Same steps as frame(), but with a single number field bound to port.
    auto number_frame = [&](int mx, int my, int left, int key, bool shift = false) {
        next_frame(mx, my, left);
        if (key != 0)
            key_state[key] = 1;
        if (shift)
            key_state[KEY_LEFT_SHIFT] = previous_key_state[KEY_LEFT_SHIFT] = 1;
        begin_widgets();
        add_widget("Port", 16, 144, 128, 16, 12, 0, 1, 1, 1, 1);
        widget_set_number_field(&port, 8);
        update_widgets();
    };
    number_frame(20, 150, 1, 0);
    // Selecting the field turns the number into decimal text for editing.
    EXPECT_STREQ(edit_buffer, "27585");
    number_frame(20, 150, 0, 0);
    // The minus replaces the selected digits. Text that is not a number leaves port at its last
    // good value.
    number_frame(-100, -100, 0, KEY_MINUS);
    EXPECT_EQ(port, 27585);  // "-" alone is no number
    number_frame(-100, -100, 0, 0);
    // Digit keys are numbered in sequence, so KEY_1 + 6 is the 7 key and the text becomes "-7".
    number_frame(-100, -100, 0, KEY_1 + 6);
    EXPECT_EQ(port, -7);
    number_frame(-100, -100, 0, KEY_HOME);
    // With the caret at the start, Delete removes the minus and leaves "7".
    number_frame(-100, -100, 0, KEY_DELETE);
    EXPECT_EQ(port, 7);
    number_frame(-100, -100, 0, key_for_letter('x'));
    EXPECT_EQ(port, 7);  // "x7" does not start with a number
}

TEST_F(WidgetFrames, TogglesChoicesAndDisabledButtons)
{
    int32_t bits = 1;
    int32_t page = 0;
    auto toggle_frame = [&](int mx, int my, int left) {
        next_frame(mx, my, left);
        begin_widgets();
        add_widget("Fullscreen", 0, 0, 100, 20, 12, 0, 1, 1, 1, 1);
        widget_set_bit_toggle(&bits, 2);
        add_widget("Video", 0, 20, 100, 20, 12, 0, 1, 1, 1, 1);
        widget_set_choice(&page, 0);
        add_widget("Other", 0, 40, 100, 20, 12, 0, 1, 1, 1, 1);
        widget_set_choice(&page, 1);
        add_widget("Gone", 0, 60, 100, 20, 12, 0, 1, 1, 1, 1);
        widget_set_disabled();
        update_widgets();
    };
    toggle_frame(-100, -100, 0);
    EXPECT_EQ(widgets[0].lit, 0);
    EXPECT_EQ(widgets[1].lit, 1);  // the target already holds its value
    EXPECT_EQ(widgets[2].lit, 0);
    toggle_frame(5, 5, 1);
    // The toggle flips only its own bit: 1 with bit 2 set is 3. It does not stay selected as a
    // plain button does.
    EXPECT_EQ(bits, 3);
    EXPECT_EQ(widgets[0].selected, 0);
    // The mouse button has to come up for a frame before the next one can count as a new click.
    toggle_frame(5, 45, 0);
    toggle_frame(5, 45, 1);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(widgets[0].lit, 1);
    // Lit follows the stored value: page is now 1, the value this choice stands for.
    EXPECT_EQ(widgets[2].lit, 1);
    toggle_frame(5, 65, 0);
    toggle_frame(5, 65, 1);
    // A disabled widget still notices the mouse over it, but a click neither selects nor lights
    // it.
    EXPECT_EQ(widgets[3].hovered, 1);
    EXPECT_EQ(widgets[3].selected, 0);
    EXPECT_EQ(widgets[3].lit, 0);
}

TEST_F(WidgetFrames, ButtonStaysSelectedUntilNextClickAndEaseFollowsLit)
{
    auto button_frame = [](int mx, int my, int left) {
        next_frame(mx, my, left);
        begin_widgets();
        add_widget("Join", 0, 0, 100, 20, 12, 0, 1, 1, 1, 1);
        add_blank_widget();
        update_widgets();
    };
    // Ease carries over from frame to frame, so it can be set before the widget is declared. One
    // frame of being lit takes it from 1 to 0.75.
    widgets[0].ease = 1;
    button_frame(5, 5, 1);
    EXPECT_EQ(widgets[0].selected, 1);
    EXPECT_FLOAT_EQ(widgets[0].ease, 0.75f);
    // Letting go of the mouse button elsewhere does not deselect; only the next click does.
    button_frame(500, 500, 0);
    EXPECT_EQ(widgets[0].selected, 1);
    button_frame(500, 500, 1);
    EXPECT_EQ(widgets[0].selected, 0);
    EXPECT_EQ(widgets[1].selected, 0);  // the blank never reacts, even under a click at 0, 0
    button_frame(0, 0, 1);
    EXPECT_EQ(widgets[1].selected, 0);
}

TEST_F(WidgetFrames, CharacterUnderMouse)
{
    // At size 10 a glyph is 5 units wide, so x = 4 is still character 0 and x = 5 is character 1.
    // Past the end the result is the text's length, 3.
    EXPECT_EQ(character_at("abc", 0, 0, 10, 4, 2), 0);
    EXPECT_EQ(character_at("abc", 0, 0, 10, 5, 2), 1);
    EXPECT_EQ(character_at("abc", 0, 0, 10, 40, 2), 3);
    EXPECT_EQ(character_at("abc", 0, 0, 10, 4, 10), 3);  // below the first line
}

}  // namespace
