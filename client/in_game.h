// The in-game frame: the client's loop while a game is on screen, hosted by
// this client or joined on a remote server. Once per displayed frame: the chat
// field or the in-game menu with its kick list, input, the camera, the scene,
// HUD and widgets, the host and toggle keys, then the 10 ms ticks that are due.
#pragma once

#include <cstdint>

enum FrameState {
    FRAME_PLAYING = 0,
    FRAME_MENU = 1,
    FRAME_LEAVING = 2,
};

constexpr int CHAT_LINE_BYTES = 64;
constexpr int CHAT_TYPED_MAX = 60;

extern int32_t frame_state;
extern char chat_line[CHAT_LINE_BYTES];
extern int32_t kick_target;
extern int32_t show_map;
extern int32_t stick_on_ice;        // kept across games
extern int32_t look_follows_stick;  // off at every entry
// Set before in_game_frame: a hosted Game starts with the player on Red and
// both teams filled with computer players ("Play vs Computer").
extern int32_t in_game_versus_computer;
// Set before a hosted game: the port its server could not open (another
// program holds it), 0 when it opened. The game runs all the same, closed to
// others, and says so in the feed and at the foot of the screen.
extern int32_t hosted_port_in_use;
constexpr int PORT_NOTICE_SIZE = 96;
// "Port N is in use: this game is not open to others", into out (size bytes).
void port_in_use_text(int32_t port, char *out, int size);

// A joined client watches its server, once a tick: the milliseconds of the
// clock (clock_ms, tick_loop.h) since anything was heard from it (an accepted
// Snapshot or a MatchNotice). Wall time, not ticks: a slow machine runs fewer
// ticks than the clock allows. After SERVER_QUIET_MS the frame says
// "Connection lost"; after SERVER_GONE_MS the game ends with connection_lost
// set, and the join screen says why. A kick ends the same way: the server
// stops sending to a player it removed.
constexpr uint32_t SERVER_QUIET_MS = 3000;
constexpr uint32_t SERVER_GONE_MS = 12000;
extern uint32_t server_silent_ms;
extern int32_t connection_lost;

// Said in the feed when F1 is pressed in a joined server's warm-up.
constexpr const char *JOINED_START_NOTICE = "Only the server's admin starts the game: /admin PASSWORD, then /startgame";

// The main keys, listed by the in-game menu: key names, what they do, and
// the games they apply to (KeyHelpScope, in_game_menu.h; none: every game).
struct KeyHelp {
    const char *keys;
    const char *action;
    int scope = 0;  // KEYS_EVERYWHERE
};
constexpr int KEY_HELP_COUNT = 24;
extern const KeyHelp key_help[KEY_HELP_COUNT];

// Runs until the player leaves through the in-game menu or the window closes.
// host_role.hosting, the game mode and the socket are set up by the caller.
void in_game_frame();

// The parts of the loop, also run by the benchmarks: the entry (world, slots,
// match, cameras, relative mouse), one frame's drawing (camera,
// scene, HUD, map, widgets, buffer swap), one 10 ms tick, and the leaving.
void in_game_enter();
void in_game_draw();
void in_game_tick();
void in_game_leave();
// A frame's steps before and after its drawing: widgets, input, kick, chat and
// menu keys; then the host, toggle and spectator keys. A frame is
// in_game_frame_input, in_game_draw, in_game_frame_keys, then the ticks due.
void in_game_frame_input();
void in_game_frame_keys();

// The joined client as the join and connecting screens see it: a fresh start
// aimed at a server (no connections of a hosted game left), the server it aims
// at (false while it aims at none), and the match number the server announced.
void joined_client_begin(uint32_t address, uint16_t port);
bool joined_server_address(uint32_t &address, uint16_t &port);
void joined_match_announced(int32_t match_number);
