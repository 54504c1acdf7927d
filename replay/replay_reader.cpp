/*
 * Takes a replay file into memory, walks its records once into tables of frames, events and goals,
 * and then puts any chosen frame into the match tables. Opening comes first: it resets the reader,
 * checks magic and version, and lets walk_records fill the tables until a record is refused.
 * Seeking then decodes forward from a keyframe with the coder kept in the reader, and showing a
 * frame seeks, brings the event log up to that frame and applies the decoded world. Which events
 * the match tables hold is file-wide state, so readers that take turns make each other rebuild the
 * tables.
 */
#include "replay/replay_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/host_role.h"
#include "sim/rules/match.h"
#include "sim/rules/message_feed.h"

// The file buffer alone is 96 MB and lies inside the struct, so a reader belongs in static storage
// and not on a stack.
ReplayReader replay_reader;

namespace {

// Events applied to the tables by replay_show_frame, -1 when the tables hold
// none of this reader's (a new file, another process state).
int32_t events_shown = -1;
const ReplayReader *events_shown_by = nullptr;

uint32_t little_u32(const uint8_t *p)
{
    // Each byte is widened before its shift, since a top byte of 128 or more shifted by 24 would
    // overflow an int. Bytes 44, 1, 0, 0 give 44 + 256 = 300.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void fail(ReplayReader &reader, const char *format, int32_t value = 0)
{
    std::snprintf(reader.error, sizeof reader.error, format, value);
}

// One record in place: false when it does not fit, is too long or its
// checksum is wrong.
bool next_record(const ReplayReader &reader, int64_t at, uint8_t &tag, int64_t &payload, int32_t &length)
{
    // The nine fixed bytes must be there before the length among them may be read.
    if (at + REPLAY_RECORD_OVERHEAD > reader.size)
        return false;
    const uint8_t *p = reader.data + at;
    const uint32_t n = little_u32(p + 1);
    // The length is compared while still unsigned, so a huge value cannot turn negative, and the
    // sum is made in 64 bits so that it cannot wrap.
    if (n > (uint32_t)REPLAY_RECORD_MAX || at + REPLAY_RECORD_OVERHEAD + (int64_t)n > reader.size)
        return false;
    if (replay_record_checksum(p[0], p + 5, (int32_t)n) != little_u32(p + 5 + n))
        return false;
    tag = p[0];
    // For a record at offset 10 with 20 payload bytes, the payload starts at 15, the checksum at
    // 35 and the next record at 39.
    payload = at + 5;
    length = (int32_t)n;
    return true;
}

bool take_events(ReplayReader &reader, const uint8_t *payload, int32_t length)
{
    BitReader r;
    bit_reader_init(r, payload, length);
    int32_t tick, count;
    // The count is eight bits wide, so a record holds at most 255 events.
    if (!net_read_int32(r, tick) || !net_read_bits_int(r, count, 8))
        return false;
    for (int i = 0; i < count; i++) {
        if (reader.eventCount >= REPLAY_EVENT_CAPACITY)
            return false;
        EventEntry &e = reader.events[reader.eventCount];
        // The entry is read straight into the next free place and counted only once it is whole; a
        // failed read leaves a place that nothing refers to.
        if (!replay_read_event(r, e))
            return false;
        reader.eventCount++;
        // Goals beyond REPLAY_INDEX_GOALS are left out of the goal table, but their events stay in
        // the log.
        if (event_get_int(e, EVENT_KIND) == EVENT_GOAL && reader.goalCount < REPLAY_INDEX_GOALS) {
            reader.goals[reader.goalCount] =
                ReplayIndexGoal{tick, event_get_int(e, GOAL_EVENT_TEAM), event_get_int(e, GOAL_EVENT_SCORER),
                                event_get_int(e, GOAL_EVENT_ASSIST)};
            reader.goalFrames[reader.goalCount] = reader.frameCount;  // the frame that follows
            reader.goalCount++;
        }
    }
    return true;
}

bool take_frame(ReplayReader &reader, uint8_t tag, int64_t payload, int32_t length)
{
    if (reader.frameCount >= REPLAY_FRAME_CAPACITY)
        return false;
    int32_t tick = 0;
    if (tag == REPLAY_TAG_KEYFRAME) {
        BitReader r;
        bit_reader_init(r, reader.data + payload, length);
        // Only the tick is read here; the channels are decoded when replay_seek reaches the frame,
        // so a frame the walk accepts can still fail there.
        if (!net_read_int32(r, tick))
            return false;
    } else {
        if (reader.frameCount == 0)
            return false;  // a delta needs the frames before it
        // The tick follows the previous frame unless the frame says otherwise.
        BitReader r;
        bit_reader_init(r, reader.data + payload, length);
        uint32_t next, t = (uint32_t)reader.frames[reader.frameCount - 1].tick + REPLAY_FRAME_TICKS;
        // A set bit means the regular step: after tick 500 the frame is 502. A clear bit is
        // followed by the full 32-bit tick.
        if (!net_read_bits(r, next, 1) || (!next && !net_read_bits(r, t, 32)))
            return false;
        tick = (int32_t)t;
    }
    ReplayFrameEntry &f = reader.frames[reader.frameCount];
    f.offset = (uint32_t)payload;
    f.length = length;
    f.tick = tick;
    // A delta inherits the keyframe index of the frame before it. As the first frame has to be a
    // keyframe, the chain always ends at a real one.
    f.keyframe = tag == REPLAY_TAG_KEYFRAME ? reader.frameCount : reader.frames[reader.frameCount - 1].keyframe;
    // Events come ahead of their frame, so the running count already includes those that belong to
    // it. Events after the last whole frame are counted by no frame and are not shown.
    f.eventsUpTo = reader.eventCount;
    reader.frameCount++;
    return true;
}

void walk_records(ReplayReader &reader)
{
    int64_t at = REPLAY_PREAMBLE_SIZE;
    bool header = false;
    uint8_t tag;
    int64_t payload;
    int32_t length;
    while (next_record(reader, at, tag, payload, length)) {
        bool taken = false;
        if (!header) {
            BitReader r;
            bit_reader_init(r, reader.data + payload, length);
            // The first record has to be the header; a second header further on matches no branch
            // below and ends the walk.
            taken = tag == REPLAY_TAG_HEADER && replay_read_header(r, reader.header);
            header = taken;
        } else if (tag == REPLAY_TAG_EVENTS) {
            taken = take_events(reader, reader.data + payload, length);
        } else if (tag == REPLAY_TAG_KEYFRAME || tag == REPLAY_TAG_DELTA) {
            taken = take_frame(reader, tag, payload, length);
        } else if (tag == REPLAY_TAG_INDEX) {
            reader.complete = 1;
            taken = true;
        }
        if (!taken)
            break;
        at = payload + length + 4;
        // Moved on only after a record is taken, so it marks the end of the last good record and
        // stays 0 when there is none.
        reader.wholeBytes = at;
        if (reader.complete)
            break;
    }
    if (!header)
        reader.frameCount = 0;
}

}  // namespace

ReplayOpenResult replay_open_bytes(ReplayReader &reader, const uint8_t *data, int64_t size)
{
    std::memset(reader.error, 0, sizeof reader.error);
    reader.size = 0;
    reader.frameCount = 0;
    reader.eventCount = 0;
    reader.goalCount = 0;
    reader.complete = 0;
    reader.wholeBytes = 0;
    reader.current = -1;
    reader.coder.primed = 0;
    // The same reader may now hold another file, and its address alone would not tell
    // replay_show_frame that the events already applied are stale.
    if (&reader == events_shown_by)
        events_shown = -1;
    // Checked before the copy, because the buffer holds no more than the capacity.
    // replay_open_file passes capacity + 1 to end up here.
    if (size < 0 || size > REPLAY_FILE_CAPACITY) {
        fail(reader, "larger than %d MB, the most a replay can be", (int32_t)(REPLAY_FILE_CAPACITY >> 20));
        return REPLAY_OPEN_UNREADABLE;
    }
    // replay_open_file has already read into reader.data, and memcpy must not be given overlapping
    // ranges.
    if (size > 0 && data != reader.data)
        std::memcpy(reader.data, data, (size_t)size);
    reader.size = size;
    if (size < REPLAY_MAGIC_SIZE || std::memcmp(reader.data, REPLAY_MAGIC, REPLAY_MAGIC_SIZE) != 0) {
        fail(reader, "not a replay file");
        return REPLAY_OPEN_FOREIGN;
    }
    if (size < REPLAY_PREAMBLE_SIZE) {
        fail(reader, "a replay file cut short before its header");
        return REPLAY_OPEN_BROKEN;
    }
    reader.formatVersion = reader.data[REPLAY_MAGIC_SIZE] | (reader.data[REPLAY_MAGIC_SIZE + 1] << 8);
    if (reader.formatVersion != REPLAY_FORMAT_VERSION) {
        std::snprintf(reader.error, sizeof reader.error,
                      "a replay of format version %d; this program reads format version %d", reader.formatVersion,
                      REPLAY_FORMAT_VERSION);
        return REPLAY_OPEN_VERSION;
    }
    walk_records(reader);
    if (reader.frameCount == 0) {
        fail(reader, "a broken replay: no whole header and keyframe");
        return REPLAY_OPEN_BROKEN;
    }
    return REPLAY_OPEN_OK;
}

ReplayOpenResult replay_open_file(ReplayReader &reader, const char *path)
{
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        // Only the error text changes here, so whatever the reader held before can still be
        // played.
        std::snprintf(reader.error, sizeof reader.error, "cannot open the file: %s", std::strerror(errno));
        return REPLAY_OPEN_UNREADABLE;
    }
    // One byte more than fits tells a file that is too large.
    const size_t n = std::fread(reader.data, 1, (size_t)REPLAY_FILE_CAPACITY, f);
    // fgetc gives EOF for a read error as well as for the end, hence the separate ferror test.
    const bool more = std::fgetc(f) != EOF;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        fail(reader, "cannot read the file");
        return REPLAY_OPEN_UNREADABLE;
    }
    return replay_open_bytes(reader, reader.data, more ? REPLAY_FILE_CAPACITY + 1 : (int64_t)n);
}

