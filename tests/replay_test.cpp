// Replays: a seeded match of computer players is recorded through the
// recorder as the server's tick drives it, then read back. Every skater's
// waist and the puck at every recorded tick must be what the server had
// (quantised as the file quantises), read in order, after seeks and from
// files cut anywhere; foreign, garbage and other-version files are refused
// with a reason.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/host_role.h"
#include "replay/replay_reader.h"
#include "replay/replay_writer.h"
#include "server/server_options.h"
#include "sim/ai/ai.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/rules/teams.h"
#include "sim/skater/skater.h"
#include "tools/aimatch/ai_match.h"

namespace {

constexpr uint32_t SEED = 7;
constexpr int PER_SIDE = 5;
constexpr int32_t MATCH_TICKS = 3200;  // over six keyframes
constexpr int32_t GOAL_TICK = 1700;    // the puck is put over goal 1's line here

// What the server had at one recorded tick, already in the integers the file stores, so the
// comparisons can be exact instead of allowing a tolerance. Skeletons that are not in use keep
// zero waists, and those are not compared.
struct ExpectedFrame {
    int32_t tick;
    int32_t inUse[REPLAY_SKELETONS];
    int32_t waist[REPLAY_SKELETONS][3];
    int32_t puck[3];
    int32_t score[2];
};

std::vector<std::string> scratch_directories;

// The process id keeps test programs running side by side apart. Within one process the name alone
// tells directories apart, so each test needs a name of its own, or it would find another test's
// files.
std::string scratch_directory(const char *name)
{
    std::string dir = std::string(::testing::TempDir()) + "rink_replay_" + std::to_string(getpid()) + "_" + name;
    mkdir(dir.c_str(), 0755);
    scratch_directories.push_back(dir);
    return dir;
}

void remove_scratch_directories()
{
    for (const std::string &dir : scratch_directories)
        std::filesystem::remove_all(dir);
    // Emptying the list lets this run more than once: the suite's teardown and the pruning test
    // both call it.
    scratch_directories.clear();
}

std::vector<uint8_t> file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Call this before tick_counter goes up, because the frame is labelled with the counter as it
// stands.
ExpectedFrame expected_now()
{
    ExpectedFrame e;
    std::memset(&e, 0, sizeof e);
    e.tick = tick_counter;
    for (int k = 0; k < REPLAY_SKELETONS; k++) {
        e.inUse[k] = skeletons[k].inUse;
        const Vec3 &p = skeletons[k].segments[SEG_WAIST].position;
        if (e.inUse[k]) {
            e.waist[k][0] = replay_quantise_position(p.x);
            e.waist[k][1] = replay_quantise_position(p.y);
            e.waist[k][2] = replay_quantise_position(p.z);
        }
    }
    // The puck as a snapshot carries it.
    e.puck[0] = quantise_body_position(bodies[0].position.x);
    e.puck[1] = quantise_body_position(bodies[0].position.y);
    e.puck[2] = quantise_body_position(bodies[0].position.z);
    e.score[0] = score[0];
    e.score[1] = score[1];
    return e;
}

// Puts the puck just short of goal g's line, sliding in.
void send_puck_into_goal(int g)
{
    // The lines lie 4 from either end. For goal 1 the puck starts at rink_length - 4.3 and moves
    // towards higher z; for goal 0 it starts at 4.3 and moves towards zero.
    const float line = g == 0 ? 4.0f : rink_length - 4.0f;
    const float dir = g == 0 ? -1.0f : 1.0f;
    Body &puck = bodies[0];
    puck.position = vec3(rink_width / 2, 0.3f, line - dir * 0.3f);
    // Both positions are set, so the jump across the rink does not look like a movement of the
    // puck.
    puck.previousPosition = puck.position;
    puck.velocity = vec3(0, 0, dir * 0.1f);
    vec3_zero(puck.angularMomentum);
}

// One recorded match, shared by the suite.
struct Recording {
    std::string path;
    std::vector<uint8_t> bytes;
    // One entry for each frame in the file, in the same order, so an index here is also the
    // reader's frame index.
    std::vector<ExpectedFrame> frames;
    char names[MAX_PLAYER_SLOTS][PLAYER_NAME_SIZE];
    int32_t slotInUse[MAX_PLAYER_SLOTS];
};
Recording recording;

// Plays the match once and keeps both the file's bytes and the server's own values. The tests work
// on these copies in memory and do not need the file again.
void record_match()
{
    ai_match_prepare();
    ai_match_begin(SEED, PER_SIDE);
    const std::string dir = scratch_directory("match");
    ASSERT_TRUE(replay_record_start(dir.c_str(), 0));
    for (int32_t t = 0; t < MATCH_TICKS; t++) {
        if (t == 60)
            start_game();
        if (t == GOAL_TICK)
            send_puck_into_goal(1);
        // The recorder runs after the world and the match have been stepped and before the counter
        // goes up, so a frame holds the finished state of its tick. Events are applied last, under
        // the next tick's number. play_recorded_ticks keeps the same order.
        ai_tick();
        team_tick();
        world_step(host_rules_side());
        match_tick(host_rules_side());
        replay_record_tick();
        // This has to pick the very ticks the recorder writes: multiples of REPLAY_FRAME_TICKS,
        // and only while a recording is open. One frame more or less here would shift every later
        // comparison by an index.
        if (tick_counter % REPLAY_FRAME_TICKS == 0 && replay_recorder.open)
            recording.frames.push_back(expected_now());
        tick_counter++;
        apply_events(host_rules_side());
    }
    recording.path = replay_recorder.path;
    replay_record_stop();
    // The slots are copied as they stand after the last tick, to be compared with what the file's
    // last frame shows.
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        recording.slotInUse[i] = player_slots[i].inUse;
        std::memcpy(recording.names[i], player_slots[i].name, PLAYER_NAME_SIZE);
    }
    host_role.hosting = false;
    // Read only after the stop, so that the bytes include the end of the file; the tests expect
    // the full set of bytes to open as complete.
    recording.bytes = file_bytes(recording.path);
}

