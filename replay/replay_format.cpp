/*
 * Turns the simulation's state into integer channels and back, and packs those channels, match
 * events and the replay header into a bit stream. Capture fills a ReplayWorld from the
 * simulation's globals; the frame writers code it raw (keyframe) or as differences from a
 * prediction (delta); the readers undo this and apply puts the result back into the globals.
 * Writer and reader each keep a ReplayCoder whose channel states must pass through the same values
 * in the same order, because predictions and code lengths are derived from them and not sent. A
 * coder therefore starts with a keyframe, and deltas follow in the order they were written.
 */
#include "replay/replay_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/math_constants.h"
#include "net/codecs.h"
#include "sim/physics/rigid_body.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"

namespace {

// ---- channels -------------------------------------------------------------------

// How a channel is sent raw (keyframes, a group coming into use) and whether
// its differences wrap (joint angles go round).
struct ChannelForm {
    int8_t rawBits;
    int8_t isSigned;
    int8_t wrapBits;  // 0: differences in 32-bit arithmetic
};

constexpr ChannelForm MATCH_FORM = {32, 1, 0};
constexpr ChannelForm INDEX_FORM = {8, 1, 0};
constexpr ChannelForm KIND_FORM = {2, 0, 0};
// Position codes are unsigned, so the raw form has no sign bit; differences are still signed and
// use full 32-bit arithmetic.
constexpr ChannelForm POSITION_FORM = {BODY_POSITION_BITS, 0, 0};
constexpr ChannelForm AXIS_FORM = {14, 1, 0};
// The raw width equals the wrap width: a step from the highest code to code 1 is a difference of
// +2 and not almost a whole turn back.
constexpr ChannelForm ANGLE_FORM = {REPLAY_ANGLE_BITS, 0, REPLAY_ANGLE_BITS};

ChannelForm skeleton_forms[REPLAY_SKELETON_CHANNELS];
ChannelForm body_forms[REPLAY_BODY_CHANNELS];
ChannelForm match_forms[REPLAY_MATCH_CHANNELS];

// The tables are filled by the constructor of form_tables during static initialisation. Until then
// each form is all zero, so another file's static initialiser must not code frames.
struct FormTables {
    FormTables()
    {
        for (ChannelForm &f : match_forms)
            f = MATCH_FORM;
        skeleton_forms[RS_SLOT] = INDEX_FORM;
        skeleton_forms[RS_TEAM] = INDEX_FORM;
        for (int i = 0; i < 3; i++) {
            skeleton_forms[RS_POSITION + i] = POSITION_FORM;
            skeleton_forms[RS_AXIS_Y + i] = AXIS_FORM;
            skeleton_forms[RS_AXIS_Z + i] = AXIS_FORM;
            body_forms[RB_POSITION + i] = POSITION_FORM;
            body_forms[RB_AXIS_Y + i] = AXIS_FORM;
            body_forms[RB_AXIS_Z + i] = AXIS_FORM;
        }
        // Everything from RS_ANGLES to the end of the group counts as an angle; a channel of
        // another kind added there needs its own form set after this loop.
        for (int i = RS_ANGLES; i < REPLAY_SKELETON_CHANNELS; i++)
            skeleton_forms[i] = ANGLE_FORM;
        body_forms[RB_KIND] = KIND_FORM;
    }
};
const FormTables form_tables;

// With this limit the longest code is 24 ones plus 32 raw bits, 56 bits in all, however bad the
// prediction was.
constexpr int RICE_UNARY_LIMIT = 24;  // longer quotients escape to the raw 32 bits
constexpr int RICE_PARAMETER_MOST = 30;
constexpr int ERROR_FRACTION_BITS = 4;  // channel error sizes in 1/16 steps
constexpr int ERROR_WEIGHT_SHIFT = 3;   // a new miss weighs 1/8
// Caps a miss before it is scaled by 16, so one huge jump can neither overflow the arithmetic nor
// spoil the average for long.
constexpr uint32_t ERROR_CAP = 1u << 20;

// Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for full width.
uint32_t low_bits(int bits) { return bits >= 32 ? 0xffffffffu : (1u << bits) - 1u; }

// A raw value as read back: sign-extended for signed forms.
int32_t raw_value(uint32_t bits, const ChannelForm &f)
{
    if (f.rawBits >= 32)
        return (int32_t)bits;
    // With 14 bits, 0x3fff has its top bit set and becomes -1, while 0x1fff stays 8191.
    if (f.isSigned && (bits >> (f.rawBits - 1)) & 1u)
        return (int32_t)(bits | ~low_bits(f.rawBits));
    return (int32_t)bits;
}

// The difference value - prediction as the channel's arithmetic gives it.
int32_t channel_difference(uint32_t value, uint32_t prediction, const ChannelForm &f)
{
    // Unsigned subtraction wraps modulo 2^32, so extreme values stay defined where a signed
    // subtraction could overflow.
    uint32_t d = value - prediction;
    if (f.wrapBits == 0)
        return (int32_t)d;
    // Takes the short way round. With 10 wrap bits, going from 1020 to 3 gives -1017, masked to 7;
    // going back gives 1017, whose top bit is set, so it becomes -7.
    d &= low_bits(f.wrapBits);
    if ((d >> (f.wrapBits - 1)) & 1u)
        d |= ~low_bits(f.wrapBits);
    return (int32_t)d;
}

// The inverse of channel_difference. With 10 wrap bits, 1020 plus 7 is 1027, masked to 3, so an
// angle code stays within its range. A channel without wrap can come out as any 32-bit value,
// whatever its raw width.
int32_t channel_add(uint32_t prediction, int32_t difference, const ChannelForm &f)
{
    uint32_t v = prediction + (uint32_t)difference;
    return f.wrapBits == 0 ? (int32_t)v : (int32_t)(v & low_bits(f.wrapBits));
}

// Predictor 0 expects the last value again; predictor 1 expects the last step to repeat, so 100
// then 107 predicts 114. The sum is unsigned to wrap without overflow, and is not masked for
// angles because channel_difference and channel_add do that.
uint32_t prediction_of(const ReplayChannelState &s, int which)
{
    if (which == 0)
        return (uint32_t)s.last;
    return (uint32_t)s.last + ((uint32_t)s.last - (uint32_t)s.before);
}

// A tie goes to predictor 0. Writer and reader must both ask before the new value is taken in, or
// they could choose differently.
int chosen_predictor(const ReplayChannelState &s) { return s.error[1] < s.error[0] ? 1 : 0; }

// Picks the number of low bits a Rice code sends plainly, from the average miss of the chosen
// predictor. It uses integers alone, so both sides reach the same number.
int rice_parameter(const ReplayChannelState &s)
{
    // Zigzag coding roughly doubles a miss, hence the factor 2; the added half rounds the 1/16
    // steps. An error of 80 (a mean miss of 5) gives 168 >> 4 = 10, and so k = 3.
    const uint32_t mean_code =
        (s.error[chosen_predictor(s)] * 2u + (1u << (ERROR_FRACTION_BITS - 1))) >> ERROR_FRACTION_BITS;
    // Also keeps zero away from __builtin_clz, whose result is undefined for it.
    if (mean_code <= 1u)
        return 0;
    const int k = 31 - __builtin_clz(mean_code);  // floor(log2)
    return k < RICE_PARAMETER_MOST ? k : RICE_PARAMETER_MOST;
}

// Negating in unsigned arithmetic covers the most negative int32_t, which has no positive
// counterpart; the cap then cuts it down.
uint32_t miss_size(int32_t difference)
{
    const uint32_t m = difference < 0 ? (uint32_t)0 - (uint32_t)difference : (uint32_t)difference;
    return m > ERROR_CAP ? ERROR_CAP : m;
}

// Both sizes stay below 2^24, so the arithmetic fits 32 bits.
void settle_error(uint32_t &error, uint32_t miss)
{
    const int32_t target = (int32_t)(miss << ERROR_FRACTION_BITS);
    // The shift rounds downwards: an error of 80 after a miss of 1 (target 16) moves by -8 to 72.
    // A falling error drops by at least 1 each time and so reaches exactly 0 after enough hits,
    // while a rise of less than 8 is ignored.
    error = (uint32_t)((int32_t)error + ((target - (int32_t)error) >> ERROR_WEIGHT_SHIFT));
}

// The channel has taken `value`: both predictions' misses are weighed in.
void channel_advance(ReplayChannelState &s, int32_t value, const ChannelForm &f)
{
    // Must run before last and before move on, since both predictions have to be the ones made
    // without knowledge of `value`. The predictor that was not used is scored too, so the choice
    // can switch later.
    for (int which = 0; which < 2; which++)
        settle_error(s.error[which], miss_size(channel_difference((uint32_t)value, prediction_of(s, which), f)));
    s.before = s.last;
    s.last = value;
}

// With both history values equal the two predictors agree, and zero errors give k = 0. The first
// delta after a raw group can therefore be long: a difference of 20 is code 40, which is over the
// unary limit and takes the 56-bit escape.
void channel_restart(ReplayChannelState &s, int32_t value)
{
    s.last = value;
    s.before = value;
    s.error[0] = 0;
    s.error[1] = 0;
}

// Interleaves the signs so that small misses of either sign get small codes: 0, -1, 1, -2, 2
// become 0, 1, 2, 3, 4.
uint32_t zigzag(int32_t v) { return ((uint32_t)v << 1) ^ (uint32_t)(v >> 31); }
// The low bit carries the sign: 5 gives 2 ^ -1 = -3.
int32_t unzigzag(uint32_t z) { return (int32_t)(z >> 1) ^ -(int32_t)(z & 1u); }

// net_write_bits for the many short fields of a frame: one 8-byte read and
// write in place while 8 bytes are left in the buffer (the bytes past the
// field are not written yet, so clearing them changes nothing); the careful
// path near the end. The layout is net_write_bits' own (hosts are
// little-endian, as the wire format assumes).
inline int put_bits(BitWriter &w, uint32_t value, int width)
{
    if (w.length + 8 > w.capacity)
        return net_write_bits(w, value, width);
    uint64_t word;
    std::memcpy(&word, w.data + w.length, sizeof word);
    // Keeps the w.bit bits that earlier fields put into the first byte and sets the new field
    // directly above them. At most 7 + 32 bits are used, so the 64-bit word always has room.
    word = (word & ((1ull << w.bit) - 1ull)) | ((uint64_t)(value & low_bits(width)) << w.bit);
    std::memcpy(w.data + w.length, &word, sizeof word);
    // Whole bytes move length on and the remainder stays in bit: from bit 5, a field of 10 bits
    // gives 15, so one byte further and bit 7.
    const int total = w.bit + width;
    w.length += total >> 3;
    w.bit = total & 7;
    return 1;
}

// For z = 10 and k = 3 the quotient is 1 and the rest 2: a one, a zero and three rest bits, sent
// as the 5-bit value 9, lowest bit first.
int write_rice(BitWriter &w, uint32_t z, int k)
{
    const uint32_t quotient = z >> k;
    if (quotient >= (uint32_t)RICE_UNARY_LIMIT)
        return put_bits(w, low_bits(RICE_UNARY_LIMIT), RICE_UNARY_LIMIT) && put_bits(w, z, 32);
    // quotient ones, a zero, then the k low bits: one field when it fits
    const int q = (int)quotient;
    const uint32_t rest = z & low_bits(k);
    // put_bits takes a 32-bit value, so a longer code has to go out as two fields; the bits in the
    // stream are the same either way.
    if (q + 1 + k <= 32)
        return put_bits(w, low_bits(q) | rest << (q + 1), q + 1 + k);  // q is below 24
    // Writing q ones in a field of q + 1 bits leaves the top bit zero, which is the terminator.
    return put_bits(w, low_bits(q), q + 1) && put_bits(w, rest, k);
}

// Mirrors write_rice and needs the same k, which is not in the stream. It returns 0 when the bits
// run out.
int read_rice(BitReader &r, uint32_t &z, int k)
{
    uint32_t quotient = 0;
    for (;;) {
        uint32_t bit;
        if (!net_read_bits(r, bit, 1))
            return 0;
        if (bit == 0)
            break;
        // The 24th one is itself the end mark of the escape, so no zero follows it and the whole
        // code is read as it stands.
        if (++quotient == (uint32_t)RICE_UNARY_LIMIT)
            return net_read_bits(r, z, 32);
    }
    uint32_t rest = 0;
    if (k > 0 && !net_read_bits(r, rest, k))
        return 0;
    z = (quotient << k) | rest;
    return 1;
}

int write_raw(BitWriter &w, int32_t value, const ChannelForm &f)
{
    // The mask cuts off bits beyond the form's width. Values must already fit, because
    // write_group_raw restarts the coder from the full value while the reader restarts from the
    // one it read back.
    return net_write_bits(w, (uint32_t)value & low_bits(f.rawBits), f.rawBits);
}

int read_raw(BitReader &r, int32_t &value, const ChannelForm &f)
{
    uint32_t bits;
    if (!net_read_bits(r, bits, f.rawBits))
        return 0;
    value = raw_value(bits, f);
    return 1;
}

// A group sent raw; the coder starts afresh from it.
int write_group_raw(BitWriter &w, ReplayChannelState *states, const int32_t *values, const ChannelForm *forms,
                    int count)
{
    for (int c = 0; c < count; c++) {
        if (!write_raw(w, values[c], forms[c]))
            return 0;
        channel_restart(states[c], values[c]);
    }
    return 1;
}

int read_group_raw(BitReader &r, ReplayChannelState *states, int32_t *values, const ChannelForm *forms, int count)
{
    for (int c = 0; c < count; c++) {
        if (!read_raw(r, values[c], forms[c]))
            return 0;
        channel_restart(states[c], values[c]);
    }
    return 1;
}

// Sizes the buffer of differences in write_group_delta, so no group may have more channels than a
// skeleton.
constexpr int GROUP_CHANNELS_MOST = REPLAY_SKELETON_CHANNELS;

// A group coded against its predictions: one bit when every channel is as
// predicted, otherwise a Rice code per channel.
int write_group_delta(BitWriter &w, ReplayChannelState *states, const int32_t *values, const ChannelForm *forms,
                      int count)
{
    int32_t differences[GROUP_CHANNELS_MOST];
    int all_predicted = 1;
    for (int c = 0; c < count; c++) {
        // Reads the states without changing them: the single bit for the whole group comes first,
        // so all differences must be known before any channel advances.
        differences[c] =
            channel_difference((uint32_t)values[c], prediction_of(states[c], chosen_predictor(states[c])), forms[c]);
        if (differences[c] != 0)
            all_predicted = 0;
    }
    if (!put_bits(w, all_predicted ? 1u : 0u, 1))
        return 0;
    for (int c = 0; c < count; c++) {
        // The code length comes from the state before this value, which is all the reader has at
        // this point. Even a channel that was predicted exactly costs at least one bit here.
        if (!all_predicted && !write_rice(w, zigzag(differences[c]), rice_parameter(states[c])))
            return 0;
        // Runs for a fully predicted group too, so the errors shrink and the history moves on just
        // as in the reader.
        channel_advance(states[c], values[c], forms[c]);
    }
    return 1;
}

int read_group_delta(BitReader &r, ReplayChannelState *states, int32_t *values, const ChannelForm *forms, int count)
{
    uint32_t all_predicted;
    if (!net_read_bits(r, all_predicted, 1))
        return 0;
    for (int c = 0; c < count; c++) {
        // A fully predicted group leaves z at 0, so the prediction itself becomes the value and
        // the channel advances through the same path.
        uint32_t z = 0;
        if (!all_predicted && !read_rice(r, z, rice_parameter(states[c])))
            return 0;
        values[c] = channel_add(prediction_of(states[c], chosen_predictor(states[c])), unzigzag(z), forms[c]);
        channel_advance(states[c], values[c], forms[c]);
    }
    return 1;
}

// One frame, raw (keyframe) or coded; `reading` picks the direction so the
// two cannot differ in the order of their groups.
template <typename Stream, typename Raw, typename Delta>
int code_frame(Stream &s, ReplayCoder &coder, ReplayWorld &world, bool key, Raw raw, Delta delta,
               int (*in_use_bit)(Stream &, int32_t &))
{
    if (!(key ? raw(s, coder.match, world.match, match_forms, REPLAY_MATCH_CHANNELS)
              : delta(s, coder.match, world.match, match_forms, REPLAY_MATCH_CHANNELS)))
        return 0;
    for (int k = 0; k < REPLAY_SKELETONS; k++) {
        if (!in_use_bit(s, world.skeletonInUse[k]))
            return 0;
        // An unused slot costs one bit. Its channel states go stale, which does no harm because
        // its next use is sent raw.
        if (!world.skeletonInUse[k])
            continue;
        // coder.previous still describes the preceding frame here, as remember_frame runs only
        // after the whole frame. A slot that was empty then has no usable history and starts raw
        // even in a delta frame.
        const bool fresh = key || !coder.previous.skeletonInUse[k];
        if (!(fresh ? raw(s, coder.skeletons[k], world.skeletons[k], skeleton_forms, REPLAY_SKELETON_CHANNELS)
                    : delta(s, coder.skeletons[k], world.skeletons[k], skeleton_forms, REPLAY_SKELETON_CHANNELS)))
            return 0;
    }
    for (int b = 0; b < MAX_BODIES; b++) {
        if (!in_use_bit(s, world.bodyInUse[b]))
            return 0;
        if (!world.bodyInUse[b])
            continue;
        const bool fresh = key || !coder.previous.bodyInUse[b];
        if (!(fresh ? raw(s, coder.bodies[b], world.bodies[b], body_forms, REPLAY_BODY_CHANNELS)
                    : delta(s, coder.bodies[b], world.bodies[b], body_forms, REPLAY_BODY_CHANNELS)))
            return 0;
    }
    return 1;
}

// Any non-zero flag goes out as 1, so the reader gets back 1 and not the original number.
int write_in_use(BitWriter &w, int32_t &in_use) { return net_write_bits(w, in_use ? 1u : 0u, 1); }
int read_in_use(BitReader &r, int32_t &in_use)
{
    uint32_t bit;
    if (!net_read_bits(r, bit, 1))
        return 0;
    in_use = (int32_t)bit;
    return 1;
}

// Only the tick and the in-use flags are kept, since the channel values already live in the
// coder's states.
void remember_frame(ReplayCoder &coder, const ReplayWorld &world)
{
    coder.previous.tick = world.tick;
    std::memcpy(coder.previous.skeletonInUse, world.skeletonInUse, sizeof world.skeletonInUse);
    std::memcpy(coder.previous.bodyInUse, world.bodyInUse, sizeof world.bodyInUse);
}

// If this fails part way, some channels have advanced and others have not; a keyframe brings the
// coder back into step, because it restarts every channel it sends.
int write_frame(BitWriter &w, ReplayCoder &coder, const ReplayWorld &world, bool key)
{
    if (key) {
        if (!net_write_int32(w, world.tick))
            return 0;
    } else {
        // The usual step costs one bit; any other tick costs 33. The sum is unsigned so that it
        // can wrap without signed overflow.
        const bool next = world.tick == (int32_t)((uint32_t)coder.previous.tick + REPLAY_FRAME_TICKS);
        if (!net_write_bits(w, next ? 1u : 0u, 1) || (!next && !net_write_bits(w, (uint32_t)world.tick, 32)))
            return 0;
    }
    auto raw = [](BitWriter &s, ReplayChannelState *st, int32_t *v, const ChannelForm *f, int n) {
        return write_group_raw(s, st, v, f, n);
    };
    auto delta = [](BitWriter &s, ReplayChannelState *st, int32_t *v, const ChannelForm *f, int n) {
        return write_group_delta(s, st, v, f, n);
    };
    // The writers only read the world.
    if (!code_frame<BitWriter>(w, coder, const_cast<ReplayWorld &>(world), key, raw, delta, write_in_use))
        return 0;
    remember_frame(coder, world);
    coder.primed = 1;
    return 1;
}

int read_frame(BitReader &r, ReplayCoder &coder, ReplayWorld &world, bool key)
{
    // Without an earlier frame there is nothing to predict from, so a delta is refused before any
    // bit is read and `world` is left alone.
    if (!key && !coder.primed)
        return 0;
    // Slots that are not in use have no channels in the stream; clearing first makes them read as
    // zero.
    std::memset(&world, 0, sizeof world);
    if (key) {
        if (!net_read_int32(r, world.tick))
            return 0;
    } else {
        // tick starts as the expected one and is overwritten only when the flag bit says a full
        // tick follows.
        uint32_t next, tick = (uint32_t)coder.previous.tick + REPLAY_FRAME_TICKS;
        if (!net_read_bits(r, next, 1) || (!next && !net_read_bits(r, tick, 32)))
            return 0;
        world.tick = (int32_t)tick;
    }
    auto raw = [](BitReader &s, ReplayChannelState *st, int32_t *v, const ChannelForm *f, int n) {
        return read_group_raw(s, st, v, f, n);
    };
    auto delta = [](BitReader &s, ReplayChannelState *st, int32_t *v, const ChannelForm *f, int n) {
        return read_group_delta(s, st, v, f, n);
    };
    if (!code_frame<BitReader>(r, coder, world, key, raw, delta, read_in_use))
        return 0;
    remember_frame(coder, world);
    coder.primed = 1;
    return 1;
}

// ---- quantising ---------------------------------------------------------------------

int32_t round_clamped(double value, int64_t low, int64_t high)
{
    // Rounds halves upwards (2.5 to 3, -2.5 to -2) and clamps before narrowing to 32 bits.
    return (int32_t)clamp_float_to_int64(std::floor(value + 0.5), low, high);
}

float axis_component(int32_t code) { return (float)code * (1.0f / (float)REPLAY_AXIS_SCALE); }

void axis_from_codes(Vec3 &out, const int32_t *codes)
{
    // Rounding leaves the three codes slightly off unit length, so the vector is normalised again.
    // An all-zero vector has no direction and is passed on as it is.
    Vec3 v = vec3(axis_component(codes[0]), axis_component(codes[1]), axis_component(codes[2]));
    if (vec3_length(v) > 0.0f)
        vec3_normalize(out, v);
    else
        out = v;
}

float angle_from_code(int32_t code)
{
    // Masking accepts any integer, and the upper half of the codes becomes negative: three
    // quarters of REPLAY_ANGLE_STEPS comes back as a quarter turn backwards, -PI/2.
    int32_t c = code & (REPLAY_ANGLE_STEPS - 1);
    if (c >= REPLAY_ANGLE_STEPS / 2)
        c -= REPLAY_ANGLE_STEPS;
    return (float)c * (2.0f * PI / (float)REPLAY_ANGLE_STEPS);
}

int32_t in_range_or(int32_t v, int32_t low, int32_t high, int32_t otherwise)
{
    return v >= low && v <= high ? v : otherwise;
}

int32_t at_least_zero(int32_t v) { return v < 0 ? 0 : v; }

void capture_vec(int32_t *out, const Vec3 &v, int32_t (*quantise)(float))
{
    out[0] = quantise(v.x);
    out[1] = quantise(v.y);
    out[2] = quantise(v.z);
}

// Writes six consecutive codes, so RS_AXIS_Z and RB_AXIS_Z must lie three behind their AXIS_Y. Row
// 0 is not stored, as it follows from the other two.
void capture_axes(int32_t *out, const Mat3 &orientation)
{
    capture_vec(out, orientation.row[1], replay_quantise_axis);
    capture_vec(out + 3, orientation.row[2], replay_quantise_axis);
}

void capture_position(int32_t *out, const Vec3 &p) { capture_vec(out, p, replay_quantise_position); }

Vec3 position_of(const int32_t *codes)
{
    const float step = 1.0f / (float)REPLAY_POSITION_SCALE;
    return vec3((float)codes[0] * step, (float)codes[1] * step, (float)codes[2] * step);
}

// ---- events and header -------------------------------------------------------------

constexpr int EVENT_KIND_BITS = 2;
constexpr int NAME_LENGTH_BITS = 5;
constexpr int TEXT_LENGTH_BITS = 6;
static_assert(EVENT_NAME_SIZE - 1 < (1 << NAME_LENGTH_BITS), "a name's length fits its field");
static_assert(EVENT_TEXT_MAX < (1 << TEXT_LENGTH_BITS), "a text's length fits its field");

int write_text(BitWriter &w, const uint8_t *text, int capacity, int length_bits)
{
    // Stops at the first zero or at the capacity, so the text needs no terminator when it fills
    // its field.
    int length = 0;
    while (length < capacity && text[length] != 0)
        length++;
    return net_write_bits(w, (uint32_t)length, length_bits) && net_write_bytes(w, text, 1, length);
}

// Reads into `text` (capacity + 1 bytes, cleared); 0 for a length beyond it.
int read_text(BitReader &r, uint8_t *text, int capacity, int length_bits)
{
    int32_t length;
    // The length field can hold more than the capacity, so this check must come before the bytes
    // are read into `text`.
    if (!net_read_bits_int(r, length, length_bits) || length > capacity)
        return 0;
    return net_read_bytes(r, text, 1, length);
}

bool slot_or_none(int32_t v) { return v == -1 || (v >= 0 && v < MAX_PLAYER_SLOTS); }

int write_fixed_text(BitWriter &w, const char *text, int size)
{
    // `size` must not exceed SERVER_NAME_SIZE. The whole buffer is cleared so that the bytes
    // behind the terminator are zeros and equal texts give equal bytes.
    char bytes[SERVER_NAME_SIZE];
    std::memset(bytes, 0, sizeof bytes);
    std::snprintf(bytes, (size_t)size, "%s", text);
    return net_write_bytes(w, bytes, 1, size);
}

int read_fixed_text(BitReader &r, char *text, int size)
{
    if (!net_read_bytes(r, text, 1, size))
        return 0;
    // The stream need not contain a terminator, so the last byte is forced to zero.
    text[size - 1] = 0;
    return 1;
}

}  // namespace

