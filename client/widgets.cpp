/*
 * Keeps a table of widgets that is declared anew each frame, turns mouse and keyboard input into
 * selections and actions, and draws the result. A frame runs begin_widgets, the add and set calls,
 * update_widgets, then draw_widgets. Setters install an action that update_widgets calls without
 * arguments, so the action finds its widget through current_widget. Text fields share one edit
 * buffer, caret and anchor: text is loaded when a field gains the keyboard and written back to its
 * target after each edit. keyboard_taken carries the field's claim on the keyboard into the next
 * frame's shortcut test.
 */
#include "client/widgets.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/audio.h"
#include "client/font.h"
#include "client/input.h"
#include "client/text.h"
#include "client/texture.h"

Widget widgets[MAX_WIDGETS];
int32_t widget_count;
int32_t current_widget;
int32_t keyboard_taken;

// Resets only the count. The entries stay in place because add_widget takes selection and easing
// from them.
void begin_widgets() { widget_count = 0; }

int add_widget(const char *text, float x, float y, float w, float h, float size, int align, float r, float g, float b,
               float a)
{
    if (widget_count >= MAX_WIDGETS)
        return -1;
    const int index = widget_count++;
    Widget &wd = widgets[index];
    // Only the selection and the easing survive from last frame's widget here.
    const int32_t selected = wd.selected;
    const int32_t was_selected = wd.wasSelected;
    const float ease = wd.ease;
    // Clears every other field, so last frame's target, action, shortcut and flags cannot leak
    // into a different widget declared at this index.
    wd = Widget{};
    wd.selected = selected;
    wd.wasSelected = was_selected;
    wd.ease = ease;

    // Moves x and y in place, so it must precede storing them and computing the label centre from
    // them.
    align_rect(x, y, w, h, align);
    wd.kind = WIDGET_BUTTON;
    if (text != nullptr) {
        std::strncpy(wd.text, text, WIDGET_TEXT_SIZE - 1);
        wd.text[WIDGET_TEXT_SIZE - 1] = 0;
    }
    wd.x = x;
    wd.y = y;
    wd.w = w;
    wd.h = h;
    wd.size = size;
    wd.align = align;
    wd.r = r;
    wd.g = g;
    wd.b = b;
    wd.a = a;
    wd.labelX = x + w / 2;
    wd.labelY = y + h / 2;
    wd.labelSize = size;
    wd.labelAlign = TEXT_CENTRE_X | TEXT_CENTRE_Y;
    return index;
}

