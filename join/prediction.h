// Prediction of the local player on a joined client: its own skater, its stick
// and what that stick plays answer the keys and the mouse on the tick they are
// made, as in a hosted game, instead of a round trip later.
//
// The client keeps a world of its own (the rink, the own skater with its
// stick, the puck, the other skaters close by) and steps it with the game's own world step, one tick per
// client tick, with the command made in that tick. It keeps the commands and
// the predicted skater of the last PREDICTION_RING ticks. Every snapshot that
// carries the prediction block (net/prediction_wire.h) says which input the
// server had applied and for how many steps; the predicted skater is then put
// back to the server's state at that moment (pose from the snapshot, motion
// and control state from the block, the finer motion of the limbs from the
// prediction of that tick), the skaters near it are put where the snapshot
// has them, and the commands since are stepped again. When the server has run
// its last input for more steps than this client has ticked since making it
// (the client's ticks come late, in a burst after a slow frame), the server's
// state is taken as that of the input's own tick, so that every command made
// after it is still stepped again on top.
//
// What that correction moves is not drawn at once: the drawn skater keeps an
// error (drawn minus predicted) per segment that fades by PREDICTION_ERROR_KEEP
// each tick, by at most PREDICTION_ERROR_STEP metres; a new skater, a new match
// or an error beyond PREDICTION_SNAP_DISTANCE (a respawn) snaps. The puck is
// drawn predicted while it is close to the predicted blade and no face-off
// holds it, and blends back to the interpolated puck otherwise.
//
// Fixed tables only; nothing is allocated.
#pragma once

#include <cstdint>

#include "join/client_side.h"
#include "join/motion_view.h"
#include "sim/physics/world.h"

constexpr int PREDICTION_RING = 128;                // ticks of commands and predicted skaters kept
constexpr float PREDICTION_SNAP_DISTANCE = 1.5f;    // a waist error beyond this (m) snaps
constexpr float PREDICTION_ERROR_KEEP = 0.7f;       // share of the drawn error kept each tick
constexpr float PREDICTION_ERROR_STEP = 0.04f;      // most the drawn error closes in one tick (m)
constexpr float PREDICTION_PUCK_REACH = 1.0f;       // the puck is the stick's while this close to the blade (m)
constexpr float PREDICTION_PUCK_BLEND_STEP = 0.1f;  // the drawn puck's share of prediction moves this a tick
// Other skaters this close to the own waist (m) at the server's moment are put
// into the predicted world, the nearest PREDICTION_NEIGHBOURS of them, so that
// running into one is predicted instead of corrected a round trip later.
constexpr int PREDICTION_NEIGHBOURS = 2;
constexpr float PREDICTION_NEIGHBOUR_REACH = 3.0f;
// A neighbour's segment velocities are their received travel since the last
// correction, over at most this many server ticks (older sightings give none).
constexpr int32_t PREDICTION_SIGHTING_TICKS = 50;

// Whether the game's joined client may ask for and draw prediction (the
// --no-prediction option clears it for one run; the lasting choice is the
// `prediction=` setting).
extern int32_t prediction_wanted;

// A body's predicted motion, as drawing and corrections need it.
struct PredictedBody {
    int32_t inUse;
    Vec3 position;
    Mat3 orientation;
};

struct PredictedTick {
    int32_t tick;  // client tick, -1 never stepped
    Command command;
    int32_t stepped;  // `skater`, `stick` and `puck` hold the state after this tick
    Skeleton skater;
    PredictedBody stick;
    PredictedBody puck;
};

struct Prediction {
    int32_t active;         // a predicted skater exists
    int32_t liveSkeleton;   // the own skater's index in the received world
    int32_t liveStick;      // its stick's body index there
    int32_t predictedTick;  // the last client tick stepped
    PredictedTick ring[PREDICTION_RING];
    // Drawn minus predicted, fading away.
    Vec3 segmentError[SEGMENTS_PER_SKELETON];
    Vec3 stickError;
    Vec3 puckError;
    float puckShare;  // 0 the interpolated puck is drawn, 1 the predicted one
    // Every received skater's segments at the last correction, and the server
    // tick they were seen at (-1 not seen), for the neighbours' velocities.
    Vec3 seenSegments[NET_SKELETON_COUNT][SEGMENTS_PER_SKELETON];
    int32_t seenTick[NET_SKELETON_COUNT];
    // For tests and the trace.
    int32_t corrections;      // snapshots that put the skater back
    int32_t snaps;            // corrections that snapped
    int32_t replayedTicks;    // ticks stepped again, in all
    float lastCorrection;     // waist distance the last correction moved the prediction (m)
    float waistFaded;         // how far the drawn waist's error closed in the last tick (m)
    int32_t neighbours;       // other skaters in the predicted world since the last correction
    int32_t lateCorrections;  // corrections whose server state ran past the ticks run here
};

extern Prediction prediction;

// A new game or match: no predicted skater, nothing remembered.
void prediction_reset(Prediction &p);
// One joined client tick, after the receive step: takes a fresh prediction
// block from the client side (corrects), then steps the predicted world with
// `command`, the local player's command of client tick `tick`.
void prediction_tick(Prediction &p, ClientSide &c, int32_t tick, const Command &command);
// Whether a predicted skater is drawn.
bool prediction_drawn(const Prediction &p);
// Puts the predicted own skater, stick and (while the stick plays it) the puck
// into a frame's drawn world, errors included.
void prediction_draw(const Prediction &p, DrawnWorld &out);
// The latest predicted own skater, or nullptr.
const Skeleton *prediction_skater(const Prediction &p);
// The predicted waist as drawn (error included); false without a prediction.
bool prediction_drawn_waist(const Prediction &p, Vec3 &out);
