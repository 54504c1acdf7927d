/*
 * Turns prediction data into tagged byte runs and back, and gathers the server's side of that data
 * from the world tables. Each tail opens with the same tag and version, so a reader tells a tail
 * from its absence by the tag, but one tail from another only by the message it follows. Writer
 * and reader pairs must keep the same field order, as nothing in the bytes names a field.
 * prediction_block_from_world reads the global tables and writes nothing to them.
 */
#include "net/prediction_wire.h"

#include <cstring>

constexpr uint8_t PREDICTION_NONE_BYTE = 255;  // an index byte that names nothing

static int write_tag(BitWriter &w)
{
    return net_write_bytes(w, PREDICTION_TAG, 1, 4) && net_write_bytes(w, &PREDICTION_WIRE_VERSION, 1, 1);
}

// Takes tag and version in one five-byte read, matching the writer's four plus one. A short read
// returns before the buffer is looked at, and a different version counts as no tag. The reader is
// not rewound on a mismatch.
static int read_tag(BitReader &r)
{
    uint8_t tag[5];
    if (!net_read_bytes(r, tag, 1, 5))
        return 0;
    return std::memcmp(tag, PREDICTION_TAG, 4) == 0 && tag[4] == PREDICTION_WIRE_VERSION;
}

int write_prediction_ask(BitWriter &w) { return write_tag(w); }

int read_prediction_ask(BitReader &r) { return read_tag(r); }

static int write_vec(BitWriter &w, const Vec3 &v)
{
    return net_write_float(w, v.x) && net_write_float(w, v.y) && net_write_float(w, v.z);
}

static int read_vec(BitReader &r, Vec3 &v)
{
    return net_read_float(r, v.x) && net_read_float(r, v.y) && net_read_float(r, v.z);
}

static int write_index(BitWriter &w, int32_t index)
{
    // Index 7 travels as 7; -1, or anything from 255 up, travels as 255.
    const uint8_t b = index >= 0 && index < PREDICTION_NONE_BYTE ? (uint8_t)index : PREDICTION_NONE_BYTE;
    return net_write_bytes(w, &b, 1, 1);
}

static int read_index(BitReader &r, int32_t &index, int32_t limit)
{
    uint8_t b;
    if (!net_read_bytes(r, &b, 1, 1))
        return 0;
    // The limit keeps the result usable as a table index: with MAX_SKELETONS at 64, byte 63 gives
    // 63, while 64 and 255 both give -1.
    index = b < limit ? (int32_t)b : -1;
    return 1;
}

static int write_motion(BitWriter &w, const PredictionBodyMotion &m)
{
    if (!write_index(w, m.index))
        return 0;
    // An absent body ends after its index byte; read_motion stops at the same place.
    if (m.index < 0)
        return 1;
    return write_vec(w, m.position) && write_vec(w, m.velocity) && write_vec(w, m.angularMomentum);
}

static int read_motion(BitReader &r, PredictionBodyMotion &m)
{
    if (!read_index(r, m.index, MAX_BODIES))
        return 0;
    if (m.index < 0)
        return 1;
    return read_vec(r, m.position) && read_vec(r, m.velocity) && read_vec(r, m.angularMomentum);
}

int write_prediction_block(BitWriter &w, const PredictionBlock &b)
{
    // Clamped before narrowing, since a plain cast would wrap: 300 steps travel as 255, where the
    // cast would give 44.
    uint8_t steps = (uint8_t)(b.stepsSinceInput < 0                      ? 0
                              : b.stepsSinceInput > PREDICTION_STEPS_MAX ? PREDICTION_STEPS_MAX
                                                                         : b.stepsSinceInput);
    if (!write_tag(w) || !net_write_int32(w, b.inputTick) || !net_write_bytes(w, &steps, 1, 1) ||
        !write_index(w, b.skeleton))
        return 0;
    if (b.skeleton < 0)
        return 1;
    // This order is the wire order; read_prediction_block unpacks the same eight positions by
    // number, so change both together.
    const float skater[8] = {b.stanceHeight,    b.lean,           b.turnSmoothed,
                             b.stickAim[0],     b.stickAim[1],    b.stickTwistSmoothed,
                             b.stickAimRate[0], b.stickAimRate[1]};
    // Only the low 8 bits of each button word travel.
    const uint8_t buttons[2] = {(uint8_t)b.buttons, (uint8_t)b.previousButtons};
    if (!write_vec(w, b.waistVelocity) || !write_vec(w, b.waistAngularMomentum))
        return 0;
    for (float f : skater)
        if (!net_write_float(w, f))
            return 0;
    return net_write_bytes(w, buttons, 1, 2) && write_motion(w, b.stick) && write_motion(w, b.puck);
}

