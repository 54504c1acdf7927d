// What the rink sounds like, worked out once a drawn frame from the world as
// it is drawn (a hosted game's tables, a joined game's interpolated view), the
// match's numbers and the camera in use; nothing new travels on the wire.
//
// From one drawn frame to the next it follows the puck's velocity (a sudden
// change is a contact: with a stick blade near, with the boards or the glass
// above them, a post or the bar, or inside a net), every skater's speed (the
// skates' glide loop, and a spray on a hard turn or stop), skaters meeting and
// falling, and the match: a goal sounds the horn and the crowd cheers, a
// face-off drop and the end of a period the whistle. The crowd's murmur loops
// all game and rises with the puck near a goal.
//
// Each sound is placed from the camera: inverse-distance gain (full within
// SOUND_FULL_GAIN_METRES) and a pan along the camera's right-hand axis.
#pragma once

#include <cstdint>

#include "join/motion_view.h"
#include "sim/physics/vec_math.h"

constexpr float SOUND_FULL_GAIN_METRES = 4.0f;
constexpr int GLIDE_LOOPS = 4;  // skaters heard gliding at once: the loudest

// A game starts (the crowd's loop begins) or ends (every sound fades out).
void sound_events_begin_game();
void sound_events_end_game();

// One drawn frame: `world_ms` is the world time the frame draws (server ticks
// times 10 ms); the camera is where the frame looks from.
void sound_events_frame(const DrawnWorld &drawn, double world_ms, const Vec3 &camera, const Mat3 &orientation);

// The in-game frame's call: the drawn world, its time and the camera in use.
void sound_events_drawn_frame();

// Gain and pan of a sound at `at` heard from the camera.
void sound_placement(const Vec3 &at, const Vec3 &camera, const Mat3 &orientation, float &gain, float &pan);
