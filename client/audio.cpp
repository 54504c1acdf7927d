/*
 * Loads the sound clips back to back into one sample pool, opens an SDL device whose callback asks
 * the mixer for samples, and turns each play, loop or stop request into a command pushed to the
 * mixer. A sound is known afterwards by its handle, and 0 stands for no sound. Starting resets the
 * mixer, then loads clips and sets volumes before the device is unpaused, so the first callback
 * finds everything in place. A device id of 0 means silence, and requests are still pushed and
 * traced then.
 */
#include "client/audio.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "client/drawn_view.h"
#include "common/settings.h"

Mixer audio_mixer;

namespace {

constexpr float VOLUME_SCALE = 0.01f;  // settings 0..100 to gains
constexpr int WAV_HEADER_BYTES = 44;   // the generator's files: RIFF, fmt and data headers

// Which volume each sound answers to.
constexpr MixerBus sound_bus[SOUND_COUNT] = {
    BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS,
    BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_EFFECTS, BUS_CROWD,   BUS_CROWD,   BUS_EFFECTS,
};

// The mixer's clips point straight into this pool, so samples must not move or be overwritten
// while the device runs.
int16_t clip_pool[AUDIO_CLIP_POOL_FRAMES];
SDL_AudioDeviceID device;
int device_frequency, device_channels;
const char *device_format = "none";
uint32_t last_handle;
bool window_focused = true;
std::FILE *sound_trace;

// Builds a little-endian number from the last byte down, so it works on either byte order: 80 BB
// 00 00 becomes 0x0000BB80, 48000. At most 4 bytes fit.
uint32_t little(const uint8_t *b, int bytes)
{
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; k--)
        v = v << 8 | b[k];
    return v;
}

// Reads data/sound/<name>.wav (mono, 16-bit, SOUND_RATE) into the pool at `used`.
bool load_clip(int id, int32_t &used)
{
    char path[256];
    std::snprintf(path, sizeof path, "%s/%s.wav", SOUND_FOLDER, sound_names[id].name);
    // Emptied first, so every failed return below leaves a clip with no frames instead of a stale
    // pointer.
    audio_mixer.clips[id] = MixerClip{nullptr, 0};
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    uint8_t header[WAV_HEADER_BYTES];
    // The fields are read at fixed offsets, so a file with another chunk ahead of its data is
    // refused. A short read stops the chain before the header is examined.
    bool ok = std::fread(header, 1, sizeof header, f) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
              std::memcmp(header + 8, "WAVEfmt ", 8) == 0 && little(header + 20, 2) == 1 &&
              little(header + 22, 2) == 1 && little(header + 24, 4) == SOUND_RATE && little(header + 34, 2) == 16 &&
              std::memcmp(header + 36, "data", 4) == 0;
    // The data size is in bytes and a mono 16-bit frame takes two: 96000 bytes are 48000 frames.
    // Halving also keeps the largest 32-bit size within int32_t.
    const int32_t frames = ok ? (int32_t)(little(header + 40, 4) / 2) : 0;
    // Compared with the room left rather than by adding to `used`, so a huge size cannot overflow
    // the sum.
    ok = ok && frames > 0 && frames <= AUDIO_CLIP_POOL_FRAMES - used;
    if (ok) {
        uint8_t bytes[2];
        for (int32_t i = 0; i < frames && ok; i++) {
            ok = std::fread(bytes, 1, 2, f) == 2;
            clip_pool[used + i] = (int16_t)little(bytes, 2);
        }
    }
    std::fclose(f);
    if (!ok)
        return false;
    audio_mixer.clips[id] = MixerClip{clip_pool + used, frames};
    // Advanced only after a complete read; the next clip overwrites whatever a failed one left
    // behind.
    used += frames;
    return true;
}

void SDLCALL fill_device(void *, Uint8 *stream, int bytes)
{
    // SDL counts bytes and the mixer counts frames: 3840 bytes of float stereo are 480 frames.
    mixer_render(audio_mixer, (float *)stream, bytes / (int)(sizeof(float) * MIXER_CHANNELS));
}

// SDL ignores an event watch's return value. The watch sees focus events as they are queued,
// whichever loop later polls them.
int SDLCALL watch_focus(void *, SDL_Event *event)
{
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        audio_set_focus(true);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        audio_set_focus(false);
    return 1;
}

void trace_header()
{
    if (sound_trace != nullptr)
        std::fprintf(sound_trace, "# audio %d %d %s\n", device_frequency, device_channels, device_format);
}

void trace_start(SoundId id, float gain, float pan)
{
    if (sound_trace == nullptr)
        return;
    std::fprintf(sound_trace, "%.3f %s %.3f %.3f\n", frame_clock_ms(), sound_names[id].name, gain, pan);
    // Flushed line by line, so the trace is complete up to the last sound even if the program ends
    // abruptly.
    std::fflush(sound_trace);
}

