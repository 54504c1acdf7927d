// The stick's shape: its collision points and blade centre in its own frame,
// filled once at start. The body code places these points every tick; the
// skater, the computer players and the drawing read the blade centre.
#pragma once

#include "sim/physics/vec_math.h"

// The stick's collision points in its own frame: 0 and 5 the shaft's top
// end, 1-4 and 7-10 the two faces of the blade, 6-11 mirror 0-5.
constexpr int STICK_POINT_COUNT = 12;
extern Vec3 stick_points[STICK_POINT_COUNT];
// The blade's eight points, in the order of the stick box's corners.
constexpr int STICK_BLADE_POINT_COUNT = 8;
extern const int stick_corner_points[STICK_BLADE_POINT_COUNT];
// The average of the blade's eight points.
extern Vec3 stick_blade_centre;

// Fills stick_points and stick_blade_centre; once at program start.
void build_stick_shape();
