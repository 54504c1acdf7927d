// The operator's log (rinkserver --log): one line per event on stdout, each
// beginning with the UTC time, for example
//
//   2026-12-15T23:40:02Z join "Bot0" from 127.0.0.2:40000
//
// The lines come from watching the server's tables after every tick (players,
// connections, bans, the announced name, the match variables and the goal
// log) and printing what changed, so the game code itself stays as it is.
// Texts that players choose (names, the server name) are printed in double
// quotes with control characters, quotes and backslashes shown as '?', so a
// name cannot forge or break a log line. Nothing typed in chat is ever printed;
// an admin login shows only who logged in.
#pragma once

#include <cstdint>
#include <cstdio>

// Where the lines go; nullptr (the default) prints nothing.
extern std::FILE *operator_log_stream;

// Longest line written, the time included.
constexpr int OPERATOR_LOG_LINE_SIZE = 256;

// The time in front of each line; std::time unless a test replaces it.
extern int64_t (*operator_log_time_source)();

// One line: the time, a space, the formatted text, a line end; flushed.
void operator_log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Copies a player-chosen text for a log line: at most `size` - 1 characters,
// stopping at the first zero or after `limit` bytes, with anything outside
// printable ASCII, '"' and '\\' replaced by '?'.
void operator_log_clean(char *out, int size, const char *text, int limit);

// The start-up line (port or "none", announced name, team size, player limit),
// then the watch starts from the present tables.
void operator_log_start(int32_t port);
// Compares the tables with the last call's and prints what changed. Call
// after every tick.
void operator_log_watch();
// "stopping" with the final score.
void operator_log_stop();

// Games that have ended (game over) since operator_log_start, counted when the
// match after the game-over break begins.
extern int32_t games_ended;
