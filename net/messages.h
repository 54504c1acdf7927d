// Every datagram of the game protocol: one plain record per message, with a
// writer and a reader for each.
//
// A datagram is the 4 magic bytes "Skar" (added by net_begin_packet), a kind
// byte, then the message body. Writers append the kind byte and the body to a
// BitWriter; readers start just behind the kind byte (read it with
// read_message_kind and dispatch) and parse the body into the record.
//
// Reading a cut datagram: every field that could not be read keeps the value
// the record held, so a caller that wants "unread fields stay as they were"
// fills the record with its current values first. Readers return 1 when the
// whole message was read and 0 otherwise.
//
// Everything read is made safe to use as an index: names are cut to 31
// characters and terminated, slot numbers beyond the slot table read as -1
// (or end the event section), unknown body kinds mark the body free, unknown
// event kinds end the event section, a game mode beyond the known ones is
// not stored, and counts are checked.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"
#include "sim/rules/event_log.h"
#include "sim/skater/skater.h"
#include "sim/physics/vec_math.h"
#include "sim/physics/world.h"

constexpr int32_t protocol_version = 62;

enum MessageKind {
    MSG_INFO_QUERY = 0,
    MSG_INFO_REPLY = 1,
    MSG_JOIN_REQUEST = 2,
    MSG_CONTROL_INPUT = 4,
    MSG_SNAPSHOT = 5,
    MSG_MATCH_NOTICE = 6,
    MSG_LEAVE = 7,
    MSG_MASTER_HEARTBEAT = 32,
    MSG_MASTER_LIST = 33,
};

constexpr int NET_NAME_SIZE = 32;    // names on the wire: 31 characters + terminator
constexpr int CHAT_LINE_SIZE = 256;  // at most 255 characters + terminator
constexpr int EVENT_TEXT_SIZE = 64;  // text events: at most 63 characters + terminator
constexpr int EVENT_NAME_CHARACTERS = 31;
constexpr int MAX_EVENTS_PER_SNAPSHOT = 15;
constexpr int NET_SKELETON_COUNT = 16;      // only the first 16 skeletons travel
constexpr int BODY_HISTORY_SIZE = 256;      // snapshots remembered for delta coding
constexpr int MASTER_LIST_CAPACITY = 8192;  // a reply announcing this many or more is ignored

constexpr int BODY_POSITION_SCALE = 1024;       // quantised body positions: 1/1024 m
constexpr int32_t BODY_POSITION_MAX = 0x1ffff;  // 127.999 m
constexpr int BODY_POSITION_BITS = 17;

// ---- wire widths, beside the capacities they carry ----------------------------
// Event numbers (a snapshot's first event, a ControlInput's acknowledgement)
// travel whole: 16 bits cover the event log's ring, which wraps as they do.
constexpr int EVENT_INDEX_BITS = 16;
static_assert((1 << EVENT_INDEX_BITS) == EVENT_LOG_CAPACITY, "an event number names any entry of the log");
// A snapshot's event count: 4 bits hold the window of at most 15.
constexpr int EVENT_COUNT_BITS = 4;
static_assert(MAX_EVENTS_PER_SNAPSHOT <= (1 << EVENT_COUNT_BITS) - 1, "the event count fits its field");
// Player slot and skeleton indices in events: 6 bits, all ones meaning none
// where an index may be absent (write_index_bits). Every slot index is below
// 63. The skeleton table holds 64, so index 63 would read as none; it never
// travels because a skeleton in a slot event is a player slot's skater, only
// player slots get skaters during play (one each, at the lowest free index),
// so their indices stay below MAX_PLAYER_SLOTS.
constexpr int SLOT_INDEX_BITS = 6;
constexpr int SKELETON_INDEX_BITS = 6;
static_assert(MAX_PLAYER_SLOTS <= (1 << SLOT_INDEX_BITS) - 1, "every slot index differs from none");
static_assert(MAX_SKELETONS == 1 << SKELETON_INDEX_BITS, "the skeleton field spans the skeleton table");
static_assert(MAX_PLAYER_SLOTS < MAX_SKELETONS - 1, "player skaters never reach skeleton index 63");

// ---- small messages -------------------------------------------------------------

struct InfoQuery {
    int32_t version;
    int32_t queryTime;  // the querier's millisecond clock, echoed back
};

struct InfoReply {
    int32_t version;
    int32_t queryTime;
    int32_t playerCount;
    int32_t gameMode;  // 0 game, 1 skills, 2 practice; an unknown mode is not stored
    int32_t teamSize;
    char serverName[NET_NAME_SIZE];
};

struct JoinRequest {
    int32_t version;
    char playerName[NET_NAME_SIZE];
};

struct ControlInput {
    int32_t matchNumber;
    Command command;
    int32_t snapshotAck;  // last decoded snapshot number, -1 if none
    int32_t eventAck;     // 16 bits: next event not yet applied
    int32_t hasChat;
    int32_t chatSequence;  // 0..7
    int32_t chatLength;    // 0..255
    char chatText[CHAT_LINE_SIZE];
    // Set by the reader: 1 only when sequence, length and every character were
    // read. The reader clears chatText before reading the line.
    int32_t chatComplete;
};

struct MatchNotice {
    int32_t matchNumber;
};

struct NetAddress {
    uint32_t address;  // IPv4, host order
    uint16_t port;     // host order
};

struct MasterListReply {
    int32_t count;
    NetAddress entries[MASTER_LIST_CAPACITY];
};

