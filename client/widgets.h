// Immediate-mode widgets: every frame a screen empties the list, declares its
// widgets in order (each property call applies to the widget declared last),
// updates them from the frame's input, reads the results and draws them.
// A widget is known only by its index in the list, so a screen that declares
// the same widgets in the same order keeps their selection and hover easing.
// Everything is in UI space (1024 x 640, y down).
#pragma once

#include <cstdint>

enum WidgetKind {
    WIDGET_BUTTON = 0,
    WIDGET_TEXT_FIELD = 1,
    WIDGET_BIT_TOGGLE = 3,
    WIDGET_VALUE_CHOICE = 4,
};

constexpr int MAX_WIDGETS = 256;
constexpr int WIDGET_TEXT_SIZE = 64;  // 63 characters and the terminator

typedef void (*WidgetAction)();

struct Widget {
    int32_t kind;
    char text[WIDGET_TEXT_SIZE];
    float labelX, labelY;
    float labelSize;  // text size of a text field's label
    int32_t labelAlign;
    float x, y, w, h;
    float size;  // text size of the content
    int32_t align;
    float r, g, b, a;
    int32_t shortcutKey;  // key index, 0 none
    int32_t disabled;
    int32_t hidden;
    int32_t hovered;
    int32_t lit;
    int32_t frameless;
    float ease;        // -1 .. 1: towards -1 while lit, +1 otherwise
    int32_t selected;  // persists across frames
    int32_t wasSelected;
    int32_t value;         // mask (bit toggle) or value (value choice)
    int32_t numberFormat;  // text fields: 0 text, 1 signed decimal integer
    int32_t capacity;      // text fields: most characters accepted
    void *target;          // text buffer or int32_t
    WidgetAction onSelect;
};

extern Widget widgets[MAX_WIDGETS];
extern int32_t widget_count;
extern int32_t current_widget;  // the widget whose action runs
extern int32_t keyboard_taken;  // a text field used the keyboard this frame

// A key of the game's own (skating, the side view, the spectator camera) held
// while no text field has the keyboard: typing never acts in the game.
bool play_key_held(int key);

void begin_widgets();
// Appends a button. Alignment flags move the rectangle (1 centre x, else 2 right
// edge; 4 centre y, else 8 bottom edge); the label is centred in it. Selection
// and easing carry over from last frame's widget at this index. Returns the
// index, or -1 when the table is full (the declaration is then ignored).
int add_widget(const char *text, float x, float y, float w, float h, float size, int align, float r, float g, float b,
               float a);
// Occupies an index without showing or doing anything, so that the widgets
// declared after it keep their indices when a screen leaves one out.
int add_blank_widget();

// Properties of the widget declared last (nothing when none was declared this
// frame).
void widget_set_shortcut(int key);
// A text field editing a text buffer (capacity characters; the buffer holds
// capacity + 1 bytes at least); the label moves above the field.
void widget_set_text_field(char *buffer, int capacity);
// The same editing a 32-bit integer, shown and parsed in decimal.
void widget_set_number_field(int32_t *target, int capacity);
// Flips the mask's bits in the target when activated; lit while all are set.
void widget_set_bit_toggle(int32_t *target, int mask);
// Sets the target to value when activated; lit while it holds the value.
void widget_set_choice(int32_t *target, int value);
// Never hovers into activity nor activates; colour halved.
void widget_set_disabled();
// Moves the label (top-left at x, y with the given size).
void widget_set_label(double x, double y, double size);
void widget_set_hidden();
void widget_set_frameless();

// After the frame's input has been read.
void update_widgets();
// Inside the 2D pass.
void draw_widgets();
// Every entry's selection ends (screens call it when they open and close).
void clear_widget_selection();
// The mouse pointer image centred on (x, y), half-width 1.5 x size.
void draw_cursor(float x, float y, float size, float r, float g, float b, float a);

// The character position under the UI x, y in a text laid out from (left, top)
// at the given size: the first character whose right edge lies beyond x, or
// the end of the text when below the first line or beyond the end.
int character_at(const char *text, float left, float top, float size, float x, float y);