// The frame the reader holds equals what the server had at that tick.
void expect_frame_matches(const ReplayReader &reader, const ExpectedFrame &e, const char *how)
{
    // A failed ASSERT in here leaves only this helper. The calling test carries on with its next
    // frame, so one fault can be reported many times; the first report is the one to look at.
    const ReplayWorld &w = reader.world;
    ASSERT_EQ(w.tick, e.tick) << how;
    for (int k = 0; k < REPLAY_SKELETONS; k++) {
        // The in-use flag is compared before anything is skipped, so a skater who is missing from
        // the file, or one too many in it, is caught as well.
        ASSERT_EQ(w.skeletonInUse[k], e.inUse[k]) << how << " skeleton " << k << " tick " << e.tick;
        if (!e.inUse[k])
            continue;
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(w.skeletons[k][RS_POSITION + i], e.waist[k][i])
                << how << " skeleton " << k << " axis " << i << " tick " << e.tick;
    }
    // The puck is body 0 and has to be present in every frame compared, unlike the skaters, who
    // may come and go.
    ASSERT_TRUE(w.bodyInUse[0]);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(w.bodies[0][RB_POSITION + i], e.puck[i]) << how << " puck axis " << i << " tick " << e.tick;
    ASSERT_EQ(w.match[RM_SCORE_RED], e.score[0]) << how;
    ASSERT_EQ(w.match[RM_SCORE_BLUE], e.score[1]) << how;
}

