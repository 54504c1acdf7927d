/*
 * Defines a skater step with an empty body: calling it changes nothing.
 */
#include "sim/skater.h"

void skater_step() {}
