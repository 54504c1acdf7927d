/*
 * Turns the game's messages into bit streams and back: small query, join, input and notice
 * messages, the master list, and the snapshot with its header, world and event sections. A writer
 * puts a kind byte first; the caller takes that byte with read_message_kind and then picks the
 * matching reader, which starts right behind it. Flat records go through shared field tables, so
 * one list fixes both directions, while skeletons, bodies and chat have hand-written code whose
 * read and write order must be kept equal. Bodies travel as differences to an older snapshot held
 * in a BodyHistory, so both ends need the same baseline entry. The last part converts between live
 * match state or event log entries and the plain records that travel.
 */
#include "net/messages.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "net/codecs.h"
#include "sim/rules/match.h"

// ---- wire widths ------------------------------------------------------------------
// The small messages' and the snapshot header's numbers.
constexpr int PROTOCOL_VERSION_BITS = 8;
static_assert(protocol_version < (1 << PROTOCOL_VERSION_BITS), "the protocol number fits its field");
constexpr int PLAYER_COUNT_BITS = 8;  // an InfoReply's player count
static_assert(MAX_PLAYER_SLOTS < (1 << PLAYER_COUNT_BITS), "a full server's count fits its field");
constexpr int TEAM_SIZE_BITS = 4;  // an InfoReply's players a team
static_assert(TEAM_MAX_HIGHEST < (1 << TEAM_SIZE_BITS), "the largest team size fits its field");
constexpr int GAME_MODE_BITS = 4;  // a reader stores only the known modes
// Modes run from 0 to GAME_MODE_COUNT - 1, so a count of exactly 16 still fits 4 bits. The player
// count above is itself sent, which is why its check is a strict less-than.
static_assert(GAME_MODE_COUNT <= (1 << GAME_MODE_BITS), "every game mode fits its field");
// Chat lines are numbered 0..7 and the number wraps; a line is at most 255 characters.
constexpr int CHAT_SEQUENCE_BITS = 3;
constexpr int CHAT_LENGTH_BITS = 8;
static_assert(CHAT_LINE_SIZE - 1 < (1 << CHAT_LENGTH_BITS), "the longest chat line's length fits its field");
constexpr int SCORE_BITS = 8;
constexpr int CLOCK_BITS = 16;  // period clock, goal pause and faceoff clock, in ticks
static_assert(PERIOD_TICKS < (1 << CLOCK_BITS) && SKILLS_TICKS < (1 << CLOCK_BITS) &&
                  GOAL_PAUSE_TICKS < (1 << CLOCK_BITS) && FACEOFF_TICKS < (1 << CLOCK_BITS),
              "the clocks fit their fields");
constexpr int PERIOD_BITS = 8;
constexpr int OWN_SLOT_BITS = 8;  // a snapshot header's slot of its receiver
// The strict bound also keeps the all-ones code free. A slot of -1 travels as 255, which is then
// at least MAX_PLAYER_SLOTS, and FIELD_SLOT turns it back into -1 on reading.
static_assert(MAX_PLAYER_SLOTS < (1 << OWN_SLOT_BITS), "every slot index fits the receiver's slot field");
// The world section's body kind and the events' kind, team, text length and
// 7-bit characters.
constexpr int BODY_KIND_BITS = 2;
static_assert(BODY_VENDING_MACHINE < (1 << BODY_KIND_BITS), "every body kind fits its field");
constexpr int NET_EVENT_KIND_BITS = 6;
static_assert(EVENT_TEXT < (1 << NET_EVENT_KIND_BITS), "every event kind fits its field");
// Two bits leave the codes 2 and 3 over. Through FIELD_INDEX 3 reads back as -1; a 2 names no team
// and read_event refuses it.
constexpr int TEAM_BITS = 2;  // 0 Red, 1 Blue; all ones meaning none where a team may be absent
constexpr int EVENT_TEXT_LENGTH_BITS = 6;
static_assert(EVENT_TEXT_SIZE - 1 < (1 << EVENT_TEXT_LENGTH_BITS), "the longest event text's length fits its field");
constexpr int TEXT_CHARACTER_BITS = 7;

// ---- names and text ---------------------------------------------------------------

static int write_name_bytes(BitWriter &w, const char *name)
{
    char bytes[NET_NAME_SIZE];
    // The whole field is sent, so the bytes behind the name have to be zero rather than leftover
    // stack contents. The loop stops one short of the size, which leaves at least one terminator
    // in place.
    memset(bytes, 0, sizeof bytes);
    for (int i = 0; i < NET_NAME_SIZE - 1 && name[i] != 0; ++i)
        bytes[i] = name[i];
    return net_write_bytes(w, bytes, 1, NET_NAME_SIZE);
}

// Reads 32 name bytes; the stored name is cut to 31 characters and terminated.
static int read_name_bytes(BitReader &r, char *name)
{
    // Reading into a local first leaves `name` as it was when the datagram is cut. `name` must
    // have room for all NET_NAME_SIZE bytes, since the full field is copied whatever the length of
    // the text.
    char bytes[NET_NAME_SIZE];
    if (!net_read_bytes(r, bytes, 1, NET_NAME_SIZE))
        return 0;
    bytes[NET_NAME_SIZE - 1] = 0;
    memcpy(name, bytes, NET_NAME_SIZE);
    return 1;
}

