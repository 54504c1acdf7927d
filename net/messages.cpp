#include "net/messages.h"

#include <cstring>

#include "net/codecs.h"
#include "sim/rules/match.h"

// ---- names and text ---------------------------------------------------------------

static int write_name_bytes(BitWriter &w, const char *name)
{
    char bytes[NET_NAME_SIZE];
    memset(bytes, 0, sizeof bytes);
    for (int i = 0; i < NET_NAME_SIZE - 1 && name[i] != 0; ++i)
        bytes[i] = name[i];
    return net_write_bytes(w, bytes, 1, NET_NAME_SIZE);
}

// Reads 32 name bytes; the stored name is cut to 31 characters and terminated.
static int read_name_bytes(BitReader &r, char *name)
{
    char bytes[NET_NAME_SIZE];
    if (!net_read_bytes(r, bytes, 1, NET_NAME_SIZE))
        return 0;
    bytes[NET_NAME_SIZE - 1] = 0;
    memcpy(name, bytes, NET_NAME_SIZE);
    return 1;
}

int read_message_kind(BitReader &r, int32_t &kind)
{
    uint8_t k;
    if (!net_read_bytes(r, &k, 1, 1))
        return 0;
    kind = k;
    return 1;
}

static int write_kind(BitWriter &w, int kind)
{
    uint8_t k = (uint8_t)kind;
    return net_write_bytes(w, &k, 1, 1);
}

// A game mode beyond the known ones leaves the field as it was: the mode
// indexes label tables on the receiving side.
static int read_game_mode(BitReader &r, int32_t &destination)
{
    int32_t mode;
    if (!net_read_bits_int(r, mode, 4))
        return 0;
    if (mode < GAME_MODE_COUNT)
        destination = mode;
    return 1;
}

// ---- small messages -------------------------------------------------------------

int write_info_query(BitWriter &w, const InfoQuery &m)
{
    return write_kind(w, MSG_INFO_QUERY) && net_write_bits(w, (uint32_t)m.version, 8) &&
           net_write_int32(w, m.queryTime);
}

int read_info_query(BitReader &r, InfoQuery &m)
{
    return net_read_bits_int(r, m.version, 8) && net_read_int32(r, m.queryTime);
}

int write_info_reply(BitWriter &w, const InfoReply &m)
{
    return write_kind(w, MSG_INFO_REPLY) && net_write_bits(w, (uint32_t)m.version, 8) &&
           net_write_int32(w, m.queryTime) && net_write_bits(w, (uint32_t)m.playerCount, 8) &&
           net_write_bits(w, (uint32_t)m.gameMode, 4) && net_write_bits(w, (uint32_t)m.teamSize, 4) &&
           write_name_bytes(w, m.serverName);
}

int read_info_reply(BitReader &r, InfoReply &m)
{
    return net_read_bits_int(r, m.version, 8) && net_read_int32(r, m.queryTime) &&
           net_read_bits_int(r, m.playerCount, 8) && read_game_mode(r, m.gameMode) &&
           net_read_bits_int(r, m.teamSize, 4) && read_name_bytes(r, m.serverName);
}

int write_join_request(BitWriter &w, const JoinRequest &m)
{
    return write_kind(w, MSG_JOIN_REQUEST) && net_write_bits(w, (uint32_t)m.version, 8) &&
           write_name_bytes(w, m.playerName);
}

int read_join_request(BitReader &r, JoinRequest &m)
{
    return net_read_bits_int(r, m.version, 8) && read_name_bytes(r, m.playerName);
}

int write_control_input(BitWriter &w, const ControlInput &m)
{
    int ok = write_kind(w, MSG_CONTROL_INPUT) && net_write_int32(w, m.matchNumber) &&
             net_write_float(w, m.command.stickTwist) && net_write_float(w, m.command.turn) &&
             net_write_float(w, m.command.unusedAxis) && net_write_float(w, m.command.forward) &&
             net_write_float(w, m.command.stickYaw) && net_write_float(w, m.command.stickPitch) &&
             net_write_float(w, m.command.lookYaw) && net_write_float(w, m.command.lookPitch) &&
             net_write_int32(w, m.command.buttons) && net_write_int32(w, m.snapshotAck) &&
             net_write_bits(w, (uint32_t)m.eventAck, EVENT_INDEX_BITS) && net_write_bits(w, m.hasChat ? 1u : 0u, 1);
    if (!ok || !m.hasChat)
        return ok;
    int length = m.chatLength;
    if (length < 0)
        length = 0;
    if (length > CHAT_LINE_SIZE - 1)
        length = CHAT_LINE_SIZE - 1;
    return net_write_bits(w, (uint32_t)m.chatSequence, 3) && net_write_bits(w, (uint32_t)length, 8) &&
           net_write_bytes(w, m.chatText, 1, length);
}

