// Whole matches between two teams of AI players, headless and faster than
// real time, with the figures that tell how well they play.
#pragma once

#include <cstdint>

struct AiMatchFigures {
    int32_t goals[2];       // Red, Blue
    int32_t shots[2];       // shots on goal by each team
    int32_t saves[2];       // shots on goal by the other team that did not score
    int32_t ticks;          // ticks played
    int32_t periods;        // periods reached (4 and more: overtime)
    float downShare;        // share of skater-ticks spent off the feet
    int32_t longestDown;    // longest time one skater stayed down, ticks
    int32_t longestBoards;  // longest time the puck sat still against the boards, ticks
    double cpuSeconds;      // processor time of the whole match
    // with a scripted person on Red (ai_match_person):
    int32_t personDowns;        // times the person's skater went off its feet
    int32_t personSpawnDowns;   // of those, within SPAWN_KNOCK_TICKS of a skater appearing near it
    int32_t personLongestDown;  // ticks
    int32_t passesToPerson;     // the puck last touched by a Red computer player, then by the person
    int32_t passesReached;      // ... or coming loose within reach of the person's stick (ai_puck_within_reach)
    int32_t passesTried;        // push passes a Red computer player started
    int32_t stolenFromPerson;   // a Red computer player touching the puck the person had
    int32_t personTicks;        // ticks the person's skater was on the ice
};

// A scripted person in slot 0 on Red, in place of one of its computer players.
enum AiMatchPerson {
    AI_MATCH_NO_PERSON = 0,
    AI_MATCH_PASSIVE = 1,  // joins Red, then stands where it spawned and never presses a key
    AI_MATCH_CALLER = 2,   // the same, holding the call-for-the-puck key throughout
};
extern int32_t ai_match_person;

// Sets up the rink and skater tables once per process.
void ai_match_prepare();
// The start of a match between `per_side` AI players a side, the face-off
// source seeded with `seed`, on empty tables and a fresh rink, in warm-up.
void ai_match_begin(uint32_t seed, int per_side);
// One whole Game between `per_side` AI players a side (a goalie each from 3),
// the face-off source seeded with `seed`; the warm-up is cut short. A
// positive period_ticks shortens every period to that many ticks (quick
// tries); max_ticks > 0 stops the match after that many ticks.
AiMatchFigures ai_match_play(uint32_t seed, int per_side, int32_t period_ticks, int32_t max_ticks);

// Every this many ticks (0: never) a line of the match state and each
// skater's place, uprightness and command is printed.
extern int32_t ai_match_trace_every;
// Only Red takes the ice (a team against an empty rink, for trying skaters out).
extern int32_t ai_match_red_only;
extern int32_t ai_match_blue_only;  // only Blue takes the ice
// Above 0: a line for every shot on goal as it ends (where its path began,
// how fast, what stopped it), a line for every skater that was down over 3 s,
// and a line of swings and time with the puck near the goal per match.
extern int32_t ai_match_play_log;
// Above 0: a match also ends once this many goals are scored (tests).
extern int32_t ai_match_goals_to_stop;
