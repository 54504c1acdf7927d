/*
 * Runs the options menu as its own frame loop until Back, Apply or a quit request.
 * options_screen_run copies the current settings and window state into options, then each frame
 * declares the widgets, reads input, updates the widgets, moves finished numbers into settings and
 * draws. The display mode and full-screen choice stay in options until Apply, while the Other
 * page's toggles and numbers change settings directly, so Back does not undo them. The widgets are
 * declared anew each frame, and their order gives the indexes by which the code reads them.
 */
#include "client/options_screen.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "client/audio.h"
#include "client/input.h"
#include "client/text.h"
#include "client/widgets.h"
#include "client/window.h"
#include "common/settings.h"

// The screen's working copy, filled afresh at each opening. Typed numbers are kept apart from the
// settings so that a half-typed or out-of-range one never reaches them.
struct OptionsScreen {
    int32_t selectedMode;  // index into display_modes, -1 none
    // The mode in use when the screen opened; apply_video_choice compares against it to see
    // whether anything changed.
    int32_t openingMode;
    int32_t fullscreen;  // the full-screen choice
    int32_t modePage;
    int32_t page;       // OptionsPage
    int32_t portTyped;  // the Other page's fields
    int32_t bandwidthTyped;
    int32_t volumeTyped[VOLUME_FIELDS];  // master, effects, crowd
    const char *notice;                  // why a typed number was not taken, or null
};

static OptionsScreen options;

constexpr int NUMBER_FIELD_CAPACITY = 8;

// The whole list is searched, so among identical entries the last one wins; -1 means that none
// matches.
int matching_display_mode(int width, int height, int colour_depth)
{
    int found = -1;
    for (int i = 0; i < display_mode_count && i < MAX_DISPLAY_MODES; i++) {
        const DisplayMode &m = display_modes[i];
        if (m.width == width && m.height == height && m.colourDepth == colour_depth)
            found = i;
    }
    return found;
}

// Also guards the index, so callers may pass one past the end of the list, as the last page of
// modes does. The mode in use may itself be one that is not offered; it is then selected without
// having a row.
bool mode_offered(int index)
{
    if (index < 0 || index >= display_mode_count || index >= MAX_DISPLAY_MODES)
        return false;
    return display_modes[index].width >= 640 && display_modes[index].colourDepth == 32;
}

// Indexes into widgets, so they must match the order of the add_widget calls in declare_widgets.
// The first four hold on both pages; from OPTIONS_PORT on they hold only on the Other page, as
// index 4 is the Fullscreen toggle on the Video page.
enum OptionsWidget {
    OPTIONS_BACK,
    OPTIONS_APPLY,
    OPTIONS_VIDEO_PAGE,
    OPTIONS_OTHER_PAGE,
    OPTIONS_PORT,
    OPTIONS_BANDWIDTH,
    OPTIONS_PREDICTION,
    OPTIONS_MASTER_VOLUME,  // then the effects and crowd volumes
};

// The volume fields of the Other page: label and setting.
struct VolumeField {
    const char *label;
    int32_t *setting;
};
// The order is shared with volumeTyped and with the widgets that follow OPTIONS_MASTER_VOLUME: one
// k serves all three.
static const VolumeField volume_fields[VOLUME_FIELDS] = {
    {"Master volume", &settings.mastervolume},
    {"Effects volume", &settings.effectsvolume},
    {"Crowd volume", &settings.crowdvolume},
};

// Returns 1 only when a number was refused and the field put back. With a setting of 5000 and
// limits 1 to 65535, a typed 70000 turns back into 5000 and gives 1, while a typed 6000 becomes
// the setting and gives 0.
int take_typed_number(int32_t &typed, int32_t &setting, int32_t low, int32_t high, int editing)
{
    // A number still being typed may be out of range only for the moment, so it is left alone
    // until the field loses the selection.
    if (editing)
        return 0;
    if (typed >= low && typed <= high) {
        setting = typed;
        return 0;
    }
    // A setting that is itself out of range shows the same number in its field; it is kept without
    // a notice, which would otherwise be raised every frame.
    if (typed == setting)
        return 0;
    typed = setting;
    return 1;
}