// Shares one recorded match among its tests, since playing it takes thousands of world steps. The
// tests also share replay_reader and the game's global tables, so each one opens the bytes it
// needs first and relies on nothing an earlier test left there.
struct ReplayMatch : ::testing::Test {
    static void SetUpTestSuite()
    {
        // When the suite is repeated in one process the recording is still in memory and is used
        // again, although the teardown has removed its directory.
        if (recording.frames.empty())
            record_match();
    }
    static void TearDownTestSuite()
    {
        remove_scratch_directories();
        // The match was played in the program's global tables. They are put back here so that
        // suites running later in the same process do not start with its players, clocks and
        // score.
        std::memset(ai_players, 0, sizeof ai_players);
        std::memset(player_slots, 0, sizeof player_slots);
        ai_bots_wanted = -1;
        host_role.hosting = false;
        host_role.dedicated = false;
        faceoff_clock = 0;
        break_clock = 0;
        match_reset(host_rules_side());
    }
    // Opens the first bytes of the recording as if the file had been cut there; the full size
    // gives the whole file.
    static ReplayOpenResult open_prefix(size_t length)
    {
        return replay_open_bytes(replay_reader, recording.bytes.data(), (int64_t)length);
    }
};

TEST_F(ReplayMatch, EveryFrameReadInOrderIsWhatTheServerHad)
{
    ASSERT_FALSE(recording.frames.empty());
    ASSERT_EQ(open_prefix(recording.bytes.size()), REPLAY_OPEN_OK) << replay_reader.error;
    EXPECT_TRUE(replay_reader.complete);
    // Equal counts come first: only then does frame i of the file stand for entry i of the
    // expected list.
    ASSERT_EQ(replay_reader.frameCount, (int32_t)recording.frames.size());
    for (int32_t i = 0; i < replay_reader.frameCount; i++) {
        ASSERT_TRUE(replay_seek(replay_reader, i)) << i;
        expect_frame_matches(replay_reader, recording.frames[(size_t)i], "in order");
    }
}

TEST_F(ReplayMatch, SeeksToKeyframesAndBetweenThemLandOnTheSameFrames)
{
    ASSERT_EQ(open_prefix(recording.bytes.size()), REPLAY_OPEN_OK) << replay_reader.error;
    const int32_t n = replay_reader.frameCount;
    // Frames from one keyframe to the next. Keyframes therefore sit at the indices 0, per_key, 2 *
    // per_key and so on.
    const int32_t per_key = REPLAY_KEYFRAME_TICKS / REPLAY_FRAME_TICKS;
    // keyframes, the frames either side of them, the ends, and random ones
    std::vector<int32_t> order = {n - 1, 0, per_key, per_key - 1, per_key + 1, 3 * per_key, 2 * per_key - 1, n / 2};
    // The fixed seed gives the same indices in every run, so a failure can be repeated.
    std::mt19937 random(SEED);
    for (int i = 0; i < 40; i++)
        order.push_back((int32_t)(random() % (uint32_t)n));
    // Each seek starts from wherever the one before ended, so the list covers jumps forwards and
    // backwards as well as single steps.
    for (int32_t index : order) {
        if (index < 0 || index >= n)
            continue;
        ASSERT_TRUE(replay_seek(replay_reader, index)) << index;
        expect_frame_matches(replay_reader, recording.frames[(size_t)index], "after a seek");
    }
    // An entry's keyframe is the index of the frame its decoding starts from. A keyframe names
    // itself; the frame just before it still depends on the one at 0.
    EXPECT_EQ(replay_reader.frames[per_key].keyframe, per_key);
    EXPECT_EQ(replay_reader.frames[per_key - 1].keyframe, 0);
}