// ---- public: quantising -----------------------------------------------------------------

// Positions as snapshots carry bodies: 1/1024 m, truncated, within 0..128 m.
int32_t replay_quantise_position(float metres) { return quantise_body_position(metres); }

int32_t replay_quantise_axis(float component)
{
    return round_clamped((double)component * REPLAY_AXIS_SCALE, -REPLAY_AXIS_SCALE, REPLAY_AXIS_SCALE);
}

int32_t replay_quantise_angle(float radians)
{
    // Steps of a turn, rounded; NaN and anything beyond a few thousand turns give 0.
    const float steps = radians * ((float)REPLAY_ANGLE_STEPS / TWO_PI);
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up here. The limit keeps the conversion to int32_t in range.
    if (!(std::fabs(steps) < (float)(1 << 24)))
        return 0;
    // The mask wraps both ways: -1 becomes the highest code, and a value rounded up to a full turn
    // becomes 0.
    return (int32_t)std::floor(steps + 0.5f) & (REPLAY_ANGLE_STEPS - 1);
}

void replay_world_capture(ReplayWorld &out)
{
    std::memset(&out, 0, sizeof out);
    out.tick = tick_counter;
    out.match[RM_PERIOD_CLOCK] = period_clock;
    out.match[RM_SCORE_RED] = score[0];
    out.match[RM_SCORE_BLUE] = score[1];
    out.match[RM_GOAL_PAUSE] = goal_pause;
    out.match[RM_PERIOD] = period;
    out.match[RM_GAME_OVER] = game_over;
    out.match[RM_BREAK_CLOCK] = break_clock;
    out.match[RM_FACEOFF_CLOCK] = faceoff_clock;
    out.match[RM_GAME_MODE] = game_mode;
    for (int k = 0; k < REPLAY_SKELETONS; k++) {
        const Skeleton &sk = skeletons[k];
        if (!sk.inUse)
            continue;
        out.skeletonInUse[k] = 1;
        int32_t *c = out.skeletons[k];
        // Out-of-range numbers are replaced by -1, so the code fits the channel's signed 8-bit raw
        // form.
        c[RS_SLOT] = in_range_or(sk.slot, -1, MAX_PLAYER_SLOTS - 1, -1);
        c[RS_TEAM] = in_range_or(sk.team, -1, 1, -1);
        const Segment &waist = sk.segments[SEG_WAIST];
        capture_position(c + RS_POSITION, waist.position);
        capture_axes(c + RS_AXIS_Y, waist.orientation);
        // Segment 0 has no angle channels, hence s - 1: the second angle of segment 2 lands at
        // RS_ANGLES + 4.
        for (int s = 1; s < SEGMENTS_PER_SKELETON; s++)
            for (int a = 0; a < 3; a++)
                c[RS_ANGLES + 3 * (s - 1) + a] = replay_quantise_angle(sk.segments[s].netAngles[a]);
    }
    for (int b = 0; b < MAX_BODIES; b++) {
        const Body &body = bodies[b];
        if (!body.inUse)
            continue;
        out.bodyInUse[b] = 1;
        int32_t *c = out.bodies[b];
        c[RB_KIND] = in_range_or(body.kind, BODY_PUCK, BODY_VENDING_MACHINE, BODY_PUCK);
        capture_position(c + RB_POSITION, body.position);
        capture_axes(c + RB_AXIS_Y, body.orientation);
    }
}

