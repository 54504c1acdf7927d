// The sound mixer: a fixed table of voices, each playing one generated clip
// (mono, 16-bit) at its own gain, pan and rate into a stereo float stream.
//
// The game's thread talks to it only through a single-producer queue of
// commands (play, update, stop) and the volume targets; the audio thread's
// mixer_render drains the queue and mixes. Nothing is allocated and no lock is
// taken on either side.
//
// Gain and pan: a voice's two channel gains are gain * cos(a) and gain * sin(a)
// with a = (pan + 1) * pi / 4 (equal power: -1 left, 0 both at 0.707, 1 right),
// then its bus volume and the master volume. Every change of a gain, a pan or a
// volume is ramped across one rendered buffer; a voice starts, stops and is
// stolen with a fade of MIXER_FADE_FRAMES, so nothing clicks.
//
// At most MIXER_VOICES sound at once. A sound started while all of them are
// busy takes the place of the quietest (which fades out in one of the
// MIXER_RELEASE_VOICES extra places), or is dropped when it is itself the
// quietest.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/sound_names.h"

constexpr int MIXER_RATE = SOUND_RATE;
constexpr int MIXER_CHANNELS = 2;
constexpr int MIXER_VOICES = 32;
constexpr int MIXER_RELEASE_VOICES = 8;
constexpr int MIXER_SLOTS = MIXER_VOICES + MIXER_RELEASE_VOICES;
constexpr int MIXER_FADE_FRAMES = MIXER_RATE * 3 / 1000;  // 3 ms
constexpr int MIXER_QUEUE = 256;                          // commands waiting for the next buffer
constexpr int MIXER_CHUNK_FRAMES = 1024;                  // a longer buffer is mixed in pieces of this

enum MixerBus { BUS_EFFECTS = 0, BUS_CROWD = 1, BUS_COUNT = 2 };

struct MixerClip {
    const int16_t *samples;
    int32_t frames;
};

enum MixerCommandKind : uint8_t {
    MIX_PLAY = 0,  // start a clip
    MIX_SET,       // new gain, pan and rate for the voice of the handle; a loop not playing (re)starts if heard
    MIX_STOP,      // fade out the voice of the handle
    MIX_STOP_ALL,  // fade out every voice
};

struct MixerCommand {
    uint8_t kind;
    uint8_t bus;
    uint8_t loop;
    int16_t clip;
    uint32_t handle;  // the producer's name for the voice (0: none)
    float gain;       // 0 and up
    float pan;        // -1 left .. 1 right
    float rate;       // clip frames per output frame
};

enum VoiceState { VOICE_FREE = 0, VOICE_PLAYING = 1, VOICE_RELEASING = 2 };

struct MixerVoice {
    int32_t state;
    uint32_t handle;
    int32_t clip;
    int32_t bus;
    int32_t loop;
    int32_t fresh;    // not yet mixed: it may be replaced without a fade
    double position;  // in clip frames
    float rate;
    float gain, pan;    // targets
    float left, right;  // channel gains reached
    float fade;         // 0 silent .. 1 full
};

struct Mixer {
    MixerClip clips[SOUND_COUNT];
    MixerVoice voices[MIXER_SLOTS];
    MixerCommand queue[MIXER_QUEUE];
    std::atomic<uint32_t> queueHead;  // written by the game's thread
    std::atomic<uint32_t> queueTail;  // written by the audio thread
    std::atomic<float> masterTarget;
    std::atomic<float> busTarget[BUS_COUNT];
    float master;  // the volumes reached
    float bus[BUS_COUNT];
    std::atomic<uint64_t> framesMixed;
    // framesMixed as the newest clip was started: the index, in the mixer's
    // output, of the clip's first frame (how long a sound took to start is
    // told by this, whatever the driver buffers on its way to the speaker).
    std::atomic<uint64_t> newestStartFrame;
    std::atomic<uint32_t> soundsDropped;  // not started, or cut short, for a louder sound
    float busMix[BUS_COUNT][MIXER_CHUNK_FRAMES * MIXER_CHANNELS];
};

// Every voice free, the queue empty, volumes at 1; the clips are kept.
void mixer_reset(Mixer &m);
// Game's thread: queues a command; false (and nothing queued) when the queue is full.
bool mixer_push(Mixer &m, const MixerCommand &command);
// Game's thread: volume targets, 0..1.
void mixer_set_volumes(Mixer &m, float master, float effects, float crowd);
// Audio thread: applies the queued commands and mixes `frames` interleaved
// stereo frames into out (overwriting it).
void mixer_render(Mixer &m, float *out, int frames);
// Voices playing (not fading out after a stop or a steal).
int mixer_voices_playing(const Mixer &m);

// The equal-power channel gains of a pan.
void pan_gains(float pan, float &left, float &right);
