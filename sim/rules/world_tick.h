// The world's whole step: the physics with every skater's step as its skater
// stage, then the goal-line crossings it reported credited by the match rules.
// It sits on the rules floor because it is the one place that joins the three.
#pragma once

#include "common/rules_side.h"

// One tick of the world, run by every process that steps a world; `side` says
// whether its goals are this process's to log.
void world_step(const RulesSide &side);