bool open_device()
{
    if (settings.sound == 0) {
        std::fprintf(stderr, "rinkgame: sound is off (sound=0 in %s)\n", CONFIG_FILE_NAME);
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "rinkgame: no sound: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = MIXER_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = MIXER_CHANNELS;
    want.samples = AUDIO_DEVICE_FRAMES;
    want.callback = fill_device;
    // No changes allowed: SDL converts to what the hardware takes, and the
    // mixer always sees 48 kHz float stereo.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::fprintf(stderr, "rinkgame: no sound: %s\n", SDL_GetError());
        // Undone here because audio_stop returns early when there is no device and would leave the
        // subsystem running.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_frequency = have.freq;
    device_channels = have.channels;
    device_format = SDL_AUDIO_ISFLOAT(have.format) ? "f32" : "s16";
    return true;
}

}  // namespace

bool audio_start()
{
    mixer_reset(audio_mixer);
    int32_t used = 0;
    int missing = 0;
    for (int id = 0; id < SOUND_COUNT; id++)
        missing += load_clip(id, used) ? 0 : 1;
    last_handle = 0;
    window_focused = true;
    audio_apply_settings();
    const bool opened = open_device();
    // Written with or without a device, which is why the result is kept until afterwards. A trace
    // must already be open by now to get its header line.
    trace_header();
    if (!opened)
        return false;
    if (missing > 0)
        std::fprintf(stderr, "rinkgame: %d of the sounds in %s are missing or unreadable; they stay silent\n", missing,
                     SOUND_FOLDER);
    SDL_AddEventWatch(watch_focus, nullptr);
    // The frame clock starts (at the latest) with the stream, so that a trace's
    // times and a recording of the stream share their origin.
    frame_clock_ms();
    // SDL opens a device paused, so this call is what lets fill_device start running.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void audio_stop()
{
    if (device == 0)
        return;
    SDL_DelEventWatch(watch_focus, nullptr);
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = 0;
    device_frequency = device_channels = 0;
    device_format = "none";
}

bool audio_device_open() { return device != 0; }

// A volume setting as a gain; a value out of 0..100 in the file counts as the nearer end.
float volume_gain(int32_t volume)
{
    // -5 gives 0, 50 gives 0.5 and 250 gives the same as VOLUME_HIGHEST.
    return (float)(volume < 0 ? 0 : (volume > VOLUME_HIGHEST ? VOLUME_HIGHEST : volume)) * VOLUME_SCALE;
}

void audio_apply_settings()
{
    // Muting zeroes only the master gain. The settings stay untouched, so regaining focus restores
    // the volume by running this again.
    const bool muted = settings.mutewhenunfocused != 0 && !window_focused;
    mixer_set_volumes(audio_mixer, muted ? 0.0f : volume_gain(settings.mastervolume),
                      volume_gain(settings.effectsvolume), volume_gain(settings.crowdvolume));
}

void audio_set_focus(bool focused)
{
    window_focused = focused;
    audio_apply_settings();
}

uint32_t audio_play(SoundId id, float gain, float pan, float rate)
{
    // Skips 0 when the counter wraps: after 0xFFFFFFFF the first increment gives 0 and the second
    // gives 1.
    const uint32_t handle = ++last_handle != 0 ? last_handle : ++last_handle;
    trace_start(id, gain, pan);
    mixer_push(audio_mixer, MixerCommand{MIX_PLAY, (uint8_t)sound_bus[id], (uint8_t)sound_names[id].loop, (int16_t)id,
                                         handle, gain, pan, rate});
    return handle;
}

// Callers keep the returned handle and pass it back each frame. Passing 0 again would start a
// second copy of the loop.
uint32_t audio_loop(uint32_t handle, SoundId id, float gain, float pan, float rate)
{
    if (handle == 0)
        return audio_play(id, gain, pan, rate);
    mixer_push(audio_mixer, MixerCommand{MIX_SET, (uint8_t)sound_bus[id], 1, (int16_t)id, handle, gain, pan, rate});
    return handle;
}

void audio_stop_sound(uint32_t handle)
{
    // A handle of 0 is ignored, so a caller may stop a loop that it never started.
    if (handle != 0)
        mixer_push(audio_mixer, MixerCommand{MIX_STOP, 0, 0, 0, handle, 0, 0, 1});
}

void audio_stop_all() { mixer_push(audio_mixer, MixerCommand{MIX_STOP_ALL, 0, 0, 0, 0, 0, 0, 1}); }

bool sound_trace_open(const char *path)
{
    // Closes a trace that is already open, so that its file handle is not lost.
    sound_trace_close();
    sound_trace = std::fopen(path, "w");
    if (sound_trace == nullptr) {
        std::fprintf(stderr, "rinkgame: cannot write the sound trace %s\n", path);
        return false;
    }
    return true;
}

void sound_trace_close()
{
    if (sound_trace != nullptr)
        std::fclose(sound_trace);
    // Null turns the trace functions into no-ops and makes a second close harmless.
    sound_trace = nullptr;
}
