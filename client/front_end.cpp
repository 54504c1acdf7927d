// The front end: the title while every model and texture loads and the master
// list's address is fetched, then the main menu until the player chooses Exit.
#include "client/front_end.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "client/client_options.h"
#include "client/in_game.h"
#include "client/input.h"
#include "client/join_screen.h"
#include "client/options_screen.h"
#include "client/replays_screen.h"
#include "client/scene.h"
#include "client/text.h"
#include "client/texture.h"
#include "client/widgets.h"
#include "client/window.h"
#include "common/host_role.h"
#include "common/settings.h"
#include "lobby/master_web.h"
#include "net/messages.h"
#include "net/udp.h"
#include "replay/replay_writer.h"
#include "sim/ai/ai.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

static int32_t title_slot;

constexpr int NAME_CAPACITY = 24;

static void draw_title()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    begin_2d();
    draw_rect(title_slot, 0, 0, 1024, 640, 0, 1, 1, 1, 1);
}

static void load_everything()
{
    title_slot = 0;
    load_texture_any_size(title_slot, "data/title.png", 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR);
    draw_title();
    draw_text("Loading...", 512, 320, 16, TEXT_CENTRE_X, 0, 0, 0, 1);
    show_frame();

    build_skater_templates();
    build_stick_shape();
    load_scene_assets(title_slot + 1);
    fetch_master_address();
}

// Every game started from the menu is hosted here and open to remote players;
// the game's entry starts its server (server/server_start.h). Each match is
// recorded into replays/ beside config.txt, which keeps the last replayskept=.
static void host_game(int mode, bool versus_computer = false)
{
    in_game_versus_computer = versus_computer ? 1 : 0;
    hosted_port_in_use = net_open_server(settings.port) ? 0 : settings.port;
    host_role.hosting = true;
    game_mode = mode;
    replay_record_start(REPLAY_HOSTED_DIRECTORY, settings.replayskept);
    in_game_frame();
    replay_record_stop();
    net_close();
}

// On the way into Play vs Computer: how well the computer players play.
// Returns the AiLevelId, or -1 for back to the menu.
int saved_computer_level()
{
    const int level = ai_level_by_name(settings.computerlevel);
    return level >= 0 ? level : AI_LEVEL_NORMAL;
}

void keep_computer_level(int level)
{
    if (level >= 0 && level < AI_LEVEL_COUNT)
        std::snprintf(settings.computerlevel, SETTINGS_TEXT_SIZE, "%s", ai_level_names[level]);
}

// The level screen on the way into Play vs Computer: the level chosen last
// is lit, and Enter plays it.
static int choose_level()
{
    struct LevelButton {
        const char *label;
        int level;
        int key;
    };
    static const LevelButton buttons[] = {
        {"Easy", AI_LEVEL_EASY, key_for_letter('e')},
        {"Normal", AI_LEVEL_NORMAL, key_for_letter('n')},
        {"Hard", AI_LEVEL_HARD, key_for_letter('h')},
        {"Back", -1, KEY_ESCAPE},
    };
    constexpr int count = (int)(sizeof buttons / sizeof buttons[0]);
    int32_t last = saved_computer_level();
    clear_widget_selection();
    while (quit_requested == 0) {
        begin_widgets();
        for (int i = 0; i < count; i++) {
            add_widget(buttons[i].label, 512, 408.0f + 26.0f * (float)i, 160, 26, 24, TEXT_CENTRE_X, 0, 0, 0, 1);
            widget_set_shortcut(buttons[i].key);
            if (buttons[i].level >= 0)
                widget_set_choice(&last, buttons[i].level);
        }
        add_blank_widget();
        widget_set_shortcut(KEY_ENTER);
        pump_events();
        read_keys();
        read_mouse_absolute();
        update_widgets();
        draw_title();
        draw_text("Computer players: E easy, N normal, H hard", 512, 358, 20, TEXT_CENTRE_X, 0, 0, 0, 1);
        draw_text("Enter: the lit one, chosen last time", 512, 384, 16, TEXT_CENTRE_X, 0, 0, 0, 1);
        draw_widgets();
        draw_cursor((float)mouse.x, (float)mouse.y, 24, 1, 1, 1, 1);
        show_menu_frame();
        int chosen = widgets[count].selected ? last : -2;
        for (int i = 0; i < count; i++) {
            // A level's button only lights its level (a choice lets go of
            // its selection at once), so its click or key is read here: it
            // plays that level, as Enter plays the lit one.
            const bool pressed = key_went_down(buttons[i].key) || (widgets[i].hovered && left_button_went_down());
            if (widgets[i].selected || pressed)
                chosen = buttons[i].level;
        }
        if (chosen != -2) {
            clear_widget_selection();
            keep_computer_level(chosen);
            return chosen;
        }
    }
    return -1;
}

