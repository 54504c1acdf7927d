#include "join/prediction.h"

#include <cstring>

#include "common/host_role.h"
#include "sim/physics/rigid_body.h"
#include "sim/rules/world_tick.h"
#include "sim/physics/world_swap.h"
#include "sim/rules/match.h"
#include "sim/rules/teams.h"
#include "sim/skater/skater.h"

int32_t prediction_wanted = 1;
Prediction prediction;

// The predicted world. While a step runs it trades places with the received
// world (world_swap_used), so the game's own world step moves it.
static WorldState predicted_world;

// Indices inside the predicted world.
constexpr int PREDICTED_SKELETON = 0;
constexpr int PREDICTED_PUCK = 0;  // created first
constexpr int PREDICTED_STICK = 1;

static PredictedTick &ring_entry(Prediction &p, int32_t tick)
{
    return p.ring[(uint32_t)tick % (uint32_t)PREDICTION_RING];
}

static const PredictedTick *ring_find(const Prediction &p, int32_t tick)
{
    const PredictedTick &e = p.ring[(uint32_t)tick % (uint32_t)PREDICTION_RING];
    return e.tick == tick ? &e : nullptr;
}

static void clear_errors(Prediction &p)
{
    for (Vec3 &e : p.segmentError)
        vec3_zero(e);
    vec3_zero(p.stickError);
    vec3_zero(p.puckError);
}

void prediction_reset(Prediction &p)
{
    p.active = 0;
    p.liveSkeleton = -1;
    p.liveStick = -1;
    p.predictedTick = -1;
    for (PredictedTick &e : p.ring) {
        e.tick = -1;
        e.stepped = 0;
    }
    clear_errors(p);
    for (int32_t &t : p.seenTick)
        t = -1;
    p.neighbours = 0;
    p.lateCorrections = 0;
    p.puckShare = 0;
    p.corrections = 0;
    p.snaps = 0;
    p.replayedTicks = 0;
    p.lastCorrection = 0;
    p.waistFaded = 0;
}

// ---- inside the predicted world ---------------------------------------------------
// Between enter and leave, world_state is the predicted world and
// predicted_world holds the received one.

static void enter() { world_swap_used(predicted_world); }
static void leave() { world_swap_used(predicted_world); }

static const WorldState &received() { return predicted_world; }

static void take_body(PredictedBody &out, const Body &b)
{
    out.inUse = b.inUse;
    out.position = b.position;
    out.orientation = b.orientation;
}

// After a step: what the tick's entry keeps.
static void record(Prediction &p, int32_t tick)
{
    PredictedTick &e = ring_entry(p, tick);
    if (e.tick != tick) {
        e.tick = tick;
        std::memset(&e.command, 0, sizeof e.command);
    }
    e.stepped = 1;
    e.skater = skeletons[PREDICTED_SKELETON];
    take_body(e.stick, bodies[PREDICTED_STICK]);
    take_body(e.puck, bodies[PREDICTED_PUCK]);
    p.predictedTick = tick;
}

static void step(Prediction &p, int32_t tick, const Command &command)
{
    PlayerSlot driver;
    std::memset(&driver, 0, sizeof driver);
    driver.skeleton = PREDICTED_SKELETON;
    driver.command = command;
    copy_command(driver);
    world_step(host_rules_side());
    record(p, tick);
}

// An empty predicted world with a puck, a skater and its stick where the
// received world has them (their motion is set by the correction). Every
// correction builds it afresh: whatever it holds is put back from the server's
// state, and the neighbours change.
static void build(const Skeleton &own)
{
    for (Skeleton &s : skeletons)
        s.inUse = 0;
    for (Body &b : bodies)
        b.inUse = 0;
    bond_count = 0;
    for (GoalNet &n : goal_nets) {
        n.nodeCount = 0;
        n.linkCount = 0;
    }
    puck_touch_head = puck_touch_tail = 0;
    create_body(BODY_PUCK, received().bodies[0].position, 0);
    create_skater(-1, own.segments[SEG_WAIST].position, own.segments[SEG_WAIST].orientation);
}

static void set_body(Body &b, const Body &pose, const PredictionBodyMotion &m, int index)
{
    b.position = m.position;
    b.previousPosition = m.position;
    b.orientation = pose.orientation;
    b.velocity = m.velocity;
    b.angularMomentum = m.angularMomentum;
    vec3_zero(b.velocityChange);
    vec3_zero(b.angularMomentumChange);
    angular_velocity_from_momentum(b);
    body_rebuild_points(index);
}

