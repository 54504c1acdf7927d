// The mixer without a device: voices, the voice limit, volumes, the pan and
// gain law, and fades wherever a voice starts, stops or is stolen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/audio.h"
#include "client/mixer.h"
#include "common/settings.h"
#include "client/sound_events.h"

namespace {

constexpr int CLIP_FRAMES = MIXER_RATE;  // one second
constexpr int16_t HALF_SCALE = 16384;

// Two clips: a steady level of half full scale, and silence.
int16_t steady_samples[CLIP_FRAMES];
int16_t silent_samples[CLIP_FRAMES];
Mixer mixer;

constexpr int16_t STEADY_CLIP = SOUND_STICK_SLAP;  // effects
constexpr int16_t SILENT_CLIP = SOUND_BOARDS;      // effects
constexpr int16_t CROWD_CLIP = SOUND_CROWD_BED;    // the steady level again, on the crowd's volume

class MixerTest : public ::testing::Test {
protected:
    std::vector<float> out;
    uint32_t nextHandle = 1;

    void SetUp() override
    {
        for (int i = 0; i < CLIP_FRAMES; i++) {
            steady_samples[i] = HALF_SCALE;
            silent_samples[i] = 0;
        }
        for (MixerClip &c : mixer.clips)
            c = MixerClip{nullptr, 0};
        mixer.clips[STEADY_CLIP] = MixerClip{steady_samples, CLIP_FRAMES};
        mixer.clips[SILENT_CLIP] = MixerClip{silent_samples, CLIP_FRAMES};
        mixer.clips[CROWD_CLIP] = MixerClip{steady_samples, CLIP_FRAMES};
        mixer_reset(mixer);
    }

    uint32_t play(int16_t clip, float gain, float pan, int bus = BUS_EFFECTS)
    {
        const uint32_t handle = nextHandle++;
        EXPECT_TRUE(mixer_push(mixer, MixerCommand{MIX_PLAY, (uint8_t)bus, 0, clip, handle, gain, pan, 1}));
        return handle;
    }

    // Renders `frames` frames into out (stereo, interleaved) in device-sized buffers.
    void render(int frames, int buffer = 512)
    {
        out.assign((size_t)frames * MIXER_CHANNELS, 0.0f);
        for (int done = 0; done < frames; done += buffer)
            mixer_render(mixer, out.data() + (size_t)done * MIXER_CHANNELS, std::min(buffer, frames - done));
    }