// Call this first on a datagram. The read_... functions below expect the kind byte to be consumed
// already, although the write_... functions put it there themselves.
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

// Writes exactly `count` characters, padding with zeros once the text has ended or `available`
// bytes are used up, so the field's size depends on `count` alone. The top bit of a byte is
// dropped: 0xE9 travels as 0x69, the letter i.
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
        if (!net_write_bits(w, c & 0x7fu, TEXT_CHARACTER_BITS))
            return 0;
    }
    return 1;
}

// `text` needs room for count + 1 characters, because the terminator goes behind the last one
// read. On a short read the characters already taken stay in `text` and no terminator is added.
static int read_chars7(BitReader &r, char *text, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t c;
        if (!net_read_bits(r, c, TEXT_CHARACTER_BITS))
            return 0;
        text[i] = (char)c;
    }
    text[count] = 0;
    return 1;
}

// ---- field tables -----------------------------------------------------------------
// A message, or the head of one, that is a flat list of fields is written and
// read from one table: each entry is a field's place in the record and how it
// travels. Readers stop at the first field the datagram does not hold, so the
// fields behind it keep the values the record held.

enum FieldCoding : uint8_t {
    FIELD_BITS,         // int32_t: its low `width` bits, read back as an unsigned number
    FIELD_FLAG,         // int32_t: one bit, set when the field is not 0
    FIELD_INDEX,        // int32_t: `width` bits, all ones meaning -1 (write_index_bits)
    FIELD_INT32,        // int32_t: 4 whole bytes
    FIELD_FLOAT,        // float: 4 whole bytes
    FIELD_NAME,         // char[NET_NAME_SIZE]: whole bytes, read back cut to 31 characters
    FIELD_GAME_MODE,    // as FIELD_BITS; a mode beyond the known ones is not stored (it indexes label tables)
    FIELD_SLOT,         // as FIELD_BITS; a slot beyond the slot table reads as -1
    // Must stand before its FIELD_TEXT in a table. write_fields, read_fields and fields_cost each
    // carry the length forward in a local variable while they walk the entries in order.
    FIELD_TEXT_LENGTH,  // as FIELD_BITS, written cut to EVENT_TEXT_SIZE - 1
    FIELD_TEXT,         // char[EVENT_TEXT_SIZE]: `width` 7-bit characters, or with width 0 as
                        // many as the FIELD_TEXT_LENGTH before it; read back terminated
};

// One table row. The size serves the compile-time check in fields_fit alone; the run-time loops go
// by coding and width and never look at it.
struct WireField {
    size_t offset;
    size_t size;  // of the field in its record
    FieldCoding coding;
    int width;  // bits of a number, characters of a text; 0 where the coding fixes it
};

// The member may be a nested one such as command.turn, as offsetof and sizeof both accept it.
// declval is used unevaluated inside sizeof, so no record is ever built.
#define WIRE_FIELD(Record, member, coding, width)                                                                      \
    WireField { offsetof(Record, member), sizeof(std::declval<Record &>().member), coding, width }

// Brings a length into 0..EVENT_TEXT_SIZE - 1, leaving room for the terminator: -5 becomes 0.
// Writing, costing and the log conversions share it, so they agree on how long an event text is.
static int clamp_text_length(int length)
{
    if (length < 0)
        return 0;
    return length > EVENT_TEXT_SIZE - 1 ? EVENT_TEXT_SIZE - 1 : length;
}

// Whether every entry's coding fits the field it names.
template <size_t N> constexpr bool fields_fit(const WireField (&fields)[N])
{
    for (const WireField &f : fields) {
        // The check compares sizes, and a float and an int32_t both have 4 bytes. It therefore
        // catches a wrong member size or width but not a float listed as FIELD_INT32; that choice
        // has to be made with care by hand.
        switch (f.coding) {
        case FIELD_INT32:
        case FIELD_FLOAT:
        case FIELD_FLAG:
            if (f.size != 4 || f.width != 0)
                return false;
            break;
        case FIELD_NAME:
            if (f.size != NET_NAME_SIZE || f.width != 0)
                return false;
            break;
        case FIELD_TEXT:
            // Width 0 is allowed and means that the length comes from an earlier entry. The upper
            // bound leaves one character for the terminator that read_chars7 adds.
            if (f.size != EVENT_TEXT_SIZE || f.width < 0 || f.width > EVENT_TEXT_SIZE - 1)
                return false;
            break;
        default:
            // These codings hold numbers in an int32_t. With at most 31 bits, the largest raw
            // value is 2^31 - 1, so an unsigned field read back never turns negative.
            if (f.size != 4 || f.width < 1 || f.width > 31)
                return false;
            break;
        }
    }
    return true;
}

