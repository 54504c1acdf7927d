/*
 * Holds the match's global state, draws random numbers from one shared xorshift word, and starts a
 * game by moving the period from 0 to 1.
 */
#include "sim/match.h"

#include "sim/event_log.h"
#include "sim/world.h"

const char *const game_mode_labels[GAME_MODE_COUNT] = {"Game", "Skills", "Practice"};

int32_t game_mode;
int32_t match_number;
int32_t period_clock;
int32_t score[2];
int32_t goal_pause;
int32_t period;
int32_t game_over;
int32_t break_clock;
int32_t faceoff_clock;
int32_t skills_target;
int32_t server_match_number;
int32_t puck_hold_key_down;

GoalLogEntry goal_log[GOAL_LOG_CAPACITY];
int32_t goal_count;

uint32_t match_random_state = 0x2545f491u;

void match_random_seed(uint32_t seed)
{
    // xorshift must never hold 0
    match_random_state = seed ? seed : 0x2545f491u;
}

uint32_t match_random_next()
{
    // Each shift works on the previous result, so their order fixes the sequence: state 1 becomes
    // 8193, stays 8193, then ends as 270369.
    uint32_t x = match_random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    match_random_state = x;
    return x;
}

void start_game()
{
    // Once a period is set, a repeated call leaves both clocks alone.
    if (period != 0)
        return;
    period_clock = 0;
    period = 1;
    break_clock = START_BREAK_TICKS;
}

void credit_goal(int) {}
void match_tick() {}
void match_reset() {}
void world_reset() {}