int read_control_input(BitReader &r, ControlInput &m)
{
    m.chatComplete = 0;
    int ok = net_read_int32(r, m.matchNumber) && net_read_float(r, m.command.stickTwist) &&
             net_read_float(r, m.command.turn) && net_read_float(r, m.command.unusedAxis) &&
             net_read_float(r, m.command.forward) && net_read_float(r, m.command.stickYaw) &&
             net_read_float(r, m.command.stickPitch) && net_read_float(r, m.command.lookYaw) &&
             net_read_float(r, m.command.lookPitch) && net_read_int32(r, m.command.buttons) &&
             net_read_int32(r, m.snapshotAck) && net_read_bits_int(r, m.eventAck, EVENT_INDEX_BITS) &&
             net_read_bits_int(r, m.hasChat, 1);
    if (!ok || !m.hasChat)
        return ok;
    // The line goes into a cleared buffer and counts only when read whole.
    memset(m.chatText, 0, sizeof m.chatText);
    int32_t sequence, length;
    if (!net_read_bits_int(r, sequence, 3) || !net_read_bits_int(r, length, 8))
        return 0;
    if (!net_read_bytes(r, m.chatText, 1, length))
        return 0;
    m.chatText[length] = 0;
    m.chatSequence = sequence;
    m.chatLength = length;
    m.chatComplete = 1;
    return 1;
}

int write_match_notice(BitWriter &w, const MatchNotice &m)
{
    return write_kind(w, MSG_MATCH_NOTICE) && net_write_int32(w, m.matchNumber);
}

int read_match_notice(BitReader &r, MatchNotice &m) { return net_read_int32(r, m.matchNumber); }

int write_leave(BitWriter &w) { return write_kind(w, MSG_LEAVE); }
int write_master_heartbeat(BitWriter &w) { return write_kind(w, MSG_MASTER_HEARTBEAT); }
int write_master_query(BitWriter &w) { return write_kind(w, MSG_MASTER_LIST); }

int write_master_list_reply(BitWriter &w, const MasterListReply &m)
{
    int count = m.count;
    if (count < 0)
        count = 0;
    if (count > MASTER_LIST_CAPACITY - 1)
        count = MASTER_LIST_CAPACITY - 1;
    if (!write_kind(w, MSG_MASTER_LIST) || !net_write_int32(w, count))
        return 0;
    for (int i = 0; i < count; ++i)
        if (!net_write_uint32(w, m.entries[i].address) || !net_write_uint16(w, m.entries[i].port))
            return 0;
    return 1;
}

int read_master_list_reply(BitReader &r, MasterListReply &m)
{
    int32_t count;
    m.count = 0;
    if (!net_read_int32(r, count))
        return 0;
    if (count < 0 || count >= MASTER_LIST_CAPACITY)
        return 0;
    for (int i = 0; i < count; ++i) {
        NetAddress a;
        BitReader start = r;
        if (!net_read_uint32(r, a.address) || !net_read_uint16(r, a.port)) {
            r = start;
            return 0;  // a cut reply keeps only its complete entries
        }
        m.entries[m.count++] = a;
    }
    return 1;
}

// ---- snapshot header --------------------------------------------------------------

static int write_snapshot_header(BitWriter &w, const SnapshotHeader &m)
{
    return net_write_int32(w, m.matchNumber) && net_write_int32(w, m.serverTick) &&
           net_write_bits(w, (uint32_t)m.gameOver, 1) && net_write_bits(w, (uint32_t)m.gameMode, 4) &&
           net_write_bits(w, (uint32_t)m.redScore, 8) && net_write_bits(w, (uint32_t)m.blueScore, 8) &&
           net_write_bits(w, (uint32_t)m.periodClock, 16) && net_write_bits(w, (uint32_t)m.goalPause, 16) &&
           net_write_bits(w, (uint32_t)m.faceoffClock, 16) && net_write_bits(w, (uint32_t)m.period, 8) &&
           net_write_bits(w, (uint32_t)m.chatEcho, 3) && net_write_bits(w, (uint32_t)m.yourSlot, 8);
}