// Overwrites the simulation's globals with a decoded frame. Delta channels can decode to any
// 32-bit number, so clocks, scores, indices and kinds are brought into range here before the
// simulation sees them.
void replay_world_apply(const ReplayWorld &world)
{
    tick_counter = world.tick;
    period_clock = at_least_zero(world.match[RM_PERIOD_CLOCK]);
    score[0] = at_least_zero(world.match[RM_SCORE_RED]);
    score[1] = at_least_zero(world.match[RM_SCORE_BLUE]);
    goal_pause = at_least_zero(world.match[RM_GOAL_PAUSE]);
    period = at_least_zero(world.match[RM_PERIOD]);
    game_over = world.match[RM_GAME_OVER] ? 1 : 0;
    break_clock = at_least_zero(world.match[RM_BREAK_CLOCK]);
    faceoff_clock = at_least_zero(world.match[RM_FACEOFF_CLOCK]);
    game_mode = in_range_or(world.match[RM_GAME_MODE], 0, GAME_MODE_COUNT - 1, GAME_MODE_GAME);
    // Static, so the array stays off the stack and keeps old contents between calls; inUse is
    // therefore set for each entry. Two calls must not run at the same time.
    static SkeletonPose poses[REPLAY_SKELETONS];
    for (int k = 0; k < REPLAY_SKELETONS; k++) {
        Skeleton &sk = skeletons[k];
        SkeletonPose &pose = poses[k];
        sk.inUse = world.skeletonInUse[k] ? 1 : 0;
        pose.inUse = sk.inUse;
        if (!sk.inUse)
            continue;
        const int32_t *c = world.skeletons[k];
        sk.slot = in_range_or(c[RS_SLOT], -1, MAX_PLAYER_SLOTS - 1, -1);
        sk.team = in_range_or(c[RS_TEAM], -1, 1, -1);
        pose.position = position_of(c + RS_POSITION);
        axis_from_codes(pose.axisY, c + RS_AXIS_Y);
        axis_from_codes(pose.axisZ, c + RS_AXIS_Z);
        for (int s = 1; s < SEGMENTS_PER_SKELETON; s++)
            for (int a = 0; a < 3; a++)
                pose.netAngles[s][a] = angle_from_code(c[RS_ANGLES + 3 * (s - 1) + a]);
    }
    // A replay carries only the first REPLAY_SKELETONS; later ones left from before would
    // otherwise remain in the scene.
    for (int k = REPLAY_SKELETONS; k < MAX_SKELETONS; k++)
        skeletons[k].inUse = 0;
    rebuild_skeleton_poses(poses, REPLAY_SKELETONS);
    for (int b = 0; b < MAX_BODIES; b++) {
        Body &body = bodies[b];
        const int32_t *c = world.bodies[b];
        // A body whose kind is outside the known range is dropped and not replaced by a puck.
        body.inUse = world.bodyInUse[b] && c[RB_KIND] >= BODY_PUCK && c[RB_KIND] <= BODY_VENDING_MACHINE ? 1 : 0;
        if (!body.inUse)
            continue;
        body.kind = c[RB_KIND];
        body.position = position_of(c + RB_POSITION);
        axis_from_codes(body.orientation.row[1], c + RB_AXIS_Y);
        axis_from_codes(body.orientation.row[2], c + RB_AXIS_Z);
        Vec3 x;
        // Row 0 is rebuilt as y cross z. The two axes were rounded separately and may not be
        // exactly perpendicular, so the product is normalised.
        vec3_cross(x, body.orientation.row[1], body.orientation.row[2]);
        vec3_normalize(body.orientation.row[0], x);
        // A puck's size is not in the stream; it comes from the current puck settings.
        if (body.kind == BODY_PUCK) {
            body.radius = puck_radius;
            body.halfThickness = puck_half_thickness;
        }
    }
}

