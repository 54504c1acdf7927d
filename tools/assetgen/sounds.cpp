/*
 * Synthesises a set of sound effects and writes each one as a 16-bit mono WAV file. For every id,
 * make_sound picks a recipe, renders its layers one after another into a shared float mix, folds a
 * loop's tail over its head, then scales the mix to the recipe's peak and converts it to integers;
 * wav_bytes adds the header. A single random state runs through the whole of one sound, first
 * through the recipe's own draws and then through the noise layers in order, so inserting a draw
 * or a noise layer changes the noise that follows it.
 */
#include "tools/assetgen/sounds.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

constexpr double TWO_PI_D = 6.283185307179586;
constexpr float LOOP_CROSSFADE_SECONDS = 0.5f;  // a loop's tail laid over its head
constexpr uint32_t SOUND_SEED = 0x5eed1234u;    // every sound's generator starts from this and its index

// xorshift32: the next value of the sound's generator.
uint32_t next_random(uint32_t &state)
{
    // A state of zero would stay zero through all three shifts, so the seed must not be zero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Keeps the top 24 bits, which a float holds exactly, so the result lies in 0 to just under 1: the
// largest draw gives 16777215 / 16777216.
float random_unit(uint32_t &state) { return (float)(next_random(state) >> 8) * (1.0f / 16777216.0f); }

float random_range(uint32_t &state, float low, float high) { return low + (high - low) * random_unit(state); }

// Level of the envelope t seconds into the layer.
float envelope(const SynthLayer &l, float t)
{
    // With an attack of zero this test fails at once, so the division is never by zero; the
    // sustain test below works the same way.
    if (t < l.attack)
        return t / l.attack;
    t -= l.attack;
    // Punch lifts the start of the sustain and fades out across it: with punch 0.5 the level goes
    // from 1.5 through 1.25 halfway to 1, where the decay takes over without a jump.
    if (t < l.sustain)
        return 1.0f + l.punch * (1.0f - t / l.sustain);
    t -= l.sustain;
    if (l.decay <= 0 || t >= l.decay)
        return 0.0f;
    const float left = 1.0f - t / l.decay;
    // Squaring makes the fall quick at first and flat at the end, so the layer reaches silence
    // without a click: halfway through the decay the level is 0.25.
    return left * left;
}

// One oscillator step: the phase in turns advances by the frequency.
float oscillate(const SynthLayer &l, double &phase, float freq, float &held, uint32_t &seed)
{
    // The phase is summed step by step instead of computed from the time, so glides and vibrato
    // bend the pitch without a jump in the wave. The caller keeps phase and held between calls.
    const double step = (double)freq / SOUND_RATE;
    phase += step;
    const bool wrapped = phase >= 1.0;
    phase -= std::floor(phase);
    switch (l.wave) {
    case WAVE_SINE:
        return (float)std::sin(TWO_PI_D * phase);
    case WAVE_SQUARE:
        return phase < 0.5 ? 1.0f : -1.0f;
    case WAVE_SAW:
        return (float)(2.0 * phase - 1.0);
    case WAVE_TRIANGLE:
        return (float)(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    case WAVE_NOISE:
        // Noise holds one random value per turn, so a lower frequency gives coarser noise. At the
        // sample rate the step is 1 and every sample gets a fresh value.
        if (wrapped || step >= 1.0)
            held = random_unit(seed) * 2.0f - 1.0f;
        return held;
    }
    return 0.0f;
}

// A state-variable filter (two integrators in a loop).
struct FilterState {
    float low = 0, band = 0;
};

float filter_step(const SynthLayer &l, FilterState &s, float cutoff, float x)
{
    if (l.filter == FILTER_NONE)
        return x;
    // Beyond a sixth of the sample rate the loop would not stay stable.
    const float limited = std::fmin(cutoff, (float)SOUND_RATE / 6.0f);
    // At the limit of a sixth of the rate this is 2 * sin(30 degrees) = 1, the largest factor the
    // loop gets.
    const float f = 2.0f * (float)std::sin(TWO_PI_D * 0.5 * limited / SOUND_RATE);
    // A resonance under 0.5 counts as 0.5, which also keeps a zero from being divided by.
    const float damping = 1.0f / std::fmax(l.resonance, 0.5f);
    // The order matters: high is taken from the low just updated, and band from that high. Both
    // sums carry over to the next sample, so each layer needs its own state.
    s.low += f * s.band;
    const float high = x - s.low - damping * s.band;
    s.band += f * high;
    if (l.filter == FILTER_LOW)
        return s.low;
    if (l.filter == FILTER_BAND)
        return s.band;
    return high;
}

// Since the finished mix is scaled to the peak, the layers' gains only set their balance against
// each other.
struct Recipe {
    std::vector<SynthLayer> layers;
    float peak;      // the loudest sample, of full scale
    float duration;  // seconds; a loop's length (otherwise the layers' end)
};

// Like the helpers below, takes a layer by value and returns the changed copy, so that calls can
// be nested inside a recipe's list.
SynthLayer filtered(SynthLayer l, SynthFilter filter, float cutoff, float cutoff_end, float resonance)
{
    l.filter = filter;
    l.cutoff = cutoff;
    l.cutoffEnd = cutoff_end;
    l.resonance = resonance;
    return l;
}

SynthLayer starting(SynthLayer l, float start)
{
    l.start = start;
    return l;
}

SynthLayer with_punch(SynthLayer l, float punch)
{
    l.punch = punch;
    return l;
}

// The phase is in turns, so 0.5 starts half a cycle later. A sharpness above 1 narrows the swells
// and lengthens the quiet between them.
SynthLayer trembling(SynthLayer l, float rate, float depth, float phase, float sharpness)
{
    l.tremoloRate = rate;
    l.tremoloDepth = depth;
    l.tremoloPhase = phase;
    l.tremoloSharpness = sharpness;
    return l;
}

SynthLayer vibrating(SynthLayer l, float rate, float depth)
{
    l.vibratoRate = rate;
    l.vibratoDepth = depth;
    return l;
}

constexpr float WHITE = (float)SOUND_RATE;  // a noise source's rate for white noise

SynthLayer noise(float attack, float sustain, float decay, float gain)
{
    return synth_layer(WAVE_NOISE, WHITE, WHITE, attack, sustain, decay, gain);
}

// ---- the recipes -----------------------------------------------------------

Recipe stick_touch()
{
    return {{filtered(noise(0.001f, 0.01f, 0.05f, 0.6f), FILTER_LOW, 2500, 1200, 0.8f),
             synth_layer(WAVE_TRIANGLE, 320, 220, 0.001f, 0.005f, 0.06f, 0.5f)},
            0.35f,
            0};
}

Recipe stick_pass()
{
    return {{with_punch(filtered(noise(0.0005f, 0.008f, 0.07f, 0.8f), FILTER_BAND, 1800, 1200, 1.2f), 0.5f),
             synth_layer(WAVE_TRIANGLE, 260, 160, 0.001f, 0.01f, 0.09f, 0.6f),
             synth_layer(WAVE_SINE, 900, 600, 0.0005f, 0, 0.03f, 0.3f)},
            0.6f,
            0};
}

Recipe stick_slap()
{
    return {{with_punch(filtered(noise(0.0003f, 0.01f, 0.12f, 1.0f), FILTER_HIGH, 1500, 1500, 0.7f), 1.0f),
             filtered(noise(0.001f, 0.02f, 0.2f, 0.7f), FILTER_LOW, 900, 400, 1.0f),
             synth_layer(WAVE_TRIANGLE, 180, 80, 0.001f, 0.02f, 0.15f, 0.8f),
             synth_layer(WAVE_SINE, 2200, 1400, 0.0003f, 0, 0.04f, 0.4f)},
            0.95f,
            0};
}

Recipe boards()
{
    // The third layer is the rattle: 28 swells a second, with the level dropping to 0.2 between
    // them.
    return {{with_punch(synth_layer(WAVE_SINE, 95, 55, 0.002f, 0.03f, 0.35f, 1.0f), 0.5f),
             filtered(noise(0.001f, 0.02f, 0.2f, 0.8f), FILTER_LOW, 500, 200, 1.0f),
             trembling(filtered(noise(0.005f, 0.05f, 0.35f, 0.4f), FILTER_BAND, 900, 900, 3), 28, 0.8f, 0, 1),
             filtered(noise(0.0005f, 0.003f, 0.02f, 0.4f), FILTER_HIGH, 3000, 3000, 0.7f)},
            0.85f,
            0};
}

Recipe glass()
{
    // Of the three steady tones, the higher ones are quieter and die away sooner.
    return {{synth_layer(WAVE_SINE, 130, 90, 0.002f, 0.02f, 0.25f, 0.6f),
             filtered(noise(0.001f, 0.01f, 0.2f, 0.6f), FILTER_BAND, 2200, 1600, 2),
             synth_layer(WAVE_SINE, 1150, 1150, 0.001f, 0, 0.45f, 0.25f),
             synth_layer(WAVE_SINE, 2730, 2730, 0.001f, 0, 0.3f, 0.15f),
             synth_layer(WAVE_SINE, 3890, 3890, 0.001f, 0, 0.2f, 0.1f),
             filtered(noise(0.0005f, 0, 0.02f, 0.3f), FILTER_HIGH, 4000, 4000, 0.7f)},
            0.8f,
            0};
}

Recipe post()
{
    // A steel tube: inharmonic partials that ring on after the click.
    return {{synth_layer(WAVE_SINE, 1240, 1240, 0.0005f, 0, 1.0f, 0.7f),
             synth_layer(WAVE_SINE, 3350, 3350, 0.0005f, 0, 0.6f, 0.4f),
             synth_layer(WAVE_SINE, 5870, 5870, 0.0005f, 0, 0.3f, 0.25f),
             filtered(noise(0.0003f, 0, 0.015f, 0.6f), FILTER_HIGH, 2500, 2500, 0.7f),
             synth_layer(WAVE_TRIANGLE, 300, 200, 0.0005f, 0, 0.06f, 0.3f)},
            0.85f,
            0};
}

Recipe net()
{
    return {{filtered(noise(0.01f, 0.05f, 0.35f, 0.8f), FILTER_BAND, 1400, 700, 1.2f),
             synth_layer(WAVE_SINE, 110, 70, 0.003f, 0.01f, 0.12f, 0.5f),
             trembling(filtered(noise(0.02f, 0.05f, 0.3f, 0.3f), FILTER_LOW, 600, 600, 1), 18, 0.5f, 0, 1)},
            0.6f,
            0};
}

Recipe skate_glide()
{
    // The layers run 3.5 s with no attack or decay, so the level is still full in the half second
    // that close_loop folds over the head.
    const float length = 3.0f + LOOP_CROSSFADE_SECONDS;
    // Two strides in three seconds: the loop's tremolo rate fits it whole.
    return {{trembling(filtered(noise(0, length, 0, 0.6f), FILTER_HIGH, 5000, 5000, 0.7f), 4.0f / 3.0f, 0.6f, 0, 1.5f),
             trembling(filtered(noise(0, length, 0, 0.4f), FILTER_BAND, 2500, 2500, 1.5f), 4.0f / 3.0f, 0.7f, 0.5f, 1),
             filtered(noise(0, length, 0, 0.15f), FILTER_LOW, 400, 400, 0.8f)},
            0.5f,
            3.0f};
}

Recipe skate_carve()
{
    return {{trembling(with_punch(filtered(noise(0.02f, 0.12f, 0.35f, 0.9f), FILTER_BAND, 3000, 5500, 1.2f), 0.4f), 45,
                       0.5f, 0, 1),
             filtered(noise(0.01f, 0.1f, 0.3f, 0.5f), FILTER_HIGH, 6000, 6000, 0.7f),
             filtered(noise(0.01f, 0.05f, 0.1f, 0.2f), FILTER_LOW, 300, 300, 0.8f)},
            0.7f,
            0};
}

Recipe body_check()
{
    return {{with_punch(synth_layer(WAVE_SINE, 120, 60, 0.002f, 0.03f, 0.15f, 1.0f), 0.6f),
             filtered(noise(0.001f, 0.02f, 0.12f, 0.7f), FILTER_LOW, 700, 300, 1),
             filtered(noise(0.001f, 0.01f, 0.08f, 0.4f), FILTER_BAND, 1800, 1800, 2),
             synth_layer(WAVE_TRIANGLE, 70, 45, 0.002f, 0, 0.25f, 0.4f)},
            0.85f,
            0};
}

Recipe fall()
{
    // The last two layers start 0.08 s and 0.05 s late, so they follow the first thud.
    return {{synth_layer(WAVE_SINE, 85, 50, 0.003f, 0.04f, 0.2f, 1.0f),
             filtered(noise(0.002f, 0.03f, 0.15f, 0.6f), FILTER_LOW, 600, 600, 1),
             starting(filtered(noise(0.05f, 0.25f, 0.4f, 0.35f), FILTER_BAND, 1200, 600, 1), 0.08f),
             starting(synth_layer(WAVE_TRIANGLE, 140, 90, 0.002f, 0, 0.1f, 0.4f), 0.05f)},
            0.8f,
            0};
}

Recipe goal_horn()
{
    Recipe r{{}, 0.9f, 0};
    for (float f : {233.0f, 277.2f, 349.2f})
        r.layers.push_back(
            filtered(synth_layer(WAVE_SAW, f, f, 0.04f, 2.0f, 0.4f, 0.5f), FILTER_LOW, 1800, 1800, 0.9f));
    // The square wave sits at half of 233 Hz, an octave below the lowest saw.
    r.layers.push_back(
        filtered(synth_layer(WAVE_SQUARE, 116.5f, 116.5f, 0.04f, 2.0f, 0.4f, 0.35f), FILTER_LOW, 800, 800, 0.9f));
    return r;
}

Recipe whistle()
{
    // A pea whistle: a high tone warbling as the pea spins, and breath.
    return {
        {trembling(vibrating(synth_layer(WAVE_SINE, 2950, 3000, 0.01f, 0.5f, 0.1f, 0.8f), 28, 0.035f), 28, 0.35f, 0, 1),
         trembling(filtered(noise(0.01f, 0.5f, 0.1f, 0.25f), FILTER_BAND, 3000, 3000, 4), 28, 0.5f, 0, 1),
         synth_layer(WAVE_SINE, 5900, 6000, 0.01f, 0.5f, 0.1f, 0.1f)},
        0.8f,
        0};
}

// Draws its voices from the sound's own generator, so they differ from one another yet come out
// the same on each run of a build. The random tremolo rates need not fit the six seconds; the
// crossfade hides the seam.
Recipe crowd_bed(uint32_t &seed)
{
    const float length = 6.0f + LOOP_CROSSFADE_SECONDS;
    Recipe r{{}, 0.5f, 6.0f};
    // Voices of the stands: bands of noise that swell and ebb on their own...
    for (int v = 0; v < 36; v++) {
        const float cutoff = random_range(seed, 350, 1400);
        SynthLayer l = filtered(noise(0, length, 0, random_range(seed, 0.3f, 0.6f)), FILTER_BAND, cutoff,
                                cutoff * random_range(seed, 0.85f, 1.15f), random_range(seed, 1.5f, 4));
        r.layers.push_back(
            trembling(l, random_range(seed, 0.15f, 1.2f), random_range(seed, 0.5f, 0.9f), random_unit(seed), 1));
    }
    // ...a few voiced murmurs...
    for (int v = 0; v < 12; v++) {
        const float pitch = random_range(seed, 110, 260);
        SynthLayer l = synth_layer(WAVE_SAW, pitch, pitch, 0, length, 0, random_range(seed, 0.04f, 0.1f));
        l = vibrating(filtered(l, FILTER_LOW, random_range(seed, 600, 1000), 800, 0.8f), random_range(seed, 3, 6),
                      0.01f);
        r.layers.push_back(trembling(l, random_range(seed, 0.2f, 1), 0.95f, random_unit(seed), 2));
    }
    // ...and the hall's rumble.
    r.layers.push_back(filtered(noise(0, length, 0, 0.5f), FILTER_LOW, 250, 250, 0.8f));
    return r;
}

// The parts set in one after another within the first 0.8 s, and the last group rings longest, so
// the whole lasts between 3.5 and 5 s.
Recipe crowd_cheer(uint32_t &seed)
{
    Recipe r{{}, 0.85f, 0};
    for (int v = 0; v < 30; v++) {
        const float cutoff = random_range(seed, 500, 900);
        SynthLayer l = noise(random_range(seed, 0.08f, 0.4f), random_range(seed, 1.6f, 2.4f),
                             random_range(seed, 0.8f, 1.4f), random_range(seed, 0.3f, 0.6f));
        l = filtered(l, FILTER_BAND, cutoff, cutoff * random_range(seed, 1.2f, 1.6f), random_range(seed, 1.5f, 3));
        r.layers.push_back(starting(with_punch(l, 0.3f), random_range(seed, 0, 0.15f)));
    }
    for (int v = 0; v < 14; v++) {
        const float pitch = random_range(seed, 230, 480);
        SynthLayer l =
            synth_layer(WAVE_SAW, pitch, pitch * random_range(seed, 1.05f, 1.2f), random_range(seed, 0.1f, 0.3f),
                        random_range(seed, 1.2f, 2.2f), random_range(seed, 0.5f, 1), random_range(seed, 0.08f, 0.15f));
        l = vibrating(filtered(l, FILTER_LOW, 1400, 1400, 1), random_range(seed, 4.5f, 6.5f), 0.025f);
        r.layers.push_back(starting(l, random_range(seed, 0.05f, 0.3f)));
    }
    for (int v = 0; v < 10; v++) {
        SynthLayer l = noise(0.2f, random_range(seed, 2, 3), 1, random_range(seed, 0.2f, 0.35f));
        // Full depth with a sharpness of 12 turns the swell into short bursts, like clapping:
        // halfway up, 0.5 to the 12th leaves a level of about 0.0002.
        l = trembling(filtered(l, FILTER_HIGH, 1200, 1200, 0.7f), random_range(seed, 3.5f, 5.5f), 1, random_unit(seed),
                      12);
        r.layers.push_back(starting(l, random_range(seed, 0.3f, 0.8f)));
    }
    return r;
}

Recipe menu_click()
{
    return {{synth_layer(WAVE_SINE, 1800, 1500, 0.0005f, 0.003f, 0.02f, 0.6f),
             filtered(noise(0.0002f, 0, 0.004f, 0.4f), FILTER_HIGH, 3000, 3000, 0.7f)},
            0.4f,
            0};
}

// Only the two crowd recipes advance the seed. An id without a case of its own ends up as the menu
// click.
Recipe recipe(SoundId id, uint32_t &seed)
{
    switch (id) {
    case SOUND_STICK_TOUCH:
        return stick_touch();
    case SOUND_STICK_PASS:
        return stick_pass();
    case SOUND_STICK_SLAP:
        return stick_slap();
    case SOUND_BOARDS:
        return boards();
    case SOUND_GLASS:
        return glass();
    case SOUND_POST:
        return post();
    case SOUND_NET:
        return net();
    case SOUND_SKATE_GLIDE:
        return skate_glide();
    case SOUND_SKATE_CARVE:
        return skate_carve();
    case SOUND_BODY_CHECK:
        return body_check();
    case SOUND_FALL:
        return fall();
    case SOUND_GOAL_HORN:
        return goal_horn();
    case SOUND_WHISTLE:
        return whistle();
    case SOUND_CROWD_BED:
        return crowd_bed(seed);
    case SOUND_CROWD_CHEER:
        return crowd_cheer(seed);
    case SOUND_MENU_CLICK:
    case SOUND_COUNT:
        break;
    }
    return menu_click();
}

int frames_of(float seconds) { return (int)std::lround(seconds * SOUND_RATE); }

// Lays the tail beyond `frames` over the head with an equal-power crossfade,
// so that the last frame runs on into the first.
void close_loop(std::vector<float> &mix, int frames)
{
    // A mix shorter than the loop gives a negative overlap: nothing is blended and the resize
    // fills up with silence.
    const int overlap = (int)mix.size() - frames;
    for (int i = 0; i < overlap; i++) {
        // The angle runs over a quarter turn, so the squares of the two weights add up to 1. With
        // an overlap of 4, frame 0 takes 0.98 of the tail and 0.20 of the head, and so continues
        // the frame just before the tail.
        const double a = 0.25 * TWO_PI_D * (i + 0.5) / overlap;
        mix[(size_t)i] = (float)(mix[(size_t)i] * std::sin(a) + mix[(size_t)(frames + i)] * std::cos(a));
    }
    mix.resize((size_t)frames);
}

}  // namespace

// The frequency must not be zero, because rendering divides by it to find the glide.
SynthLayer synth_layer(SynthWave wave, float freq, float freq_end, float attack, float sustain, float decay, float gain)
{
    SynthLayer l{};
    l.wave = wave;
    l.freq = freq;
    l.freqEnd = freq_end;
    l.attack = attack;
    l.sustain = sustain;
    l.decay = decay;
    l.gain = gain;
    // A tremolo sharpness of 1 leaves the sine swell as it is.
    l.tremoloSharpness = 1;
    l.resonance = 0.7f;
    return l;
}

// Adds the layer to what is already in out, lengthening it with silence where needed, so layers of
// different starts and lengths can be mixed in turn.
void synth_render_layer(const SynthLayer &l, uint32_t &seed, std::vector<float> &out)
{
    const int first = frames_of(l.start);
    const int length = frames_of(l.attack + l.sustain + l.decay);
    if ((int)out.size() < first + length)
        out.resize((size_t)(first + length), 0.0f);
    // The glide multiplies by a fixed ratio per sample, which sounds even to the ear: from 320 to
    // 220 Hz it passes about 265 halfway, not 270. Both ends must be above zero.
    const double freq_step = length > 0 ? std::pow((double)l.freqEnd / l.freq, 1.0 / length) : 1.0;
    // A layer without a filter may have a cutoff of zero, which must not be divided by.
    const double cutoff_step =
        length > 0 && l.cutoff > 0 ? std::pow((double)l.cutoffEnd / l.cutoff, 1.0 / length) : 1.0;
    double freq = l.freq, cutoff = l.cutoff, phase = 0;
    float held = 0;
    FilterState state;
    for (int i = 0; i < length; i++) {
        const float t = (float)i / SOUND_RATE;
        float f = (float)freq;
        // Vibrato changes only this sample's copy; the glide itself goes on undisturbed.
        if (l.vibratoDepth > 0)
            f *= 1.0f + l.vibratoDepth * (float)std::sin(TWO_PI_D * l.vibratoRate * t);
        float level = envelope(l, t) * l.gain;
        if (l.tremoloDepth > 0) {
            // The wave runs from 0 to 1, so the level moves between 1 - depth and 1. With depth
            // 0.8 and sharpness 1, a wave of 0.5 gives 0.6; sharpness 2 gives 0.4.
            const double wave = 0.5 + 0.5 * std::sin(TWO_PI_D * (l.tremoloRate * t + l.tremoloPhase));
            level *= 1.0f - l.tremoloDepth * (1.0f - (float)std::pow(wave, l.tremoloSharpness));
        }
        const float x = oscillate(l, phase, f, held, seed);
        // The level is applied after the filter, so the filter's ringing fades with the envelope
        // too.
        out[(size_t)(first + i)] += level * filter_step(l, state, (float)cutoff, x);
        freq *= freq_step;
        cutoff *= cutoff_step;
    }
}

void make_sound(SoundId id, std::vector<int16_t> &samples)
{
    // The multiplier puts the starting states of neighbouring ids far apart.
    uint32_t seed = SOUND_SEED + (uint32_t)id * 0x9e3779b9u;
    const Recipe r = recipe(id, seed);
    std::vector<float> mix;
    for (const SynthLayer &l : r.layers)
        synth_render_layer(l, seed, mix);
    // The loop flag comes from the table but the length from the recipe, so the two must agree: a
    // looping sound with a duration of 0 would be cut to nothing.
    if (sound_names[id].loop)
        close_loop(mix, frames_of(r.duration));
    // Measured after the loop is closed, because the crossfade changes the samples.
    float peak = 0;
    for (float x : mix)
        peak = std::fmax(peak, std::fabs(x));
    // A silent mix gets scale 0 in place of a division by zero. Otherwise a measured peak of 1.7
    // and a wanted 0.85 give 0.5, and the loudest sample becomes 27852. A recipe's peak must stay
    // within 1 for the samples to fit 16 bits.
    const float scale = peak > 0 ? r.peak / peak : 0.0f;
    samples.resize(mix.size());
    for (size_t i = 0; i < mix.size(); i++)
        samples[i] = (int16_t)std::lround(mix[i] * scale * 32767.0f);
}

void wav_bytes(const std::vector<int16_t> &samples, std::vector<uint8_t> &bytes)
{
    const uint32_t data = (uint32_t)(samples.size() * 2);
    bytes.clear();
    auto text = [&](const char *four) { bytes.insert(bytes.end(), four, four + 4); };
    // Numbers go out lowest byte first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; k++)
            bytes.push_back((uint8_t)(v >> (8 * k)));
    };
    auto u16 = [&](uint32_t v) {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
    };
    text("RIFF");
    // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header make 36. Three samples give 6 data bytes, a size of 42 and a file of 50.
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    // Length of the format fields that follow, up to the bits per sample.
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(SOUND_RATE);
    u32(SOUND_RATE * 2);  // bytes a second
    u16(2);               // bytes a frame
    u16(16);
    text("data");
    u32(data);
    for (int16_t s : samples)
        u16((uint16_t)s);
}

bool write_all_sounds(const std::string &dir)
{
    const std::string folder = dir + "/" + SOUND_FOLDER;
    std::error_code ec;
    // An error here does not stop the run; if the folder is not there, opening the files fails and
    // is reported below.
    std::filesystem::create_directories(folder, ec);
    bool ok = true;
    // Both buffers are reused from sound to sound; make_sound resizes the one and wav_bytes clears
    // the other.
    std::vector<int16_t> samples;
    std::vector<uint8_t> bytes;
    for (int id = 0; id < SOUND_COUNT; id++) {
        make_sound((SoundId)id, samples);
        wav_bytes(samples, bytes);
        const std::string path = folder + "/" + sound_names[id].name + ".wav";
        std::FILE *f = std::fopen(path.c_str(), "wb");
        bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // Closing can fail as well, since it flushes the last buffered bytes, so a file counts as
        // written only after that. It is closed even when the write fell short.
        if (f != nullptr)
            written &= std::fclose(f) == 0;
        if (!written) {
            std::fprintf(stderr, "rink_assetgen: cannot write %s\n", path.c_str());
            // The remaining sounds are still written, and the result tells whether all of them
            // succeeded.
            ok = false;
        }
    }
    return ok;
}