// Walks the table in order and stops at the first write that fails, so a return of 0 can leave
// part of the record in the stream. Values are fetched with memcpy because the record is known
// here just as raw bytes plus an offset.
static int write_fields(BitWriter &w, const void *record, const WireField *fields, int count)
{
    int32_t length = 0;  // of the text behind a FIELD_TEXT_LENGTH
    for (int i = 0; i < count; ++i) {
        const WireField &f = fields[i];
        const char *at = static_cast<const char *>(record) + f.offset;
        int32_t value;
        float real;
        int ok;
        switch (f.coding) {
        case FIELD_NAME:
            ok = write_name_bytes(w, at);
            break;
        case FIELD_TEXT:
            ok = write_chars7(w, at, f.width != 0 ? f.width : length, EVENT_TEXT_SIZE);
            break;
        case FIELD_FLOAT:
            memcpy(&real, at, sizeof real);
            ok = net_write_float(w, real);
            break;
        case FIELD_INT32:
            memcpy(&value, at, sizeof value);
            ok = net_write_int32(w, value);
            break;
        case FIELD_FLAG:
            memcpy(&value, at, sizeof value);
            ok = net_write_bits(w, value != 0 ? 1u : 0u, 1);
            break;
        case FIELD_INDEX:
            memcpy(&value, at, sizeof value);
            ok = write_index_bits(w, value, f.width);
            break;
        case FIELD_TEXT_LENGTH:
            memcpy(&value, at, sizeof value);
            length = clamp_text_length(value);
            ok = net_write_bits(w, (uint32_t)length, f.width);
            break;
        // FIELD_BITS, FIELD_GAME_MODE and FIELD_SLOT are written alike, as plain low bits. They
        // differ on reading, where unknown modes and slots are sorted out.
        default:
            memcpy(&value, at, sizeof value);
            ok = net_write_bits(w, (uint32_t)value, f.width);
            break;
        }
        if (!ok)
            return 0;
    }
    return 1;
}

// Inside the switch, `break` leads to the shared memcpy that stores `value`, while `continue`
// skips it. The name, text and float cases have stored their own data by then. A new int32_t
// coding has to end in `break`, or its value is lost.
static int read_fields(BitReader &r, void *record, const WireField *fields, int count)
{
    int32_t length = 0;  // of the text behind a FIELD_TEXT_LENGTH
    for (int i = 0; i < count; ++i) {
        const WireField &f = fields[i];
        char *at = static_cast<char *>(record) + f.offset;
        int32_t value;
        float real;
        switch (f.coding) {
        case FIELD_NAME:
            if (!read_name_bytes(r, at))
                return 0;
            continue;
        case FIELD_TEXT:
            if (!read_chars7(r, at, f.width != 0 ? f.width : length))
                return 0;
            continue;
        case FIELD_FLOAT:
            if (!net_read_float(r, real))
                return 0;
            memcpy(at, &real, sizeof real);
            continue;
        case FIELD_INT32:
            if (!net_read_int32(r, value))
                return 0;
            break;
        case FIELD_FLAG:
            if (!net_read_bits_int(r, value, 1))
                return 0;
            break;
        case FIELD_INDEX:
            if (!read_index_bits(r, value, f.width))
                return 0;
            break;
        case FIELD_GAME_MODE:
            if (!net_read_bits_int(r, value, f.width))
                return 0;
            // The bits have been consumed, so the following fields stay in step; the record simply
            // keeps the mode it held before.
            if (value >= GAME_MODE_COUNT)
                continue;
            break;
        case FIELD_SLOT:
            if (!net_read_bits_int(r, value, f.width))
                return 0;
            if (value >= MAX_PLAYER_SLOTS)
                value = -1;
            break;
        case FIELD_TEXT_LENGTH:
            if (!net_read_bits_int(r, value, f.width))
                return 0;
            length = value;
            break;
        default:
            if (!net_read_bits_int(r, value, f.width))
                return 0;
            break;
        }
        memcpy(at, &value, sizeof value);
    }
    return 1;
}

// Bits a table of bit fields costs (the whole-byte codings are not counted).
static int fields_cost(const void *record, const WireField *fields, int count)
{
    // Has to count what write_fields would write, including the same clamping of the text length,
    // since net_event_cost relies on it. Whole-byte codings add nothing here, so a table that uses
    // them gets a total that is too small.
    int bits = 0;
    int32_t length = 0;  // of the text behind a FIELD_TEXT_LENGTH
    for (int i = 0; i < count; ++i) {
        const WireField &f = fields[i];
        switch (f.coding) {
        case FIELD_FLAG:
            bits += 1;
            break;
        case FIELD_TEXT_LENGTH:
            memcpy(&length, static_cast<const char *>(record) + f.offset, sizeof length);
            length = clamp_text_length(length);
            bits += f.width;
            break;
        case FIELD_TEXT:
            bits += TEXT_CHARACTER_BITS * (f.width != 0 ? f.width : length);
            break;
        case FIELD_BITS:
        case FIELD_INDEX:
        case FIELD_GAME_MODE:
        case FIELD_SLOT:
            bits += f.width;
            break;
        default:
            break;
        }
    }
    return bits;
}