TEST_F(ReplayMatch, FindsTheGoalAndTheMatchAsItStood)
{
    ASSERT_EQ(open_prefix(recording.bytes.size()), REPLAY_OPEN_OK) << replay_reader.error;
    ASSERT_GE(replay_reader.goalCount, 1);
    EXPECT_EQ(replay_reader.goals[0].team, 1);
    // The puck is put down a little short of the line and has to slide over it, so the goal comes
    // some ticks after GOAL_TICK.
    EXPECT_NEAR(replay_reader.goals[0].tick, GOAL_TICK, 20);
    const int32_t goal_frame = replay_reader.goalFrames[0];
    // Unlike the seeks above, which are checked in the reader's own world, this puts the frame
    // into the game's tables: score, goal_count and player_slots are the globals the game itself
    // uses.
    ASSERT_TRUE(replay_show_frame(replay_reader, goal_frame));
    EXPECT_EQ(score[1], 1);
    EXPECT_EQ(goal_count, 1);
    ASSERT_TRUE(replay_show_frame(replay_reader, goal_frame - 1));
    EXPECT_EQ(score[1], 0);
    EXPECT_EQ(goal_count, 0) << "seeking back takes the goal out again";
    ASSERT_TRUE(replay_show_frame(replay_reader, replay_reader.frameCount - 1));
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        EXPECT_EQ(player_slots[i].inUse, recording.slotInUse[i]) << i;
        if (recording.slotInUse[i]) {
            EXPECT_STREQ(player_slots[i].name, recording.names[i]) << i;
        }
    }
    EXPECT_EQ(replay_length_ticks(replay_reader), recording.frames.back().tick - recording.frames.front().tick);
    // A tick between two frames belongs to the earlier one: one tick after frame 10 still gives
    // 10.
    EXPECT_EQ(replay_frame_at_tick(replay_reader, recording.frames[10].tick + 1), 10);
}

TEST_F(ReplayMatch, AFileCutAnywherePlaysUpToItsLastWholeFrame)
{
    const size_t whole = recording.bytes.size();
    std::mt19937 random(SEED + 1);
    for (int cut = 0; cut < 30; cut++) {
        // The remainder is always less than the whole size, so at least the last byte is missing
        // and the reader must never call the file complete.
        const size_t length = random() % whole;
        const ReplayOpenResult result = open_prefix(length);
        // A cut inside the magic cannot be told from a foreign file. From the end of the magic up
        // to the first whole keyframe the file is known as a replay but has nothing to show, which
        // makes it broken.
        if (result != REPLAY_OPEN_OK) {
            // Only a cut before the first keyframe is whole refuses the file.
            ASSERT_EQ(result, length < REPLAY_MAGIC_SIZE ? REPLAY_OPEN_FOREIGN : REPLAY_OPEN_BROKEN) << length;
            ASSERT_LT(length, (size_t)4096) << "the header and first keyframe lie at the start";
            continue;
        }
        ASSERT_FALSE(replay_reader.complete);
        const int32_t n = replay_reader.frameCount;
        ASSERT_GT(n, 0);
        // Every frame whose record lies wholly inside the cut is there.
        const ReplayFrameEntry &last = replay_reader.frames[n - 1];
        // A frame counts only if its record and the four bytes behind it lie inside the cut.
        ASSERT_LE(last.offset + (uint32_t)last.length + 4u, length);
        // The other side of the bound: the reader must not give up early. Rearranged, length -
        // wholeBytes is less than REPLAY_RECORD_MAX + 18, so no more than about one record of the
        // largest size may go unread at the end.
        ASSERT_GT(replay_reader.wholeBytes + 9 + REPLAY_RECORD_MAX, (int64_t)length - 9);
        ASSERT_TRUE(replay_seek(replay_reader, n - 1));
        expect_frame_matches(replay_reader, recording.frames[(size_t)(n - 1)], "cut file, last frame");
        // Going back from the last frame to its keyframe checks that a cut file can also be sought
        // in, not just read to its end.
        const int32_t key = last.keyframe;
        ASSERT_TRUE(replay_seek(replay_reader, key));
        expect_frame_matches(replay_reader, recording.frames[(size_t)key], "cut file, last keyframe");
    }
}

TEST_F(ReplayMatch, AMinuteOfFiveASideStaysUnderOneMegabyte)
{
    // A tick is 10 ms, so 6000 make a minute. The match of 3200 ticks lasts about 0.53 minutes,
    // which leaves it roughly 559,000 bytes, header and keyframes included.
    const double minutes = (double)(recording.frames.back().tick - recording.frames.front().tick) / 6000.0;
    const double per_minute = (double)recording.bytes.size() / minutes;
    EXPECT_LT(per_minute, 1024.0 * 1024.0) << recording.bytes.size() << " bytes in " << minutes << " minutes";
}

