// Bonds: the joints and contacts that the constraint solver works through.
//
// Kinds: 1 skate on the ice, 3 segment against the rink, 4 ball joint between
// two segments of a skeleton, 6 hand gripping a stick, 7 two skaters, 8 segment
// and puck, 9 segment and a face of a body, 10 angular joint. Any other kind is
// ignored. Joints (4, 10) are permanent; every other kind is appended during a
// world step and cut off at the end of its solver.
//
// The table itself, bond_add and bond_remove live with the world tables.
#pragma once

#include "sim/physics/vec_math.h"
#include "sim/physics/world.h"

enum BondKind {
    BOND_SKATE = 1,
    BOND_RINK = 3,
    BOND_BALL_JOINT = 4,
    BOND_GRIP = 6,
    BOND_SKATERS = 7,
    BOND_PUCK = 8,
    BOND_BODY_FACE = 9,
    BOND_ANGULAR_JOINT = 10,
};

// Limits the correction d to the Coulomb cone of coefficient mu about the unit
// normal n (in place).
void friction_clamp(Vec3 &d, const Vec3 &n, float mu);

// Once per world step before the first iteration: mass shares of every joint and
// the angle error of every angular joint.
void bonds_prepare();

// Whether bond `index` takes part in solver iteration `iteration`.
bool bond_takes_part(int index, int iteration);

// One bond's correction for one iteration, added to its members' accumulators.
// Joints use what bonds_prepare worked out for this step: between it and the
// end of the solver segments may change velocity and spin, not place or turn.
void bond_apply(int index);
// Every bond that takes part in the iteration, in table order, with the kinds
// and iteration masks that bonds_prepare found this step.
void bonds_apply_iteration(int iteration);

// Once per world step at its end: lowers every non-permanent lifetime by one and
// removes the bonds whose lifetime reached 0.
void bonds_age();
