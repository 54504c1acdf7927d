#include "sim/match.h"

void credit_goal(int) {}