int read_prediction_block(BitReader &r, PredictionBlock &out)
{
    // Decoding goes into a local that is copied out only at the end, so a cut block leaves the
    // caller's record untouched.
    PredictionBlock b;
    std::memset(&b, 0, sizeof b);
    uint8_t steps = 0;
    if (!read_tag(r) || !net_read_int32(r, b.inputTick) || !net_read_bytes(r, &steps, 1, 1) ||
        !read_index(r, b.skeleton, MAX_SKELETONS))
        return 0;
    b.stepsSinceInput = steps;
    // Zeroed memory would name body 0, so absence has to be set explicitly for a block without a
    // skater.
    b.stick.index = -1;
    b.puck.index = -1;
    if (b.skeleton >= 0) {
        float skater[8];
        uint8_t buttons[2];
        if (!read_vec(r, b.waistVelocity) || !read_vec(r, b.waistAngularMomentum))
            return 0;
        for (float &f : skater)
            if (!net_read_float(r, f))
                return 0;
        if (!net_read_bytes(r, buttons, 1, 2) || !read_motion(r, b.stick) || !read_motion(r, b.puck))
            return 0;
        b.stanceHeight = skater[0];
        b.lean = skater[1];
        b.turnSmoothed = skater[2];
        b.stickAim[0] = skater[3];
        b.stickAim[1] = skater[4];
        b.stickTwistSmoothed = skater[5];
        b.stickAimRate[0] = skater[6];
        b.stickAimRate[1] = skater[7];
        b.buttons = buttons[0];
        b.previousButtons = buttons[1];
    }
    out = b;
    return 1;
}

int write_prediction_input_tick(BitWriter &w, int32_t tick) { return write_tag(w) && net_write_int32(w, tick); }

int read_prediction_input_tick(BitReader &r, int32_t &tick)
{
    int32_t t;
    if (!read_tag(r) || !net_read_int32(r, t))
        return 0;
    tick = t;
    return 1;
}

// Scans the body table and returns the lowest matching index.
int owned_stick(int skeleton)
{
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].kind == BODY_STICK && bodies[i].ownerSkeleton == skeleton)
            return i;
    return -1;
}

static void motion_from_body(PredictionBodyMotion &m, int index)
{
    m.index = index;
    // The vectors keep what they held, here the zeros set by prediction_block_from_world.
    if (index < 0)
        return;
    const Body &b = bodies[index];
    m.position = b.position;
    m.velocity = b.velocity;
    m.angularMomentum = b.angularMomentum;
}

void prediction_block_from_world(PredictionBlock &out, int slot, int32_t inputTick, int32_t stepsSinceInput)
{
    std::memset(&out, 0, sizeof out);
    out.inputTick = inputTick;
    out.stepsSinceInput = stepsSinceInput;
    out.skeleton = -1;
    out.stick.index = -1;
    out.puck.index = -1;
    // Without a live skater the block still carries the input tick and step count, with skeleton
    // -1. Each range check comes before the table access it guards.
    if (slot < 0 || slot >= MAX_PLAYER_SLOTS || !player_slots[slot].inUse)
        return;
    const int k = player_slots[slot].skeleton;
    if (k < 0 || k >= MAX_SKELETONS || !skeletons[k].inUse)
        return;
    const Skeleton &s = skeletons[k];
    out.skeleton = k;
    out.waistVelocity = s.segments[SEG_WAIST].velocity;
    out.waistAngularMomentum = s.segments[SEG_WAIST].angularMomentum;
    out.stanceHeight = s.stanceHeight;
    out.lean = s.lean;
    out.turnSmoothed = s.turnSmoothed;
    out.stickAim[0] = s.stickAim[0];
    out.stickAim[1] = s.stickAim[1];
    out.stickTwistSmoothed = s.stickTwistSmoothed;
    out.stickAimRate[0] = s.stickAimRate[0];
    out.stickAimRate[1] = s.stickAimRate[1];
    out.buttons = s.command.buttons;
    out.previousButtons = s.previousButtons;
    motion_from_body(out.stick, owned_stick(k));
    // The puck is looked for only at body index 0.
    motion_from_body(out.puck, bodies[0].inUse && bodies[0].kind == BODY_PUCK ? 0 : -1);
}
