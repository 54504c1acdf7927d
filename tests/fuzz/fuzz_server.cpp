// The server's receive side, stateful: two well-behaved players have joined
// and one address is banned; then a sequence of datagrams from a handful of
// other source addresses (one of them shares the first player's address on
// another port) arrives, with ticks in between.
//
// Input: records of a tag byte, a 16-bit length and the datagram. Tag bits 0-1
// pick the sender (0: the first player's address on another port, 1 and 2:
// strangers, 3: the banned address); bit 2 runs a tick after the datagram.
//
// Checked after every datagram: nothing is built in answer to anything but an
// InfoQuery, and nothing at all for the banned address; the bystanders keep
// their connections, slots, names and acknowledgements (unless a stranger
// found the admin password, which the fuzzer may); the tables stay within
// their capacities with every connection on its own slot in use; "/admin "
// attempts never count past 5.
#include <cstring>

#include "common/host_role.h"
#include "common/settings.h"
#include "net/messages.h"
#include "net/udp.h"
#include "server/server_side.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint16_t BYSTANDER_PORT = 40000;
struct Source {
    uint32_t address;
    uint16_t port;
};
constexpr Source BYSTANDERS[2] = {{0x7f000002u, BYSTANDER_PORT}, {0x7f000003u, BYSTANDER_PORT + 1}};
constexpr Source SENDERS[4] = {
    {0x7f000002u, BYSTANDER_PORT + 2},  // the first player's address, another port
    {0x7f000004u, 5000},
    {0x7f000005u, 6000},
    {0x7f000009u, 7000},  // banned
};
constexpr int BANNED_SENDER = 3;
constexpr int32_t MATCH = 7;
const char *const NAMES[2] = {"Anna", "Bjorn"};

uint8_t scratch[NET_PACKET_SIZE];

void deliver(const Source &from, const uint8_t *data, int length)
{
    if (net_accept_datagram(data, length, from.address, from.port) > 0)
        server_handle_datagram(from.address, from.port, net_datagram);
}

template <typename Fill> void deliver_message(const Source &from, Fill fill)
{
    BitWriter w;
    bit_writer_init(w, scratch, NET_PACKET_SIZE);
    net_write_bytes(w, net_magic, 1, 4);
    fill(w);
    bit_writer_flush(w);
    deliver(from, scratch, w.length);
}

void bystander_input(int b)
{
    deliver_message(BYSTANDERS[b], [](BitWriter &w) {
        ControlInput m;
        std::memset(&m, 0, sizeof m);
        m.matchNumber = match_number;
        m.snapshotAck = -1;
        write_control_input(w, m);
    });
}

struct Bystander {
    int32_t slot;
    int32_t matchNumberSeen;
    int32_t chatSequence;
    PlayerSlot player;
};
Bystander before[2];

int find(const Source &s) { return connection_find(s.address, s.port); }

void set_up()
{
    static bool built = false;
    if (!built) {
        build_skater_templates();
        build_stick_shape();
        build_rink();
        built = true;
    }
    net_close();
    net_loopback_only = 1;  // were a socket open, nothing would leave this machine
    std::snprintf(settings.serverpassword, sizeof settings.serverpassword, "%s", "pass-3141-word");
    std::snprintf(host_role.serverName, SERVER_NAME_SIZE, "%s", "Skarviktown");
    settings.servermaxbytespersecond = 100000;
    host_role.hosting = true;
    host_role.dedicated = true;
    host_role.playerLimit = PLAYER_LIMIT_DEDICATED;
    team_max_active = 5;
    game_mode = GAME_MODE_GAME;
    for (PlayerSlot &s : player_slots)
        s = PlayerSlot{};
    match_number = MATCH - 1;
    match_reset(host_rules_side());
    server_clear();
    for (int b = 0; b < 2; b++) {
        deliver_message(BYSTANDERS[b], [b](BitWriter &w) {
            JoinRequest m;
            std::memset(&m, 0, sizeof m);
            m.version = protocol_version;
            std::snprintf(m.playerName, sizeof m.playerName, "%s", NAMES[b]);
            write_join_request(w, m);
        });
        bystander_input(b);
    }
    ban_add(SENDERS[BANNED_SENDER].address);
    for (int b = 0; b < 2; b++) {
        const int i = find(BYSTANDERS[b]);
        FUZZ_CHECK(i >= 0);
        const Connection &c = connections[i];
        before[b] = Bystander{c.slot, c.matchNumberSeen, c.chatSequence, player_slots[c.slot]};
    }
}

