// Trading the world's record with another one, record by record: only the
// records in use on either side change places, so two worlds that are mostly
// empty trade in a fraction of a whole copy. Trading twice puts both back.
#pragma once

#include "sim/physics/world.h"

// Exchanges world_state's contents with `other`'s.
void world_swap_used(WorldState &other);
