// Match rules: game modes, the period clock, score, goal pause, breaks,
// face-off, overtime and game over; goal crediting and the two resets.
// The per-tick rules run only on the authoritative side, once per tick after
// the world step; the resets and goal crediting run on every side, and the
// caller says which side it is (RulesSide). All durations are in ticks of 10 ms.
#pragma once

#include <cstdint>

#include "common/rules_side.h"

enum GameMode {
    GAME_MODE_GAME = 0,      // full match
    GAME_MODE_SKILLS = 1,    // two-minute solo challenge
    GAME_MODE_PRACTICE = 2,  // free skating
};
constexpr int GAME_MODE_COUNT = 3;
// Menu labels, indexed by game mode: "Game", "Skills", "Practice".
extern const char *const game_mode_labels[GAME_MODE_COUNT];

constexpr int32_t PERIOD_TICKS = 30000;     // 5 minutes
constexpr int32_t SKILLS_TICKS = 12000;     // 2 minutes
constexpr int32_t BREAK_TICKS = 2000;       // intermission, game over
constexpr int32_t START_BREAK_TICKS = 500;  // "Game Starting" after start_game
constexpr int32_t DEDICATED_WARMUP_TICKS = 2000;
constexpr int32_t GOAL_PAUSE_TICKS = 1000;
constexpr int32_t SKILLS_GOAL_PAUSE_TICKS = 200;
constexpr int32_t FACEOFF_TICKS = 1000;
constexpr int32_t FACEOFF_RELEASE_WINDOW = 200;  // random release below this
constexpr int32_t LAST_REGULAR_PERIOD = 3;       // periods above are overtime

constexpr int GOAL_LOG_CAPACITY = 256;
struct GoalLogEntry {
    int32_t team;
    int32_t scorer;  // slot, -1 none
    int32_t assist;  // slot, -1 none
};

// The match as this process knows it: the mode, the clocks, the score and the
// goals. One record, so a process that follows several matches at once (the
// bots, each a joined client) keeps one per match with a single copy.
struct MatchState {
    int32_t gameMode;
    int32_t matchNumber;
    int32_t periodClock;  // ticks left in the current period
    int32_t score[2];     // Red, Blue; Skills counts in score[0]
    int32_t goalPause;    // ticks left in the pause after a goal
    int32_t period;       // 0 warm-up, 1..3 periods, 4+ overtime
    int32_t gameOver;
    int32_t breakClock;    // ticks left in a break or after game over
    int32_t faceoffClock;  // ticks left with the puck held; 0 in play
    int32_t skillsTarget;  // Skills: the goal that scores next
    // A joined client's match reset takes the server's match number from here
    // (the client side of the network stores the announced number).
    int32_t serverMatchNumber;
    GoalLogEntry goalLog[GOAL_LOG_CAPACITY];
    int32_t goalCount;
};
extern MatchState match_state;

// The match variables by their own names, as the code reads them.
inline int32_t &game_mode = match_state.gameMode;
inline int32_t &match_number = match_state.matchNumber;
inline int32_t &period_clock = match_state.periodClock;
inline int32_t (&score)[2] = match_state.score;
inline int32_t &goal_pause = match_state.goalPause;
inline int32_t &period = match_state.period;
inline int32_t &game_over = match_state.gameOver;
inline int32_t &break_clock = match_state.breakClock;
inline int32_t &faceoff_clock = match_state.faceoffClock;
inline int32_t &skills_target = match_state.skillsTarget;
inline int32_t &server_match_number = match_state.serverMatchNumber;
inline GoalLogEntry (&goal_log)[GOAL_LOG_CAPACITY] = match_state.goalLog;
inline int32_t &goal_count = match_state.goalCount;

// Client program only: 1 while the host holds the puck-hold key (F4). Read by
// match_tick in Practice; the dedicated server leaves it 0.
extern int32_t puck_hold_key_down;

// Random source of the face-off spin and release: a seeded generator whose
// whole state is this word, so a test or the program's start-up can seed it.
extern uint32_t match_random_state;
void match_random_seed(uint32_t seed);
// Next value, uniform in 0 .. 2^32 - 1.
uint32_t match_random_next();
// Every host seeds it the same way when it starts (the dedicated server at
// start-up, the client at every game it hosts): with the calendar time in
// seconds from this source, which a test may replace.
extern uint32_t (*host_seed_source)();
void match_random_seed_for_host();

// A goal into goal `team` with the puck's touches as they are now: 0 for goal
// 0 (scores for Red), 1 for goal 1 (scores for Blue). The rules decide whether
// it counts; only the authoritative side logs it.
void credit_goal(const RulesSide &side, int team);
// Credits the goal-line crossings of the last world step, in the order the
// puck made them, each to the touches of its moment; right after the step.
void credit_goal_crossings(const RulesSide &side);
// The per-tick rules of the current mode (an unattended server shortens the
// warm-up once both teams have a player).
void match_tick(const RulesSide &side);
// A new match: the clock, score and goal log, every player back to spectating,
// and a fresh world. The authoritative side counts the match itself; a
// following side takes the server's number.
void match_reset(const RulesSide &side);
// Empties the world tables and, on the authoritative side, places the puck
// (body 0) and in Skills the vending machine (body 1).
void world_reset(const RulesSide &side);
// Ends the warm-up at once with a short "Game Starting" break; only in warm-up.
void start_game();
