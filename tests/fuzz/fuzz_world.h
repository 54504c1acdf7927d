// Checks of the world tables for the fuzz targets that fill them.
#pragma once

#include "sim/physics/world.h"
#include "tests/fuzz/fuzz_support.h"

inline bool fuzz_finite3(const Vec3 &v) { return fuzz_finite(v.x) && fuzz_finite(v.y) && fuzz_finite(v.z); }

inline bool fuzz_finite_frame(const Mat3 &m)
{
    return fuzz_finite3(m.row[0]) && fuzz_finite3(m.row[1]) && fuzz_finite3(m.row[2]);
}

// Every slot in use is on a team or none, names a skater inside the table or
// none, and keeps its name's terminator.
inline void fuzz_check_slots()
{
    for (const PlayerSlot &p : player_slots) {
        if (!p.inUse)
            continue;
        FUZZ_CHECK(p.team >= -1 && p.team <= 1);
        FUZZ_CHECK(p.skeleton >= -1 && p.skeleton < MAX_SKELETONS);
        FUZZ_CHECK(fuzz_terminated(p.name, sizeof p.name));
    }
}