// ---- public: frames -----------------------------------------------------------------------

int replay_write_keyframe(BitWriter &w, ReplayCoder &coder, const ReplayWorld &world)
{
    return write_frame(w, coder, world, true);
}

int replay_write_delta(BitWriter &w, ReplayCoder &coder, const ReplayWorld &world)
{
    // An unprimed coder is refused here before anything is written; on the reading side read_frame
    // makes the same check.
    return coder.primed && write_frame(w, coder, world, false);
}

int replay_read_keyframe(BitReader &r, ReplayCoder &coder, ReplayWorld &world)
{
    return read_frame(r, coder, world, true);
}

int replay_read_delta(BitReader &r, ReplayCoder &coder, ReplayWorld &world)
{
    return read_frame(r, coder, world, false);
}

// ---- public: events -------------------------------------------------------------------------

int replay_write_event(BitWriter &w, const EventEntry &entry)
{
    // The kind goes first because it decides the layout of the rest. When 0 is returned, part of
    // the event may already be in the writer.
    const int32_t kind = event_get_int(entry, EVENT_KIND);
    if (!net_write_bits(w, (uint32_t)kind, EVENT_KIND_BITS))
        return 0;
    switch (kind) {
    case EVENT_SLOT:
        return net_write_bits(w, (uint32_t)event_get_int(entry, SLOT_EVENT_SLOT), SLOT_INDEX_BITS) &&
               net_write_bits(w, event_get_int(entry, SLOT_EVENT_IN_USE) ? 1u : 0u, 1) &&
               write_index_bits(w, event_get_int(entry, SLOT_EVENT_TEAM), 2) &&
               write_index_bits(w, event_get_int(entry, SLOT_EVENT_SKELETON), SKELETON_INDEX_BITS) &&
               write_text(w, entry.bytes + SLOT_EVENT_NAME, EVENT_NAME_SIZE - 1, NAME_LENGTH_BITS);
    case EVENT_GOAL:
        return net_write_bits(w, (uint32_t)event_get_int(entry, GOAL_EVENT_TEAM), 1) &&
               write_index_bits(w, event_get_int(entry, GOAL_EVENT_SCORER), SLOT_INDEX_BITS) &&
               write_index_bits(w, event_get_int(entry, GOAL_EVENT_ASSIST), SLOT_INDEX_BITS);
    case EVENT_TEXT: {
        int32_t length = event_get_int(entry, TEXT_EVENT_LENGTH);
        // The stored length is clamped first, as it decides how many bytes are copied out of the
        // entry.
        length = length < 0 ? 0 : length > EVENT_TEXT_MAX ? EVENT_TEXT_MAX : length;
        return write_index_bits(w, event_get_int(entry, TEXT_EVENT_SENDER), SLOT_INDEX_BITS) &&
               net_write_bits(w, (uint32_t)length, TEXT_LENGTH_BITS) &&
               net_write_bytes(w, entry.bytes + TEXT_EVENT_TEXT, 1, length);
    }
    default:
        return 0;
    }
}