int read_snapshot_header(BitReader &r, SnapshotHeader &m)
{
    int ok = net_read_int32(r, m.matchNumber) && net_read_int32(r, m.serverTick) &&
             net_read_bits_int(r, m.gameOver, 1) && read_game_mode(r, m.gameMode) &&
             net_read_bits_int(r, m.redScore, 8) && net_read_bits_int(r, m.blueScore, 8) &&
             net_read_bits_int(r, m.periodClock, 16) && net_read_bits_int(r, m.goalPause, 16) &&
             net_read_bits_int(r, m.faceoffClock, 16) && net_read_bits_int(r, m.period, 8) &&
             net_read_bits_int(r, m.chatEcho, 3);
    if (!ok)
        return 0;
    int32_t slot;
    if (!net_read_bits_int(r, slot, 8))
        return 0;
    m.yourSlot = slot < MAX_PLAYER_SLOTS ? slot : -1;
    return 1;
}

// ---- world section ------------------------------------------------------------------

static const int BODY_AXIS_BITS = DIRECTION_BITS;

static int write_skeleton(BitWriter &w, const NetSkeleton &s)
{
    if (!net_write_bits(w, s.inUse ? 1u : 0u, 1))
        return 0;
    if (!s.inUse)
        return 1;
    if (!write_fixed_vec3(w, s.position, POSITION_FRACTION_BITS) || !write_direction(w, s.axisY, DIRECTION_BITS) ||
        !write_direction(w, s.axisZ, DIRECTION_BITS))
        return 0;
    for (int seg = 1; seg < SEGMENTS_PER_SKELETON; ++seg)
        for (int k = 0; k < 3; ++k)
            if (!write_angle(w, s.netAngles[seg][k], ANGLE_BITS))
                return 0;
    return 1;
}

// Reads one skeleton into `s` only when it was read whole.
static int read_skeleton(BitReader &r, NetSkeleton &s)
{
    NetSkeleton t = s;
    int32_t in_use;
    if (!net_read_bits_int(r, in_use, 1))
        return 0;
    t.inUse = in_use;
    if (in_use) {
        if (!read_fixed_vec3(r, t.position, POSITION_FRACTION_BITS) ||
            !read_direction_pair(r, t.axisY, t.axisZ, DIRECTION_BITS))
            return 0;
        for (int seg = 1; seg < SEGMENTS_PER_SKELETON; ++seg)
            for (int k = 0; k < 3; ++k)
                if (!read_angle(r, t.netAngles[seg][k], ANGLE_BITS))
                    return 0;
    }
    s = t;
    return 1;
}

static void body_values(const NetBody &b, int32_t out[5])
{
    out[0] = b.position[0];
    out[1] = b.position[1];
    out[2] = b.position[2];
    out[3] = b.axisY;
    out[4] = b.axisZ;
}

static const int BODY_VALUE_WIDTHS[5] = {BODY_POSITION_BITS, BODY_POSITION_BITS, BODY_POSITION_BITS, BODY_AXIS_BITS,
                                         BODY_AXIS_BITS};

static int write_body(BitWriter &w, const NetBody &b, const NetBody *baseline)
{
    if (!net_write_bits(w, b.inUse ? 1u : 0u, 1))
        return 0;
    if (!b.inUse)
        return 1;
    if (!net_write_bits(w, (uint32_t)b.kind, 2))
        return 0;
    int32_t values[5], bases[5] = {0, 0, 0, 0, 0};
    body_values(b, values);
    int has_baseline = baseline != nullptr && baseline->inUse;
    if (has_baseline)
        body_values(*baseline, bases);
    for (int i = 0; i < 5; ++i)
        if (!write_delta_int(w, values[i], bases[i], has_baseline, BODY_VALUE_WIDTHS[i]))
            return 0;
    return 1;
}

