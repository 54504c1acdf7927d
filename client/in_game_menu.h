// The in-game menu's guards and layout: letters typed into a menu that the
// player did not mean to open do nothing for a moment, leaving takes E twice
// in a row, and the menu's panels (the exit line, the computer players' keys,
// the kick list, the key list) keep to places of their own.
#pragma once

#include <cstdint>

struct KeyHelp;

// A menu opened by the Escape that ended typing in the chat field ignores
// letters pressed within this long of opening: the player is still typing.
constexpr uint32_t MENU_TYPING_GRACE_MS = 1000;
// After a first E the menu asks for a second one; the question stands until
// another key is pressed (however slowly the frames come).
constexpr const char *LEAVE_CONFIRM_TEXT = "E again to leave";

// The menu opened at now_ms; `from_typing`: the Escape also ended typing.
void in_game_menu_opened(bool from_typing, uint32_t now_ms);
// Whether letters act in the menu at now_ms.
bool menu_letters_allowed(uint32_t now_ms);
// One frame of the leave question: `e_pressed` when E went down this frame,
// `other_pressed` when any other key did. True when the player leaves: E
// while the question stands. A first E asks it; any other key withdraws it.
bool menu_leave_step(bool e_pressed, bool other_pressed);
// Whether the question "E again to leave" stands.
bool leave_question_shown();

// Which games a row of the key list, or a computer player key, applies to.
enum KeyHelpScope {
    KEYS_EVERYWHERE = 0,   // (the default of a row that names none)
    KEYS_GAME = 1,         // a Game, hosted or joined
    KEYS_PRACTICE = 2,     // Practice
    KEYS_HOSTED_GAME = 3,  // a Game this client hosts
    KEYS_SPECTATOR = 4,    // while watching from the stands
};
bool key_help_applies(int scope, int game_mode, int hosting, bool spectating);

// A panel of the menu in UI space.
struct MenuBox {
    float x, y, w, h;
};
bool menu_boxes_overlap(const MenuBox &a, const MenuBox &b);
// The panels for a menu with `key_rows` rows of the key list and `kicks`
// connections in the kick list (0: no kick list); the computer players' line
// when `computer_players`. Returns the count written into out (at most 5).
constexpr int MENU_BOX_MAX = 5;
int in_game_menu_boxes(int key_rows, int kicks, bool computer_players, MenuBox *out);

// Draws the menu's texts and panels (the kick buttons are widgets, drawn after).
void draw_in_game_menu(const KeyHelp *rows, int row_count, int kicks);
