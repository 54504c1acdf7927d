// One tick of the physics world and its constraint solver.
//
// Stage order: note the bond count and forget the last step's goal crossings;
// body pass (stick grips, puck update with the goal-line test, vending
// machine); goal nets; skaters (segment integration and contact bonds, the
// step the caller hands in); solver (32 iterations); bond ageing. Contact bonds
// appended during the step are cut off at the end of the solver.
//
// The skaters sit a floor above the physics, so their step comes in as a
// parameter; world_step (sim/rules/world_tick.h) passes skater_step and then
// lets the match rules credit the goals.
#pragma once

// One tick of physics with `skaters_step` as its skater stage.
void physics_step(void (*skaters_step)());
// The constraint solver: joint preparation, then 32 iterations of body moves,
// bond corrections and accumulated changes; finally the step's contacts are dropped.
void solve();
// The body pass inside solver iteration `iteration`.
void bodies_iterate(int iteration);