int net_body_cost(const NetBody &b, const NetBody *baseline)
{
    if (!b.inUse)
        return 1;
    int32_t values[5], bases[5] = {0, 0, 0, 0, 0};
    body_values(b, values);
    int has_baseline = baseline != nullptr && baseline->inUse;
    if (has_baseline)
        body_values(*baseline, bases);
    int bits = 1 + 2;
    for (int i = 0; i < 5; ++i)
        bits += delta_int_cost(values[i], bases[i], has_baseline, BODY_VALUE_WIDTHS[i]);
    return bits;
}

// Reads one body; `t` is committed by the caller only on success.
static int read_body(BitReader &r, NetBody &t, const NetBody *baseline)
{
    int32_t in_use;
    if (!net_read_bits_int(r, in_use, 1))
        return 0;
    if (!in_use) {
        t.inUse = 0;
        return 1;
    }
    int32_t kind;
    if (!net_read_bits_int(r, kind, 2))
        return 0;
    int32_t bases[5] = {0, 0, 0, 0, 0};
    if (baseline != nullptr)
        body_values(*baseline, bases);
    int32_t values[5];
    for (int i = 0; i < 5; ++i)
        if (!read_delta_int(r, values[i], bases[i], BODY_VALUE_WIDTHS[i]))
            return 0;
    // A kind outside the body kinds marks the body free rather than letting an
    // unknown kind reach the tables that are indexed by it.
    t.inUse = kind <= BODY_VENDING_MACHINE ? 1 : 0;
    t.kind = kind <= BODY_VENDING_MACHINE ? kind : BODY_PUCK;
    t.position[0] = values[0];
    t.position[1] = values[1];
    t.position[2] = values[2];
    t.axisY = values[3];
    t.axisZ = values[4];
    return 1;
}

// The skeleton section is the same for every client of a send tick and starts
// on a whole byte: it is written once and its bits are copied for the next
// snapshot that carries the very same skeletons (compared bit for bit).
struct SkeletonSectionCache {
    int valid;
    NetSkeleton skeletons[NET_SKELETON_COUNT];
    int32_t bits;
    uint8_t data[(NET_SKELETON_COUNT * 813 + 7) / 8];
};
static SkeletonSectionCache skeleton_section;

static int write_skeleton_section(BitWriter &w, const NetSkeleton (&skeletons)[NET_SKELETON_COUNT])
{
    SkeletonSectionCache &c = skeleton_section;
    const int64_t room = ((int64_t)w.capacity - w.length) * 8;
    if (w.bit == 0 && c.valid && c.bits <= room && memcmp(c.skeletons, skeletons, sizeof c.skeletons) == 0) {
        memcpy(w.data + w.length, c.data, (size_t)(c.bits + 7) / 8);
        w.length += c.bits / 8;
        w.bit = c.bits % 8;
        return 1;
    }
    const int32_t start_length = w.length, start_bit = w.bit;
    for (int s = 0; s < NET_SKELETON_COUNT; ++s)
        if (!write_skeleton(w, skeletons[s]))
            return 0;
    const int64_t bits = ((int64_t)w.length - start_length) * 8 + w.bit - start_bit;
    c.valid = 0;
    if (start_bit == 0 && bits <= (int64_t)sizeof c.data * 8) {
        memcpy(c.skeletons, skeletons, sizeof c.skeletons);
        memcpy(c.data, w.data + start_length, (size_t)(bits + 7) / 8);
        c.bits = (int32_t)bits;
        c.valid = 1;
    }
    return 1;
}

static int write_snapshot_world(BitWriter &w, const SnapshotWorld &world, const BodyHistory &history)
{
    if (!net_write_int32(w, world.snapshotNumber) || !net_write_int32(w, world.baselineNumber))
        return 0;
    if (!write_skeleton_section(w, world.skeletons))
        return 0;
    const NetBody *base =
        world.baselineNumber != -1 ? history.entries[world.baselineNumber & (BODY_HISTORY_SIZE - 1)] : nullptr;
    for (int b = 0; b < MAX_BODIES; ++b)
        if (!write_body(w, world.bodies[b], base ? &base[b] : nullptr))
            return 0;
    return 1;
}

