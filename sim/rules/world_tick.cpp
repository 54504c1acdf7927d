/*
 * Advances the physics first, then credits the goal crossings that step reported.
 */
#include "sim/rules/world_tick.h"

#include "sim/physics/world_step.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"

void world_step(const RulesSide &side)
{
    physics_step(skater_step);
    credit_goal_crossings(side);
}
