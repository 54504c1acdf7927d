// A joined client fed by its server: match notices, snapshots (header, skaters,
// bodies against baselines of earlier snapshots) and event windows, with
// client ticks in between (match resets on a new number, events applied).
//
// Input: records of a tag byte, a 16-bit length and the datagram, all from the
// server's address and port; tag bit 0 runs a client tick after the datagram.
//
// Checked after every datagram and tick: every index the client keeps (its
// slot, the slots' skaters and teams, the event log positions) lies within its
// table, and every number that entered the world (skater segments, bodies,
// velocities) is finite.
#include <cstring>

#include "common/host_role.h"
#include "join/client_side.h"
#include "net/messages.h"
#include "net/udp.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

constexpr uint32_t SERVER = 0x7f000001u;
constexpr uint16_t SERVER_PORT = 27585;

ClientSide client;

void check_world()
{
    FUZZ_CHECK(host_role.localSlot >= -1 && host_role.localSlot < MAX_PLAYER_SLOTS);
    FUZZ_CHECK(game_mode >= 0 && game_mode < GAME_MODE_COUNT);
    FUZZ_CHECK(client.chatEcho >= 0 && client.chatEcho < 8);
    fuzz_check_slots();
    for (const Skeleton &s : skeletons) {
        if (!s.inUse)
            continue;
        for (const Segment &seg : s.segments) {
            FUZZ_CHECK(fuzz_finite3(seg.position));
            FUZZ_CHECK(fuzz_finite_frame(seg.orientation));
        }
    }
    for (const Body &b : bodies) {
        if (!b.inUse)
            continue;
        FUZZ_CHECK(b.kind == BODY_PUCK || b.kind == BODY_STICK || b.kind == BODY_VENDING_MACHINE);
        FUZZ_CHECK(fuzz_finite3(b.position) && fuzz_finite3(b.velocity) && fuzz_finite3(b.previousPosition));
        FUZZ_CHECK(fuzz_finite_frame(b.orientation));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool built = false;
    if (!built) {
        build_skater_templates();
        built = true;
    }
    net_close();
    net_loopback_only = 1;  // were a socket open, nothing would leave this machine
    host_role.hosting = false;
    host_role.dedicated = false;
    host_role.localSlot = -1;
    for (PlayerSlot &s : player_slots)
        s = PlayerSlot{};
    server_match_number = 3;
    match_reset(host_rules_side());
    client_begin(client, SERVER, SERVER_PORT);

    FuzzCursor cursor{data, size, 0};
    FuzzRecord record;
    while (fuzz_next_record(cursor, record)) {
        if (net_accept_datagram(record.data, record.length, SERVER, SERVER_PORT) > 0)
            client_handle_datagram(client, net_datagram);
        check_world();
        if (record.tag & 1) {
            client_tick_finish(client);
            check_world();
        }
    }
    return 0;
}
