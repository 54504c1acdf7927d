/*
 * Holds the in-game menu's key guards and its layout. The frame loop calls in_game_menu_opened as
 * Escape opens the menu, then asks menu_letters_allowed each frame before it passes key presses to
 * menu_leave_step, so the file's static values live from one frame to the next. Drawing reads the
 * leave question and the current mode, counts the key rows that apply, and sizes the key panel
 * from that count. Layout and drawing use the same constants, so a panel is moved by changing
 * them.
 */
#include "client/in_game_menu.h"

#include "client/in_game.h"
#include "client/text.h"
#include "common/host_role.h"
#include "sim/physics/world.h"
#include "sim/rules/match.h"

static uint32_t menu_opened_ms;
static int32_t menu_opened_from_typing;
static int32_t leave_asked;

void in_game_menu_opened(bool from_typing, uint32_t now_ms)
{
    menu_opened_ms = now_ms;
    menu_opened_from_typing = from_typing ? 1 : 0;
    leave_asked = 0;
}

bool menu_letters_allowed(uint32_t now_ms)
{
    // Unsigned subtraction stays right when the millisecond clock wraps: opened at 4294967000 and
    // asked at 704 gives 1000, so letters act again.
    return !menu_opened_from_typing || (uint32_t)(now_ms - menu_opened_ms) >= MENU_TYPING_GRACE_MS;
}

bool leave_question_shown() { return leave_asked != 0; }

bool menu_leave_step(bool e_pressed, bool other_pressed)
{
    // Withdrawn before E is looked at: when E and another key go down in the same frame, a
    // standing question is asked anew and the player stays.
    if (other_pressed)
        leave_asked = 0;
    if (!e_pressed)
        return false;
    if (leave_asked) {
        leave_asked = 0;
        return true;
    }
    leave_asked = 1;
    return false;
}

bool key_help_applies(int scope, int mode, int hosting, bool spectating)
{
    switch (scope) {
    case KEYS_GAME:
        return mode == GAME_MODE_GAME;
    case KEYS_PRACTICE:
        return mode == GAME_MODE_PRACTICE;
    case KEYS_HOSTED_GAME:
        return mode == GAME_MODE_GAME && hosting == 1;
    case KEYS_SPECTATOR:
        return spectating;
    default:
        return true;
    }
}

