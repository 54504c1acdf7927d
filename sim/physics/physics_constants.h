// Physics constants shared by every integrator and normalization of the world.
//
// Integration schedules (all move position by velocity):
//   segment              per tick:      position += velocity; velocity.y -= gravity_per_tick;
//                                       angular velocity from momentum; rotate
//   puck and stick       per iteration: velocity.y -= gravity_per_iteration;
//                                       position += velocity / 32; rotate by 1/32 of the spin
//   vending machine      per tick:      velocity.y -= gravity_per_tick; position += velocity; rotate
//   goal-net node        per tick:      velocity.y -= gravity_per_tick; velocity *= damping;
//                                       position += velocity
// A segment moves before gravity acts on it in the same tick; bodies and net
// nodes take gravity first.
#pragma once

// Downward speed gained per tick (metres per tick per tick).
constexpr float gravity_per_tick = 0.0006805556f;
// The same per solver iteration, for things moved 32 times per tick.
constexpr float gravity_per_iteration = 0.000021267362f;
// Lengths at or below this count as zero wherever a normalization has a threshold.
constexpr float tiny_length = 1.0f / 65536.0f;
// Constraint solver iterations per tick.
constexpr int solver_iterations = 32;