// After the frame's input: the fields' numbers into the settings.
static void take_typed_numbers(bool leaving)
{
    // False on the Video page, where these indexes belong to other widgets, and on leaving, so
    // that a field still selected is taken too.
    const bool other = options.page == OPTIONS_OTHER && !leaving;
    if (take_typed_number(options.portTyped, settings.port, PORT_LOWEST, PORT_HIGHEST,
                          other && widgets[OPTIONS_PORT].selected))
        options.notice = "Port must be 1 to 65535: kept";
    if (take_typed_number(options.bandwidthTyped, settings.servermaxbytespersecond, BANDWIDTH_LOWEST, BANDWIDTH_HIGHEST,
                          other && widgets[OPTIONS_BANDWIDTH].selected))
        options.notice = "Bandwidth must be at least 1: kept";
    for (int k = 0; k < VOLUME_FIELDS; k++)
        if (take_typed_number(options.volumeTyped[k], *volume_fields[k].setting, 0, VOLUME_HIGHEST,
                              other && widgets[OPTIONS_MASTER_VOLUME + k].selected))
            options.notice = "Volumes run from 0 to 100: kept";
    // Runs every frame and once more on leaving, so volume changes do not wait for Apply.
    audio_apply_settings();
}

static void declare_widgets()
{
    const float size = 12;
    begin_widgets();
    add_widget("Back", 0, 480, 128, 20, size, TEXT_BOTTOM, 1, 1, 1, 1);
    widget_set_shortcut(KEY_ESCAPE);
    add_widget("Apply", 640, 480, 128, 20, size, TEXT_RIGHT | TEXT_BOTTOM, 1, 1, 1, 1);
    widget_set_shortcut(key_for_letter('a'));
    add_widget("Video", 16, 16, 128, 20, size, 0, 1, 1, 1, 1);
    widget_set_choice(&options.page, OPTIONS_VIDEO);
    add_widget("Other", 272, 16, 128, 20, size, 0, 1, 1, 1, 1);
    widget_set_choice(&options.page, OPTIONS_OTHER);

    if (options.page == OPTIONS_VIDEO) {
        add_widget("Fullscreen", 16, 64, 160, 20, size, 0, 1, 1, 1, 1);
        widget_set_bit_toggle(&options.fullscreen, 1);
        if (options.modePage > 0) {
            add_widget("Up", 148, 204, 48, 16, size, 0, 1, 1, 1, 1);
            // The target page is worked out at declaration, so the button must be declared again
            // each frame to move on by another page.
            widget_set_choice(&options.modePage, options.modePage - 1);
        } else {
            // Holds the place of the missing button, so the widgets after it keep their indexes
            // when Up comes or goes.
            add_blank_widget();
        }
        // True while the first index of the next page is still inside the list.
        if (options.modePage * MODES_PER_PAGE + MODES_PER_PAGE < display_mode_count) {
            add_widget("Down", 148, 316, 48, 16, size, 0, 1, 1, 1, 1);
            widget_set_choice(&options.modePage, options.modePage + 1);
        } else {
            add_blank_widget();
        }
        float y = 204;
        for (int k = 0; k < MODES_PER_PAGE; k++) {
            const int index = options.modePage * MODES_PER_PAGE + k;
            // Pages are cut from the full list before filtering, so a page can show fewer rows
            // than MODES_PER_PAGE. y moves only for a row that is shown, which leaves no gaps.
            if (!mode_offered(index))
                continue;
            char label[32];
            std::snprintf(label, sizeof(label), "%dx%d", display_modes[index].width, display_modes[index].height);
            add_widget(label, 16, y, 128, 16, size, 0, 1, 1, 1, 1);
            widget_set_choice(&options.selectedMode, index);
            y += 16;
        }
    } else {
        add_widget("Port", 16, 144, 128, 16, size, 0, 1, 1, 1, 1);
        widget_set_number_field(&options.portTyped, NUMBER_FIELD_CAPACITY);
        add_widget("Bandwidth", 16, 208, 128, 16, size, 0, 1, 1, 1, 1);
        widget_set_number_field(&options.bandwidthTyped, NUMBER_FIELD_CAPACITY);
        // Kept in config.txt; --no-prediction turns prediction off for one run
        // without changing it.
        add_widget("Predict own skater online", 16, 272, 240, 20, size, 0, 1, 1, 1, 1);
        // Bound to the setting itself, unlike the Fullscreen toggle, which works on the copy in
        // options.
        widget_set_bit_toggle(&settings.prediction, 1);
        for (int k = 0; k < VOLUME_FIELDS; k++) {
            // The three fields land at y 144, 176 and 208, with the mute toggle next at 240.
            add_widget(volume_fields[k].label, 272, 144.0f + 32.0f * (float)k, 128, 16, size, 0, 1, 1, 1, 1);
            widget_set_number_field(&options.volumeTyped[k], NUMBER_FIELD_CAPACITY);
        }
        add_widget("Mute when unfocused", 272, 240, 160, 20, size, 0, 1, 1, 1, 1);
        widget_set_bit_toggle(&settings.mutewhenunfocused, 1);
        add_widget("Goal replay", 272, 272, 160, 20, size, 0, 1, 1, 1, 1);
        widget_set_bit_toggle(&settings.goalreplay, 1);
    }
}