int read_snapshot_world(BitReader &r, SnapshotWorld &world, BodyHistory &history)
{
    if (!net_read_int32(r, world.snapshotNumber) || !net_read_int32(r, world.baselineNumber))
        return 0;
    for (int s = 0; s < NET_SKELETON_COUNT; ++s)
        if (!read_skeleton(r, world.skeletons[s]))
            return 0;
    const NetBody *base =
        world.baselineNumber != -1 ? history.entries[world.baselineNumber & (BODY_HISTORY_SIZE - 1)] : nullptr;
    NetBody *entry = history.entries[world.snapshotNumber & (BODY_HISTORY_SIZE - 1)];
    for (int b = 0; b < MAX_BODIES; ++b) {
        NetBody t = world.bodies[b];
        // Baseline values are taken before this body's entry is overwritten
        // (the two entries may be the same one).
        if (!read_body(r, t, base ? &base[b] : nullptr))
            return 0;
        world.bodies[b] = t;
        if (t.inUse)
            entry[b] = t;
        else
            entry[b].inUse = 0;
    }
    return 1;
}

// ---- events ---------------------------------------------------------------------------

static int write_chars7(BitWriter &w, const char *text, int count, int available)
{
    int ended = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t c = 0;
        if (!ended && i < available) {
            c = (uint8_t)text[i];
            if (c == 0)
                ended = 1;
        }
        if (!net_write_bits(w, c & 0x7fu, 7))
            return 0;
    }
    return 1;
}

static int read_chars7(BitReader &r, char *text, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t c;
        if (!net_read_bits(r, c, 7))
            return 0;
        text[i] = (char)c;
    }
    text[count] = 0;
    return 1;
}

static int clamp_text_length(int length)
{
    if (length < 0)
        return 0;
    return length > EVENT_TEXT_SIZE - 1 ? EVENT_TEXT_SIZE - 1 : length;
}

static int write_event(BitWriter &w, const NetEvent &e)
{
    if (!net_write_bits(w, (uint32_t)e.kind, 6))
        return 0;
    switch (e.kind) {
    case EVENT_SLOT:
        return net_write_bits(w, (uint32_t)e.slot, SLOT_INDEX_BITS) && net_write_bits(w, e.inUse ? 1u : 0u, 1) &&
               write_index_bits(w, e.team, 2) && write_index_bits(w, e.skeleton, SKELETON_INDEX_BITS) &&
               write_chars7(w, e.text, EVENT_NAME_CHARACTERS, EVENT_TEXT_SIZE);
    case EVENT_GOAL:
        return net_write_bits(w, (uint32_t)e.team, 2) && write_index_bits(w, e.scorer, SLOT_INDEX_BITS) &&
               write_index_bits(w, e.assister, SLOT_INDEX_BITS);
    case EVENT_TEXT: {
        int length = clamp_text_length(e.length);
        return write_index_bits(w, e.sender, SLOT_INDEX_BITS) && net_write_bits(w, (uint32_t)length, 6) &&
               write_chars7(w, e.text, length, EVENT_TEXT_SIZE);
    }
    default:
        return 1;
    }
}

int net_event_cost(const NetEvent &e)
{
    switch (e.kind) {
    case EVENT_SLOT:
        return 6 + SLOT_INDEX_BITS + 1 + 2 + SKELETON_INDEX_BITS + 7 * EVENT_NAME_CHARACTERS;
    case EVENT_GOAL:
        return 6 + 2 + 2 * SLOT_INDEX_BITS;
    case EVENT_TEXT:
        return 6 + SLOT_INDEX_BITS + 6 + 7 * clamp_text_length(e.length);
    default:
        return 6;
    }
}

static int slot_or_none_valid(int32_t slot) { return slot == -1 || (slot >= 0 && slot < MAX_PLAYER_SLOTS); }

