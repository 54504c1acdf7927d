/*
 * Turns queued sound commands into mixed stereo samples. mixer_render first applies the commands
 * that mixer_push queued, then mixes in chunks: each voice in use is added into its bus's buffer,
 * and the buses are scaled by ramped volumes, summed and passed through a limiter. The two threads
 * meet only in the atomic fields and the queue slots, whose ownership passes with queueHead and
 * queueTail; voices and reached volumes belong to the rendering side. Commands take effect only at
 * the start of a mixer_render call, not between its chunks.
 */
#include "client/mixer.h"

#include <cmath>
#include <cstring>

#include "common/math_constants.h"

namespace {

constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;
constexpr float FADE_STEP = 1.0f / MIXER_FADE_FRAMES;
// Above this the sum is bent smoothly towards full scale instead of clipping.
constexpr float LIMIT_KNEE = 0.8f;

// Ranks voices by target gain, so one still fading in counts at its full level. The master volume
// is left out because it scales every voice alike and cannot change the order.
float loudness(const Mixer &m, const MixerVoice &v)
{
    return v.gain * m.busTarget[v.bus].load(std::memory_order_relaxed);
}

// A releasing voice keeps its handle but is not found here, so a stopped sound can no longer be
// changed, and its handle can be played again while the old voice fades out.
MixerVoice *voice_of(Mixer &m, uint32_t handle)
{
    if (handle == 0)
        return nullptr;
    for (MixerVoice &v : m.voices)
        if (v.state == VOICE_PLAYING && v.handle == handle)
            return &v;
    return nullptr;
}

// A place for a new voice: a free one, else the releasing voice closest to silence.
MixerVoice &free_place(Mixer &m)
{
    MixerVoice *best = nullptr;
    for (MixerVoice &v : m.voices) {
        if (v.state == VOICE_FREE)
            return v;
        if (v.state == VOICE_RELEASING && (best == nullptr || v.fade < best->fade))
            best = &v;
    }
    // Only playing voices' places are counted; the releasing ones never all run out
    // as long as MIXER_RELEASE_VOICES > 0, but a place is always found.
    return best != nullptr ? *best : m.voices[0];
}

void start_voice(Mixer &m, MixerVoice &v, const MixerCommand &c)
{
    // framesMixed advances only after a chunk is mixed, so while the queue is drained it is the
    // index of the next frame to be rendered.
    m.newestStartFrame.store(m.framesMixed.load(std::memory_order_relaxed), std::memory_order_release);
    v.state = VOICE_PLAYING;
    v.handle = c.handle;
    v.clip = c.clip;
    // An unknown bus falls back to effects, since the value later indexes busMix and busTarget.
    v.bus = c.bus < BUS_COUNT ? (int32_t)c.bus : (int32_t)BUS_EFFECTS;
    v.loop = c.loop;
    v.fresh = 1;
    v.position = 0;
    v.rate = c.rate > 0 ? c.rate : 1.0f;
    v.gain = c.gain;
    v.pan = c.pan;
    // The channel gains start at their targets, not at 0, so the only ramp heard at the start is
    // the fade.
    pan_gains(c.pan, v.left, v.right);
    v.left *= c.gain;
    v.right *= c.gain;
    v.fade = 0;
}

void play(Mixer &m, const MixerCommand &c)
{
    // mix_voice relies on this check: it reads sample 0 and divides by the clip's length, so an
    // empty clip must never become a voice.
    if (c.clip < 0 || c.clip >= SOUND_COUNT || m.clips[c.clip].frames <= 0)
        return;
    int playing = 0;
    MixerVoice *quietest = nullptr;
    for (MixerVoice &v : m.voices) {
        if (v.state != VOICE_PLAYING)
            continue;
        playing++;
        if (quietest == nullptr || loudness(m, v) < loudness(m, *quietest))
            quietest = &v;
    }
    if (playing >= MIXER_VOICES) {
        const float wanted = c.gain * m.busTarget[c.bus < BUS_COUNT ? c.bus : 0].load(std::memory_order_relaxed);
        // On a tie the sound already playing wins and the new one is dropped.
        if (wanted <= loudness(m, *quietest)) {
            m.soundsDropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m.soundsDropped.fetch_add(1, std::memory_order_relaxed);
        if (quietest->fresh) {  // never heard: replaced outright
            start_voice(m, *quietest, c);
            return;
        }
        // Leaves 31 of the 32 playing, so the new voice brings the count back to the limit. With
        // 40 places and at most 32 playing, free_place has a free or releasing one to give.
        quietest->state = VOICE_RELEASING;
    }
    start_voice(m, free_place(m), c);
}

void apply(Mixer &m, const MixerCommand &c)
{
    switch (c.kind) {
    case MIX_PLAY:
        play(m, c);
        break;
    case MIX_SET:
        if (MixerVoice *v = voice_of(m, c.handle)) {
            // Gain and pan are only targets here; mix_voice moves left and right towards them over
            // the next chunk. The rate changes at once.
            v->gain = c.gain;
            v->pan = c.pan;
            v->rate = c.rate > 0 ? c.rate : 1.0f;
        } else if (c.loop && c.gain > 0) {  // a loop cut short for louder sounds comes back
            play(m, c);
        }
        break;
    case MIX_STOP:
        if (MixerVoice *v = voice_of(m, c.handle))
            v->state = VOICE_RELEASING;
        break;
    case MIX_STOP_ALL:
        for (MixerVoice &v : m.voices)
            if (v.state == VOICE_PLAYING)
                v.state = VOICE_RELEASING;
        break;
    }
}

// The acquire load pairs with mixer_push's release store, so the commands below head are fully
// written when read. The tail is published only after they are applied, so the producer cannot
// reuse a slot too early. Both counters run on without being reduced: tail 254 and head 258 read
// slots 254, 255, 0 and 1.
void drain_queue(Mixer &m)
{
    uint32_t tail = m.queueTail.load(std::memory_order_relaxed);
    const uint32_t head = m.queueHead.load(std::memory_order_acquire);
    for (; tail != head; tail++)
        apply(m, m.queue[tail % MIXER_QUEUE]);
    m.queueTail.store(tail, std::memory_order_release);
}

// Adds one voice into its bus for `frames` frames.
void mix_voice(Mixer &m, MixerVoice &v, int frames)
{
    const MixerClip &clip = m.clips[v.clip];
    float *out = m.busMix[v.bus];
    float target_left, target_right;
    pan_gains(v.pan, target_left, target_right);
    target_left *= v.gain;
    target_right *= v.gain;
    // Spreads the change over the whole chunk, so frames must be above 0.
    const float step_left = (target_left - v.left) / (float)frames;
    const float step_right = (target_right - v.right) / (float)frames;
    const float fade_step = v.state == VOICE_PLAYING ? FADE_STEP : -FADE_STEP;
    const int32_t length = clip.frames;
    const int16_t *s = clip.samples;
    double position = v.position;
    float left = v.left, right = v.right, fade = v.fade;
    bool ended = false;
    for (int f = 0; f < frames; f++) {
        const int32_t i = (int32_t)position;
        const float frac = (float)(position - i);
        // Past the last sample a loop blends into its first sample, and a one-shot blends towards
        // silence.
        const int32_t next = i + 1 < length ? i + 1 : (v.loop ? 0 : -1);
        const float a = s[i];
        const float b = next >= 0 ? s[next] : 0.0f;
        fade += fade_step;
        fade = fade > 1 ? 1 : (fade < 0 ? 0 : fade);
        // Linear interpolation: at position 10.25 the result is sample 10 plus a quarter of the
        // step to sample 11.
        const float x = (a + (b - a) * frac) * SAMPLE_SCALE * fade;
        left += step_left;
        right += step_right;
        out[2 * f] += x * left;
        out[2 * f + 1] += x * right;
        position += v.rate;
        if (position >= length) {
            if (!v.loop) {
                ended = true;
                break;
            }
            // Subtracts whole lengths, keeping the fraction, so a rate longer than the clip also
            // lands inside it: with length 100, position 250.5 becomes 50.5.
            position -= length * std::floor(position / length);
        }
    }
    v.position = position;
    // Stores the exact targets rather than the summed steps, so rounding errors do not build up
    // from chunk to chunk.
    v.left = target_left;
    v.right = target_right;
    v.fade = fade;
    v.fresh = 0;
    if (ended || (v.state == VOICE_RELEASING && fade <= 0))
        v.state = VOICE_FREE;
}

// The curve leaves the knee with slope 1, so there is no corner, and it never exceeds full scale:
// an input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.95.
float limit(float x)
{
    const float size = std::fabs(x);
    if (size <= LIMIT_KNEE)
        return x;
    const float room = 1.0f - LIMIT_KNEE;
    const float bent = LIMIT_KNEE + room * std::tanh((size - LIMIT_KNEE) / room);
    return x < 0 ? -bent : bent;
}

// frames must be from 1 to MIXER_CHUNK_FRAMES: it sizes the use of busMix and divides the ramps.
void render_chunk(Mixer &m, float *out, int frames)
{
    for (int b = 0; b < BUS_COUNT; b++)
        std::memset(m.busMix[b], 0, sizeof(float) * (size_t)(frames * MIXER_CHANNELS));
    for (MixerVoice &v : m.voices)
        if (v.state != VOICE_FREE)
            mix_voice(m, v, frames);
    // The volumes ramp from where they were to their targets across the chunk.
    float gain[BUS_COUNT], step[BUS_COUNT];
    const float master_target = m.masterTarget.load(std::memory_order_relaxed);
    for (int b = 0; b < BUS_COUNT; b++) {
        const float target = m.busTarget[b].load(std::memory_order_relaxed) * master_target;
        gain[b] = m.bus[b] * m.master;
        step[b] = (target - gain[b]) / (float)frames;
    }
    for (int f = 0; f < frames; f++) {
        float left = 0, right = 0;
        for (int b = 0; b < BUS_COUNT; b++) {
            // Stepping before use makes the last frame of the chunk land on the target.
            gain[b] += step[b];
            left += m.busMix[b][2 * f] * gain[b];
            right += m.busMix[b][2 * f + 1] * gain[b];
        }
        out[2 * f] = limit(left);
        out[2 * f + 1] = limit(right);
    }
    m.master = master_target;
    for (int b = 0; b < BUS_COUNT; b++)
        m.bus[b] = m.busTarget[b].load(std::memory_order_relaxed);
    m.framesMixed.fetch_add((uint64_t)frames, std::memory_order_release);
}

}  // namespace

void pan_gains(float pan, float &left, float &right)
{
    // Outside -1..1 the angle would leave the first quarter turn and one gain would go negative,
    // inverting that channel.
    const float p = pan < -1 ? -1 : (pan > 1 ? 1 : pan);
    const float a = (p + 1) * QUARTER_PI;
    left = std::cos(a);
    right = std::sin(a);
}

// Writes plain fields as well as atomics, so neither thread may be using the mixer meanwhile.
// Zeroing framesMixed also makes the next mixer_render adopt the set volumes without a ramp.
void mixer_reset(Mixer &m)
{
    for (MixerVoice &v : m.voices)
        v = MixerVoice{};
    m.queueHead.store(0);
    m.queueTail.store(0);
    m.masterTarget.store(1);
    for (int b = 0; b < BUS_COUNT; b++) {
        m.busTarget[b].store(1);
        m.bus[b] = 1;
    }
    m.master = 1;
    m.framesMixed.store(0);
    m.newestStartFrame.store(0);
    m.soundsDropped.store(0);
}

bool mixer_push(Mixer &m, const MixerCommand &command)
{
    const uint32_t head = m.queueHead.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the number waiting even after head wraps past zero: head 2 and
    // tail 4294967290 make 8. Comparing counts rather than slot numbers lets all 256 slots be
    // used.
    if (head - m.queueTail.load(std::memory_order_acquire) >= MIXER_QUEUE)
        return false;
    m.queue[head % MIXER_QUEUE] = command;
    // Must follow the write of the slot: this store is what lets the audio thread read it.
    m.queueHead.store(head + 1, std::memory_order_release);
    return true;
}

void mixer_set_volumes(Mixer &m, float master, float effects, float crowd)
{
    m.masterTarget.store(master, std::memory_order_relaxed);
    m.busTarget[BUS_EFFECTS].store(effects, std::memory_order_relaxed);
    m.busTarget[BUS_CROWD].store(crowd, std::memory_order_relaxed);
}

void mixer_render(Mixer &m, float *out, int frames)
{
    if (m.framesMixed.load(std::memory_order_relaxed) == 0) {
        // Nothing has been heard yet: the volumes start where they are set.
        m.master = m.masterTarget.load(std::memory_order_relaxed);
        for (int b = 0; b < BUS_COUNT; b++)
            m.bus[b] = m.busTarget[b].load(std::memory_order_relaxed);
    }
    drain_queue(m);
    while (frames > 0) {
        // A request for 2500 frames is mixed as 1024, 1024 and 452.
        const int chunk = frames < MIXER_CHUNK_FRAMES ? frames : MIXER_CHUNK_FRAMES;
        render_chunk(m, out, chunk);
        out += chunk * MIXER_CHANNELS;
        frames -= chunk;
    }
}

int mixer_voices_playing(const Mixer &m)
{
    int n = 0;
    for (const MixerVoice &v : m.voices)
        n += v.state == VOICE_PLAYING;
    return n;
}