int replay_read_event(BitReader &r, EventEntry &entry)
{
    // Clearing the entry also provides the zero behind the name or text, which read_text itself
    // does not write.
    std::memset(&entry, 0, sizeof entry);
    int32_t kind;
    if (!net_read_bits_int(r, kind, EVENT_KIND_BITS))
        return 0;
    event_set_int(entry, EVENT_KIND, kind);
    int32_t a, b, c, d;
    switch (kind) {
    case EVENT_SLOT:
        if (!net_read_bits_int(r, a, SLOT_INDEX_BITS) || !net_read_bits_int(r, b, 1) || !read_index_bits(r, c, 2) ||
            !read_index_bits(r, d, SKELETON_INDEX_BITS) ||
            !read_text(r, entry.bytes + SLOT_EVENT_NAME, EVENT_NAME_SIZE - 1, NAME_LENGTH_BITS))
            return 0;
        // The bit fields can carry larger numbers than there are slots or teams, so such events
        // are refused.
        if (a >= MAX_PLAYER_SLOTS || c > 1)
            return 0;
        event_set_int(entry, SLOT_EVENT_SLOT, a);
        event_set_int(entry, SLOT_EVENT_IN_USE, b);
        event_set_int(entry, SLOT_EVENT_TEAM, c);
        event_set_int(entry, SLOT_EVENT_SKELETON, d);
        return 1;
    case EVENT_GOAL:
        if (!net_read_bits_int(r, a, 1) || !read_index_bits(r, b, SLOT_INDEX_BITS) ||
            !read_index_bits(r, c, SLOT_INDEX_BITS) || !slot_or_none(b) || !slot_or_none(c))
            return 0;
        event_set_int(entry, GOAL_EVENT_TEAM, a);
        event_set_int(entry, GOAL_EVENT_SCORER, b);
        event_set_int(entry, GOAL_EVENT_ASSIST, c);
        return 1;
    case EVENT_TEXT:
        if (!read_index_bits(r, a, SLOT_INDEX_BITS) || !slot_or_none(a) ||
            !read_text(r, entry.bytes + TEXT_EVENT_TEXT, EVENT_TEXT_MAX, TEXT_LENGTH_BITS))
            return 0;
        event_set_int(entry, TEXT_EVENT_SENDER, a);
        // The length is taken from the text and not from the stream: a zero byte inside the
        // received text ends it there, and the two always agree.
        event_set_int(entry, TEXT_EVENT_LENGTH,
                      (int32_t)strnlen((const char *)entry.bytes + TEXT_EVENT_TEXT, EVENT_TEXT_MAX));
        return 1;
    default:
        return 0;
    }
}