bool menu_boxes_overlap(const MenuBox &a, const MenuBox &b)
{
    // Strict comparisons, so boxes that only share an edge do not overlap.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Places in UI space. The exit line and the question above it are centred at
// x 512; the left column holds the computer players' line over the kick list,
// the right one the key list.
constexpr float EXIT_LINE_Y = 240, QUESTION_Y = 206, CENTRE_HALF_WIDTH = 100;
constexpr float COMPUTER_LINE_Y = 270, COMPUTER_LINE_WIDTH = 470, LINE_HEIGHT = 22;
// The kick buttons are declared in in_game.cpp with their own numbers (x 4, y 320 + 20 per row,
// width 192); these must agree with them.
constexpr float KICK_TOP = 300, KICK_WIDTH = 192, KICK_ROW = 20;
constexpr float KEYS_LEFT = 628, KEYS_TOP = 150, KEYS_WIDTH = 388, KEYS_ROW = 16, KEYS_ACTION_X = 140;

// `out` needs room for MENU_BOX_MAX boxes. The key list must stay last, since draw_in_game_menu
// takes it as boxes[count - 1].
int in_game_menu_boxes(int key_rows, int kicks, bool computer_players, MenuBox *out)
{
    int n = 0;
    out[n++] = MenuBox{512 - CENTRE_HALF_WIDTH, EXIT_LINE_Y - 2, 2 * CENTRE_HALF_WIDTH, 28};
    out[n++] = MenuBox{512 - CENTRE_HALF_WIDTH, QUESTION_Y - 2, 2 * CENTRE_HALF_WIDTH, 28};
    if (computer_players)
        out[n++] = MenuBox{4, COMPUTER_LINE_Y - 2, COMPUTER_LINE_WIDTH, LINE_HEIGHT};
    // One row more than the kicks, for the heading: 3 connections give a height of 80, from y 300
    // to 380.
    if (kicks > 0)
        out[n++] = MenuBox{4, KICK_TOP, KICK_WIDTH, KICK_ROW * (float)(kicks + 1)};
    out[n++] = MenuBox{KEYS_LEFT - 8, KEYS_TOP - 4, KEYS_WIDTH, KEYS_ROW * (float)(key_rows + 1) + 8};
    return n;
}

// Watching from the stands: on no team and without a skater.
static bool spectating()
{
    return host_role.localSlot >= 0 && host_role.localSlot < MAX_PLAYER_SLOTS &&
           player_slots[host_role.localSlot].team == -1 && player_slots[host_role.localSlot].skeleton == -1;
}

// The computer players' keys of this mode (Blue and filling teams only in a Game).
static const char *computer_players_line()
{
    if (!host_role.hosting)
        return nullptr;
    if (game_mode == GAME_MODE_GAME)
        return "Computer players: R add Red, B add Blue, D remove, F fill teams";
    if (game_mode == GAME_MODE_PRACTICE)
        return "Computer players: R add one, D remove";
    return nullptr;
}

// Must apply the same test as draw_key_list, or the panel's height would not fit the rows drawn.
static int rows_shown(const KeyHelp *rows, int row_count)
{
    int shown = 0;
    for (int k = 0; k < row_count; k++)
        shown += key_help_applies(rows[k].scope, game_mode, host_role.hosting, spectating()) ? 1 : 0;
    return shown;
}

static void draw_key_list(const KeyHelp *rows, int row_count, const MenuBox &box)
{
    draw_rect(-1, box.x, box.y, box.w, box.h, 0, 0, 0, 0, 0.5f);
    draw_text("Keys", KEYS_LEFT, KEYS_TOP, 18, TEXT_SHADOW, 1, 1, 1, 1);
    float y = KEYS_TOP;
    for (int k = 0; k < row_count; k++) {
        if (!key_help_applies(rows[k].scope, game_mode, host_role.hosting, spectating()))
            continue;
        // Advances only for rows that are drawn, so skipped ones leave no gap; the first lands at
        // 166, below the heading.
        y += KEYS_ROW;
        draw_text("/s", KEYS_LEFT, y, 16, TEXT_SHADOW, 1, 1, 0.6f, 1, rows[k].keys);
        draw_text("/s", KEYS_LEFT + KEYS_ACTION_X, y, 16, TEXT_SHADOW, 1, 1, 1, 1, rows[k].action);
    }
}

void draw_in_game_menu(const KeyHelp *rows, int row_count, int kicks)
{
    const int centred = TEXT_CENTRE_X | TEXT_SHADOW;
    const char *computer = computer_players_line();
    MenuBox boxes[MENU_BOX_MAX];
    const int count = in_game_menu_boxes(rows_shown(rows, row_count), kicks, computer != nullptr, boxes);
    draw_text("Press E to exit", 512, EXIT_LINE_Y, 24, centred, 1, 1, 1, 1);
    if (leave_question_shown())
        draw_text(LEAVE_CONFIRM_TEXT, 512, QUESTION_Y, 24, centred | TEXT_LITERAL, 1, 0.85f, 0.2f, 1);
    if (computer != nullptr) {
        draw_rect(-1, 4, COMPUTER_LINE_Y - 2, text_width(computer, 16) + 12, LINE_HEIGHT, 0, 0, 0, 0, 0.5f);
        draw_text(computer, 10, COMPUTER_LINE_Y, 16, TEXT_SHADOW | TEXT_LITERAL, 1, 1, 1, 1);
    }
    if (kicks > 0) {
        draw_rect(-1, 4, KICK_TOP, KICK_WIDTH, KICK_ROW * (float)(kicks + 1), 0, 0, 0, 0, 0.5f);
        draw_text("Kick Player", 4, KICK_TOP, 20, TEXT_SHADOW, 1, 1, 1, 1);
    }
    draw_key_list(rows, row_count, boxes[count - 1]);
}
