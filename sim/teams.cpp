/*
 * Finds the lowest unused player slot without claiming it.
 */
#include "sim/teams.h"

#include "sim/world.h"

int find_free_slot()
{
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (!player_slots[i].inUse)
            return i;
    return -1;
}
