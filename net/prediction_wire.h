// The prediction extension of the game protocol: what a client that predicts
// its own skater asks for, and what a server that knows the extension then
// adds to that client's datagrams. A peer that does not ask never sees any of
// it; a server that does not know it ignores the asking client's extra bytes
// (they lie behind the end of every message it reads).
//
//   JoinRequest + PREDICTION_TAG + PREDICTION_WIRE_VERSION (5 bytes): "I predict".
//   Snapshot to such a client + a PredictionBlock (byte-aligned, behind the
//   events): which of the client's inputs the server had applied when it took
//   the snapshot, how many ticks it has stepped with it, and the own skater's
//   state the snapshot does not carry (velocities, the skater's control state,
//   its stick's and the puck's exact motion).
//   ControlInput from a client that has received a PredictionBlock + its own
//   tick number (int32, behind the chat line if any).
//
// docs/protocol.md ("The prediction extension") describes the bytes.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"
#include "sim/physics/world.h"

constexpr uint8_t PREDICTION_TAG[4] = {'P', 'r', 'e', 'd'};
constexpr uint8_t PREDICTION_WIRE_VERSION = 1;
constexpr int PREDICTION_STEPS_MAX = 255;  // stepsSinceInput travels in one byte

// One body's exact motion as the block carries it.
struct PredictionBodyMotion {
    int32_t index;  // body table index, -1 none
    Vec3 position;
    Vec3 velocity;
    Vec3 angularMomentum;
};

struct PredictionBlock {
    int32_t inputTick;        // client tick of the last input applied, -1 none yet
    int32_t stepsSinceInput;  // world steps run since that input arrived (1 = only this tick's)
    int32_t skeleton;         // the client's own skater, -1 none
    // Own skater (only when skeleton is not -1): the waist's motion and the
    // skater block the snapshot leaves out.
    Vec3 waistVelocity;
    Vec3 waistAngularMomentum;
    float stanceHeight;
    float lean;
    float turnSmoothed;
    float stickAim[2];
    float stickTwistSmoothed;
    float stickAimRate[2];
    int32_t buttons;
    int32_t previousButtons;
    PredictionBodyMotion stick;
    PredictionBodyMotion puck;
};

// JoinRequest's ask, appended behind the request.
int write_prediction_ask(BitWriter &w);
// Whether the rest of a read JoinRequest is the ask.
int read_prediction_ask(BitReader &r);

// The block, behind a Snapshot's events; read returns 0 when there is none
// (or it is cut), leaving `out` as it was.
int write_prediction_block(BitWriter &w, const PredictionBlock &b);
int read_prediction_block(BitReader &r, PredictionBlock &out);

// ControlInput's tail: the client's tick of this input.
int write_prediction_input_tick(BitWriter &w, int32_t tick);
int read_prediction_input_tick(BitReader &r, int32_t &tick);

// Fills the block from the world tables for the player of `slot`.
void prediction_block_from_world(PredictionBlock &out, int slot, int32_t inputTick, int32_t stepsSinceInput);
// The stick body of a skeleton (owned by it), -1 none.
int owned_stick(int skeleton);
