// Every message reader over one datagram, dispatched on its kind byte as the
// receivers do. Beyond "no sanitizer report": what every reader promises about
// the values it stores (indices within their tables, terminated names, finite
// numbers), and that a message read whole is written back and read again into
// the same record.
#include <cstring>

#include "net/messages.h"
#include "sim/rules/match.h"
#include "net/udp.h"
#include "sim/physics/world.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

constexpr uint32_t SENDER_ADDRESS = 0x7f000002u;
constexpr uint16_t SENDER_PORT = 27585;

uint8_t rewrite_buffer[NET_PACKET_SIZE];

// Bytes behind a name's terminator do not travel: the writer pads with zeros.
template <typename Record> void clear_after_names(Record &) {}
void clear_name_tail(char *name, size_t size)
{
    const size_t length = strnlen(name, size);
    std::memset(name + length, 0, size - length);
}
void clear_after_names(InfoReply &m) { clear_name_tail(m.serverName, sizeof m.serverName); }
void clear_after_names(JoinRequest &m) { clear_name_tail(m.playerName, sizeof m.playerName); }

// Writes a message with `write` and reads it back with `read`: the same record.
template <typename Record, typename Write, typename Read> void check_round_trip(Record first, Write write, Read read)
{
    clear_after_names(first);
    BitWriter w;
    bit_writer_init(w, rewrite_buffer, NET_PACKET_SIZE);
    FUZZ_CHECK(write(w, first));
    bit_writer_flush(w);
    BitReader r;
    bit_reader_init(r, rewrite_buffer, w.length);
    int32_t kind = -1;
    FUZZ_CHECK(read_message_kind(r, kind));
    Record again;
    std::memset(&again, 0, sizeof again);
    FUZZ_CHECK(read(r, again));
    FUZZ_CHECK(std::memcmp(&first, &again, sizeof first) == 0);
}

bool slot_or_none(int32_t v) { return v >= -1 && v < MAX_PLAYER_SLOTS; }
bool known_mode(int32_t v) { return v >= 0 && v < GAME_MODE_COUNT; }

void check_info_reply(BitReader &r)
{
    InfoReply m;
    std::memset(&m, 0, sizeof m);
    int whole = read_info_reply(r, m);
    FUZZ_CHECK(fuzz_terminated(m.serverName, sizeof m.serverName));
    FUZZ_CHECK(known_mode(m.gameMode));
    FUZZ_CHECK(m.version >= 0 && m.version < 256 && m.playerCount >= 0 && m.playerCount < 256);
    FUZZ_CHECK(m.teamSize >= 0 && m.teamSize < 16);
    if (whole)
        check_round_trip(m, write_info_reply, read_info_reply);
}

void check_join_request(BitReader &r)
{
    JoinRequest m;
    std::memset(&m, 0, sizeof m);
    int whole = read_join_request(r, m);
    FUZZ_CHECK(fuzz_terminated(m.playerName, sizeof m.playerName));
    if (whole)
        check_round_trip(m, write_join_request, read_join_request);
}

void check_control_input(BitReader &r)
{
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    int whole = read_control_input(r, m);
    FUZZ_CHECK(fuzz_terminated(m.chatText, sizeof m.chatText));
    FUZZ_CHECK(m.eventAck >= 0 && m.eventAck < 65536);
    FUZZ_CHECK(m.hasChat == 0 || m.hasChat == 1);
    FUZZ_CHECK(m.chatSequence >= 0 && m.chatSequence < 8);
    FUZZ_CHECK(m.chatLength >= 0 && m.chatLength < CHAT_LINE_SIZE);
    FUZZ_CHECK(m.chatComplete == 0 || m.hasChat == 1);
    // Floats travel as they are: NaN and infinities get through the reader and
    // must be dropped by whoever stores them (the server's receive pass).
    if (whole && (!m.hasChat || m.chatComplete)) {
        // Bytes of the chat line past its zero travel too; compare what the
        // writer sends again.
        check_round_trip(m, write_control_input, read_control_input);
    }
}

void check_match_notice(BitReader &r)
{
    MatchNotice m{0};
    if (read_match_notice(r, m))
        check_round_trip(m, write_match_notice, read_match_notice);
}

MasterListReply master_list, master_list_again;

void check_master_list(BitReader &r)
{
    int whole = read_master_list_reply(r, master_list);
    FUZZ_CHECK(master_list.count >= 0 && master_list.count < MASTER_LIST_CAPACITY);
    if (!whole)
        return;
    BitWriter w;
    bit_writer_init(w, rewrite_buffer, NET_PACKET_SIZE);
    FUZZ_CHECK(write_master_list_reply(w, master_list));
    BitReader again;
    bit_reader_init(again, rewrite_buffer, w.length);
    int32_t kind;
    FUZZ_CHECK(read_message_kind(again, kind) && kind == MSG_MASTER_LIST);
    FUZZ_CHECK(read_master_list_reply(again, master_list_again));
    FUZZ_CHECK(master_list_again.count == master_list.count);
    for (int i = 0; i < master_list.count; i++)
        FUZZ_CHECK(master_list.entries[i].address == master_list_again.entries[i].address &&
                   master_list.entries[i].port == master_list_again.entries[i].port);
}

