// One tick of the physics world and its constraint solver.
//
// Stage order: note the bond count; body pass (stick grips, puck update with the
// goal-line test, vending machine); goal nets; skaters (segment integration and
// contact bonds); solver (32 iterations); bond ageing. Contact bonds appended
// during the step are cut off at the end of the solver.
#pragma once

// One tick of physics, run by the process that owns the world.
void world_step();
// The constraint solver: joint preparation, then 32 iterations of body moves,
// bond corrections and accumulated changes; finally the step's contacts are dropped.
void solve();
// The body pass inside solver iteration `iteration`.
void bodies_iterate(int iteration);
