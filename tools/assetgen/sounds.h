// The game's sounds, made here the way the pictures are: every one is a few
// synthesised layers (a tone or noise source with an attack, sustain, punch and
// decay envelope, a frequency ramp, vibrato and tremolo, and a resonant filter
// whose cutoff may sweep), summed and scaled to its peak level. The crowd is
// many such layers of filtered noise and voices. Every random choice comes
// from a generator seeded per sound, so the bytes are the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/sound_names.h"

enum SynthWave { WAVE_SINE, WAVE_SQUARE, WAVE_SAW, WAVE_TRIANGLE, WAVE_NOISE };
enum SynthFilter { FILTER_NONE, FILTER_LOW, FILTER_BAND, FILTER_HIGH };

// One source with its envelope and filter. Times are seconds from the sound's
// start; frequencies are Hz and ramp exponentially from the first to the end
// value over the layer. A noise source draws a new value `freq` times a second
// (white at or above the sample rate).
struct SynthLayer {
    SynthWave wave;
    float start;
    float attack, sustain, decay;
    float punch;  // extra level at the start of the sustain, gone by its end
    float freq, freqEnd;
    float vibratoRate, vibratoDepth;  // Hz, share of the frequency
    float tremoloRate, tremoloDepth;  // Hz, 0..1 of the level
    float tremoloPhase;               // turns
    float tremoloSharpness;           // 1: a sine; higher: short bursts (claps)
    SynthFilter filter;
    float cutoff, cutoffEnd;
    float resonance;  // the filter's Q
    float gain;
};

// A source with an envelope and no filter, vibrato or tremolo.
SynthLayer synth_layer(SynthWave wave, float freq, float freq_end, float attack, float sustain, float decay,
                       float gain);

// Adds the layer into out (SOUND_RATE frames a second), drawing noise from
// `seed`, which it advances.
void synth_render_layer(const SynthLayer &layer, uint32_t &seed, std::vector<float> &out);

// The samples of one of the game's sounds.
void make_sound(SoundId id, std::vector<int16_t> &samples);

// A mono 16-bit WAV file of SOUND_RATE frames a second, as bytes.
void wav_bytes(const std::vector<int16_t> &samples, std::vector<uint8_t> &bytes);

// Writes every sound into <dir>/data/sound; false when a file cannot be written.
bool write_all_sounds(const std::string &dir);