// Reads one event into `e`; 0 when cut short or not well formed.
static int read_event(BitReader &r, NetEvent &e)
{
    memset(&e, 0, sizeof e);
    e.slot = e.team = e.skeleton = e.scorer = e.assister = e.sender = -1;
    if (!net_read_bits_int(r, e.kind, 6))
        return 0;
    switch (e.kind) {
    case EVENT_SLOT:
        if (!net_read_bits_int(r, e.slot, SLOT_INDEX_BITS) || !net_read_bits_int(r, e.inUse, 1) ||
            !read_index_bits(r, e.team, 2) || !read_index_bits(r, e.skeleton, SKELETON_INDEX_BITS) ||
            !read_chars7(r, e.text, EVENT_NAME_CHARACTERS))
            return 0;
        e.length = (int32_t)strlen(e.text);
        return e.slot < MAX_PLAYER_SLOTS && e.team <= 1 && e.skeleton < MAX_SKELETONS;
    case EVENT_GOAL:
        if (!net_read_bits_int(r, e.team, 2) || !read_index_bits(r, e.scorer, SLOT_INDEX_BITS) ||
            !read_index_bits(r, e.assister, SLOT_INDEX_BITS))
            return 0;
        return e.team <= 1 && slot_or_none_valid(e.scorer) && slot_or_none_valid(e.assister);
    case EVENT_TEXT:
        if (!read_index_bits(r, e.sender, SLOT_INDEX_BITS) || !net_read_bits_int(r, e.length, 6) ||
            !read_chars7(r, e.text, e.length))
            return 0;
        return slot_or_none_valid(e.sender);
    default:
        return 0;  // unknown kind: its length is unknown, so nothing after it can be read
    }
}

static int write_snapshot_events(BitWriter &w, const SnapshotEvents &events)
{
    int count = events.count;
    if (count < 0)
        count = 0;
    if (count > MAX_EVENTS_PER_SNAPSHOT)
        count = MAX_EVENTS_PER_SNAPSHOT;
    if (!net_write_bits(w, (uint32_t)count, EVENT_COUNT_BITS) ||
        !net_write_bits(w, (uint32_t)events.firstEvent, EVENT_INDEX_BITS))
        return 0;
    for (int i = 0; i < count; ++i)
        if (!write_event(w, events.events[i]))
            return 0;
    return 1;
}

int read_snapshot_events(BitReader &r, SnapshotEvents &events)
{
    int32_t count, first;
    events.count = 0;
    if (!net_read_bits_int(r, count, EVENT_COUNT_BITS) || !net_read_bits_int(r, first, EVENT_INDEX_BITS))
        return 0;
    events.firstEvent = first;
    if (count > MAX_EVENTS_PER_SNAPSHOT)
        return 0;  // cannot happen with 4 bits; kept for the table
    for (int i = 0; i < count; ++i) {
        if (!read_event(r, events.events[i]))
            return 0;
        events.count = i + 1;
    }
    return 1;
}

int write_snapshot(BitWriter &w, const SnapshotHeader &header, const SnapshotWorld &world, const BodyHistory &history,
                   const SnapshotEvents &events)
{
    return write_kind(w, MSG_SNAPSHOT) && write_snapshot_header(w, header) && write_snapshot_world(w, world, history) &&
           write_snapshot_events(w, events);
}

// ---- world records ----------------------------------------------------------------------

int32_t quantise_body_position(float metres)
{
    return (int32_t)clamp_float_to_int64((double)metres * BODY_POSITION_SCALE, 0, BODY_POSITION_MAX);
}

void net_body_from_world(NetBody &out, const Body &body)
{
    memset(&out, 0, sizeof out);
    if (!body.inUse)
        return;
    out.inUse = 1;
    out.kind = body.kind;
    out.position[0] = quantise_body_position(body.position.x);
    out.position[1] = quantise_body_position(body.position.y);
    out.position[2] = quantise_body_position(body.position.z);
    out.axisY = (int32_t)direction_encode(body.orientation.row[1], DIRECTION_BITS);
    out.axisZ = (int32_t)direction_encode(body.orientation.row[2], DIRECTION_BITS);
}

void net_body_to_world(Body &body, const NetBody &in)
{
    body.inUse = in.inUse ? 1 : 0;
    if (!in.inUse)
        return;
    body.kind = in.kind;
    const float step = 1.0f / (float)BODY_POSITION_SCALE;
    body.position = Vec3{(float)in.position[0] * step, (float)in.position[1] * step, (float)in.position[2] * step};
    direction_decode_pair(body.orientation.row[1], (uint32_t)in.axisY, body.orientation.row[2], (uint32_t)in.axisZ,
                          DIRECTION_BITS);
    Vec3 x;
    vec3_cross(x, body.orientation.row[1], body.orientation.row[2]);
    vec3_normalize(body.orientation.row[0], x);
    if (in.kind == BODY_PUCK) {
        body.radius = 0.125f;
        body.halfThickness = 0.04125f;
    }
}