// Kept across inputs like a client's, so baselines from earlier snapshots count.
BodyHistory history;
SnapshotWorld world;
SnapshotEvents events;
Body scratch_body;

void check_body(const NetBody &b)
{
    if (!b.inUse)
        return;
    FUZZ_CHECK(b.kind == BODY_PUCK || b.kind == BODY_STICK || b.kind == BODY_VENDING_MACHINE);
    // Positions are plain numbers (a delta may step outside the range an honest
    // server sends); what matters is that they turn into finite metres.
    net_body_to_world(scratch_body, b);
    FUZZ_CHECK(fuzz_finite3(scratch_body.position));
    for (const Vec3 &axis : scratch_body.orientation.row)
        FUZZ_CHECK(fuzz_finite3(axis));
}

void check_snapshot(BitReader &r)
{
    SnapshotHeader h;
    std::memset(&h, 0, sizeof h);
    read_snapshot_header(r, h);
    FUZZ_CHECK(slot_or_none(h.yourSlot));
    FUZZ_CHECK(known_mode(h.gameMode));
    FUZZ_CHECK(h.chatEcho >= 0 && h.chatEcho < 8);
    read_snapshot_world(r, world, history);
    for (const NetSkeleton &s : world.skeletons) {
        if (!s.inUse)
            continue;
        FUZZ_CHECK(fuzz_finite3(s.position) && fuzz_finite3(s.axisY) && fuzz_finite3(s.axisZ));
        FUZZ_CHECK(s.position.x >= 0 && s.position.y >= 0 && s.position.z >= 0);
        FUZZ_CHECK(s.position.x <= 64 && s.position.y <= 64 && s.position.z <= 64);
        for (int seg = 1; seg < SEGMENTS_PER_SKELETON; seg++)
            for (int k = 0; k < 3; k++)
                FUZZ_CHECK(fuzz_finite(s.netAngles[seg][k]));
    }
    for (const NetBody &b : world.bodies)
        check_body(b);
    for (const NetBody &b : history.entries[world.snapshotNumber & (BODY_HISTORY_SIZE - 1)])
        check_body(b);
    read_snapshot_events(r, events);
    FUZZ_CHECK(events.count >= 0 && events.count <= MAX_EVENTS_PER_SNAPSHOT);
    FUZZ_CHECK(events.firstEvent >= 0 && events.firstEvent < 65536);
    for (int i = 0; i < events.count; i++) {
        const NetEvent &e = events.events[i];
        FUZZ_CHECK(fuzz_terminated(e.text, sizeof e.text));
        switch (e.kind) {
        case EVENT_SLOT:
            FUZZ_CHECK(e.slot >= 0 && e.slot < MAX_PLAYER_SLOTS);
            FUZZ_CHECK(e.team >= -1 && e.team <= 1);
            FUZZ_CHECK(e.skeleton >= -1 && e.skeleton < MAX_SKELETONS);
            break;
        case EVENT_GOAL:
            FUZZ_CHECK(e.team >= 0 && e.team <= 1);
            FUZZ_CHECK(slot_or_none(e.scorer) && slot_or_none(e.assister));
            break;
        case EVENT_TEXT:
            FUZZ_CHECK(slot_or_none(e.sender));
            FUZZ_CHECK(e.length >= 0 && e.length < EVENT_TEXT_SIZE);
            break;
        default:
            FUZZ_CHECK(!"an event of unknown kind was kept");
        }
        EventEntry entry;
        net_event_to_log(entry, e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (net_accept_datagram(data, (int)(size > NET_PACKET_SIZE ? NET_PACKET_SIZE : size), SENDER_ADDRESS,
                            SENDER_PORT) <= 0)
        return 0;
    BitReader &r = net_datagram;
    int32_t kind = -1;
    if (!read_message_kind(r, kind))
        return 0;
    switch (kind) {
    case MSG_INFO_QUERY: {
        InfoQuery m{0, 0};
        if (read_info_query(r, m))
            check_round_trip(m, write_info_query, read_info_query);
        break;
    }
    case MSG_INFO_REPLY:
        check_info_reply(r);
        break;
    case MSG_JOIN_REQUEST:
        check_join_request(r);
        break;
    case MSG_CONTROL_INPUT:
        check_control_input(r);
        break;
    case MSG_SNAPSHOT:
        check_snapshot(r);
        break;
    case MSG_MATCH_NOTICE:
        check_match_notice(r);
        break;
    case MSG_MASTER_LIST:
        check_master_list(r);
        break;
    default:
        break;  // Leave, heartbeat and unknown kinds carry no body
    }
    return 0;
}