// Takes the entry count from the array type, so a table and its length can't drift apart. The
// event tables have different lengths and go through the pointer version with a stored count
// instead.
template <size_t N> static int write_fields(BitWriter &w, const void *record, const WireField (&fields)[N])
{
    return write_fields(w, record, fields, (int)N);
}

template <size_t N> static int read_fields(BitReader &r, void *record, const WireField (&fields)[N])
{
    return read_fields(r, record, fields, (int)N);
}

// ---- small messages -------------------------------------------------------------

constexpr WireField INFO_QUERY_FIELDS[] = {
    WIRE_FIELD(InfoQuery, version, FIELD_BITS, PROTOCOL_VERSION_BITS),
    WIRE_FIELD(InfoQuery, queryTime, FIELD_INT32, 0),
};

// The order of the rows is the order on the wire, so moving or inserting one changes the format
// for both ends. The version comes first and is stored as read; comparing it with protocol_version
// is left to the caller.
constexpr WireField INFO_REPLY_FIELDS[] = {
    WIRE_FIELD(InfoReply, version, FIELD_BITS, PROTOCOL_VERSION_BITS),
    WIRE_FIELD(InfoReply, queryTime, FIELD_INT32, 0),
    WIRE_FIELD(InfoReply, playerCount, FIELD_BITS, PLAYER_COUNT_BITS),
    WIRE_FIELD(InfoReply, gameMode, FIELD_GAME_MODE, GAME_MODE_BITS),
    WIRE_FIELD(InfoReply, teamSize, FIELD_BITS, TEAM_SIZE_BITS),
    WIRE_FIELD(InfoReply, serverName, FIELD_NAME, 0),
};

constexpr WireField JOIN_REQUEST_FIELDS[] = {
    WIRE_FIELD(JoinRequest, version, FIELD_BITS, PROTOCOL_VERSION_BITS),
    WIRE_FIELD(JoinRequest, playerName, FIELD_NAME, 0),
};

// The command, then the acknowledgements; the chat line follows when hasChat is set.
constexpr WireField CONTROL_INPUT_FIELDS[] = {
    WIRE_FIELD(ControlInput, matchNumber, FIELD_INT32, 0),
    WIRE_FIELD(ControlInput, command.stickTwist, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.turn, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.unusedAxis, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.forward, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.stickYaw, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.stickPitch, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.lookYaw, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.lookPitch, FIELD_FLOAT, 0),
    WIRE_FIELD(ControlInput, command.buttons, FIELD_INT32, 0),
    WIRE_FIELD(ControlInput, snapshotAck, FIELD_INT32, 0),
    WIRE_FIELD(ControlInput, eventAck, FIELD_BITS, EVENT_INDEX_BITS),
    WIRE_FIELD(ControlInput, hasChat, FIELD_FLAG, 0),
};

constexpr WireField MATCH_NOTICE_FIELDS[] = {
    WIRE_FIELD(MatchNotice, matchNumber, FIELD_INT32, 0),
};

// Two whole 32-bit numbers are followed by 1 + 4 + 8 + 8 + 3 * 16 + 8 + 3 + 8 = 88 bits, so the
// header takes 8 + 11 = 19 bytes. Changing a width alters that sum and where the next section
// begins.
constexpr WireField SNAPSHOT_HEADER_FIELDS[] = {
    WIRE_FIELD(SnapshotHeader, matchNumber, FIELD_INT32, 0),
    WIRE_FIELD(SnapshotHeader, serverTick, FIELD_INT32, 0),
    WIRE_FIELD(SnapshotHeader, gameOver, FIELD_BITS, 1),
    WIRE_FIELD(SnapshotHeader, gameMode, FIELD_GAME_MODE, GAME_MODE_BITS),
    WIRE_FIELD(SnapshotHeader, redScore, FIELD_BITS, SCORE_BITS),
    WIRE_FIELD(SnapshotHeader, blueScore, FIELD_BITS, SCORE_BITS),
    WIRE_FIELD(SnapshotHeader, periodClock, FIELD_BITS, CLOCK_BITS),
    WIRE_FIELD(SnapshotHeader, goalPause, FIELD_BITS, CLOCK_BITS),
    WIRE_FIELD(SnapshotHeader, faceoffClock, FIELD_BITS, CLOCK_BITS),
    WIRE_FIELD(SnapshotHeader, period, FIELD_BITS, PERIOD_BITS),
    WIRE_FIELD(SnapshotHeader, chatEcho, FIELD_BITS, CHAT_SEQUENCE_BITS),
    WIRE_FIELD(SnapshotHeader, yourSlot, FIELD_SLOT, OWN_SLOT_BITS),
};

