// Match rules: modes, clock, score, resets and goal crediting.
#pragma once

// Called by the puck's goal-line test: 0 for a goal into goal 0, 1 for goal 1.
void credit_goal(int team);
