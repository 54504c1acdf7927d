// The goal replay: in the pause after a goal, the last seconds before it are
// shown again, first at normal speed from behind the goal that was scored
// on, then slower following the scorer, then the game is live again. Any key
// skips it; settings.goalreplay = 0 turns it off.
//
// It is drawn from what the client already has: after every tick the world
// tables (a hosted game's own world, a joined client's last received
// snapshot) go into a ring of moments, one every GOAL_REPLAY_EVERY_TICKS
// ticks at most, each as the motion view keeps a snapshot, and a frame of
// the replay is interpolated between the two moments around its tick. The
// ring is fixed; nothing is allocated, nothing is sent.
//
// A goal is seen as goal_pause rising; the goal's tick is the tick that
// pause began (a joined client may hear of it a little late). The show runs
// on the client's ticks from then: GOAL_REPLAY_WAIT_TICKS of the live goal,
// the moments from GOAL_REPLAY_BEFORE_TICKS before the goal to
// GOAL_REPLAY_AFTER_TICKS after it at normal speed, the same again at
// GOAL_REPLAY_SLOW_SPEED, and done, well inside the pause. While a show
// holds the moments it needs, the ring records no more; when the show ends
// the ring starts afresh. A pause too short for the show (Skills) shows
// nothing, and a ring holding less than GOAL_REPLAY_LEAST_TICKS before the
// goal (a client that has just joined) shows nothing either.
#pragma once

#include <cstdint>

#include "join/motion_view.h"
#include "sim/rules/match.h"

constexpr int32_t GOAL_REPLAY_EVERY_TICKS = 2;
constexpr int32_t GOAL_REPLAY_BEFORE_TICKS = 250;
constexpr int32_t GOAL_REPLAY_AFTER_TICKS = 40;
constexpr int32_t GOAL_REPLAY_LEAST_TICKS = 50;
constexpr int32_t GOAL_REPLAY_WAIT_TICKS = 60;
constexpr float GOAL_REPLAY_SLOW_SPEED = 0.5f;
constexpr int32_t GOAL_REPLAY_SPAN_TICKS = GOAL_REPLAY_BEFORE_TICKS + GOAL_REPLAY_AFTER_TICKS;
constexpr int32_t GOAL_REPLAY_SHOW_TICKS =
    GOAL_REPLAY_WAIT_TICKS + GOAL_REPLAY_SPAN_TICKS + (int32_t)(GOAL_REPLAY_SPAN_TICKS / GOAL_REPLAY_SLOW_SPEED);
static_assert(GOAL_REPLAY_SHOW_TICKS < GOAL_PAUSE_TICKS, "the show ends inside a goal pause");
// The ring holds the span with a few moments to spare.
constexpr int GOAL_REPLAY_MOMENTS = GOAL_REPLAY_SPAN_TICKS / GOAL_REPLAY_EVERY_TICKS + 8;

// Behind and above the goal's mouth, outward (metres).
constexpr float GOAL_CAMERA_BEHIND = 2.5f;
constexpr float GOAL_CAMERA_HEIGHT = 2.8f;

enum GoalReplayPhase {
    GOAL_REPLAY_NONE = 0,  // live play
    GOAL_REPLAY_WAITING,   // a goal; live for a moment first
    GOAL_REPLAY_NORMAL,    // the play again at normal speed
    GOAL_REPLAY_SLOW,      // and again slower
};

enum GoalReplayCamera {
    GOAL_CAMERA_BEHIND_GOAL = 0,
    GOAL_CAMERA_SCORER,
};

struct GoalReplay {
    MotionSnapshot moments[GOAL_REPLAY_MOMENTS];  // a ring; `newest` is the last written
    int32_t count;
    int32_t newest;
    int32_t matchNumber;
    int32_t lastGoalPause;  // goal_pause after the tick before
    // The show: on from a goal until it is over or skipped.
    int32_t showing;
    int32_t goalTick;
    int32_t fromTick;    // the first tick shown (the ring may begin after the span's start)
    int32_t scorerSlot;  // -1 none known
    int32_t showTicks;   // ticks of the client since the goal was seen
    double lastTickMs;   // frame clock of the show's last tick
};

extern GoalReplay goal_replay;

// Forgets every moment and ends any show (a new game, a new match).
void goal_replay_clear(GoalReplay &g);
// After every tick of the game, with the frame clock: the tables into the
// ring, a goal seen, the show's clock on. With `enabled` 0 nothing is kept
// and no show begins.
void goal_replay_tick(GoalReplay &g, int enabled, double frame_ms);
// Any key: back to the game.
void goal_replay_skip(GoalReplay &g);

// Where the show stands `show_ticks` after the goal was seen: its phase and,
// replaying, the tick of play shown. GOAL_REPLAY_NONE once it is over.
struct GoalReplayPlayhead {
    GoalReplayPhase phase;
    double tick;
};
GoalReplayPlayhead goal_replay_playhead(const GoalReplay &g, double show_ticks);
// The show's ticks at a frame: its tick count and the part of a tick since.
double goal_replay_show_ticks(const GoalReplay &g, double frame_ms);

// The moments around `tick`: the world as drawn then. False when the ring
// holds nothing.
bool goal_replay_draw(const GoalReplay &g, double tick, DrawnWorld &out);
// The camera a phase looks through: the scorer followed when the drawn
// world has the scorer's skater, else from behind the goal.
GoalReplayCamera goal_replay_camera_choice(GoalReplayPhase phase, int scorer_skeleton);
// The drawn skeleton of a slot, -1 none.
int goal_replay_skeleton_of(const DrawnWorld &drawn, int slot);
// The goal scored into: the one whose mouth is nearer the drawn puck
// (0 at the low end of the rink, 1 at the high end).
int goal_replay_goal_scored(const DrawnWorld &drawn);

// The in-game frame's part, after the live world is drawn into drawn_world
// and the camera placed: while replaying, drawn_world becomes the replayed
// moment, the camera looks at it and the frame trace says
// "MS replay TICK". Returns the phase at this frame.
GoalReplayPhase goal_replay_frame(GoalReplay &g, double frame_ms);
// Over the HUD while replaying: a band saying so, its speed and the skip key.
void draw_goal_replay_band(GoalReplayPhase phase);