void run_tick()
{
    for (int b = 0; b < 2; b++)
        if (find(BYSTANDERS[b]) >= 0)
            bystander_input(b);
    server_refresh_budgets();
    server_receive();
    team_tick();
    if (tick_counter % 2 == 0)
        server_send();
    tick_counter += 1;
    apply_events(host_rules_side());
}

bool is_bystander_slot(int slot) { return slot == before[0].slot || slot == before[1].slot; }

void check_tables(bool stranger_admin)
{
    FUZZ_CHECK(connection_count >= 0 && connection_count <= MAX_CONNECTIONS);
    FUZZ_CHECK(ban_count >= 0 && ban_count <= MAX_BANS);
    FUZZ_CHECK(count_slots_in_use() <= host_role.playerLimit);
    bool taken[MAX_PLAYER_SLOTS] = {};
    for (int i = 0; i < connection_count; i++) {
        const Connection &c = connections[i];
        FUZZ_CHECK(c.slot >= 0 && c.slot < MAX_PLAYER_SLOTS);
        FUZZ_CHECK(!taken[c.slot]);
        taken[c.slot] = true;
        FUZZ_CHECK(player_slots[c.slot].inUse);
        FUZZ_CHECK(c.chatSequence >= 0 && c.chatSequence < 8);
        FUZZ_CHECK(c.eventAck >= 0 && c.eventAck < 65536);
    }
    for (const PlayerSlot &p : player_slots) {
        FUZZ_CHECK(p.adminAttempts >= 0 && p.adminAttempts <= ADMIN_ATTEMPT_LIMIT);
        if (!p.inUse)
            continue;
        FUZZ_CHECK(fuzz_terminated(p.name, sizeof p.name));
        FUZZ_CHECK(p.team >= -1 && p.team <= 1);
        FUZZ_CHECK(p.skeleton >= -1 && p.skeleton < MAX_SKELETONS);
    }
    if (stranger_admin)
        return;  // an admin may kick, ban (every port of an address) and reset
    FUZZ_CHECK(ban_count == 1 && ban_contains(SENDERS[BANNED_SENDER].address));
    for (int b = 0; b < 2; b++) {
        const int i = find(BYSTANDERS[b]);
        FUZZ_CHECK(i >= 0);
        const Connection &c = connections[i];
        FUZZ_CHECK(c.slot == before[b].slot && c.matchNumberSeen == before[b].matchNumberSeen);
        FUZZ_CHECK(c.chatSequence == before[b].chatSequence);
        FUZZ_CHECK(c.silentTicks < CONNECTION_TIMEOUT_TICKS);
        const PlayerSlot &p = player_slots[c.slot];
        FUZZ_CHECK(p.inUse && p.admin == 0 && p.adminAttempts == 0);
        FUZZ_CHECK(std::memcmp(p.name, before[b].player.name, sizeof p.name) == 0);
        FUZZ_CHECK(p.team == before[b].player.team && p.skeleton == before[b].player.skeleton);
        FUZZ_CHECK(std::memcmp(&p.command, &before[b].player.command, sizeof p.command) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    bool stranger_admin = false;
    FuzzCursor cursor{data, size, 0};
    FuzzRecord record;
    int ticks = 0;
    while (fuzz_next_record(cursor, record)) {
        const int sender = record.tag & 3;
        const int connections_before = connection_count;
        net_packet.length = 0;
        net_packet.bit = 0;
        deliver(SENDERS[sender], record.data, record.length);
        const int kind = record.length > 4 ? record.data[4] : -1;
        if (sender == BANNED_SENDER) {
            FUZZ_CHECK(net_packet.length == 0);
            FUZZ_CHECK(connection_count == connections_before);
        }
        if (kind != MSG_INFO_QUERY)
            FUZZ_CHECK(net_packet.length == 0);
        for (int s = 0; s < MAX_PLAYER_SLOTS; s++)
            if (player_slots[s].inUse && player_slots[s].admin && !is_bystander_slot(s))
                stranger_admin = true;
        check_tables(stranger_admin);
        // A tick at most every record and never so many that the bystanders,
        // who speak every tick, could time out.
        if ((record.tag & 4) && ticks < 1000) {
            run_tick();
            ticks++;
            check_tables(stranger_admin);
        }
    }
    return 0;
}
