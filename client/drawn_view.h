// The moving world as the frame draws it: a hosted game's world tables as they
// are, a joined game's interpolated view of its received snapshots. The scene,
// the cameras and the overhead map read drawn_world; nothing else does.
//
// With a frame trace open, every drawn in-game frame adds one line per drawn
// skater waist and puck: "MS OBJECT X Y Z" (frame clock in milliseconds,
// `s<N>` for skeleton N's segment 0, `puck` for body 0); once the own skater
// is known (and whenever it changes) "MS own s<N>", and every frame the own
// stick's blade centre, "MS blade X Y Z".
#pragma once

#include <cstdint>

#include "join/motion_view.h"

extern DrawnWorld drawn_world;
extern MotionView joined_motion;

// Milliseconds since the program started, with fractions.
double frame_clock_ms();

// Entering and leaving a game: a joined game records its snapshots into
// joined_motion from here on.
void drawn_view_begin_game();
void drawn_view_end_game();
// A joined client's match changed: forget the snapshots of the one before.
void drawn_view_match_reset();
// Before a frame draws: fills drawn_world for that frame clock and writes the
// frame's trace lines.
void drawn_view_update(double frame_ms);
// Before ticks that may receive snapshots: their arrival time.
void drawn_view_set_arrival(double frame_ms);

// The local player's skater (-1 none) and its drawn blade centre.
int own_skeleton();
bool own_blade(const DrawnWorld &drawn, int own, Vec3 &out);

// The frame trace ("--frame-trace FILE"). Opening an unwritable file says so on
// stderr and returns false.
bool frame_trace_open(const char *path);
void frame_trace_close();
// Writes one frame's lines.
void frame_trace_write(double frame_ms, const DrawnWorld &drawn);
// A frame showing a replay of play says so: "MS replay TICK", the tick of play
// shown.
void frame_trace_replay(double frame_ms, double tick);