// A new message table has to be added to this list by hand; nothing else checks that its widths
// and member sizes agree.
static_assert(fields_fit(INFO_QUERY_FIELDS) && fields_fit(INFO_REPLY_FIELDS) && fields_fit(JOIN_REQUEST_FIELDS) &&
                  fields_fit(CONTROL_INPUT_FIELDS) && fields_fit(MATCH_NOTICE_FIELDS) &&
                  fields_fit(SNAPSHOT_HEADER_FIELDS),
              "every field table entry fits its field");

int write_info_query(BitWriter &w, const InfoQuery &m)
{
    return write_kind(w, MSG_INFO_QUERY) && write_fields(w, &m, INFO_QUERY_FIELDS);
}

// Returns 0 when the datagram ends early, yet the fields read up to then are already in `m`. The
// other table-driven readers behave the same way.
int read_info_query(BitReader &r, InfoQuery &m) { return read_fields(r, &m, INFO_QUERY_FIELDS); }

int write_info_reply(BitWriter &w, const InfoReply &m)
{
    return write_kind(w, MSG_INFO_REPLY) && write_fields(w, &m, INFO_REPLY_FIELDS);
}

int read_info_reply(BitReader &r, InfoReply &m) { return read_fields(r, &m, INFO_REPLY_FIELDS); }

int write_join_request(BitWriter &w, const JoinRequest &m)
{
    return write_kind(w, MSG_JOIN_REQUEST) && write_fields(w, &m, JOIN_REQUEST_FIELDS);
}

int read_join_request(BitReader &r, JoinRequest &m) { return read_fields(r, &m, JOIN_REQUEST_FIELDS); }

// The chat tail is a 3-bit sequence, an 8-bit length and then the characters, sent just when
// hasChat is set. The length is cut to CHAT_LINE_SIZE - 1 before it is written, so the number on
// the wire and the bytes behind it agree.
int write_control_input(BitWriter &w, const ControlInput &m)
{
    int ok = write_kind(w, MSG_CONTROL_INPUT) && write_fields(w, &m, CONTROL_INPUT_FIELDS);
    if (!ok || !m.hasChat)
        return ok;
    int length = m.chatLength;
    if (length < 0)
        length = 0;
    if (length > CHAT_LINE_SIZE - 1)
        length = CHAT_LINE_SIZE - 1;
    return net_write_bits(w, (uint32_t)m.chatSequence, CHAT_SEQUENCE_BITS) &&
           net_write_bits(w, (uint32_t)length, CHAT_LENGTH_BITS) && net_write_bytes(w, m.chatText, 1, length);
}

int read_control_input(BitReader &r, ControlInput &m)
{
    // Cleared before anything can fail, so a leftover 1 from an earlier datagram can't make an
    // unread line count. When the chat tail is cut the function returns 0, but the command and
    // acknowledgements have been stored by then.
    m.chatComplete = 0;
    int ok = read_fields(r, &m, CONTROL_INPUT_FIELDS);
    if (!ok || !m.hasChat)
        return ok;
    // The line goes into a cleared buffer and counts only when read whole.
    memset(m.chatText, 0, sizeof m.chatText);
    // Sequence and length stay in locals until the text has arrived. A cut line therefore leaves
    // m.chatSequence and m.chatLength at their old values, with chatComplete at 0.
    int32_t sequence, length;
    if (!net_read_bits_int(r, sequence, CHAT_SEQUENCE_BITS) || !net_read_bits_int(r, length, CHAT_LENGTH_BITS))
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
    return write_kind(w, MSG_MATCH_NOTICE) && write_fields(w, &m, MATCH_NOTICE_FIELDS);
}

int read_match_notice(BitReader &r, MatchNotice &m) { return read_fields(r, &m, MATCH_NOTICE_FIELDS); }

int write_leave(BitWriter &w) { return write_kind(w, MSG_LEAVE); }
int write_master_heartbeat(BitWriter &w) { return write_kind(w, MSG_MASTER_HEARTBEAT); }
// Uses the same kind byte as write_master_list_reply, with nothing behind it. The kind alone does
// not tell a query from a reply, so the receiver has to know which of the two it expects.
int write_master_query(BitWriter &w) { return write_kind(w, MSG_MASTER_LIST); }

// The count is cut to MASTER_LIST_CAPACITY - 1 because read_master_list_reply refuses a count
// equal to the capacity. Both limits have to move together.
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
    // A count out of range refuses the whole reply before any entry is read, leaving m.count at 0.
    if (count < 0 || count >= MASTER_LIST_CAPACITY)
        return 0;
    for (int i = 0; i < count; ++i) {
        NetAddress a;
        // An entry is an address and a port read in two steps. If the address fits but the port
        // does not, restoring the copy moves the reader back to the start of that entry, so no
        // half-read entry is consumed.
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
    return write_fields(w, &m, SNAPSHOT_HEADER_FIELDS);
}

int read_snapshot_header(BitReader &r, SnapshotHeader &m) { return read_fields(r, &m, SNAPSHOT_HEADER_FIELDS); }

// ---- world section ------------------------------------------------------------------

static const int BODY_AXIS_BITS = DIRECTION_BITS;