bool replay_seek(ReplayReader &reader, int32_t index)
{
    if (index < 0 || index >= reader.frameCount) {
        reader.current = -1;
        return false;
    }
    if (reader.current == index)
        return true;
    const ReplayFrameEntry &target = reader.frames[index];
    int32_t from = target.keyframe;
    // With keyframe 250 and frame 255 held, a seek to 260 decodes 256 to 260. A seek back to 252
    // starts again at 250, as deltas only run forward.
    if (reader.current >= from && reader.current < index)
        from = reader.current + 1;  // go on from the frame held
    for (int32_t i = from; i <= index; i++) {
        const ReplayFrameEntry &f = reader.frames[i];
        BitReader r;
        bit_reader_init(r, reader.data + f.offset, f.length);
        const bool key = f.keyframe == i;
        if (!(key ? replay_read_keyframe(r, reader.coder, reader.world)
                  : replay_read_delta(r, reader.coder, reader.world))) {
            // The coder is in an undefined state after a failed read, so no later seek may go on
            // from it.
            reader.current = -1;
            return false;
        }
        reader.current = i;
    }
    return true;
}

int32_t replay_frame_at_tick(const ReplayReader &reader, int32_t tick)
{
    // A binary search, which relies on ticks that rise with the frame index. An empty reader gives
    // 0, an index that replay_seek refuses.
    int32_t low = 0, high = reader.frameCount - 1;
    if (high < 0 || reader.frames[0].tick >= tick)
        return 0;
    while (low < high) {
        // Rounded up so that the range always shrinks: with low 3 and high 4, rounding down would
        // pick 3 again and never finish.
        const int32_t mid = low + (high - low + 1) / 2;
        if (reader.frames[mid].tick <= tick)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

int32_t replay_length_ticks(const ReplayReader &reader)
{
    if (reader.frameCount == 0)
        return 0;
    return reader.frames[reader.frameCount - 1].tick - reader.frames[0].tick;
}

bool replay_show_frame(ReplayReader &reader, int32_t index)
{
    // Decoding comes before any table is touched, so a frame that fails leaves the shown match as
    // it was.
    if (!replay_seek(reader, index))
        return false;
    const int32_t wanted = reader.frames[index].eventsUpTo;
    if (events_shown_by != &reader || events_shown < 0 || events_shown > wanted) {
        // Back in time: the tables start empty and take the events again.
        for (PlayerSlot &p : player_slots) {
            std::memset(&p, 0, sizeof p);
            p.skeleton = -1;
            p.team = -1;
        }
        goal_count = 0;
        feed_clear();
        event_log_clear();
        events_shown = 0;
        events_shown_by = &reader;
    }
    host_role.hosting = false;
    host_role.dedicated = false;
    // Going forward appends just the events since the last shown frame: with 12 shown and 15
    // wanted, entries 12, 13 and 14.
    for (; events_shown < wanted; events_shown++)
        event_log_append() = reader.events[events_shown];
    apply_events(host_rules_side());
    replay_world_apply(reader.world);
    match_number = reader.header.matchNumber;
    return true;
}