// With zero width and height the half-open hit test in update_widgets can never match, and zero
// alpha keeps it invisible.
int add_blank_widget() { return add_widget("", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

static Widget *last_widget() { return widget_count > 0 ? &widgets[widget_count - 1] : nullptr; }

static void edit_text_field();
static void flip_bits();
static void choose_value();

void widget_set_shortcut(int key)
{
    if (Widget *w = last_widget())
        w->shortcutKey = key;
}

static void make_text_field(void *target, int capacity, int number_format)
{
    Widget *w = last_widget();
    if (w == nullptr)
        return;
    if (capacity < 0)
        capacity = 0;
    // Leaves room for the terminator in the edit buffer, which load_edit_buffer and type_character
    // rely on.
    if (capacity > EDIT_BUFFER_SIZE - 1)
        capacity = EDIT_BUFFER_SIZE - 1;
    w->kind = WIDGET_TEXT_FIELD;
    w->numberFormat = number_format;
    w->target = target;
    w->capacity = capacity;
    // Uses the already aligned rectangle and replaces the label position, so widget_set_label must
    // come after this call to have an effect.
    w->labelX = w->x;
    w->labelY = w->y - w->size;
    w->labelAlign = 0;
    w->onSelect = edit_text_field;
}

void widget_set_text_field(char *buffer, int capacity) { make_text_field(buffer, capacity, 0); }

void widget_set_number_field(int32_t *target, int capacity) { make_text_field(target, capacity, 1); }

// The target is flipped bit by bit, not set as a whole: 5 with mask 3 becomes 6.
void widget_set_bit_toggle(int32_t *target, int mask)
{
    if (Widget *w = last_widget()) {
        w->kind = WIDGET_BIT_TOGGLE;
        w->target = target;
        w->value = mask;
        w->onSelect = flip_bits;
    }
}

void widget_set_choice(int32_t *target, int value)
{
    if (Widget *w = last_widget()) {
        w->kind = WIDGET_VALUE_CHOICE;
        w->target = target;
        w->value = value;
        w->onSelect = choose_value;
    }
}

void widget_set_disabled()
{
    if (Widget *w = last_widget()) {
        w->disabled = 1;
        // Applied to the stored colour, so a second call in the same frame would halve it again.
        w->r /= 2;
        w->g /= 2;
        w->b /= 2;
    }
}

void widget_set_label(double x, double y, double size)
{
    if (Widget *w = last_widget()) {
        w->labelX = (float)x;
        w->labelY = (float)y;
        // Only text fields draw their label at this size; draw_widgets draws the other labels at
        // the widget's own size.
        w->labelSize = (float)size;
        w->labelAlign = 0;
    }
}

void widget_set_hidden()
{
    // Affects drawing and the click sound only: the widget is still updated, so its shortcut keeps
    // working.
    if (Widget *w = last_widget())
        w->hidden = 1;
}

void widget_set_frameless()
{
    if (Widget *w = last_widget())
        w->frameless = 1;
}

// ---- the per-kind actions ----------------------------------------------------

static void flip_bits()
{
    Widget &w = widgets[current_widget];
    if (w.target != nullptr)
        *(int32_t *)w.target ^= w.value;
    // Ends the selection at once. It would otherwise persist, and update_widgets would flip the
    // bits again every frame.
    w.selected = 0;
}

static void choose_value()
{
    Widget &w = widgets[current_widget];
    if (w.target != nullptr)
        *(int32_t *)w.target = w.value;
    w.selected = 0;
}

int character_at(const char *text, float left, float top, float size, float x, float y)
{
    // Bounded by the edit buffer's size, so the scan stops even when no terminator is found within
    // it.
    const int length = (int)strnlen(text, EDIT_BUFFER_SIZE - 1);
    if (y - top >= size)
        return length;
    float edge = left;
    for (int i = 0; i < length; i++) {
        // Adds up advances until an edge passes x. With left 100, size 16 and advances of 0.5 the
        // edges are 108 and 116, so x = 110 gives 1. An x exactly on an edge belongs to the next
        // character.
        edge += size * font().advance[(unsigned char)text[i]];
        if (edge > x)
            return i;
    }
    return length;
}

static int edit_length() { return (int)strnlen(edit_buffer, EDIT_BUFFER_SIZE - 1); }

static void load_edit_buffer(const Widget &w)
{
    // A null target therefore leaves an empty buffer to edit.
    std::memset(edit_buffer, 0, sizeof(edit_buffer));
    if (w.target == nullptr)
        return;
    if (w.numberFormat == 1) {
        std::snprintf(edit_buffer, sizeof(edit_buffer), "%d", *(const int32_t *)w.target);
    } else {
        std::strncpy(edit_buffer, (const char *)w.target, (size_t)w.capacity);
        edit_buffer[w.capacity] = 0;
    }
}

// Removes the characters between anchor and caret; the caret goes to the first
// removed position. True when something was removed.
static bool delete_selection()
{
    // The caret may lie on either side of the anchor, depending on the direction of the selection.
    int from = anchor < caret ? anchor : caret;
    int to = anchor < caret ? caret : anchor;
    const int length = edit_length();
    if (from < 0)
        from = 0;
    if (to > length)
        to = length;
    // Both ends collapse onto one position, so no stale selection remains after the removal.
    caret = from;
    anchor = from;
    if (to <= from)
        return false;
    // The extra byte moves the terminator along. With "hello", from 1 and to 4, two bytes move and
    // "ho" remains.
    std::memmove(edit_buffer + from, edit_buffer + to, (size_t)(length - to + 1));
    return true;
}

static void type_character(const Widget &w, char c)
{
    // Done before the length is measured, so typing over a selection works even in a full field.
    delete_selection();
    const int length = edit_length();
    if (length >= w.capacity)
        return;
    if (overwrite && caret < length) {
        edit_buffer[caret] = c;
    } else {
        // Opens a gap by moving the tail and its terminator one place right. The capacity test
        // above guarantees room for the extra byte.
        std::memmove(edit_buffer + caret + 1, edit_buffer + caret, (size_t)(length - caret + 1));
        edit_buffer[caret] = c;
    }
    caret++;
    anchor = caret;
}

// Moves the keyboard to the next (step 1) or previous (step -1) text field.
static void move_to_text_field(int from, int step)
{
    for (int n = 1; n < widget_count; n++) {
        // The second modulo brings negative positions back into range: from 0 with step -1 and 5
        // widgets gives -1, then 4.
        const int i = ((from + step * n) % widget_count + widget_count) % widget_count;
        if (i == from)
            break;
        if (widgets[i].kind == WIDGET_TEXT_FIELD) {
            // When no other text field exists this is not reached and the current field keeps the
            // keyboard.
            widgets[from].selected = 0;
            widgets[i].selected = 1;
            return;
        }
    }
}

static void store_edit_buffer(const Widget &w)
{
    if (w.target == nullptr)
        return;
    if (w.numberFormat == 1) {
        const char *start = edit_buffer;
        char *end = nullptr;
        errno = 0;
        long long v = std::strtoll(start, &end, 10);
        // Covers an empty buffer or a lone minus sign, which occur while a number is being typed.
        if (end == start)
            return;  // no number: the integer stays as it was
        // strtoll saturates on overflow, so very long input also ends at the 32-bit limits:
        // 9999999999 stores 2147483647. Parsing stops at the first non-digit, so "12ab" stores 12.
        if (v > INT32_MAX)
            v = INT32_MAX;
        if (v < INT32_MIN)
            v = INT32_MIN;
        *(int32_t *)w.target = (int32_t)v;
    } else {
        char *out = (char *)w.target;
        // strncpy pads with zeros, so the whole capacity plus the terminator is written even for a
        // short text.
        std::strncpy(out, edit_buffer, (size_t)w.capacity);
        out[w.capacity] = 0;
    }
}

static void edit_text_field()
{
    Widget &w = widgets[current_widget];
    // Set even in the frame the field gains the keyboard, so play_key_held is already false after
    // this update.
    keyboard_taken = 1;
    const bool clicked = left_button_went_down();
    if (w.wasSelected == 0) {
        // A field that gets the keyboard, by a click, a shortcut or Tab, starts
        // with all its text selected, so typing replaces it.
        load_edit_buffer(w);
        anchor = 0;
        caret = edit_length();
        // Returning here keeps the click that selected the field from collapsing the fresh
        // selection through the mouse code below.
        return;
    }

    // While the button is held the caret follows the mouse. The anchor moves only on the press, so
    // dragging spans a selection between them.
    if (mouse.left) {
        caret = character_at(edit_buffer, w.x, w.y, w.size, (float)mouse.x, (float)mouse.y);
        if (clicked)
            anchor = caret;
    }
    const int key = read_typed_key(TYPED_ALL);
    const int length = edit_length();
    clamp_caret(length);

    // Only an edit writes the buffer back: a field that is merely selected
    // keeps its text even when that is longer than the field's capacity (a
    // long name from the configuration file).
    const bool edited = key >= 32 || key == TYPED_DELETE || key == TYPED_BACKSPACE;
    if (key >= 32) {
        type_character(w, (char)key);
    } else if (key == TYPED_DELETE) {
        // With a selection, only the selection goes. Otherwise the tail and its terminator move
        // left: in "abc" with the caret at 1, two bytes move and "ac" remains. length is still
        // valid there because nothing was removed.
        if (!delete_selection() && caret < length)
            std::memmove(edit_buffer + caret, edit_buffer + caret + 1, (size_t)(length - caret));
    } else if (key == TYPED_BACKSPACE) {
        if (!delete_selection() && caret > 0) {
            std::memmove(edit_buffer + caret - 1, edit_buffer + caret, (size_t)(length - caret + 1));
            caret--;
            anchor = caret;
        }
    } else if (key == TYPED_TAB) {
        move_to_text_field(current_widget, 1);
    } else if (key == TYPED_SHIFT_TAB) {
        move_to_text_field(current_widget, -1);
    } else if (key == TYPED_DONE) {
        w.selected = 0;
    }

    if (edited)
        store_edit_buffer(w);
    // w refers to the table entry, so it also sees the change made by move_to_text_field. Clearing
    // happens inside this field's own action, before a later field in the same pass loads its
    // text.
    if (w.selected == 0)
        std::memset(edit_buffer, 0, sizeof(edit_buffer));
}

// ---- update ------------------------------------------------------------------

void update_widgets()
{
    const bool clicked = left_button_went_down();
    // wasSelected is left alone, so clicking again in the field being edited does not reload its
    // text or select it all.
    if (clicked)
        for (int i = 0; i < widget_count; i++)
            widgets[i].selected = 0;

    for (int i = 0; i < widget_count; i++) {
        Widget &w = widgets[i];
        w.hovered = 0;
        w.lit = 0;
        // The right and bottom edges are excluded, so of two adjoining widgets only one is hit on
        // their common border.
        if (w.x <= mouse.x && mouse.x < w.x + w.w && w.y <= mouse.y && mouse.y < w.y + w.h) {
            w.hovered = 1;
            if (!w.disabled && clicked)
                w.selected = 1;
        }
        if (!w.disabled) {
            // keyboard_taken still holds last frame's value here, so a key typed into a text field
            // does not fire another widget's shortcut.
            if (keyboard_taken == 0 && w.shortcutKey != 0 && key_went_down(w.shortcutKey))
                w.selected = 1;
            if (w.selected)
                w.lit = 1;
        }
        // Read before the actions run, so a change made to the target in this update shows in lit
        // from the next one.
        if (w.kind == WIDGET_BIT_TOGGLE && w.target != nullptr && (*(const int32_t *)w.target & w.value) == w.value)
            w.lit = 1;
        if (w.kind == WIDGET_VALUE_CHOICE && w.target != nullptr && *(const int32_t *)w.target == w.value)
            w.lit = 1;
        // Covers an eighth of the remaining distance per update: from 1 while lit, ease goes to
        // 0.75 and then to 0.53125.
        if (w.lit)
            w.ease += (-1 - w.ease) / 8;
        else
            w.ease += (1 - w.ease) / 8;
    }

    // Reset after the shortcut tests and before the actions, where an active text field sets it
    // again.
    keyboard_taken = 0;
    // Runs before the actions because those clear the selection of toggles and choices. The break
    // limits it to one sound per update.
    for (int i = 0; i < widget_count; i++)
        if (widgets[i].selected && !widgets[i].wasSelected && !widgets[i].hidden) {
            audio_play(SOUND_MENU_CLICK, 1, 0);
            break;
        }

    for (int i = 0; i < widget_count; i++) {
        current_widget = i;
        Widget &w = widgets[i];
        if (w.selected && w.onSelect != nullptr) {
            // May select another text field. One further down the list runs in this same pass, one
            // further up in the next update.
            w.onSelect();
            // A button without an action stays selected here, so the screen can read it after the
            // update.
            if (w.kind == WIDGET_BUTTON)
                w.selected = 0;
        }
        w.wasSelected = w.selected;
    }
}

bool play_key_held(int key) { return keyboard_taken == 0 && key_held(key); }

void clear_widget_selection()
{
    // Covers the whole table, not just widget_count: entries beyond this frame's list would
    // otherwise pass an old selection to widgets declared there later.
    for (int i = 0; i < MAX_WIDGETS; i++) {
        widgets[i].selected = 0;
        widgets[i].wasSelected = 0;
    }
}

// ---- drawing -----------------------------------------------------------------

// Glyph quads of a run of text starting at (x, y); returns the x after it.
static void glyph_quad(unsigned char c, float x, float y, float w, float h)
{
    // Must be called between glBegin(GL_QUADS) and glEnd. y grows downwards, so the top texture
    // corners go with y and the bottom ones with y + h.
    const float(*uv)[2] = font().glyphUv[c];
    glTexCoord2fv(uv[GLYPH_TOP_LEFT]);
    glVertex2f(x, y);
    glTexCoord2fv(uv[GLYPH_TOP_RIGHT]);
    glVertex2f(x + w, y);
    glTexCoord2fv(uv[GLYPH_BOTTOM_RIGHT]);
    glVertex2f(x + w, y + h);
    glTexCoord2fv(uv[GLYPH_BOTTOM_LEFT]);
    glVertex2f(x, y + h);
}

// The selected field's edit buffer with its caret and selection.
static void draw_edit_buffer(const Widget &w)
{
    if (w.h < w.size)
        return;
    const Font &f = font();
    // The texture has to be bound before glBegin, since GL does not allow binding between glBegin
    // and glEnd.
    if (f.textureSlot >= 0 && f.textureSlot < MAX_TEXTURES)
        glBindTexture(GL_TEXTURE_2D, textures[f.textureSlot].glName);
    const int length = edit_length();
    const int from = anchor < caret ? anchor : caret;
    const int to = anchor < caret ? caret : anchor;

    glColor4f(1, 1, 1, w.a);
    glBegin(GL_QUADS);
    float px = w.x;
    float caret_x = w.x;
    // Runs one step past the last character so that a caret at the end of the text also gets its
    // x.
    for (int i = 0; i <= length; i++) {
        if (i == caret)
            caret_x = px;
        if (i == length)
            break;
        const unsigned char c = (unsigned char)edit_buffer[i];
        const float cw = w.size * f.advance[c];
        glyph_quad(c, px, w.y, cw, w.size);
        px += cw;
    }
    glyph_quad('_', caret_x, w.y, w.size * f.advance[(unsigned char)'_'], w.size);
    glEnd();

    if (to > from) {
        glColor4f(1, 1, 1, w.a / 2);
        glBegin(GL_QUADS);
        px = w.x;
        // Repeats the advances from the start of the text to find the same x positions, then lays
        // glyph 0 at half alpha over the selected characters.
        for (int i = 0; i < length && i < to; i++) {
            const float cw = w.size * f.advance[(unsigned char)edit_buffer[i]];
            if (i >= from)
                glyph_quad(0, px, w.y, cw, w.size);
            px += cw;
        }
        glEnd();
    }
}

static void draw_text_field(const Widget &w)
{
    const float l = w.lit ? 1.0f : 0.0f;
    // Background brightness: 1/8 of the widget's colour while lit, 1/16 otherwise.
    const float k = (l + 1) / 16;
    draw_rect(-1, w.x, w.y, w.w, w.h, 0, w.r * k, w.g * k, w.b * k, w.a);
    // The selected field shows the edit buffer, which can differ from the target, for example when
    // an emptied number field leaves its integer unchanged.
    if (w.selected) {
        draw_edit_buffer(w);
    } else if (w.target != nullptr) {
        if (w.numberFormat == 1)
            draw_text("/i", w.x, w.y, w.size, 0, 1, 1, 1, w.a, *(const int32_t *)w.target);
        else
            draw_text((const char *)w.target, w.x, w.y, w.size, TEXT_LITERAL, 1, 1, 1, w.a);
    }
    draw_text(w.text, w.labelX, w.labelY, w.labelSize, TEXT_LITERAL, w.r, w.g, w.b, w.a);
}

void draw_widgets()
{
    for (int i = 0; i < widget_count; i++) {
        const Widget &w = widgets[i];
        if (w.hidden)
            continue;
        if (w.kind == WIDGET_TEXT_FIELD) {
            draw_text_field(w);
            continue;
        }
        // The fill's alpha factor runs from 0.125 at ease 1 to 0.375 at ease -1, so lit widgets
        // fade in brighter.
        if (!w.frameless)
            draw_gradient_rect(w.x, w.y, w.w, w.h, 0, w.r, w.g, w.b, w.a * (0.25f - w.ease / 8));
        // The mask keeps the four alignment bits and drops other flags; TEXT_LITERAL keeps slashes
        // in the label from being read as escapes.
        draw_text(w.text, w.labelX, w.labelY, w.size, (w.labelAlign & 15) | TEXT_LITERAL, w.r, w.g, w.b, w.a);
        if (!w.frameless)
            draw_outline(w.x, w.y, w.w, w.h, 0, w.r, w.g, w.b, w.a / 4);
    }
    // A separate pass, so a neighbour drawn later cannot cover the hover outline. Text fields get
    // theirs here too.
    for (int i = 0; i < widget_count; i++) {
        const Widget &w = widgets[i];
        if (w.hovered && !w.frameless && !w.hidden)
            draw_outline(w.x, w.y, w.w, w.h, 0, w.r, w.g, w.b, 0.75f);
    }
}

void draw_cursor(float x, float y, float size, float r, float g, float b, float a)
{
    // draw_rect takes the top-left corner, hence the offset: size 10 gives half 15 and a 30 x 30
    // quad around the point.
    const float half = 1.5f * size;
    draw_rect(CURSOR_TEXTURE_SLOT, x - half, y - half, 2 * half, 2 * half, 0, r, g, b, a);
}
