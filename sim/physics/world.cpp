/*
 * Holds the storage of the world tables and player slots, and adds and removes bonds in their
 * packed table.
 */
#include "sim/physics/world.h"

#include <cstring>

WorldState world_state;
PlayerSlot player_slots[MAX_PLAYER_SLOTS];

int32_t team_max_active = TEAM_MAX_HIGHEST;
int32_t tick_counter;
int32_t player_count;

int bond_add()
{
    if (bond_count < 0 || bond_count >= MAX_BONDS)
        return -1;
    int index = bond_count;
    std::memset(&bonds[index], 0, sizeof(Bond));
    bond_count++;
    return index;
}

void bond_remove(int index)
{
    if (index < 0 || index >= bond_count)
        return;
    bond_count--;
    // Removing 1 of 4 moves record 3 into index 1, so a forward loop must look at that index
    // again.
    if (index != bond_count)
        bonds[index] = bonds[bond_count];
}

void world_clear() { std::memset(&world_state, 0, sizeof world_state); }
