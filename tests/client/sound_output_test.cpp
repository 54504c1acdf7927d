// The sound of a hosted scene heard through SDL's disk driver: a puck shot
// into the boards, the stream written to a file, the onset found in it.
// Times are counted in the device's own frames (what the mixer had handed
// the driver when the contact's sounds were queued, and at which of its
// frames the clip began), so a busy machine does not change them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/audio.h"
#include "client/sound_events.h"
#include "common/host_role.h"
#include "common/settings.h"
#include "fixtures/empty_world.h"
#include "join/motion_view.h"
#include "server/game_tick.h"
#include "server/server_start.h"
#include "sim/ai/ai.h"
#include "sim/rules/match.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"

namespace {

constexpr int LATENCY_LIMIT_FRAMES = MIXER_RATE * 50 / 1000;  // 50 ms
constexpr float ONSET_LEVEL = 0.01f;
constexpr int SCENE_TICKS = 300;
constexpr float PUCK_SPEED = 0.2f;  // metres a tick: 20 m/s towards the boards at x = 30

class SoundThroughDiskDriver : public ::testing::Test {
protected:
    std::string pcm, trace;

    void SetUp() override
    {
        if (std::FILE *f = std::fopen("data/sound/boards.wav", "rb"))
            std::fclose(f);
        else
            GTEST_SKIP() << "generated sounds missing (build rink_assets; run from build/run)";
        const std::string stem = ::testing::TempDir() + "rink_sound_" + std::to_string(getpid());
        pcm = stem + ".pcm";
        trace = stem + ".trace";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
    }

    void TearDown() override
    {
        audio_stop();
        sound_trace_close();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::remove(pcm.c_str());
        std::remove(trace.c_str());
        host_role.hosting = false;
    }

    // Waits (polling) until the device has taken `frames` frames from the mixer.
    static bool mixed_at_least(uint64_t frames)
    {
        for (int waited = 0; waited < 20000; waited++) {
            if (audio_mixer.framesMixed.load() >= frames)
                return true;
            SDL_Delay(1);
        }
        return false;
    }

    // Frames the device had taken from the mixer around the tick in which the
    // puck met the boards: as the tick began, and once its sounds had been
    // handed to the mixer; and the frame at which the mixer began the clip.
    // The device plays on in real time, so a test thread kept waiting must
    // count neither as heard early nor as the mixer's delay.
    struct Contact {
        uint64_t tickBegan = 0, soundsQueued = 0;
        uint64_t clipStarted = 0;
        bool found = false;
    };

    // Waits (polling) until the mixer has taken every queued command, so the
    // clips a tick started are known before the next tick begins.
    static void wait_for_mixer_queue()
    {
        for (int waited = 0; waited < 20000; waited++) {
            if (audio_mixer.queueTail.load() == audio_mixer.queueHead.load())
                return;
            SDL_Delay(1);
        }
    }

    // Runs the scene: the puck slides from centre ice into the boards on the
    // camera's right.
    Contact shoot_into_boards()
    {
        host_role.hosting = true;
        empty_world();
        match_state = MatchState{};  // no face-off holding the puck, whatever ran before
        const int puck = create_body(BODY_PUCK, Vec3{15, 0.05f, 30}, 0);
        bodies[puck].velocity = Vec3{PUCK_SPEED, 0, 0};
        tick_counter = 0;
        const Vec3 camera{20, 1.8f, 30};
        Mat3 looking_along_minus_z;
        mat3_identity(looking_along_minus_z);
        EXPECT_TRUE(mixed_at_least(1)) << "the device never started";
        sound_events_begin_game();
        wait_for_mixer_queue();
        // Per tick: frames mixed as it began, once its sounds were queued, and
        // the newest clip's first frame once the mixer had taken them.
        static uint64_t began[SCENE_TICKS], queued[SCENE_TICKS], started[SCENE_TICKS];
        int turned = -1;
        DrawnWorld drawn;
        for (int t = 0; t < SCENE_TICKS; t++) {
            began[t] = audio_mixer.framesMixed.load();
            const float before = bodies[puck].velocity.x;
            world_step(host_rules_side());
            tick_counter++;
            if (turned < 0 && before > 0 && bodies[puck].velocity.x < 0)
                turned = t;
            drawn_world_from_tables(drawn);
            sound_events_frame(drawn, (double)tick_counter * MOTION_TICK_MS, camera, looking_along_minus_z);
            queued[t] = audio_mixer.framesMixed.load();
            wait_for_mixer_queue();
            started[t] = audio_mixer.newestStartFrame.load();
        }
        EXPECT_GE(turned, 0) << "the puck never reached the boards";
        Contact contact;
        // The contact may be met a tick or two before the velocity has turned.
        for (int t = turned < 3 ? 0 : turned - 3; turned >= 0 && t <= turned && !contact.found; t++)
            if (started[t] >= began[t])
                contact = Contact{began[t], queued[t], started[t], true};
        EXPECT_TRUE(mixed_at_least(contact.soundsQueued + 4 * LATENCY_LIMIT_FRAMES));
        audio_stop();
        return contact;
    }

