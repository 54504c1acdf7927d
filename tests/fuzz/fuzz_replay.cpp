// The replay reader over any bytes: opening walks the records, then every
// frame is decoded in order, a few are sought out of order, and the match is
// shown as it stood at the last frame. Beyond "no sanitizer report": every
// frame the walk lists lies inside the file, a refused file says why in one
// line, and what reaches the world tables stays within their ranges.
#include <cmath>
#include <cstring>

#include "replay/replay_reader.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

constexpr int32_t FRAMES_DECODED_MOST = 4000;  // keeps one input quick

void check_tables()
{
    FUZZ_CHECK(game_mode >= 0 && game_mode < GAME_MODE_COUNT);
    FUZZ_CHECK(score[0] >= 0 && score[1] >= 0 && period >= 0);
    fuzz_check_slots();
    for (const Skeleton &s : skeletons) {
        if (!s.inUse)
            continue;
        FUZZ_CHECK(s.slot >= -1 && s.slot < MAX_PLAYER_SLOTS);
        for (const Segment &seg : s.segments)
            FUZZ_CHECK(fuzz_finite3(seg.position));
    }
    for (const Body &b : bodies)
        if (b.inUse) {
            FUZZ_CHECK(b.kind >= BODY_PUCK && b.kind <= BODY_VENDING_MACHINE);
            FUZZ_CHECK(fuzz_finite3(b.position) && fuzz_finite3(b.orientation.row[0]));
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReplayReader &reader = replay_reader;
    const ReplayOpenResult result = replay_open_bytes(reader, data, (int64_t)size);
    FUZZ_CHECK(fuzz_terminated(reader.error, sizeof reader.error));
    if (result != REPLAY_OPEN_OK) {
        FUZZ_CHECK(reader.error[0] != 0 && std::strchr(reader.error, '\n') == nullptr);
        return 0;
    }
    FUZZ_CHECK(reader.frameCount > 0 && reader.frameCount <= REPLAY_FRAME_CAPACITY);
    FUZZ_CHECK(reader.wholeBytes <= reader.size);
    for (int32_t i = 0; i < reader.frameCount; i++) {
        const ReplayFrameEntry &f = reader.frames[i];
        FUZZ_CHECK((int64_t)f.offset + f.length <= reader.size);
        FUZZ_CHECK(f.keyframe >= 0 && f.keyframe <= i);
        FUZZ_CHECK(f.eventsUpTo >= 0 && f.eventsUpTo <= reader.eventCount);
    }
    const int32_t n = reader.frameCount < FRAMES_DECODED_MOST ? reader.frameCount : FRAMES_DECODED_MOST;
    for (int32_t i = 0; i < n; i++)
        if (replay_seek(reader, i))
            FUZZ_CHECK(reader.current == i);
    replay_seek(reader, n / 2);
    replay_seek(reader, 0);
    if (replay_show_frame(reader, n - 1))
        check_tables();
    return 0;
}
