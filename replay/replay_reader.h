// Reading a replay file: the whole file is taken into a fixed buffer and its
// records are walked once to find every frame, every event and every goal.
// Nothing the file says about itself is trusted: every length is checked
// against the bytes that are there, every record against its checksum, and
// the index at the end is not used (the walk finds the same). A file that
// ends early or breaks in the middle plays up to its last whole frame.
//
// Seeking decodes from the keyframe at or before the frame asked for, so any
// moment costs at most REPLAY_KEYFRAME_TICKS / REPLAY_FRAME_TICKS frames.
#pragma once

#include <cstdint>

#include "replay/replay_format.h"
#include "replay/replay_writer.h"

constexpr int64_t REPLAY_FILE_CAPACITY = int64_t(96) << 20;  // about 90 minutes of a full rink
constexpr int32_t REPLAY_FRAME_CAPACITY = 1 << 18;           // frames of one file (87 minutes)
constexpr int32_t REPLAY_EVENT_CAPACITY = EVENT_LOG_CAPACITY;

struct ReplayFrameEntry {
    uint32_t offset;     // the frame record's payload
    int32_t length;      // payload bytes
    int32_t tick;        // read from the record during the walk
    int32_t keyframe;    // frame index of the keyframe it is coded from
    int32_t eventsUpTo;  // events that belong to this frame and those before it
};

enum ReplayOpenResult {
    REPLAY_OPEN_OK = 0,
    REPLAY_OPEN_UNREADABLE = 1,  // the file cannot be read, or is larger than the buffer
    REPLAY_OPEN_FOREIGN = 2,     // not a replay file
    REPLAY_OPEN_VERSION = 3,     // a replay of another format version
    REPLAY_OPEN_BROKEN = 4,      // no whole header and keyframe
};

struct ReplayReader {
    uint8_t data[REPLAY_FILE_CAPACITY];
    int64_t size;
    int32_t formatVersion;
    ReplayHeader header;
    int32_t frameCount;
    ReplayFrameEntry frames[REPLAY_FRAME_CAPACITY];
    int32_t eventCount;
    EventEntry events[REPLAY_EVENT_CAPACITY];
    int32_t goalCount;
    ReplayIndexGoal goals[REPLAY_INDEX_GOALS];
    int32_t goalFrames[REPLAY_INDEX_GOALS];  // frame of each goal
    int32_t complete;                        // the walk reached the index record
    int64_t wholeBytes;                      // bytes of the records the walk took
    char error[REPLAY_ERROR_SIZE];           // one line saying why a file was refused
    // The frame decoded last.
    ReplayCoder coder;
    ReplayWorld world;
    int32_t current;  // frame index held in `world`, -1 none
};

extern ReplayReader replay_reader;

// Reads a file (or a copy of bytes) and walks its records.
ReplayOpenResult replay_open_file(ReplayReader &reader, const char *path);
ReplayOpenResult replay_open_bytes(ReplayReader &reader, const uint8_t *data, int64_t size);

// Decodes frame `index` into reader.world (from the frame held when it is
// the one before, otherwise from its keyframe). False, the frame being
// undecodable, leaves reader.current at -1.
bool replay_seek(ReplayReader &reader, int32_t index);
// The last frame whose tick is at or before `tick` (0 when none is).
int32_t replay_frame_at_tick(const ReplayReader &reader, int32_t tick);
// Ticks from the first frame to the last.
int32_t replay_length_ticks(const ReplayReader &reader);

// Puts the match as it stood at frame `index` into the tables a client draws
// and reads: the world (replay_world_apply), an event log holding every event
// up to that frame, applied as a joined client applies them (player slots,
// goal log, the message feed). Returns false when the frame cannot be decoded.
bool replay_show_frame(ReplayReader &reader, int32_t index);
