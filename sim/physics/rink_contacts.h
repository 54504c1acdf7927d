// The free bodies against the rink: the puck's per-tick update (air drag, the
// goal-line test, the goal-frame bounce, the nets), the vending machine's
// per-tick update, the per-iteration rink contacts of sticks and pucks and the
// body pass of the world step.
#pragma once

#include <cstdint>

// Goal-line crossings, counted per goal since start in goal_reports and kept
// for the match rules, which credit them after the step, in goal_crossings
// (both in the world's record, sim/physics/world.h). The physics never decides
// whether a goal counts.

// Once per tick before the solver.
void puck_update(int body);
void vending_machine_update(int body);
// Every solver iteration, after the stick has moved and its points were rebuilt.
void stick_rink_contacts(int body);
// Only in the solver's first iteration.
void puck_rink_contacts(int body);
// The body pass: every stick's grip, then every puck, then every vending machine.
void bodies_update();