static void apply_video_choice()
{
    if (options.selectedMode < 0 || options.selectedMode >= display_mode_count)
        return;
    // Apply with nothing changed leaves the window alone.
    if (options.selectedMode == options.openingMode && options.fullscreen == window_state.fullscreen)
        return;
    const DisplayMode &m = display_modes[options.selectedMode];
    window_state.width = m.width;
    window_state.height = m.height;
    window_state.colourDepth = m.colourDepth;
    window_state.fullscreen = options.fullscreen;
    const bool deep = m.colourDepth != 16;
    // SDL uses these attributes when a GL context is created, so they must be set before
    // apply_window_state. The shallow case asks for 5, 6 and 5 bits, 16 in all for colour.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, deep ? 8 : 1);
    apply_window_state();
    int red_bits = 0;
    // The attributes are requests, not guarantees, so the depth actually granted is read back;
    // anything but 8 red bits is recorded as 16-bit colour.
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red_bits);
    if (red_bits != 8)
        window_state.colourDepth = 16;
}

// Beside the Fullscreen toggle: a box, filled while the choice is on, and the word.
static void draw_fullscreen_state()
{
    const bool on = options.fullscreen != 0;
    draw_outline(184, 68, 12, 12, 0, 1, 1, 1, 1);
    // The fill is inset by 2 on each side: 8 wide at 186 inside the outline's 12 at 184.
    if (on)
        draw_rect(-1, 186, 70, 8, 8, 0, 1, 1, 1, 1);
    draw_text(on ? "on" : "off", 202, 68, 12, 0, 1, 1, 1, 1);
}

void options_screen_run()
{
    options = OptionsScreen{};
    options.selectedMode = matching_display_mode(window_state.width, window_state.height, window_state.colourDepth);
    options.openingMode = options.selectedMode;
    options.fullscreen = window_state.fullscreen;
    options.page = OPTIONS_VIDEO;
    options.portTyped = settings.port;
    options.bandwidthTyped = settings.servermaxbytespersecond;
    for (int k = 0; k < VOLUME_FIELDS; k++)
        options.volumeTyped[k] = *volume_fields[k].setting;
    options.notice = nullptr;
    // Selection is kept by widget index, so one left from another screen could be read here as
    // Back or Apply.
    clear_widget_selection();

    while (quit_requested == 0) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        declare_widgets();
        pump_events();
        read_keys();
        read_mouse_absolute();
        update_widgets();
        // Comes after update_widgets, so it sees this frame's selection, and before drawing, so a
        // refused number is shown already put back.
        take_typed_numbers(false);
        begin_2d();
        if (options.page == OPTIONS_VIDEO) {
            draw_text("Resolution", 16, 188, 12, 0, 0.75f, 0.75f, 0.75f, 1);
            draw_fullscreen_state();
        } else if (options.notice != nullptr)
            draw_text(options.notice, 16, 240, 12, TEXT_LITERAL, 1, 0.4f, 0.4f, 1);
        draw_widgets();
        draw_cursor((float)mouse.x, (float)mouse.y, 24, 1, 1, 1, 1);
        show_menu_frame();
        if (widgets[OPTIONS_APPLY].selected) {
            apply_video_choice();
            break;
        }
        if (widgets[OPTIONS_BACK].selected)
            break;
    }
    // Reached by every way out, a quit request included, so a number still being edited is taken
    // if valid and put back if not.
    take_typed_numbers(true);
    clear_widget_selection();
}