// ---- refusals -------------------------------------------------------------------

std::vector<uint8_t> with_version(uint16_t version)
{
    // The first 64 bytes are enough, because the version has to be judged before the rest is read;
    // otherwise the cut would be reported instead of the version.
    std::vector<uint8_t> b(recording.bytes.begin(), recording.bytes.begin() + 64);
    // The version is stored low byte first: 2 becomes the bytes 2 and 0.
    b[REPLAY_MAGIC_SIZE] = (uint8_t)version;
    b[REPLAY_MAGIC_SIZE + 1] = (uint8_t)(version >> 8);
    return b;
}

std::vector<uint8_t> with_byte_flipped(size_t at)
{
    std::vector<uint8_t> b = recording.bytes;
    // Exclusive or with a value other than zero changes the byte whatever it held, so the damage
    // is certain.
    b[at] ^= 0x5a;
    return b;
}

TEST_F(ReplayMatch, ForeignBrokenAndOtherVersionFilesAreRefusedWithAReason)
{
    const std::string text = "key=value\nanother line of a text file\n";
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        ReplayOpenResult result;
        const char *reason;
    };
    // The cases follow the order of the checks: the magic decides whether it is a replay at all,
    // then comes the version, then the header. Each reason is a piece of the message the reader
    // must give.
    const std::vector<Case> cases = {
        {"empty", {}, REPLAY_OPEN_FOREIGN, "not a replay"},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), REPLAY_OPEN_FOREIGN, "not a replay"},
        {"garbage", std::vector<uint8_t>(4096, 0xa7), REPLAY_OPEN_FOREIGN, "not a replay"},
        {"magic only", std::vector<uint8_t>(recording.bytes.begin(), recording.bytes.begin() + REPLAY_PREAMBLE_SIZE),
         REPLAY_OPEN_BROKEN, "no whole header"},
        {"version 2", with_version(2), REPLAY_OPEN_VERSION, "format version 2"},
        {"version 0", with_version(0), REPLAY_OPEN_VERSION, "format version 0"},
        {"header broken", with_byte_flipped(REPLAY_PREAMBLE_SIZE + 12), REPLAY_OPEN_BROKEN, "no whole header"},
    };
    for (const Case &c : cases) {
        // The same reader serves all cases, so each open must also replace the error text left by
        // the one before.
        EXPECT_EQ(replay_open_bytes(replay_reader, c.bytes.data(), (int64_t)c.bytes.size()), c.result) << c.what;
        EXPECT_NE(std::strstr(replay_reader.error, c.reason), nullptr) << c.what << ": " << replay_reader.error;
        EXPECT_EQ(std::strchr(replay_reader.error, '\n'), nullptr) << "one line";
    }
    EXPECT_EQ(replay_open_file(replay_reader, "/nonexistent/replay"), REPLAY_OPEN_UNREADABLE);
}

TEST_F(ReplayMatch, ABrokenRecordEndsTheFileThere)
{
    const std::vector<uint8_t> b = with_byte_flipped(recording.bytes.size() / 2);
    ASSERT_EQ(replay_open_bytes(replay_reader, b.data(), (int64_t)b.size()), REPLAY_OPEN_OK);
    EXPECT_FALSE(replay_reader.complete);
    const int32_t n = replay_reader.frameCount;
    EXPECT_LT(n, (int32_t)recording.frames.size());
    // The damage is at the middle byte, so about half the frames should survive. A third leaves
    // room for records of uneven size, yet still fails a reader that drops much more than the
    // broken part.
    EXPECT_GT(n, (int32_t)recording.frames.size() / 3);
    ASSERT_TRUE(replay_seek(replay_reader, n - 1));
    expect_frame_matches(replay_reader, recording.frames[(size_t)(n - 1)], "before the broken record");
}