    std::vector<float> read_pcm() const
    {
        std::vector<float> samples;
        std::FILE *f = std::fopen(pcm.c_str(), "rb");
        if (f == nullptr)
            return samples;
        float buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, sizeof(float), 4096, f)) > 0)
            samples.insert(samples.end(), buffer, buffer + got);
        std::fclose(f);
        return samples;
    }

    std::string read_trace() const
    {
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SoundThroughDiskDriver, PuckIntoTheBoardsIsHeardWithin50MsAndNotAtMasterZero)
{
    struct Case {
        int32_t master;
        bool heard;
    };
    for (const Case c : {Case{100, true}, Case{0, false}}) {
        load_settings("/nonexistent/config.txt");
        settings.mastervolume = c.master;
        settings.effectsvolume = 100;
        settings.crowdvolume = 0;
        ASSERT_TRUE(sound_trace_open(trace.c_str()));
        ASSERT_TRUE(audio_start()) << "the disk driver did not open";
        const Contact contact = shoot_into_boards();
        sound_trace_close();

        const std::string lines = read_trace();
        EXPECT_EQ(lines.rfind("# audio 48000 2 f32\n", 0), 0u) << lines;
        // The boards' sound, on the camera's right.
        const size_t at = lines.find(" boards ");
        ASSERT_NE(at, std::string::npos) << lines;
        float gain = 0, pan = 0;
        ASSERT_EQ(std::sscanf(lines.c_str() + at, " boards %f %f", &gain, &pan), 2);
        EXPECT_GT(pan, 0.5f);
        EXPECT_GT(gain, 0.1f);

        // When the clip began in the mixer's output, against when the game
        // handed it over. The file cannot tell this on a busy machine: the
        // driver's own silence before the device starts, and what it had not
        // written when it was closed, shift the mixer's frames in it by a
        // device buffer or two. The device buffer is heard after the mix.
        if (c.heard) {
            ASSERT_TRUE(contact.found) << "no clip began at the contact";
            const int64_t latency = (int64_t)contact.clipStarted - (int64_t)contact.soundsQueued + AUDIO_DEVICE_FRAMES;
            RecordProperty("latency_frames", (int)latency);
            EXPECT_LE(latency, LATENCY_LIMIT_FRAMES) << "the clip began at mixer frame " << contact.clipStarted
                                                     << ", the game queued it at " << contact.soundsQueued;
        }

        const std::vector<float> samples = read_pcm();
        int64_t onset = -1;
        float loudest = 0;
        for (size_t i = 0; i < samples.size(); i++) {
            loudest = std::fmax(loudest, std::fabs(samples[i]));
            if (onset < 0 && std::fabs(samples[i]) > ONSET_LEVEL)
                onset = (int64_t)(i / MIXER_CHANNELS);
        }
        if (!c.heard) {
            EXPECT_EQ(loudest, 0.0f) << "master volume 0";
            continue;
        }
        ASSERT_GE(onset, 0) << "nothing heard";
        // Louder on the right, where the boards are.
        float left = 0, right = 0;
        for (size_t i = (size_t)onset * MIXER_CHANNELS; i < samples.size(); i += MIXER_CHANNELS) {
            left = std::fmax(left, std::fabs(samples[i]));
            right = std::fmax(right, std::fabs(samples[i + 1]));
        }
        EXPECT_GT(right, 2 * left);
    }
}