    float largest_step() const
    {
        float step = 0;
        for (size_t i = MIXER_CHANNELS; i < out.size(); i++)
            step = std::fmax(step, std::fabs(out[i] - out[i - MIXER_CHANNELS]));
        return step;
    }
};

TEST_F(MixerTest, AHundredSoundsAtOnceKeepTheLoudestThirtyTwo)
{
    for (int k = 0; k < 100; k++)
        play(SILENT_CLIP, 0.01f * (float)(k + 1), 0);
    render(512);
    EXPECT_EQ(mixer_voices_playing(mixer), MIXER_VOICES);
    EXPECT_EQ(mixer.soundsDropped.load(), 100u - MIXER_VOICES);
    // Every voice left is one of the 32 loudest.
    for (const MixerVoice &v : mixer.voices) {
        if (v.state == VOICE_PLAYING) {
            EXPECT_GT(v.gain, 0.01f * (100 - MIXER_VOICES) - 1e-4f);
        }
    }
    // A quieter sound than all of those is dropped; a louder one takes the quietest's place.
    play(SILENT_CLIP, 0.001f, 0);
    play(SILENT_CLIP, 2.0f, 0);
    render(512);
    EXPECT_EQ(mixer_voices_playing(mixer), MIXER_VOICES);
    float quietest = 1e9f, loudest = 0;
    for (const MixerVoice &v : mixer.voices)
        if (v.state == VOICE_PLAYING) {
            quietest = std::fmin(quietest, v.gain);
            loudest = std::fmax(loudest, v.gain);
        }
    EXPECT_FLOAT_EQ(loudest, 2.0f);
    EXPECT_NEAR(quietest, 0.70f, 1e-4f);
}

// Master, effects and crowd volumes, each alone at zero.
TEST_F(MixerTest, VolumesAtZeroSilenceTheirSounds)
{
    struct Case {
        const char *what;
        float master, effects, crowd;
        bool effectsHeard, crowdHeard;
    };
    const Case cases[] = {
        {"all up", 1, 1, 1, true, true},
        {"master 0", 0, 1, 1, false, false},
        {"effects 0", 1, 0, 1, false, true},
        {"crowd 0", 1, 1, 0, true, false},
    };
    for (const Case &c : cases) {
        for (int bus = 0; bus < BUS_COUNT; bus++) {
            SetUp();
            mixer_set_volumes(mixer, c.master, c.effects, c.crowd);
            for (int k = 0; k < 100; k++)
                play(bus == BUS_CROWD ? CROWD_CLIP : STEADY_CLIP, 1, 0, bus);
            render(MIXER_RATE / 4);
            float loudest = 0;
            for (float x : out)
                loudest = std::fmax(loudest, std::fabs(x));
            const bool heard = bus == BUS_CROWD ? c.crowdHeard : c.effectsHeard;
            if (heard)
                EXPECT_GT(loudest, 0.5f) << c.what << ", bus " << bus;
            else
                EXPECT_EQ(loudest, 0.0f) << c.what << ", bus " << bus;
        }
    }
}

TEST_F(MixerTest, EqualPowerPanAndGain)
{
    struct Case {
        float pan, gain, left, right;
    };
    const float c38 = std::cos(3.0f * 3.14159265f / 8.0f), s38 = std::sin(3.0f * 3.14159265f / 8.0f);
    const Case cases[] = {
        {-1, 1, 1, 0},       {1, 1, 0, 1},         {0, 1, 0.70710678f, 0.70710678f},
        {0.5f, 1, c38, s38}, {-0.5f, 1, s38, c38}, {0, 0.25f, 0.1767767f, 0.1767767f},
        {-3, 0.5f, 0.5f, 0},  // a pan beyond the ends is the end
    };
    for (const Case &c : cases) {
        SetUp();
        play(STEADY_CLIP, c.gain, c.pan);
        render(2048);
        // Past the start's fade the output is the clip's level times the channel gains.
        const size_t at = 1000 * MIXER_CHANNELS;
        EXPECT_NEAR(out[at], 0.5f * c.left, 1e-4f) << "pan " << c.pan << " gain " << c.gain;
        EXPECT_NEAR(out[at + 1], 0.5f * c.right, 1e-4f) << "pan " << c.pan << " gain " << c.gain;
        EXPECT_NEAR(c.left * c.left + c.right * c.right, c.gain * c.gain, 1e-5f);
        // The start is a fade, not a step.
        EXPECT_LT(largest_step(), 0.5f * c.gain / MIXER_FADE_FRAMES * 1.01f) << "pan " << c.pan;
    }
}

TEST_F(MixerTest, StolenOrStoppedVoicesFadeOut)
{
    // 32 steady voices, then a louder silent sound steals one of them: the sum
    // falls by that voice's share over the fade instead of in one step.
    uint32_t handles[MIXER_VOICES];
    for (int k = 0; k < MIXER_VOICES; k++)
        handles[k] = play(STEADY_CLIP, 0.02f + 0.001f * (float)k, 0);
    render(2048);
    const float before = out[out.size() - 2];
    play(SILENT_CLIP, 1, 0);
    render(2048);
    const float stolen_share = 0.5f * 0.02f * 0.70710678f;
    EXPECT_NEAR(before - out[out.size() - 2], stolen_share, 1e-4f);
    EXPECT_LT(largest_step(), stolen_share / MIXER_FADE_FRAMES * 1.5f);

    // A stop fades as well.
    mixer_push(mixer, MixerCommand{MIX_STOP, 0, 0, 0, handles[MIXER_VOICES - 1], 0, 0, 1});
    render(2048);
    EXPECT_LT(largest_step(), 0.5f * 0.051f * 0.70710678f / MIXER_FADE_FRAMES * 1.5f);
    EXPECT_EQ(mixer_voices_playing(mixer), MIXER_VOICES - 1);
}

TEST_F(MixerTest, LoopKeepsPlayingAndFollowsItsUpdates)
{
    const uint32_t handle = nextHandle++;
    mixer_push(mixer, MixerCommand{MIX_PLAY, BUS_EFFECTS, 1, STEADY_CLIP, handle, 1, -1, 1});
    render(CLIP_FRAMES * 2 + 100);
    EXPECT_NEAR(out[out.size() - 2], 0.5f, 1e-4f) << "a loop runs past its clip's end";
    mixer_push(mixer, MixerCommand{MIX_SET, BUS_EFFECTS, 1, STEADY_CLIP, handle, 0.5f, 1, 1});
    render(1024);
    EXPECT_NEAR(out[out.size() - 1], 0.25f, 1e-4f);
    EXPECT_NEAR(out[out.size() - 2], 0.0f, 1e-4f);
    EXPECT_LT(largest_step(), 0.5f / 512 * 1.01f) << "the pan moves across one buffer";
}

TEST(SoundPlacement, GainFallsWithDistanceAndPanFollowsTheCameraRight)
{
    const Mat3 facing_minus_z{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // A quarter turn: the camera's right-hand axis points along -z.
    const Mat3 facing_minus_x{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    struct Case {
        Vec3 at;
        const Mat3 *orientation;
        float gain, pan;
    };
    const Case cases[] = {
        {{0, 0, -2}, &facing_minus_z, 1, 0},     {{3, 0, 0}, &facing_minus_z, 1, 1},
        {{-8, 0, 0}, &facing_minus_z, 0.5f, -1}, {{0, 0, 16}, &facing_minus_z, 0.25f, 0},
        {{0, 0, -5}, &facing_minus_x, 0.8f, 1},  {{0, 0, 3}, &facing_minus_x, 1, -1},
    };
    for (const Case &c : cases) {
        float gain = 0, pan = 0;
        sound_placement(c.at, Vec3{0, 0, 0}, *c.orientation, gain, pan);
        EXPECT_NEAR(gain, c.gain, 1e-5f) << c.at.x << " " << c.at.z;
        EXPECT_NEAR(pan, c.pan, 1e-5f) << c.at.x << " " << c.at.z;
    }
}

// The settings as the mixer's volume targets: 0..100 as gains (a number out of
// range in the file counts as the nearer end), and muting without the focus.
TEST(AudioSettings, VolumesAndFocusReachTheMixer)
{
    struct Case {
        int32_t master, effects, crowd, mute;
        bool focused;
        float masterGain, effectsGain, crowdGain;
    };
    const Case cases[] = {
        {80, 100, 70, 0, true, 0.8f, 1, 0.7f}, {80, 100, 70, 0, false, 0.8f, 1, 0.7f},
        {80, 100, 70, 1, false, 0, 1, 0.7f},   {80, 100, 70, 1, true, 0.8f, 1, 0.7f},
        {150, -5, 0, 0, true, 1, 0, 0},
    };
    for (const Case &c : cases) {
        settings.mastervolume = c.master;
        settings.effectsvolume = c.effects;
        settings.crowdvolume = c.crowd;
        settings.mutewhenunfocused = c.mute;
        audio_set_focus(c.focused);
        EXPECT_FLOAT_EQ(audio_mixer.masterTarget.load(), c.masterGain) << c.master << " focus " << c.focused;
        EXPECT_FLOAT_EQ(audio_mixer.busTarget[BUS_EFFECTS].load(), c.effectsGain) << c.effects;
        EXPECT_FLOAT_EQ(audio_mixer.busTarget[BUS_CROWD].load(), c.crowdGain) << c.crowd;
    }
    audio_set_focus(true);
}

}  // namespace