// ---- public: header -------------------------------------------------------------------------

void replay_header_from_match(ReplayHeader &out, const char *date, const char *server_name)
{
    std::memset(&out, 0, sizeof out);
    // Splits the number into its hundreds and last two digits: 123 becomes "1.23a".
    std::snprintf(out.gameVersion, sizeof out.gameVersion, "%d.%d%da", protocol_version / 100,
                  (protocol_version / 10) % 10, protocol_version % 10);
    out.protocolVersion = protocol_version;
    std::snprintf(out.date, sizeof out.date, "%s", date);
    std::snprintf(out.serverName, sizeof out.serverName, "%s", server_name);
    out.gameMode = game_mode;
    out.matchNumber = match_number;
    out.frameTicks = REPLAY_FRAME_TICKS;
    out.keyframeTicks = REPLAY_KEYFRAME_TICKS;
    std::snprintf(out.teamNames[0], REPLAY_TEAM_NAME_SIZE, "Red");
    std::snprintf(out.teamNames[1], REPLAY_TEAM_NAME_SIZE, "Blue");
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        const PlayerSlot &p = player_slots[i];
        if (!p.inUse)
            continue;
        // Players are packed without gaps and keep their slot number: with slots 2 and 5 in use,
        // they become entries 0 and 1.
        ReplayPlayer &q = out.players[out.playerCount++];
        q.slot = i;
        q.team = in_range_or(p.team, -1, 1, -1);
        std::snprintf(q.name, sizeof q.name, "%s", p.name);
    }
}

