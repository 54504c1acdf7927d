// The replay file: one match as it was drawn, every second server tick.
//
// A file is the 8 magic bytes "RINKRPLY", a 16-bit little-endian format
// version, then records. Every record is a tag byte, a 32-bit little-endian
// payload length, the payload and a 32-bit FNV-1a checksum of tag, length and
// payload. A reader stops at the first record that does not fit the file, is
// longer than REPLAY_RECORD_MAX, has an unknown tag or a wrong checksum: what
// came before it still plays.
//
// Records, in the order they come:
//   'H' header: game version, date, server name, mode, match number, team
//       names and the players on the ice when the recording began;
//   'E' the event log entries appended since the last frame (slot changes,
//       goals, chat), ahead of the frame they belong to;
//   'K' keyframe: the whole drawn world, every value raw (every
//       REPLAY_KEYFRAME_TICKS ticks);
//   'D' delta frame: the drawn world coded against the frames before it;
//   'I' index, last: every keyframe (tick, file offset) and every goal (tick,
//       team, scorer). A file cut short has none; readers build their own.
//
// The drawn world is a table of integer channels: the match variables, then
// per skeleton (the 16 that travel) and per body a group whose channels are
// quantised as REPLAY_POSITION_SCALE, REPLAY_AXIS_SCALE and
// REPLAY_ANGLE_STEPS say. A delta frame codes each channel's difference to a
// prediction from the frames before (the last value, or the last value plus
// the last change, whichever has lately been nearer) with a Rice code whose
// parameter follows the channel's recent differences, so a still skater costs
// about a bit a channel. Encoder and decoder keep the same per-channel state,
// reset at every keyframe; a group that comes into use is sent raw.
#pragma once

#include <cstdint>

#include "common/host_role.h"
#include "net/bit_stream.h"
#include "net/messages.h"
#include "sim/physics/world.h"
#include "sim/rules/event_log.h"

constexpr char REPLAY_MAGIC[8] = {'R', 'I', 'N', 'K', 'R', 'P', 'L', 'Y'};
constexpr int REPLAY_MAGIC_SIZE = 8;
constexpr int32_t REPLAY_FORMAT_VERSION = 1;
constexpr int REPLAY_PREAMBLE_SIZE = REPLAY_MAGIC_SIZE + 2;  // magic and version
constexpr int REPLAY_RECORD_OVERHEAD = 9;                    // tag, length, checksum
constexpr int32_t REPLAY_RECORD_MAX = 1 << 16;               // longest payload
constexpr int32_t REPLAY_FRAME_TICKS = 2;                    // a frame every second tick
constexpr int32_t REPLAY_KEYFRAME_TICKS = 500;               // a keyframe every 5 s
constexpr int REPLAY_SKELETONS = NET_SKELETON_COUNT;
constexpr int REPLAY_TEAM_NAME_SIZE = 16;
constexpr int REPLAY_DATE_SIZE = 24;  // "2026-12-17T17:40:02Z"
constexpr int REPLAY_GAME_VERSION_SIZE = 16;

enum ReplayTag : uint8_t {
    REPLAY_TAG_HEADER = 'H',
    REPLAY_TAG_EVENTS = 'E',
    REPLAY_TAG_KEYFRAME = 'K',
    REPLAY_TAG_DELTA = 'D',
    REPLAY_TAG_INDEX = 'I',
};

// Quantisation of the drawn world.
constexpr int32_t REPLAY_POSITION_SCALE = BODY_POSITION_SCALE;  // 1/1024 m, as snapshots carry bodies
constexpr int32_t REPLAY_POSITION_MAX = BODY_POSITION_MAX;
constexpr int32_t REPLAY_AXIS_SCALE = 4096;  // orientation rows: components in 1/4096
constexpr int REPLAY_ANGLE_BITS = 13;        // joint angles: 8192 steps a turn
constexpr int32_t REPLAY_ANGLE_STEPS = 1 << REPLAY_ANGLE_BITS;

// Channels of the match group, of a skeleton group and of a body group.
enum ReplayMatchChannel {
    RM_PERIOD_CLOCK,
    RM_SCORE_RED,
    RM_SCORE_BLUE,
    RM_GOAL_PAUSE,
    RM_PERIOD,
    RM_GAME_OVER,
    RM_BREAK_CLOCK,
    RM_FACEOFF_CLOCK,
    RM_GAME_MODE,
    REPLAY_MATCH_CHANNELS
};
// Skeleton: slot, team, waist position (3), waist rows 1 and 2 (6), then the
// three joint angles of segments 1..14.
constexpr int RS_SLOT = 0, RS_TEAM = 1, RS_POSITION = 2, RS_AXIS_Y = 5, RS_AXIS_Z = 8, RS_ANGLES = 11;
constexpr int REPLAY_SKELETON_CHANNELS = RS_ANGLES + 3 * (SEGMENTS_PER_SKELETON - 1);
// Body: kind, position (3), rows 1 and 2 (6).
constexpr int RB_KIND = 0, RB_POSITION = 1, RB_AXIS_Y = 4, RB_AXIS_Z = 7;
constexpr int REPLAY_BODY_CHANNELS = 10;