// ---- recording faults -------------------------------------------------------------

// A few recorded ticks of whatever world the tables hold.
void tick_recorder(int ticks)
{
    // The world is not stepped; only the recorder and the counter move, which is enough to make
    // frames fall due.
    for (int i = 0; i < ticks; i++) {
        replay_record_tick();
        tick_counter++;
    }
}

TEST_F(ReplayMatch, AnUnwritableDirectoryStopsRecordingAndSaysWhy)
{
    const std::string dir = scratch_directory("unwritable");
    const std::string file = dir + "/plain_file";
    // A plain file stands where a directory is needed. Nothing can be created below it, not even
    // by root, whom permission bits would not stop.
    std::fclose(std::fopen(file.c_str(), "w"));
    EXPECT_FALSE(replay_record_start((file + "/below").c_str(), 0));
    EXPECT_FALSE(replay_recorder.enabled);
    EXPECT_NE(std::strstr(replay_recorder.error, "below"), nullptr) << replay_recorder.error;
    tick_recorder(10);  // nothing happens, nothing breaks
    EXPECT_LT(replay_recorder.fd, 0);
}

TEST_F(ReplayMatch, AFullDiskStopsRecordingAndTheTicksGoOn)
{
    // The file size limit stands in for a full disk: writes past it fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again afterwards.
    rlimit small = before;
    small.rlim_cur = 4096;
    // With SIGXFSZ ignored, a write past the limit returns an error to the recorder; by default
    // the signal would end the process.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string dir = scratch_directory("full");
    ASSERT_TRUE(replay_record_start(dir.c_str(), 0));
    // Some world on the ice: the recorded match's last frame.
    ASSERT_EQ(open_prefix(recording.bytes.size()), REPLAY_OPEN_OK);
    ASSERT_TRUE(replay_show_frame(replay_reader, replay_reader.frameCount - 1));
    tick_counter = 0;
    // Two keyframe spans of frames have to exceed 4096 bytes, so that a write fails during the
    // ticks and not at the start.
    tick_recorder(2 * REPLAY_KEYFRAME_TICKS);
    // The limit holds for the whole process, so it is lifted before the checks.
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(replay_recorder.enabled);
    EXPECT_LT(replay_recorder.fd, 0);
    EXPECT_NE(std::strstr(replay_recorder.error, "cannot write"), nullptr) << replay_recorder.error;
    // After the failure the server still calls the recorder every tick, and those calls must do
    // nothing.
    tick_recorder(10);
}

// Ticks of the recorded match's steps with the recorder, as the server runs them.
void play_recorded_ticks(int ticks)
{
    for (int i = 0; i < ticks; i++) {
        ai_tick();
        team_tick();
        world_step(host_rules_side());
        match_tick(host_rules_side());
        replay_record_tick();
        tick_counter++;
        apply_events(host_rules_side());
    }
}

TEST_F(ReplayMatch, AMatchResetClosesTheFileWithItsOwnEventsOnly)
{
    ai_match_begin(SEED, 2);
    const std::string dir = scratch_directory("reset");
    ASSERT_TRUE(replay_record_start(dir.c_str(), 0));
    play_recorded_ticks(REPLAY_SHORTEST_TICKS + 100);
    const std::string first = replay_recorder.path;
    // Counted before the reset, because what the reset and the next match log belongs to the
    // second file. The first file must hold exactly this many.
    const int32_t events = event_count;
    ASSERT_GT(events, 4);
    match_reset(host_rules_side());
    play_recorded_ticks(REPLAY_SHORTEST_TICKS + 100);
    const std::string second = replay_recorder.path;
    replay_record_stop();
    host_role.hosting = false;
    EXPECT_NE(first, second) << "a new match, a new file";
    ASSERT_EQ(replay_open_file(replay_reader, first.c_str()), REPLAY_OPEN_OK) << replay_reader.error;
    // Nothing but the reset ended this recording, so a complete file shows that the reset closed
    // it properly.
    EXPECT_TRUE(replay_reader.complete);
    EXPECT_EQ(replay_reader.eventCount, events);
    // The first file keeps every frame from the first tick up to the reset, with none lost while
    // the match was still too short to have a file.
    EXPECT_EQ(replay_reader.frameCount, (REPLAY_SHORTEST_TICKS + 100) / REPLAY_FRAME_TICKS);
    ASSERT_EQ(replay_open_file(replay_reader, second.c_str()), REPLAY_OPEN_OK) << replay_reader.error;
    EXPECT_EQ(replay_reader.header.matchNumber, match_number);
}

