// Skaters: building, removing and stepping the articulated skaters.
#pragma once

// One tick of every skater in use: integrates the segments, makes this tick's
// contact bonds and turns each owner's command into motion.
void skater_step();
