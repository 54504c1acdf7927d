// The game's sound output: the generated clips loaded at start, SDL's audio
// device fed by the mixer (client/mixer.h) from SDL's audio thread, the volume
// settings, and the sound trace ("--sound-trace FILE").
//
// Without a device (none present, or the `sound` setting 0) everything here
// still answers and nothing is heard; the start says why in one line on
// stderr. SDL_AUDIODRIVER=dummy and SDL_AUDIODRIVER=disk (which writes the
// stream to SDL_DISKAUDIOFILE) work like any device.
//
// The sound trace: a first line "# audio RATE CHANNELS FORMAT" as the device
// was opened (FORMAT s16 or f32; "# audio 0 0 none" without a device), then a
// line "MS NAME GAIN PAN" for every sound started, MS on the frame clock
// (frame_clock_ms, as the frame trace), GAIN the sound's own gain from its
// strength and distance (before the volume settings), PAN -1 left .. 1 right.
#pragma once

#include <cstdint>

#include "client/mixer.h"
#include "common/sound_names.h"

// A device buffer of this many frames: 10 ms at 48 kHz (a whole number of
// milliseconds, so the disk driver's writes keep pace with the clock).
constexpr int AUDIO_DEVICE_FRAMES = 480;
// Every clip's frames together.
constexpr int AUDIO_CLIP_POOL_FRAMES = 1 << 21;

extern Mixer audio_mixer;

// Loads the clips from the run directory, opens the device (unless the sound
// setting is 0) and starts it. False when the game is silent.
bool audio_start();
void audio_stop();
// True while a device plays.
bool audio_device_open();

// The volume settings (and the window's focus, when muting without it) into
// the mixer; called at start, after the options screen and when the focus
// changes.
void audio_apply_settings();
void audio_set_focus(bool focused);

// Starts a sound; returns its handle (never 0). Gain from 0, pan -1..1, rate
// in clip frames per output frame (1: as made).
uint32_t audio_play(SoundId id, float gain, float pan, float rate = 1.0f);
// A loop's gain, pan and rate for this frame; the first call starts it (with
// a trace line) and returns the handle to pass the next time.
uint32_t audio_loop(uint32_t handle, SoundId id, float gain, float pan, float rate = 1.0f);
void audio_stop_sound(uint32_t handle);
void audio_stop_all();

// The sound trace. Opening an unwritable file says so on stderr and returns false.
bool sound_trace_open(const char *path);
void sound_trace_close();
