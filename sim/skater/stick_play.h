// Stick play: the filtered stick aim and blade twist, and the arms that carry
// the stick to where the aim puts the blade. The stick itself hangs from the
// hands by grip bonds; the puck is moved only by the blade's faces.
#pragma once

#include "sim/physics/vec_math.h"

// The aim rate changes by at most this much per tick (radians per tick per tick).
constexpr float STICK_AIM_RATE_STEP = 0.017777778f;
// The twist follows the command by at most this much per tick.
constexpr float STICK_TWIST_STEP = 0.125f;
// The blade target never lies lower than this under the waist centre.
constexpr float BLADE_LOWEST_UNDER_WAIST = 0.75f;

// Aim and twist filters of skeleton s (before its segment loop).
void stick_filters(int s);

// Where the stick should be this tick: its origin and frame, and the two grip
// targets (hand1's at 0.5 m up the shaft, hand2's at 0.125 m).
struct StickTarget {
    Vec3 origin;
    Mat3 frame;
    Vec3 bladeTarget;  // the blade centre target (after the height limit)
    Vec3 grip[2];
};
StickTarget stick_target(int s);

// Poses arm 0 (segments 3-5) or arm 1 (6-8) of skeleton s to reach its grip
// target and turns the hand to hold the stick at the aim.
void arm_posture(int s, int arm);