// A hosted Game of computer players heard from the side of the rink, frames
// drawn every one or two ticks as at 60 Hz, without a device: the sound trace
// says what was started.
TEST(SoundOfAGame, ComputerPlayersMakeTheRinkSound)
{
    const std::string trace = ::testing::TempDir() + "rink_game_sounds_" + std::to_string(getpid()) + ".trace";
    load_settings("/nonexistent/config.txt");
    ASSERT_TRUE(sound_trace_open(trace.c_str()));
    host_role.hosting = true;
    uint32_t (*const calendar)() = host_seed_source;
    host_seed_source = [] { return 12345u; };
    server_start_game(ServerStart{0, TEAM_MAX_HOSTED, GAME_MODE_GAME, -1, "Listener"});
    ai_fill_teams();
    start_game();
    sound_events_begin_game();
    const Vec3 camera{rink_width + 0.25f, 4.5f, rink_length / 2};
    const Mat3 looking_across{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    static DrawnWorld drawn;
    constexpr int GAME_TICKS = 7000;  // the start's break, the face-off and 55 s of play
    for (int t = 0; t < GAME_TICKS; t++) {
        server_tick();
        if (t % 5 == 1 || t % 5 == 3 || t % 5 == 4) {  // three frames every five ticks: 60 Hz
            drawn_world_from_tables(drawn);
            sound_events_frame(drawn, (double)tick_counter * MOTION_TICK_MS, camera, looking_across);
        }
    }
    sound_events_end_game();
    sound_trace_close();
    host_role.hosting = false;
    host_seed_source = calendar;

    std::ifstream in(trace);
    std::map<std::string, int> started;
    std::string line;
    while (std::getline(in, line)) {
        char name[64];
        float ms, gain, pan;
        if (line[0] != '#' && std::sscanf(line.c_str(), "%f %63s %f %f", &ms, name, &gain, &pan) == 4)
            started[name]++;
    }
    std::remove(trace.c_str());
    std::string counts;
    for (const auto &kv : started)
        counts += kv.first + "=" + std::to_string(kv.second) + " ";
    RecordProperty("sounds", counts);
    for (const char *name : {"crowd_bed", "whistle", "skate_glide", "skate_carve"})
        EXPECT_GE(started[name], 1) << name << "; heard: " << counts;
    int puck = 0;
    for (const char *name : {"stick_touch", "stick_pass", "stick_slap", "boards", "glass", "post", "net"})
        puck += started[name];
    EXPECT_GE(puck, 5) << counts;
    EXPECT_EQ(started["crowd_bed"], 1) << "one loop, kept";
}

// The match's moments between two drawn frames, and what they start.
TEST(SoundOfTheMatch, GoalsFaceOffDropsAndPeriodEnds)
{
    struct Case {
        const char *what;
        int32_t faceoffBefore;  // the face-off clock in the first frame
        void (*change)();
        const char *expected;  // the names started, in order
    };
    const Case cases[] = {
        {"a goal", 0, [] { score[1] += 1; }, "goal_horn crowd_cheer "},
        {"the face-off drop", 5, [] { faceoff_clock = 0; }, "whistle "},
        {"the face-off clock running", 5, [] { faceoff_clock = 4; }, ""},
        {"a period's end", 0, [] { period = 2; }, "whistle "},
        {"game over", 0, [] { game_over = 1; }, "whistle "},
        {"the period clock running", 0, [] { period_clock -= 1; }, ""},
    };
    const std::string trace = ::testing::TempDir() + "rink_match_sounds_" + std::to_string(getpid()) + ".trace";
    static DrawnWorld drawn;
    const Vec3 camera{15, 4, 30};
    Mat3 orientation;
    mat3_identity(orientation);
    for (const Case &c : cases) {
        match_state = MatchState{};
        period = 1;
        period_clock = 1000;
        faceoff_clock = c.faceoffBefore;
        drawn = DrawnWorld{};
        ASSERT_TRUE(sound_trace_open(trace.c_str()));
        sound_events_begin_game();
        sound_events_frame(drawn, 10, camera, orientation);
        c.change();
        sound_events_frame(drawn, 20, camera, orientation);
        sound_events_end_game();
        sound_trace_close();
        std::ifstream in(trace);
        std::string line, started;
        while (std::getline(in, line)) {
            char name[64];
            float ms, gain, pan;
            if (line[0] != '#' && std::sscanf(line.c_str(), "%f %63s %f %f", &ms, name, &gain, &pan) == 4 &&
                std::string(name) != "crowd_bed")
                started += std::string(name) + " ";
        }
        EXPECT_EQ(started, c.expected) << c.what;
    }
    std::remove(trace.c_str());
    match_state = MatchState{};
}

}  // namespace