// The drawn world of one frame, quantised.
struct ReplayWorld {
    int32_t tick;
    int32_t match[REPLAY_MATCH_CHANNELS];
    int32_t skeletonInUse[REPLAY_SKELETONS];
    int32_t skeletons[REPLAY_SKELETONS][REPLAY_SKELETON_CHANNELS];
    int32_t bodyInUse[MAX_BODIES];
    int32_t bodies[MAX_BODIES][REPLAY_BODY_CHANNELS];
};

// What a delta coder remembers of one channel.
struct ReplayChannelState {
    int32_t last;
    int32_t before;     // the value of the frame before `last`
    uint32_t error[2];  // recent size of the two predictions' misses, 1/16 steps
};

// Both sides of the delta code keep one of these, in step.
struct ReplayCoder {
    // Of the frame coded last: its tick and which groups were in use.
    struct {
        int32_t tick;
        int32_t skeletonInUse[REPLAY_SKELETONS];
        int32_t bodyInUse[MAX_BODIES];
    } previous;
    ReplayChannelState match[REPLAY_MATCH_CHANNELS];
    ReplayChannelState skeletons[REPLAY_SKELETONS][REPLAY_SKELETON_CHANNELS];
    ReplayChannelState bodies[MAX_BODIES][REPLAY_BODY_CHANNELS];
    int32_t primed;  // a keyframe has been coded
};

// ---- the world tables and the quantised world ----------------------------------

// Quantises the present world tables (skeletons 0..15, bodies, the match
// variables, tick_counter).
void replay_world_capture(ReplayWorld &out);
// Writes a quantised world into the world tables as a joined client's
// snapshot would: skeletons rebuilt from the waist and the joint angles,
// bodies placed, the match variables and tick_counter set.
void replay_world_apply(const ReplayWorld &world);
// The quantised forms, one procedure each so that a test compares with the
// same arithmetic.
int32_t replay_quantise_position(float metres);
int32_t replay_quantise_axis(float component);
int32_t replay_quantise_angle(float radians);

// ---- frames ---------------------------------------------------------------------

// A keyframe codes every value raw and resets the coder to it.
int replay_write_keyframe(BitWriter &w, ReplayCoder &coder, const ReplayWorld &world);
// A delta frame against the coder's state (which must be primed).
int replay_write_delta(BitWriter &w, ReplayCoder &coder, const ReplayWorld &world);
// Readers: 1 when the frame was read whole and well formed; on 0 the
// coder's state is undefined (seek from a keyframe again).
int replay_read_keyframe(BitReader &r, ReplayCoder &coder, ReplayWorld &world);
int replay_read_delta(BitReader &r, ReplayCoder &coder, ReplayWorld &world);

// ---- events ---------------------------------------------------------------------

constexpr int REPLAY_EVENTS_PER_RECORD = 255;
// One event log entry (its meaningful fields only).
int replay_write_event(BitWriter &w, const EventEntry &entry);
// 0 when cut short or not well formed (unknown kind, slot beyond the table).
int replay_read_event(BitReader &r, EventEntry &entry);

// ---- header ---------------------------------------------------------------------

constexpr int REPLAY_HEADER_PLAYERS = MAX_PLAYER_SLOTS;
struct ReplayPlayer {
    int32_t slot;
    int32_t team;
    char name[PLAYER_NAME_SIZE];
};
struct ReplayHeader {
    char gameVersion[REPLAY_GAME_VERSION_SIZE];  // "0.62a"
    int32_t protocolVersion;
    char date[REPLAY_DATE_SIZE];  // UTC, ISO 8601
    char serverName[SERVER_NAME_SIZE];
    int32_t gameMode;
    int32_t matchNumber;
    int32_t frameTicks;     // ticks between frames
    int32_t keyframeTicks;  // ticks between keyframes
    char teamNames[2][REPLAY_TEAM_NAME_SIZE];
    int32_t playerCount;
    ReplayPlayer players[REPLAY_HEADER_PLAYERS];
};

// The header of the match as it stands (the date given by the caller).
void replay_header_from_match(ReplayHeader &out, const char *date, const char *server_name);
int replay_write_header(BitWriter &w, const ReplayHeader &header);
int replay_read_header(BitReader &r, ReplayHeader &header);

// ---- records --------------------------------------------------------------------

uint32_t replay_checksum(const uint8_t *data, int32_t size);
// Checksum of a record: tag, the four length bytes, the payload.
uint32_t replay_record_checksum(uint8_t tag, const uint8_t *payload, int32_t length);