// ---- snapshot ---------------------------------------------------------------------

struct SnapshotHeader {
    int32_t matchNumber;
    int32_t serverTick;
    int32_t gameOver;
    int32_t gameMode;
    int32_t redScore;
    int32_t blueScore;
    int32_t periodClock;
    int32_t goalPause;
    int32_t faceoffClock;
    int32_t period;
    int32_t chatEcho;  // 3 bits
    int32_t yourSlot;  // reads as -1 when beyond the slot table
};

// One skater as it travels: segment 0 whole (its centre 0 to just under
// 64 m), the others as joint angles.
using NetSkeleton = SkeletonPose;

// One body as it travels and as the body history keeps it: quantised integers.
struct NetBody {
    int32_t inUse;
    int32_t kind;         // BodyKind
    int32_t position[3];  // metres * 1024, 0..131071
    int32_t axisY;        // direction code of orientation row 1 (31 bits)
    int32_t axisZ;        // direction code of orientation row 2
};

// The bodies of the last 256 snapshots: entry s & 255 belongs to snapshot s.
struct BodyHistory {
    NetBody entries[BODY_HISTORY_SIZE][MAX_BODIES];
};

struct SnapshotWorld {
    int32_t snapshotNumber;
    int32_t baselineNumber;  // -1: every body travels raw
    NetSkeleton skeletons[NET_SKELETON_COUNT];
    NetBody bodies[MAX_BODIES];
};

// One entry of the event log (EventKind) as it travels. Slot event: slot, inUse, team,
// skeleton, text = name. Goal event: team, scorer, assister. Text event:
// sender, length, text.
struct NetEvent {
    int32_t kind;
    int32_t slot;
    int32_t inUse;
    int32_t team;
    int32_t skeleton;
    int32_t scorer;
    int32_t assister;
    int32_t sender;
    int32_t length;
    char text[EVENT_TEXT_SIZE];
};

struct SnapshotEvents {
    int32_t count;       // 0..15
    int32_t firstEvent;  // log index of events[0] (16 bits)
    NetEvent events[MAX_EVENTS_PER_SNAPSHOT];
};

// ---- writers: append the kind byte and the body ---------------------------------------

int write_info_query(BitWriter &w, const InfoQuery &m);
int write_info_reply(BitWriter &w, const InfoReply &m);
int write_join_request(BitWriter &w, const JoinRequest &m);
int write_control_input(BitWriter &w, const ControlInput &m);
// The world section delta-codes each body against history entry
// baselineNumber & 255 when baselineNumber is not -1 and that body was in use
// there.
int write_snapshot(BitWriter &w, const SnapshotHeader &header, const SnapshotWorld &world, const BodyHistory &history,
                   const SnapshotEvents &events);
int write_match_notice(BitWriter &w, const MatchNotice &m);
int write_leave(BitWriter &w);
int write_master_heartbeat(BitWriter &w);
int write_master_query(BitWriter &w);
// At most MASTER_LIST_CAPACITY - 1 entries are written.
int write_master_list_reply(BitWriter &w, const MasterListReply &m);

// ---- readers: start behind the kind byte --------------------------------------------

int read_message_kind(BitReader &r, int32_t &kind);
int read_info_query(BitReader &r, InfoQuery &m);
int read_info_reply(BitReader &r, InfoReply &m);
int read_join_request(BitReader &r, JoinRequest &m);
int read_control_input(BitReader &r, ControlInput &m);
// A snapshot is read in three steps so the caller can stop after the header
// (another match number, a stale server tick).
int read_snapshot_header(BitReader &r, SnapshotHeader &m);
// Fills `world` and stores every decoded body in history entry
// snapshotNumber & 255 (a body the datagram did not reach keeps its entry).
int read_snapshot_world(BitReader &r, SnapshotWorld &world, BodyHistory &history);
// events.count becomes the number of complete, well-formed events read; the
// section ends early at an unknown kind or an index beyond its table.
int read_snapshot_events(BitReader &r, SnapshotEvents &events);
int read_match_notice(BitReader &r, MatchNotice &m);
// Appends nothing for a negative count or one of MASTER_LIST_CAPACITY or more
// (m.count = 0, returns 0); otherwise m.count is the number of complete entries.
int read_master_list_reply(BitReader &r, MasterListReply &m);

// ---- the world records as they travel ---------------------------------------------------

// Position component in 1/1024 m, clamped to 0..131071 (NaN gives 0).
int32_t quantise_body_position(float metres);
// Fills the travelling form of a body (inUse 0 only clears the record).
void net_body_from_world(NetBody &out, const Body &body);
// Writes position, orientation (x axis rebuilt as normalise(y x z)) and, for
// the puck, its radius and half thickness into a world body. Kind and inUse too.
void net_body_to_world(Body &body, const NetBody &in);
void net_skeleton_from_world(NetSkeleton &out, const Skeleton &skeleton);
// A Snapshot header of the match variables as they stand (match number, tick,
// game over, mode, score, clocks, period); chatEcho and yourSlot are left to
// the caller.
void snapshot_header_from_match(SnapshotHeader &out);
// Between the travelling form of an event and an event_log entry.
void net_event_from_log(NetEvent &out, const EventEntry &entry);
void net_event_to_log(EventEntry &entry, const NetEvent &in);

// Bits the world section and the event encoding cost (for budgets and tests).
int net_body_cost(const NetBody &body, const NetBody *baseline);
int net_event_cost(const NetEvent &event);
