// Recording: one replay file per match, written as the authoritative world
// ticks (the dedicated server's --record DIR, a hosted game's replays/).
//
// A match is recorded from the first frame it has a skater on the ice, into a
// file named by the UTC time and the match number
// ("20261217-174002-m3.rinkreplay"), closed with its index when the match
// number changes or recording stops. The file is made only once the match has
// lasted REPLAY_SHORTEST_TICKS: a match with almost nothing in it (the
// dedicated server's reset when the first player arrives) leaves no file.
// Records collect in a fixed buffer that goes to the file at every keyframe
// and when full, so a killed server leaves a file that plays up to its last
// keyframe.
//
// A joined client records what it receives the same way: a frame for every
// snapshot applied (replay_record_received), at the server's ticks.
// A file that cannot be created or written (no directory, no permission, a
// full disk) is reported on stderr once and recording stops for good; the
// game goes on. Nothing is allocated while recording.
#pragma once

#include <cstdint>

#include "replay/replay_format.h"

constexpr int REPLAY_PATH_SIZE = 512;
constexpr int32_t REPLAY_WRITE_BUFFER = 1 << 18;  // bytes held before they go to the file
constexpr int REPLAY_INDEX_KEYFRAMES = 4096;      // keyframes named in the index (over 5 hours)
constexpr int REPLAY_INDEX_GOALS = 1024;
constexpr int32_t REPLAY_SHORTEST_TICKS = 200;  // a match shorter than this leaves no file
constexpr const char *REPLAY_FILE_SUFFIX = ".rinkreplay";
constexpr const char *REPLAY_HOSTED_DIRECTORY = "replays";    // beside config.txt: hosted and joined games
constexpr int REPLAY_FILE_PATH_SIZE = REPLAY_PATH_SIZE + 64;  // the directory, a slash and a file name
constexpr int REPLAY_ERROR_SIZE = REPLAY_FILE_PATH_SIZE + 128;

struct ReplayIndexGoal {
    int32_t tick;
    int32_t team;
    int32_t scorer;
    int32_t assist;
};

struct ReplayRecorder {
    int32_t enabled;  // a directory is set and nothing has failed
    char directory[REPLAY_PATH_SIZE];
    int32_t keep;       // files kept in the directory; 0 keeps every file
    int32_t open;       // a match is being recorded (its file may not be made yet)
    int fd;             // -1 while no file is made
    int32_t firstTick;  // of the match's first frame
    char path[REPLAY_FILE_PATH_SIZE];
    int32_t matchNumber;
    // Named in each file's header: this program's own name, or that of the
    // server a joined client is on.
    char serverName[SERVER_NAME_SIZE];
    int32_t nextKeyframeTick;
    uint16_t eventsRecorded;  // the next event log entry to record
    int64_t fileBytes;        // written and buffered
    int32_t buffered;
    uint8_t buffer[REPLAY_WRITE_BUFFER];
    uint8_t payload[REPLAY_RECORD_MAX];
    ReplayCoder coder;
    ReplayWorld world;
    int32_t keyframeCount;
    int32_t keyframeTicks[REPLAY_INDEX_KEYFRAMES];
    uint32_t keyframeOffsets[REPLAY_INDEX_KEYFRAMES];
    int32_t goalCount;
    ReplayIndexGoal goals[REPLAY_INDEX_GOALS];
    int32_t filesWritten;
    char error[REPLAY_ERROR_SIZE];  // the reason recording stopped, empty while it runs
};

extern ReplayRecorder replay_recorder;

// Starts recording into `directory` (made when missing), keeping the last
// `keep` files there (0: all). False, with the reason on stderr and in
// replay_recorder.error, when the directory cannot be made.
bool replay_record_start(const char *directory, int32_t keep);
// A joined client: the files name this server (as its InfoReply named it)
// instead of this program's own name.
void replay_record_server_name(const char *name);
// After every authoritative tick's steps, before tick_counter advances: on
// even ticks, a frame of the world as the snapshots of this tick show it.
void replay_record_tick();
// A joined client, after every tick that may have applied snapshots: a frame
// when the world tables hold a tick not recorded yet.
void replay_record_received();
// Closes the file with its index (the match is over or the program ends).
void replay_record_stop();
// Closes the present file with its index; the next frame opens a new one.
void replay_record_close_file();

// The index record of a file (keyframes and goals), as the writer puts it
// last. Exposed for the reader's tests.
int replay_write_index(BitWriter &w, const ReplayRecorder &recorder);

// The replay files of a directory, newest first (by name, which begins with
// the date); at most REPLAY_LIST_MOST are listed.
constexpr int REPLAY_LIST_MOST = 512;
constexpr int REPLAY_FILE_NAME_SIZE = 64;
struct ReplayFileNames {
    int32_t count;
    char names[REPLAY_LIST_MOST][REPLAY_FILE_NAME_SIZE];
};
int replay_list_directory(const char *directory, ReplayFileNames &out);

// Removes the oldest replay files of `directory` (by name, which is by date)
// so that at most `keep` remain. Returns how many were removed.
int replay_prune_directory(const char *directory, int32_t keep);