// Replay files in a directory.
int replay_files_in(const std::string &dir)
{
    // The list is overwritten by each call; the callers use only the count.
    static ReplayFileNames names;
    return replay_list_directory(dir.c_str(), names);
}

TEST_F(ReplayMatch, AMatchWithAlmostNothingInItLeavesNoFile)
{
    // The dedicated server's first player: a skater on the ice, then at once a
    // reset. Neither the short match nor a short recording that stops leaves
    // a file; one that lasts long enough does, even before it ends.
    ai_match_begin(SEED, 2);
    const std::string dir = scratch_directory("short");
    ASSERT_TRUE(replay_record_start(dir.c_str(), 0));
    // Recording opens once a skater is on the ice, so the ticks are played singly to stop right
    // there. The limit keeps the loop from running for ever if no skater comes.
    for (int t = 0; t < REPLAY_SHORTEST_TICKS && !replay_recorder.open; t++)
        play_recorded_ticks(1);
    ASSERT_TRUE(replay_recorder.open) << "a skater came on the ice";
    match_reset(host_rules_side());
    // Two frames short of the length that earns a file, so neither the match before the reset nor
    // this one may leave anything behind.
    play_recorded_ticks(REPLAY_SHORTEST_TICKS - 2 * REPLAY_FRAME_TICKS);
    EXPECT_EQ(replay_files_in(dir), 0);
    replay_record_stop();
    EXPECT_EQ(replay_files_in(dir), 0) << "matches of under " << REPLAY_SHORTEST_TICKS << " ticks";

    ASSERT_TRUE(replay_record_start(dir.c_str(), 0));
    play_recorded_ticks(3 * REPLAY_SHORTEST_TICKS);
    EXPECT_EQ(replay_files_in(dir), 1) << "made once the match is long enough, while it goes on";
    const std::string path = replay_recorder.path;
    replay_record_stop();
    host_role.hosting = false;
    ASSERT_EQ(replay_open_file(replay_reader, path.c_str()), REPLAY_OPEN_OK) << replay_reader.error;
    EXPECT_GE(replay_length_ticks(replay_reader), REPLAY_SHORTEST_TICKS);
}

TEST_F(ReplayMatch, AJoinedClientRecordsTheSnapshotsItReceives)
{
    // The recorded match played into the world tables as a joined client
    // receives it: snapshots at uneven ticks (a budget leaves some out), one
    // twice. Its own recording holds exactly those ticks and those waists.
    ASSERT_EQ(open_prefix(recording.bytes.size()), REPLAY_OPEN_OK);
    const std::string dir = scratch_directory("joined");
    ASSERT_TRUE(replay_record_start(dir.c_str(), 0));
    replay_record_server_name("Friday Night Rink");
    // The frames shown are 0, 1, 3, 4, 7, 7, 8, then 13, and the pattern goes on from there. The
    // step of 0 is the snapshot that comes twice.
    const int steps[] = {1, 2, 1, 3, 0, 1, 5};  // frames between the snapshots received
    std::vector<size_t> received;
    size_t at = 0;
    for (int i = 0; at < recording.frames.size(); i++) {
        ASSERT_TRUE(replay_show_frame(replay_reader, (int32_t)at));
        replay_record_received();
        // The repeated frame is listed once, since the recorder must not write the same tick a
        // second time.
        if (received.empty() || received.back() != at)
            received.push_back(at);
        at += (size_t)steps[i % (int)(sizeof steps / sizeof steps[0])];
    }
    const std::string path = replay_recorder.path;
    replay_record_stop();
    // The playback is over by now, so its reader can be reused for the new file. The expected
    // values come from recording.frames and not from the reader.
    ReplayReader &joined = replay_reader;
    ASSERT_EQ(replay_open_file(joined, path.c_str()), REPLAY_OPEN_OK) << joined.error;
    ASSERT_EQ(joined.frameCount, (int32_t)received.size());
    EXPECT_STREQ(joined.header.serverName, "Friday Night Rink") << "the joined server, not this program";
    for (int32_t f = 0; f < joined.frameCount; f++) {
        ASSERT_TRUE(replay_seek(joined, f));
        expect_frame_matches(joined, recording.frames[received[(size_t)f]], "joined recording");
    }
    EXPECT_EQ(joined.goalCount, 1) << "the goal event came with the snapshots";
}