// Puts the predicted skater, stick and puck to the server's state described by
// the received world and the block. `base` is the predicted tick of the same
// moment, when the ring still has it.
static void put_back(const PredictionBlock &block, const PredictedTick *base)
{
    const Skeleton &own = received().skeletons[block.skeleton];
    Skeleton &sk = skeletons[PREDICTED_SKELETON];
    // The limbs' motion relative to the waist as predicted for that moment.
    if (base != nullptr && base->stepped)
        sk = base->skater;
    sk.inUse = 1;
    sk.slot = -1;
    sk.team = own.team;
    const Vec3 waist_velocity = sk.segments[SEG_WAIST].velocity;
    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
        Segment &g = sk.segments[i];
        g.position = own.segments[i].position;
        g.orientation = own.segments[i].orientation;
        Vec3 relative;
        vec3_sub(relative, g.velocity, waist_velocity);
        vec3_add(g.velocity, block.waistVelocity, relative);
        vec3_zero(g.velocityChange);
        vec3_zero(g.angularMomentumChange);
    }
    sk.segments[SEG_WAIST].angularMomentum = block.waistAngularMomentum;
    for (Segment &g : sk.segments)
        angular_velocity_from_momentum(g);
    sk.stanceHeight = block.stanceHeight;
    sk.lean = block.lean;
    sk.turnSmoothed = block.turnSmoothed;
    sk.stickAim[0] = block.stickAim[0];
    sk.stickAim[1] = block.stickAim[1];
    sk.stickTwistSmoothed = block.stickTwistSmoothed;
    sk.stickAimRate[0] = block.stickAimRate[0];
    sk.stickAimRate[1] = block.stickAimRate[1];
    sk.command.buttons = block.buttons;
    sk.previousButtons = block.previousButtons;
    set_body(bodies[PREDICTED_STICK], received().bodies[block.stick.index], block.stick, PREDICTED_STICK);
    if (block.puck.index == 0 && received().bodies[0].inUse)
        set_body(bodies[PREDICTED_PUCK], received().bodies[0], block.puck, PREDICTED_PUCK);
    else
        bodies[PREDICTED_PUCK].inUse = 0;
}

// A received skater's segment velocity (metres a tick) from its sighting at
// the last correction; none when it was not seen lately or moved impossibly
// far.
static Vec3 sighted_velocity(const Prediction &p, int k, int segment)
{
    Vec3 v{0, 0, 0};
    const int32_t ticks = tick_counter - p.seenTick[k];
    if (p.seenTick[k] < 0 || ticks <= 0 || ticks > PREDICTION_SIGHTING_TICKS)
        return v;
    vec3_sub(v, received().skeletons[k].segments[segment].position, p.seenSegments[k][segment]);
    vec3_scale(v, v, 1.0f / (float)ticks);
    if (vec3_length(v) > SKATER_SPEED_LIMIT * MOTION_TICK_MS / 1000.0f)
        vec3_zero(v);
    return v;
}

// The other skaters nearest the own one go into the predicted world as the
// snapshot has them, each segment moving with its sighted velocity, and
// driven by no command (they glide and keep their balance). Their sticks are
// left out: how they aim them is not known here.
static void add_neighbours(Prediction &p, int own)
{
    const Vec3 at = received().skeletons[own].segments[SEG_WAIST].position;
    int chosen[PREDICTION_NEIGHBOURS];
    float distance[PREDICTION_NEIGHBOURS];
    int count = 0;
    for (int k = 0; k < NET_SKELETON_COUNT; k++) {
        const Skeleton &other = received().skeletons[k];
        if (k == own || !other.inUse)
            continue;
        const float d = vec3_distance(other.segments[SEG_WAIST].position, at);
        if (d > PREDICTION_NEIGHBOUR_REACH || (count == PREDICTION_NEIGHBOURS && d >= distance[count - 1]))
            continue;
        int i = count < PREDICTION_NEIGHBOURS ? count++ : count - 1;
        for (; i > 0 && distance[i - 1] > d; i--) {
            chosen[i] = chosen[i - 1];
            distance[i] = distance[i - 1];
        }
        chosen[i] = k;
        distance[i] = d;
    }
    p.neighbours = 0;
    for (int n = 0; n < count; n++) {
        const Skeleton &other = received().skeletons[chosen[n]];
        const int s = create_skeleton(other.segments[SEG_WAIST].position, other.segments[SEG_WAIST].orientation);
        if (s < 0)
            return;
        Skeleton &sk = skeletons[s];
        sk.team = other.team;
        sk.stanceHeight = STANCE_STANDING;
        for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
            Segment &g = sk.segments[i];
            g.position = other.segments[i].position;
            g.orientation = other.segments[i].orientation;
            g.velocity = sighted_velocity(p, chosen[n], i);
            vec3_zero(g.angularMomentum);
            angular_velocity_from_momentum(g);
        }
        p.neighbours += 1;
    }
}