// A free skeleton costs one bit. One in use sends its position, two axes and the angles from
// segment 1 on; segment 0 has no angles on the wire. The order must match read_skeleton.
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
    // Starting from a copy means that a free skeleton changes inUse alone and keeps its last pose.
    // Since `s` is assigned at the end, a cut datagram can't leave it with a new position and old
    // angles.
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

// Fixes the order of a body's five numbers: three position components, then two direction codes.
// BODY_VALUE_WIDTHS and the assignments at the end of read_body follow the same order.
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

// A body in use costs 1 + 2 bits and five delta integers. At the cheapest, with a 2-bit selector
// and 3 bits of difference for all five, that is 3 + 5 * 5 = 28 bits. A baseline body that was
// free does not count as one, and its values are not used.
static int write_body(BitWriter &w, const NetBody &b, const NetBody *baseline)
{
    if (!net_write_bits(w, b.inUse ? 1u : 0u, 1))
        return 0;
    if (!b.inUse)
        return 1;
    if (!net_write_bits(w, (uint32_t)b.kind, BODY_KIND_BITS))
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

// Mirrors write_body: the same in-use bit, kind and five deltas, with the same test for a usable
// baseline. A change to one has to be made in the other, or the estimate no longer matches what is
// written.
int net_body_cost(const NetBody &b, const NetBody *baseline)
{
    if (!b.inUse)
        return 1;
    int32_t values[5], bases[5] = {0, 0, 0, 0, 0};
    body_values(b, values);
    int has_baseline = baseline != nullptr && baseline->inUse;
    if (has_baseline)
        body_values(*baseline, bases);
    int bits = 1 + BODY_KIND_BITS;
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
        // The rest of `t` keeps what the caller put in, which is the body's previous state.
        t.inUse = 0;
        return 1;
    }
    int32_t kind;
    if (!net_read_bits_int(r, kind, BODY_KIND_BITS))
        return 0;
    int32_t bases[5] = {0, 0, 0, 0, 0};
    if (baseline != nullptr)
        body_values(*baseline, bases);
    // The five values are read whatever the kind was. Leaving early on an unknown kind would put
    // the reader out of step for the bodies behind it.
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
    // While this is 0 the other members mean nothing. When it is 1, `data` holds the encoding of
    // exactly the skeletons stored beside it.
    int valid;
    NetSkeleton skeletons[NET_SKELETON_COUNT];
    int32_t bits;
    // Room for the largest section, rounded up to whole bytes. A skeleton in use takes 1 + 3 * 26
    // + 2 * 31 = 141 bits before its angles, and the remaining 672 of the 813 are 14 segments of
    // three 16-bit angles. Changed widths or segment counts need a new number here.
    uint8_t data[(NET_SKELETON_COUNT * 813 + 7) / 8];
};
// One cache shared by all calls, holding the last section stored. It has no locking, so snapshots
// must not be written from two threads at once.
static SkeletonSectionCache skeleton_section;

static int write_skeleton_section(BitWriter &w, const NetSkeleton (&skeletons)[NET_SKELETON_COUNT])
{
    SkeletonSectionCache &c = skeleton_section;
    const int64_t room = ((int64_t)w.capacity - w.length) * 8;
    // The stored bytes can be copied just onto a byte boundary and with enough room left;
    // otherwise the section is encoded afresh below. memcmp sees padding and unused members too,
    // so the records should be built from zeroed memory, as net_skeleton_from_world does.
    if (w.bit == 0 && c.valid && c.bits <= room && memcmp(c.skeletons, skeletons, sizeof c.skeletons) == 0) {
        memcpy(w.data + w.length, c.data, (size_t)(c.bits + 7) / 8);
        // Moves the write position as if the bits had been written one by one. With 813 bits, 102
        // bytes are copied, the length grows by 101 and the bit position becomes 5, so the next
        // field continues inside the last copied byte.
        w.length += c.bits / 8;
        w.bit = c.bits % 8;
        return 1;
    }
    const int32_t start_length = w.length, start_bit = w.bit;
    for (int s = 0; s < NET_SKELETON_COUNT; ++s)
        if (!write_skeleton(w, skeletons[s]))
            return 0;
    // Measures the section from the two write positions. The bytes are captured right away, before
    // later fields fill up the last, partly used byte.
    const int64_t bits = ((int64_t)w.length - start_length) * 8 + w.bit - start_bit;
    // Dropped before the new contents are judged, so the cache is either filled completely or
    // marked empty. A failed write returns earlier and leaves the old entry, which still matches
    // its own skeletons.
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
    // A baseline number of -1 means none. The mask picks an entry by the low bits, which needs
    // BODY_HISTORY_SIZE to be a power of two. Numbers that lie BODY_HISTORY_SIZE apart share an
    // entry, so the caller has to choose a baseline that has not been overwritten.
    const NetBody *base =
        world.baselineNumber != -1 ? history.entries[world.baselineNumber & (BODY_HISTORY_SIZE - 1)] : nullptr;
    for (int b = 0; b < MAX_BODIES; ++b)
        if (!write_body(w, world.bodies[b], base ? &base[b] : nullptr))
            return 0;
    return 1;
}