int replay_write_header(BitWriter &w, const ReplayHeader &h)
{
    // The order and the sizes of the fields must match replay_read_header exactly, as nothing in
    // the stream marks where a field begins.
    int ok = write_fixed_text(w, h.gameVersion, REPLAY_GAME_VERSION_SIZE) && net_write_int32(w, h.protocolVersion) &&
             write_fixed_text(w, h.date, REPLAY_DATE_SIZE) && write_fixed_text(w, h.serverName, SERVER_NAME_SIZE) &&
             net_write_int32(w, h.gameMode) && net_write_int32(w, h.matchNumber) && net_write_int32(w, h.frameTicks) &&
             net_write_int32(w, h.keyframeTicks) && write_fixed_text(w, h.teamNames[0], REPLAY_TEAM_NAME_SIZE) &&
             write_fixed_text(w, h.teamNames[1], REPLAY_TEAM_NAME_SIZE) && net_write_int32(w, h.playerCount);
    for (int i = 0; ok && i < h.playerCount && i < REPLAY_HEADER_PLAYERS; i++)
        ok = net_write_int32(w, h.players[i].slot) && net_write_int32(w, h.players[i].team) &&
             write_fixed_text(w, h.players[i].name, PLAYER_NAME_SIZE);
    return ok;
}