enum MenuWidget {
    MENU_GAME,
    MENU_SKILLS,
    MENU_PRACTICE,
    MENU_JOIN,
    MENU_OPTIONS,
    MENU_EXIT,
    MENU_VERSUS,
    MENU_NAME,
    MENU_REPLAYS
};

static void declare_menu()
{
    struct MenuButton {
        const char *label;
        float y;
        int key;
    };
    static const MenuButton buttons[] = {
        {"Game", 382, key_for_letter('g')},     {"Skills", 408, key_for_letter('s')},
        {"Practice", 434, key_for_letter('a')}, {"Join", 460, key_for_letter('j')},
        {"Options", 486, key_for_letter('o')},  {"Exit", 512, KEY_ESCAPE},
    };
    begin_widgets();
    for (const MenuButton &b : buttons) {
        add_widget(b.label, 512, b.y, 160, 26, 24, TEXT_CENTRE_X, 0, 0, 0, 1);
        widget_set_shortcut(b.key);
    }
    // a Game of five a side with the player on Red and the rest computer players
    add_widget("Play vs Computer", 512, 538, 240, 26, 24, TEXT_CENTRE_X, 0, 0, 0, 1);
    widget_set_shortcut(key_for_letter('c'));
    add_widget("name", 640, 400, 128, 32, 24, 0, 0, 0, 0, 1);
    widget_set_text_field(settings.name, NAME_CAPACITY);
    widget_set_shortcut(KEY_ENTER);
    add_widget("Replays", 512, 564, 160, 26, 24, TEXT_CENTRE_X, 0, 0, 0, 1);
    widget_set_shortcut(key_for_letter('r'));
}

static void draw_menu()
{
    draw_title();
    draw_text("Version /i./i/i/c", 512, 320, 16, TEXT_CENTRE_X, 0, 0, 0, 1, protocol_version / 100,
              (protocol_version / 10) % 10, protocol_version % 10, 'a');
    draw_widgets();
    draw_cursor((float)mouse.x, (float)mouse.y, 24, 1, 1, 1, 1);
    show_menu_frame();
}

void front_end_run()
{
    load_everything();
    if (client_options.connect == 1)
        join_server_directly(client_options.connectAddress,
                             client_options.connectPort != 0 ? client_options.connectPort : (uint16_t)settings.port);
    clear_widget_selection();
    while (quit_requested == 0) {
        declare_menu();
        pump_events();
        read_keys();
        read_mouse_absolute();
        update_widgets();
        draw_menu();
        if (widgets[MENU_EXIT].selected)
            break;
        if (widgets[MENU_PRACTICE].selected)
            host_game(GAME_MODE_PRACTICE);
        else if (widgets[MENU_SKILLS].selected)
            host_game(GAME_MODE_SKILLS);
        else if (widgets[MENU_VERSUS].selected) {
            const int level = choose_level();
            if (level >= 0) {
                ai_new_level[0] = ai_new_level[1] = level;
                host_game(GAME_MODE_GAME, true);
            }
        } else if (widgets[MENU_GAME].selected)
            host_game(GAME_MODE_GAME);
        else if (widgets[MENU_JOIN].selected)
            join_screen_run();
        else if (widgets[MENU_OPTIONS].selected)
            options_screen_run();
        else if (widgets[MENU_REPLAYS].selected)
            replays_screen_run();
    }
    clear_widget_selection();
}