// Besides filling `world`, this records the bodies in `history` under the snapshot's number, so
// that a later snapshot can use them as its baseline. Skeletons and bodies are committed one at a
// time: after a return of 0 the ones read before the cut are already stored.
int read_snapshot_world(BitReader &r, SnapshotWorld &world, BodyHistory &history)
{
    if (!net_read_int32(r, world.snapshotNumber) || !net_read_int32(r, world.baselineNumber))
        return 0;
    for (int s = 0; s < NET_SKELETON_COUNT; ++s)
        if (!read_skeleton(r, world.skeletons[s]))
            return 0;
    const NetBody *base =
        world.baselineNumber != -1 ? history.entries[world.baselineNumber & (BODY_HISTORY_SIZE - 1)] : nullptr;
    // The writer takes its history as const, so on the sending side the caller has to store the
    // sent bodies itself.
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

// An event's fields behind its kind, by EventKind.
constexpr WireField SLOT_EVENT_FIELDS[] = {
    WIRE_FIELD(NetEvent, slot, FIELD_BITS, SLOT_INDEX_BITS),
    WIRE_FIELD(NetEvent, inUse, FIELD_FLAG, 0),
    WIRE_FIELD(NetEvent, team, FIELD_INDEX, TEAM_BITS),
    WIRE_FIELD(NetEvent, skeleton, FIELD_INDEX, SKELETON_INDEX_BITS),
    WIRE_FIELD(NetEvent, text, FIELD_TEXT, EVENT_NAME_CHARACTERS),
};

// The team uses FIELD_BITS since a goal has to belong to one. A -1 would travel as 3 and be
// refused by read_event, whereas scorer and assister may be absent.
constexpr WireField GOAL_EVENT_FIELDS[] = {
    WIRE_FIELD(NetEvent, team, FIELD_BITS, TEAM_BITS),
    WIRE_FIELD(NetEvent, scorer, FIELD_INDEX, SLOT_INDEX_BITS),
    WIRE_FIELD(NetEvent, assister, FIELD_INDEX, SLOT_INDEX_BITS),
};

constexpr WireField TEXT_EVENT_FIELDS[] = {
    WIRE_FIELD(NetEvent, sender, FIELD_INDEX, SLOT_INDEX_BITS),
    WIRE_FIELD(NetEvent, length, FIELD_TEXT_LENGTH, EVENT_TEXT_LENGTH_BITS),
    WIRE_FIELD(NetEvent, text, FIELD_TEXT, 0),
};

static_assert(fields_fit(SLOT_EVENT_FIELDS) && fields_fit(GOAL_EVENT_FIELDS) && fields_fit(TEXT_EVENT_FIELDS),
              "every event field table entry fits its field");

struct EventFields {
    const WireField *fields;
    int count;
};

// Indexed by the event kind. A new kind needs a table here, a wider order check below and a case
// in read_event and in both log conversions.
constexpr EventFields EVENT_FIELDS[] = {
    {SLOT_EVENT_FIELDS, (int)std::size(SLOT_EVENT_FIELDS)},
    {GOAL_EVENT_FIELDS, (int)std::size(GOAL_EVENT_FIELDS)},
    {TEXT_EVENT_FIELDS, (int)std::size(TEXT_EVENT_FIELDS)},
};
static_assert(EVENT_SLOT == 0 && EVENT_GOAL == 1 && EVENT_TEXT == 2 && std::size(EVENT_FIELDS) == EVENT_TEXT + 1,
              "the event field tables stand in EventKind order");

static bool event_kind_known(int32_t kind) { return kind >= 0 && kind < (int32_t)std::size(EVENT_FIELDS); }

// An unknown kind travels alone.
static int write_event(BitWriter &w, const NetEvent &e)
{
    // The receiver can't know how long an unknown kind is, so read_event fails on it and the
    // events behind it are lost to the reader.
    if (!net_write_bits(w, (uint32_t)e.kind, NET_EVENT_KIND_BITS))
        return 0;
    if (!event_kind_known(e.kind))
        return 1;
    return write_fields(w, &e, EVENT_FIELDS[e.kind].fields, EVENT_FIELDS[e.kind].count);
}

// Gives the exact bits write_event would use. A goal takes 6 + 2 + 2 * SLOT_INDEX_BITS, and a text
// of 5 characters takes 6 + SLOT_INDEX_BITS + 6 + 35.
int net_event_cost(const NetEvent &e)
{
    if (!event_kind_known(e.kind))
        return NET_EVENT_KIND_BITS;
    return NET_EVENT_KIND_BITS + fields_cost(&e, EVENT_FIELDS[e.kind].fields, EVENT_FIELDS[e.kind].count);
}

static int slot_or_none_valid(int32_t slot) { return slot == -1 || (slot >= 0 && slot < MAX_PLAYER_SLOTS); }

// Reads one event into `e`; 0 when cut short or not well formed.
static int read_event(BitReader &r, NetEvent &e)
{
    memset(&e, 0, sizeof e);
    // Indices that the event's kind does not carry read as none rather than as slot, team or
    // skeleton 0.
    e.slot = e.team = e.skeleton = e.scorer = e.assister = e.sender = -1;
    if (!net_read_bits_int(r, e.kind, NET_EVENT_KIND_BITS))
        return 0;
    if (!event_kind_known(e.kind))
        return 0;  // unknown kind: its length is unknown, so nothing after it can be read
    if (!read_fields(r, &e, EVENT_FIELDS[e.kind].fields, EVENT_FIELDS[e.kind].count))
        return 0;
    switch (e.kind) {
    case EVENT_SLOT:
        // A slot event has no length field on the wire; its name is a fixed number of characters
        // padded with zeros, so the length is taken from the terminator.
        e.length = (int32_t)strlen(e.text);
        // The slot was read as an unsigned number and can't be negative. Team and skeleton may be
        // -1 for none, so testing the upper bounds is enough.
        return e.slot < MAX_PLAYER_SLOTS && e.team <= 1 && e.skeleton < MAX_SKELETONS;
    case EVENT_GOAL:
        // Two plain bits can hold 0 to 3, and this refuses 2 and 3.
        return e.team <= 1 && slot_or_none_valid(e.scorer) && slot_or_none_valid(e.assister);
    default:
        return slot_or_none_valid(e.sender);
    }
}

// Sends the count after cutting it to what a snapshot may hold, then the index of the first event
// cut to EVENT_INDEX_BITS, so that index wraps and has to be compared accordingly.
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
        // Raised after each complete event, so a section that is cut or holds a malformed event
        // still hands over the good ones before it, although the function returns 0.
        events.count = i + 1;
    }
    return 1;
}

