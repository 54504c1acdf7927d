/*
 * Records the running match to disk, one file per match, through a memory buffer.
 * replay_record_start only prepares the directory; after that the tick and snapshot entry points
 * add frames, and a file is begun once a skater is on the ice. Each frame writes the new events
 * first and then a keyframe or a delta, every record passing through the shared payload area into
 * the buffer. The disk file is made only when the match has lasted long enough or the buffer is
 * full. A change of match number or a stop writes the index and closes the file, and an I/O error
 * switches recording off.
 */
#include "replay/replay_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/host_role.h"
#include "sim/rules/match.h"

ReplayRecorder replay_recorder = {};

namespace {

// No file is open before the first start.
struct RecorderClosed {
    // Zero is a valid descriptor, so the zeroed recorder would seem to have a file; throughout
    // this code a negative fd means none has been made.
    RecorderClosed() { replay_recorder.fd = -1; }
} recorder_closed;

void stop_with_error(ReplayRecorder &r, const char *what, int error_number)
{
    // The path names the failing file once a match has begun; before that it is empty and the
    // directory is named instead.
    std::snprintf(r.error, sizeof r.error, "%s %s: %s", what, r.path[0] ? r.path : r.directory,
                  std::strerror(error_number));
    std::fprintf(stderr, "replay recording stopped: %s\n", r.error);
    if (r.fd >= 0)
        close(r.fd);
    r.fd = -1;
    r.open = 0;
    // With this cleared the tick entry points return at once, until replay_record_start is called
    // again.
    r.enabled = 0;
}

bool write_all(int fd, const uint8_t *data, int64_t size, int &error_number)
{
    while (size > 0) {
        // write may take fewer bytes than asked: if 400 of 1000 go out, the next turn sends the
        // remaining 600. A call interrupted by a signal is simply repeated.
        const ssize_t n = write(fd, data, (size_t)size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_number = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Makes the match's file; false, recording stopped, when it cannot be made.
bool create_file(ReplayRecorder &r)
{
    // An existing file of the same name is emptied, and the descriptor is not passed on to
    // programs started by exec.
    r.fd = open(r.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (r.fd < 0) {
        stop_with_error(r, "cannot create", errno);
        return false;
    }
    r.filesWritten += 1;
    return true;
}

// The buffer to the file. Until the match has lasted REPLAY_SHORTEST_TICKS
// it stays in the buffer, unless `must` (the buffer is full, or the match
// ends long enough).
bool flush(ReplayRecorder &r, bool must)
{
    if (!r.open)
        return false;
    if (r.fd < 0) {
        // Holding the bytes back counts as success, so true does not mean that anything reached
        // the disk. The age is measured to the tick of the world captured last.
        if (!must && r.world.tick - r.firstTick < REPLAY_SHORTEST_TICKS)
            return true;
        if (!create_file(r))
            return false;
    }
    if (r.buffered == 0)
        return true;
    int error_number = 0;
    if (!write_all(r.fd, r.buffer, r.buffered, error_number)) {
        stop_with_error(r, "cannot write", error_number);
        return false;
    }
    // Emptied only after the whole buffer has been written.
    r.buffered = 0;
    return true;
}

// Adds one record (tag, length, payload, checksum) to the buffer.
bool append_record(ReplayRecorder &r, uint8_t tag, const uint8_t *payload, int32_t length)
{
    if (!r.open || length < 0 || length > REPLAY_RECORD_MAX)
        return false;
    // A record is never split across the buffer's end: if it does not fit, the buffer goes out
    // first, which makes the file even for a short match.
    if (r.buffered + length + REPLAY_RECORD_OVERHEAD > REPLAY_WRITE_BUFFER && !flush(r, true))
        return false;
    uint8_t *out = r.buffer + r.buffered;
    const uint32_t sum = replay_record_checksum(tag, payload, length);
    out[0] = tag;
    for (int i = 0; i < 4; i++) {
        // Length and checksum are both stored low byte first, the checksum right behind the
        // payload. A length of 300 becomes 44, 1, 0, 0.
        out[1 + i] = (uint8_t)((uint32_t)length >> (8 * i));
        out[5 + length + i] = (uint8_t)(sum >> (8 * i));
    }
    std::memcpy(out + 5, payload, (size_t)length);
    r.buffered += length + REPLAY_RECORD_OVERHEAD;
    // Unlike buffered, this is not reset by a flush, so it is the file offset of the next record.
    r.fileBytes += length + REPLAY_RECORD_OVERHEAD;
    return true;
}

void begin_payload(ReplayRecorder &r, BitWriter &w) { bit_writer_init(w, r.payload, REPLAY_RECORD_MAX); }

bool end_payload(ReplayRecorder &r, BitWriter &w, uint8_t tag, int ok)
{
    if (!ok)
        return false;  // larger than a record can be: left out
    // Bits still held by the writer have to reach the payload before its length is used.
    bit_writer_flush(w);
    return append_record(r, tag, r.payload, w.length);
}

void utc_stamps(char *date, int date_size, char *name_stamp, int name_size)
{
    const std::time_t now = std::time(nullptr);
    std::tm t;
    gmtime_r(&now, &t);
    std::strftime(date, (size_t)date_size, "%Y-%m-%dT%H:%M:%SZ", &t);
    // Fixed-width fields from year to second make the text order of names their time order, which
    // replay_list_directory sorts by and pruning depends on.
    std::strftime(name_stamp, (size_t)name_size, "%Y%m%d-%H%M%S", &t);
}

// A new match to record: its name, preamble and header, in the buffer.
void begin_file(ReplayRecorder &r)
{
    char date[REPLAY_DATE_SIZE], stamp[20];
    utc_stamps(date, sizeof date, stamp, sizeof stamp);
    // A match numbered 3 begun at 17:40:02 on 17 December 2026 gets a name starting
    // 20261217-174002-m3.
    std::snprintf(r.path, sizeof r.path, "%s/%s-m%d%s", r.directory, stamp, match_number, REPLAY_FILE_SUFFIX);
    r.open = 1;
    r.fd = -1;
    r.matchNumber = match_number;
    r.firstTick = tick_counter;
    r.buffered = 0;
    r.fileBytes = 0;
    // Counting from zero puts the log as it already stands into the first event records, so a
    // recording begun in mid-match still has the earlier slot changes and goals.
    r.eventsRecorded = 0;
    r.keyframeCount = 0;
    r.goalCount = 0;
    // An unprimed coder makes the first frame a keyframe, without which a reader could decode no
    // delta.
    r.coder.primed = 0;
    r.nextKeyframeTick = tick_counter;
    uint8_t preamble[REPLAY_PREAMBLE_SIZE];
    std::memcpy(preamble, REPLAY_MAGIC, REPLAY_MAGIC_SIZE);
    preamble[REPLAY_MAGIC_SIZE] = (uint8_t)REPLAY_FORMAT_VERSION;
    preamble[REPLAY_MAGIC_SIZE + 1] = (uint8_t)(REPLAY_FORMAT_VERSION >> 8);
    std::memcpy(r.buffer, preamble, sizeof preamble);
    r.buffered = REPLAY_PREAMBLE_SIZE;
    r.fileBytes = REPLAY_PREAMBLE_SIZE;
    static ReplayHeader header;
    replay_header_from_match(header, date, r.serverName);
    BitWriter w;
    begin_payload(r, w);
    end_payload(r, w, REPLAY_TAG_HEADER, replay_write_header(w, header));
}

bool any_skater()
{
    // Only the skeletons that a replay carries are looked at; one in use is enough to begin a
    // file.
    for (int k = 0; k < REPLAY_SKELETONS; k++)
        if (skeletons[k].inUse)
            return true;
    return false;
}

// The entries appended to the event log since the last frame, in records of
// at most REPLAY_EVENTS_PER_RECORD.
void record_events(ReplayRecorder &r)
{
    // A failed flush inside the loop clears open, which ends it.
    while (r.open && r.eventsRecorded != event_count) {
        BitWriter w;
        begin_payload(r, w);
        // The counters wrap at 16 bits, and so does their difference: from 65534 to 3 gives 5
        // entries. A backlog of 600 is written as 255, 255 and 90.
        int count = (uint16_t)(event_count - r.eventsRecorded);
        if (count > REPLAY_EVENTS_PER_RECORD)
            count = REPLAY_EVENTS_PER_RECORD;
        int ok = net_write_int32(w, tick_counter) && net_write_bits(w, (uint32_t)count, 8);
        for (int i = 0; ok && i < count; i++) {
            const EventEntry &e = event_log[(uint16_t)(r.eventsRecorded + i)];
            ok = replay_write_event(w, e);
            // These goals are gathered for the index record and carry the tick of the frame that
            // follows.
            if (event_get_int(e, EVENT_KIND) == EVENT_GOAL && r.goalCount < REPLAY_INDEX_GOALS)
                r.goals[r.goalCount++] =
                    ReplayIndexGoal{tick_counter, event_get_int(e, GOAL_EVENT_TEAM),
                                    event_get_int(e, GOAL_EVENT_SCORER), event_get_int(e, GOAL_EVENT_ASSIST)};
        }
        r.eventsRecorded = (uint16_t)(r.eventsRecorded + count);
        end_payload(r, w, REPLAY_TAG_EVENTS, ok);
    }
}

void record_frame(ReplayRecorder &r)
{
    replay_world_capture(r.world);
    BitWriter w;
    begin_payload(r, w);
    // The signed difference also works when a frame misses the exact tick: with the next keyframe
    // due at 1500, tick 1498 gives -2 and a delta, 1503 gives 3 and a keyframe.
    const bool key = !r.coder.primed || (int32_t)(tick_counter - r.nextKeyframeTick) >= 0;
    if (key) {
        // Keyframes past the table's end are still written, only not listed in the index.
        if (r.keyframeCount < REPLAY_INDEX_KEYFRAMES) {
            r.keyframeTicks[r.keyframeCount] = tick_counter;
            // Taken before the record is appended, so it points at the keyframe's tag byte and not
            // at its payload.
            r.keyframeOffsets[r.keyframeCount] = (uint32_t)r.fileBytes;
            r.keyframeCount++;
        }
        // Counted from this frame and not from the tick that was due: a keyframe at 1503 puts the
        // next at 2003.
        r.nextKeyframeTick = tick_counter + REPLAY_KEYFRAME_TICKS;
        // Everything before a keyframe goes to the file: a cut file plays to here.
        if (end_payload(r, w, REPLAY_TAG_KEYFRAME, replay_write_keyframe(w, r.coder, r.world)))
            flush(r, false);
        return;
    }
    // Until the file is made, every frame asks whether the match is long enough.
    if (end_payload(r, w, REPLAY_TAG_DELTA, replay_write_delta(w, r.coder, r.world)) && r.fd < 0)
        flush(r, false);
}

// A frame of the world tables as they stand (the match's file begun when needed).
void record_now(ReplayRecorder &r)
{
    if (r.open && r.matchNumber != match_number)
        replay_record_close_file();
    if (!r.open) {
        if (!any_skater())
            return;
        begin_file(r);
    }
    // Events go first because a reader credits a frame with the events read before it; the other
    // way round they would show one frame late.
    record_events(r);
    // Writing the events may have failed and closed the recording.
    if (r.open)
        record_frame(r);
}

int32_t dir_entry_is_replay(const char *name)
{
    const size_t n = std::strlen(name), s = std::strlen(REPLAY_FILE_SUFFIX);
    // The name has to be longer than the suffix, so a file named just like the suffix does not
    // count.
    return n > s && std::strcmp(name + n - s, REPLAY_FILE_SUFFIX) == 0;
}

}  // namespace

int replay_write_index(BitWriter &w, const ReplayRecorder &r)
{
    // Layout: the keyframe count with a tick and offset for each, the goal count with four numbers
    // for each, then the last tick and the score. The first write that fails ends it, and the
    // index is then left out.
    int ok = net_write_int32(w, r.keyframeCount);
    for (int i = 0; ok && i < r.keyframeCount; i++)
        ok = net_write_int32(w, r.keyframeTicks[i]) && net_write_uint32(w, r.keyframeOffsets[i]);
    ok = ok && net_write_int32(w, r.goalCount);
    for (int i = 0; ok && i < r.goalCount; i++)
        ok = net_write_int32(w, r.goals[i].tick) && net_write_int32(w, r.goals[i].team) &&
             net_write_int32(w, r.goals[i].scorer) && net_write_int32(w, r.goals[i].assist);
    return ok && net_write_int32(w, r.world.tick) && net_write_int32(w, r.world.match[RM_SCORE_RED]) &&
           net_write_int32(w, r.world.match[RM_SCORE_BLUE]);
}

bool replay_record_start(const char *directory, int32_t keep)
{
    ReplayRecorder &r = replay_recorder;
    // Done before the directory and keep count are replaced, since closing the old file still
    // prunes by them.
    if (r.open)
        replay_record_stop();
    std::memset(r.path, 0, sizeof r.path);
    std::memset(r.error, 0, sizeof r.error);
    std::snprintf(r.directory, sizeof r.directory, "%s", directory);
    // Zero keeps every file; a negative count is treated the same.
    r.keep = keep < 0 ? 0 : keep;
    std::snprintf(r.serverName, sizeof r.serverName, "%s", host_role.serverName);
    r.fd = -1;
    r.open = 0;
    r.enabled = 0;
    // mkdir makes only the last part of the path. An existing entry is accepted here, and the stat
    // below makes sure that it is a directory.
    if (mkdir(directory, 0755) != 0 && errno != EEXIST) {
        stop_with_error(r, "cannot make", errno);
        return false;
    }
    struct stat st;
    if (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) {
        stop_with_error(r, "not a directory:", ENOTDIR);
        return false;
    }
    r.enabled = 1;
    return true;
}

void replay_record_server_name(const char *name)
{
    // The name is copied into the header when a file begins, so a change shows from the next
    // match's file on.
    std::snprintf(replay_recorder.serverName, sizeof replay_recorder.serverName, "%s", name);
}

void replay_record_close_file()
{
    ReplayRecorder &r = replay_recorder;
    if (!r.open)
        return;
    // A match this short whose file was already made, by a full buffer, is finished like any
    // other.
    if (r.fd < 0 && r.world.tick - r.firstTick < REPLAY_SHORTEST_TICKS) {
        r.open = 0;  // almost nothing happened: no file
        return;
    }
    // After a match reset the log holds the next match's events.
    if (r.matchNumber == match_number)
        record_events(r);
    BitWriter w;
    begin_payload(r, w);
    end_payload(r, w, REPLAY_TAG_INDEX, replay_write_index(w, r));
    // Forced, as deltas since the last keyframe may still be waiting in the buffer.
    if (flush(r, true)) {
        close(r.fd);
        r.fd = -1;
        r.open = 0;
    }
    // Pruning comes after the close, so the file just finished is among those counted.
    if (r.keep > 0)
        replay_prune_directory(r.directory, r.keep);
}

void replay_record_tick()
{
    ReplayRecorder &r = replay_recorder;
    if (!r.enabled)
        return;
    // Tested before the tick is checked for a frame, so an ended match is closed even on a tick
    // that records nothing.
    if (r.open && r.matchNumber != match_number)
        replay_record_close_file();
    if (tick_counter % REPLAY_FRAME_TICKS != 0)
        return;
    record_now(r);
}

void replay_record_received()
{
    ReplayRecorder &r = replay_recorder;
    if (!r.enabled)
        return;
    // A snapshot of a tick already recorded, or of an earlier one (the
    // server's count started again with a new match), adds no frame.
    if (r.open && r.matchNumber == match_number && tick_counter - r.world.tick < REPLAY_FRAME_TICKS)
        return;
    record_now(r);
}

void replay_record_stop()
{
    replay_record_close_file();
    replay_recorder.enabled = 0;
}

int replay_list_directory(const char *directory, ReplayFileNames &out)
{
    // This static buffer is shared by all calls, so two threads must not list at the same time.
    static uint8_t entries[1 << 14];
    out.count = 0;
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const struct dirent64 *d = (const struct dirent64 *)(entries + at);
            // Entries vary in size, and each one tells how far the next lies.
            at += d->d_reclen;
            const size_t length = std::strlen(d->d_name);
            // A name too long for the list is skipped, not cut, since a cut name would lead to no
            // file.
            if (out.count < REPLAY_LIST_MOST && dir_entry_is_replay(d->d_name) && length < REPLAY_FILE_NAME_SIZE)
                std::memcpy(out.names[out.count++], d->d_name, length + 1);
        }
    }
    close(fd);
    // Newest first: the names begin with the date.
    for (int i = 1; i < out.count; i++)
        for (int j = i; j > 0 && std::strcmp(out.names[j - 1], out.names[j]) < 0; j--) {
            char t[REPLAY_FILE_NAME_SIZE];
            std::memcpy(t, out.names[j], sizeof t);
            std::memcpy(out.names[j], out.names[j - 1], sizeof t);
            std::memcpy(out.names[j - 1], t, sizeof t);
        }
    return out.count;
}

int replay_prune_directory(const char *directory, int32_t keep)
{
    static ReplayFileNames list;
    replay_list_directory(directory, list);
    int removed = 0;
    // The list is newest first: everything past the first `keep` goes.
    for (int i = keep; i < list.count; i++) {
        char path[REPLAY_FILE_PATH_SIZE];
        std::snprintf(path, sizeof path, "%s/%s", directory, list.names[i]);
        // A file that cannot be removed is not counted, and the rest are still tried.
        if (unlink(path) == 0)
            removed++;
    }
    return removed;
}