// Every received skater's pose, for the next correction's velocities.
static void note_sightings(Prediction &p)
{
    for (int k = 0; k < NET_SKELETON_COUNT; k++) {
        p.seenTick[k] = skeletons[k].inUse ? tick_counter : -1;
        for (int i = 0; i < SEGMENTS_PER_SKELETON; i++)
            p.seenSegments[k][i] = skeletons[k].segments[i].position;
    }
}

// ---- correction ---------------------------------------------------------------

static bool block_usable(const PredictionBlock &b)
{
    if (b.skeleton < 0 || b.skeleton >= NET_SKELETON_COUNT || b.stick.index < 0)
        return false;
    const Skeleton &own = skeletons[b.skeleton];
    const Body &stick = bodies[b.stick.index];
    return own.inUse && stick.inUse && stick.kind == BODY_STICK;
}

// What is drawn now, before the correction moves the prediction.
struct DrawnBefore {
    Vec3 segments[SEGMENTS_PER_SKELETON];
    Vec3 stick;
    Vec3 puck;
};

static void drawn_before(const Prediction &p, DrawnBefore &out)
{
    const PredictedTick *now = ring_find(p, p.predictedTick);
    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++)
        vec3_add(out.segments[i], now->skater.segments[i].position, p.segmentError[i]);
    vec3_add(out.stick, now->stick.position, p.stickError);
    vec3_add(out.puck, now->puck.position, p.puckError);
}

static void correct(Prediction &p, const PredictionBlock &block, int32_t tick)
{
    if (!block_usable(block)) {
        p.active = 0;
        return;
    }
    const bool fresh = !p.active || p.liveSkeleton != block.skeleton || ring_find(p, p.predictedTick) == nullptr;
    DrawnBefore before{};
    if (!fresh)
        drawn_before(p, before);
    // The server's state is that of the end of client tick `base`: its last
    // input was made in tick inputTick and stepped stepsSinceInput times. When
    // that runs past the ticks this client has run, its ticks are late (a
    // burst follows a slow frame): the server's extra steps stand in for the
    // ticks to come, and the commands after inputTick, which the server has
    // not had yet, are stepped again all the same.
    int32_t base = block.inputTick + block.stepsSinceInput - 1;
    if (base >= tick) {
        base = block.inputTick;
        p.lateCorrections += 1;
    }
    const bool known = block.inputTick >= 0 && block.stepsSinceInput > 0 && base < tick &&
                       base > tick - PREDICTION_RING && ring_find(p, base) != nullptr;
    if (!known)
        base = tick - 1;  // no timing: take the server's state as the present one
    const PredictedTick *limbs = ring_find(p, known ? base : p.predictedTick);

    enter();
    build(received().skeletons[block.skeleton]);
    put_back(block, fresh ? nullptr : limbs);
    add_neighbours(p, block.skeleton);
    record(p, base);
    for (int32_t t = base + 1; t < tick; t++) {
        const PredictedTick *e = ring_find(p, t);
        step(p, t, e != nullptr ? e->command : ring_find(p, t - 1)->command);
        p.replayedTicks += 1;
    }
    leave();
    note_sightings(p);

    p.active = 1;
    p.liveSkeleton = block.skeleton;
    p.liveStick = block.stick.index;
    p.corrections += 1;
    const PredictedTick *now = ring_find(p, p.predictedTick);
    if (fresh) {
        clear_errors(p);
        p.snaps += 1;
        p.lastCorrection = 0;
        return;
    }
    Vec3 moved;
    vec3_sub(moved, before.segments[SEG_WAIST], now->skater.segments[SEG_WAIST].position);
    p.lastCorrection = vec3_length(moved);
    if (p.lastCorrection > PREDICTION_SNAP_DISTANCE) {
        clear_errors(p);
        p.snaps += 1;
        return;
    }
    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++)
        vec3_sub(p.segmentError[i], before.segments[i], now->skater.segments[i].position);
    vec3_sub(p.stickError, before.stick, now->stick.position);
    vec3_sub(p.puckError, before.puck, now->puck.position);
}