int replay_read_header(BitReader &r, ReplayHeader &h)
{
    std::memset(&h, 0, sizeof h);
    if (!read_fixed_text(r, h.gameVersion, REPLAY_GAME_VERSION_SIZE) || !net_read_int32(r, h.protocolVersion) ||
        !read_fixed_text(r, h.date, REPLAY_DATE_SIZE) || !read_fixed_text(r, h.serverName, SERVER_NAME_SIZE) ||
        !net_read_int32(r, h.gameMode) || !net_read_int32(r, h.matchNumber) || !net_read_int32(r, h.frameTicks) ||
        !net_read_int32(r, h.keyframeTicks) || !read_fixed_text(r, h.teamNames[0], REPLAY_TEAM_NAME_SIZE) ||
        !read_fixed_text(r, h.teamNames[1], REPLAY_TEAM_NAME_SIZE) || !net_read_int32(r, h.playerCount))
        return 0;
    // frameTicks must equal the constant because delta frames leave out a tick that advances by
    // just that much. The player count is checked before the loop uses it as an index bound.
    if (h.gameMode < 0 || h.gameMode >= GAME_MODE_COUNT || h.frameTicks != REPLAY_FRAME_TICKS ||
        h.keyframeTicks < h.frameTicks || h.playerCount < 0 || h.playerCount > REPLAY_HEADER_PLAYERS)
        return 0;
    for (int i = 0; i < h.playerCount; i++) {
        ReplayPlayer &p = h.players[i];
        if (!net_read_int32(r, p.slot) || !net_read_int32(r, p.team) || !read_fixed_text(r, p.name, PLAYER_NAME_SIZE))
            return 0;
        if (p.slot < 0 || p.slot >= MAX_PLAYER_SLOTS || p.team < -1 || p.team > 1)
            return 0;
    }
    return 1;
}

// ---- public: records ---------------------------------------------------------------------------

namespace {
constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
// Continues a 32-bit FNV-1a hash from `h`, so hashing two pieces in turn equals hashing them
// joined. A size of 0 returns `h` unchanged.
uint32_t fnv_more(uint32_t h, const uint8_t *data, int32_t size)
{
    for (int32_t i = 0; i < size; i++)
        h = (h ^ data[i]) * FNV_PRIME;
    return h;
}
}  // namespace

uint32_t replay_checksum(const uint8_t *data, int32_t size) { return fnv_more(FNV_OFFSET, data, size); }

uint32_t replay_record_checksum(uint8_t tag, const uint8_t *payload, int32_t length)
{
    // Tag and length are hashed ahead of the payload, so a change in them shows up too. The length
    // is split by hand, lowest byte first (300 gives 0x2c, 0x01, 0, 0), which makes the result
    // independent of the host's byte order.
    uint8_t head[5] = {tag, (uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16), (uint8_t)(length >> 24)};
    return fnv_more(fnv_more(FNV_OFFSET, head, 5), payload, length);
}