// This does not use the ReplayMatch fixture, so no teardown cleans up after it and it removes its
// directory itself.
TEST(ReplayDirectory, PruningKeepsTheNewestFiles)
{
    const std::string dir = scratch_directory("prune");
    // The files are empty and made within moments of each other, out of order, so only their names
    // can tell which are older. Of the five replays three are kept, and the two with the lowest
    // names go.
    const char *names[] = {"20261201-100000-m1.rinkreplay", "20261203-100000-m1.rinkreplay",
                           "20261202-100000-m2.rinkreplay", "20261204-090000-m5.rinkreplay",
                           "20261204-100000-m1.rinkreplay", "notes.txt"};
    for (const char *n : names)
        std::fclose(std::fopen((dir + "/" + n).c_str(), "w"));
    EXPECT_EQ(replay_prune_directory(dir.c_str(), 3), 2);
    auto exists = [&](const char *n) { return access((dir + "/" + n).c_str(), F_OK) == 0; };
    EXPECT_FALSE(exists(names[0]));
    EXPECT_FALSE(exists(names[2]));
    EXPECT_TRUE(exists(names[1]));
    EXPECT_TRUE(exists(names[3]));
    EXPECT_TRUE(exists(names[4]));
    EXPECT_TRUE(exists(names[5])) << "only replays are pruned";
    // With three replays left there is nothing more to remove, so pruning again changes nothing.
    EXPECT_EQ(replay_prune_directory(dir.c_str(), 3), 0);
    remove_scratch_directories();
}

}  // namespace

namespace {

TEST(ReplayServerOption, RecordTakesADirectory)
{
    struct Case {
        std::vector<const char *> args;
        ServerOptionsResult result;
        const char *record;
    };
    // Recording is off unless asked for. An option without a directory and one with an empty
    // directory are both errors, so neither starts a server that silently records nothing.
    const Case cases[] = {
        {{}, SERVER_OPTIONS_RUN, nullptr},
        {{"--record", "replays"}, SERVER_OPTIONS_RUN, "replays"},
        {{"--bots", "10", "--record", "/srv/rink/replays"}, SERVER_OPTIONS_RUN, "/srv/rink/replays"},
        {{"--record"}, SERVER_OPTIONS_ERROR, nullptr},
        {{"--record", ""}, SERVER_OPTIONS_ERROR, nullptr},
    };
    for (const Case &c : cases) {
        // The first argument is the program's own name, as in main; the options follow it.
        std::vector<const char *> argv = {"rinkserver"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ServerOptions options = default_server_options();
        EXPECT_EQ(parse_server_options((int)argv.size(), argv.data(), options), c.result);
        // After an error the options are not looked at, as the parser may have filled in only some
        // of them.
        if (c.result != SERVER_OPTIONS_RUN)
            continue;
        if (c.record == nullptr) {
            EXPECT_EQ(options.record, nullptr);
        } else {
            EXPECT_STREQ(options.record, c.record);
        }
    }
}

}  // namespace