// The reading side has to call read_message_kind, read_snapshot_header, read_snapshot_world and
// read_snapshot_events in this order on the same reader, because no section says where it starts.
// A return of 0 leaves an incomplete snapshot in the buffer.
int write_snapshot(BitWriter &w, const SnapshotHeader &header, const SnapshotWorld &world, const BodyHistory &history,
                   const SnapshotEvents &events)
{
    return write_kind(w, MSG_SNAPSHOT) && write_snapshot_header(w, header) && write_snapshot_world(w, world, history) &&
           write_snapshot_events(w, events);
}

// ---- world records ----------------------------------------------------------------------

int32_t quantise_body_position(float metres)
{
    // Scales in double, then truncates: a position between two steps goes to the lower one.
    // Negative values and NaN become 0, and values beyond the range become BODY_POSITION_MAX.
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
    // A code is 3 octant bits plus 14 steps of 2 bits, 31 in all, so it fits an int32_t without
    // touching the sign. Row 0 is not stored, as it follows from the other two.
    out.axisY = (int32_t)direction_encode(body.orientation.row[1], DIRECTION_BITS);
    out.axisZ = (int32_t)direction_encode(body.orientation.row[2], DIRECTION_BITS);
}

void net_body_to_world(Body &body, const NetBody &in)
{
    body.inUse = in.inUse ? 1 : 0;
    if (!in.inUse)
        return;
    body.kind = in.kind;
    // Undoes the scaling but not the truncation, so a position inside the range comes back up to
    // about one step lower than it was.
    const float step = 1.0f / (float)BODY_POSITION_SCALE;
    body.position = Vec3{(float)in.position[0] * step, (float)in.position[1] * step, (float)in.position[2] * step};
    direction_decode_pair(body.orientation.row[1], (uint32_t)in.axisY, body.orientation.row[2], (uint32_t)in.axisZ,
                          DIRECTION_BITS);
    Vec3 x;
    // The order of the operands matters: row 1 cross row 2 gives row 0 of a right-handed frame,
    // and swapping them would mirror the body. The result is normalised because the decoded axes
    // are rounded and may not be exactly perpendicular.
    vec3_cross(x, body.orientation.row[1], body.orientation.row[2]);
    vec3_normalize(body.orientation.row[0], x);
    // The size of a puck is not on the wire and is filled in here. Other kinds keep the radius and
    // half thickness the body already had.
    if (in.kind == BODY_PUCK) {
        body.radius = 0.125f;
        body.halfThickness = 0.04125f;
    }
}

// Copies the match state that is the same for all receivers. chatEcho and yourSlot are not
// touched, so the caller has to set them before writing the header.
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
    // Zeroing first gives all free skeletons the same bytes, whatever pose they last had. The
    // skeleton section cache compares these records bit for bit and would miss more often without
    // it.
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
        // Copies the fixed-size name and then forces a terminator at EVENT_NAME_CHARACTERS, so the
        // strlen below stops even if the log entry held none.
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
        // The logged length is brought into range before it sizes the copy, which leaves room for
        // the terminator written behind the text.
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
    // The zeroed entry supplies what the copies below leave out: they write just the characters,
    // and the bytes behind the name or text stay 0.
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
        // Stores the length up to the first zero character, not the one received. With in.length
        // 10 and the text "abc", n is 3, so the log's length and text agree.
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