void snapshot_header_from_match(SnapshotHeader &out)
{
    out.matchNumber = match_number;
    out.serverTick = tick_counter;
    out.gameOver = game_over;
    out.gameMode = game_mode;
    out.redScore = score[0];
    out.blueScore = score[1];
    out.periodClock = period_clock;
    out.goalPause = goal_pause;
    out.faceoffClock = faceoff_clock;
    out.period = period;
}

void net_skeleton_from_world(NetSkeleton &out, const Skeleton &skeleton)
{
    memset(&out, 0, sizeof out);
    if (!skeleton.inUse)
        return;
    out.inUse = 1;
    const Segment &root = skeleton.segments[SEG_WAIST];
    out.position = root.position;
    out.axisY = root.orientation.row[1];
    out.axisZ = root.orientation.row[2];
    for (int seg = 1; seg < SEGMENTS_PER_SKELETON; ++seg)
        for (int k = 0; k < 3; ++k)
            out.netAngles[seg][k] = skeleton.segments[seg].netAngles[k];
}

void net_event_from_log(NetEvent &out, const EventEntry &entry)
{
    memset(&out, 0, sizeof out);
    out.slot = out.team = out.skeleton = out.scorer = out.assister = out.sender = -1;
    out.kind = event_get_int(entry, EVENT_KIND);
    switch (out.kind) {
    case EVENT_SLOT:
        out.slot = event_get_int(entry, SLOT_EVENT_SLOT);
        out.inUse = event_get_int(entry, SLOT_EVENT_IN_USE);
        out.team = event_get_int(entry, SLOT_EVENT_TEAM);
        out.skeleton = event_get_int(entry, SLOT_EVENT_SKELETON);
        memcpy(out.text, entry.bytes + SLOT_EVENT_NAME, EVENT_NAME_SIZE);
        out.text[EVENT_NAME_CHARACTERS] = 0;
        out.length = (int32_t)strlen(out.text);
        break;
    case EVENT_GOAL:
        out.team = event_get_int(entry, GOAL_EVENT_TEAM);
        out.scorer = event_get_int(entry, GOAL_EVENT_SCORER);
        out.assister = event_get_int(entry, GOAL_EVENT_ASSIST);
        break;
    case EVENT_TEXT:
        out.sender = event_get_int(entry, TEXT_EVENT_SENDER);
        out.length = clamp_text_length(event_get_int(entry, TEXT_EVENT_LENGTH));
        memcpy(out.text, entry.bytes + TEXT_EVENT_TEXT, (size_t)out.length);
        out.text[out.length] = 0;
        break;
    default:
        break;
    }
}

void net_event_to_log(EventEntry &entry, const NetEvent &in)
{
    memset(&entry, 0, sizeof entry);
    event_set_int(entry, EVENT_KIND, in.kind);
    switch (in.kind) {
    case EVENT_SLOT: {
        event_set_int(entry, SLOT_EVENT_SLOT, in.slot);
        event_set_int(entry, SLOT_EVENT_IN_USE, in.inUse);
        event_set_int(entry, SLOT_EVENT_TEAM, in.team);
        event_set_int(entry, SLOT_EVENT_SKELETON, in.skeleton);
        size_t n = strnlen(in.text, EVENT_NAME_CHARACTERS);
        memcpy(entry.bytes + SLOT_EVENT_NAME, in.text, n);
        break;
    }
    case EVENT_GOAL:
        event_set_int(entry, GOAL_EVENT_TEAM, in.team);
        event_set_int(entry, GOAL_EVENT_SCORER, in.scorer);
        event_set_int(entry, GOAL_EVENT_ASSIST, in.assister);
        break;
    case EVENT_TEXT: {
        int length = clamp_text_length(in.length);
        size_t n = strnlen(in.text, (size_t)length);
        event_set_int(entry, TEXT_EVENT_SENDER, in.sender);
        event_set_int(entry, TEXT_EVENT_LENGTH, (int32_t)n);
        memcpy(entry.bytes + TEXT_EVENT_TEXT, in.text, n);
        break;
    }
    default:
        break;
    }
}