// ---- the tick ------------------------------------------------------------------

static void fade(Vec3 &e)
{
    const float length = vec3_length(e);
    if (length <= 0)
        return;
    float kept = length * PREDICTION_ERROR_KEEP;
    if (length - kept > PREDICTION_ERROR_STEP)
        kept = length - PREDICTION_ERROR_STEP;
    vec3_scale(e, e, kept / length);
}

static Vec3 blade_point(const PredictedBody &stick)
{
    Vec3 offset;
    mat3_transform(offset, stick_blade_centre, stick.orientation);
    Vec3 out;
    vec3_add(out, stick.position, offset);
    return out;
}

static void follow_puck(Prediction &p, const PredictedTick &now)
{
    bool plays = now.puck.inUse && faceoff_clock == 0;
    if (plays) {
        const Vec3 blade = blade_point(now.stick);
        plays = vec3_distance(blade, now.puck.position) < PREDICTION_PUCK_REACH;
    }
    p.puckShare += plays ? PREDICTION_PUCK_BLEND_STEP : -PREDICTION_PUCK_BLEND_STEP;
    if (faceoff_clock > 0)
        p.puckShare = 0;  // a face-off holds the puck where the server has it
    p.puckShare = p.puckShare < 0 ? 0 : p.puckShare > 1 ? 1 : p.puckShare;
}

void prediction_tick(Prediction &p, ClientSide &c, int32_t tick, const Command &command)
{
    PredictedTick &e = ring_entry(p, tick);
    e.tick = tick;
    e.stepped = 0;
    e.command = command;
    if (c.predictionFresh) {
        c.predictionFresh = 0;
        correct(p, c.prediction, tick);
    }
    if (!p.active)
        return;
    if (!skeletons[p.liveSkeleton].inUse) {
        p.active = 0;  // the own skater went (the stands, a reset)
        return;
    }
    enter();
    step(p, tick, command);
    leave();
    const float waist_error = vec3_length(p.segmentError[SEG_WAIST]);
    for (Vec3 &err : p.segmentError)
        fade(err);
    p.waistFaded = waist_error - vec3_length(p.segmentError[SEG_WAIST]);
    fade(p.stickError);
    fade(p.puckError);
    follow_puck(p, ring_entry(p, tick));
}

// ---- drawing --------------------------------------------------------------------

bool prediction_drawn(const Prediction &p) { return p.active && ring_find(p, p.predictedTick) != nullptr; }

void prediction_draw(const Prediction &p, DrawnWorld &out)
{
    if (!prediction_drawn(p))
        return;
    const PredictedTick &now = *ring_find(p, p.predictedTick);
    const int k = p.liveSkeleton;
    out.skeletonInUse[k] = 1;
    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
        vec3_add(out.segments[k][i].position, now.skater.segments[i].position, p.segmentError[i]);
        out.segments[k][i].orientation = now.skater.segments[i].orientation;
    }
    const int s = p.liveStick;
    if (s >= 0 && s < MAX_BODIES) {
        out.bodyInUse[s] = 1;
        out.bodyKind[s] = BODY_STICK;
        vec3_add(out.bodies[s].position, now.stick.position, p.stickError);
        out.bodies[s].orientation = now.stick.orientation;
    }
    if (p.puckShare > 0 && now.puck.inUse && out.bodyInUse[0]) {
        Vec3 predicted;
        vec3_add(predicted, now.puck.position, p.puckError);
        Vec3 towards;
        vec3_sub(towards, predicted, out.bodies[0].position);
        vec3_add_scaled(out.bodies[0].position, out.bodies[0].position, towards, p.puckShare);
        if (p.puckShare >= 1)
            out.bodies[0].orientation = now.puck.orientation;
    }
}

const Skeleton *prediction_skater(const Prediction &p)
{
    return prediction_drawn(p) ? &ring_find(p, p.predictedTick)->skater : nullptr;
}

bool prediction_drawn_waist(const Prediction &p, Vec3 &out)
{
    if (!prediction_drawn(p))
        return false;
    vec3_add(out, ring_find(p, p.predictedTick)->skater.segments[SEG_WAIST].position, p.segmentError[SEG_WAIST]);
    return true;
}
