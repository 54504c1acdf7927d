// Prediction of the local player on a joined client, and the wire extension
// it rides on.
//
// The in-process cases run the dedicated server's code and one predicting
// client (fixtures/prediction_session.h) with a one-way delay of half the
// round trip and 2 % loss each way, and drive the own skater with scripted
// input, measured in ticks:
//   - standing, then crouching: the drawn waist is 3 cm lower within one frame
//     plus 20 ms (three ticks) of the ticks a hosted game needs;
//   - skating with turns and stick swings: every correction of the drawn
//     skater in a tick stays under 2 cm a frame (1.2 cm a tick), nothing snaps;
//   - running into a standing skater: the two meet on the server, the drawn
//     skater never moves by more than PREDICTION_ERROR_STEP in a tick on top
//     of its own motion, and its error is gone (under 1 cm) within 25 ticks
//     (250 ms) of the first correction the collision brought;
//   - the same with the client's ticks coming in bursts after slow frames:
//     the crouch answers within the hosted ticks plus the longest frame, and
//     the predicted waist goes down as a hosted one does, never lifted back;
//   - the predicted stick: the drawn blade follows the stick aim of the
//     command on the tick it is made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/host_role.h"
#include "fixtures/prediction_session.h"
#include "net/prediction_wire.h"
#include "server/prediction_source.h"
#include "sim/physics/rink.h"
#include "sim/rules/teams.h"
#include "sim/skater/skater.h"
#include "sim/rules/world_tick.h"

namespace {

constexpr float CROUCH_DROP = 0.03f;              // the response: the waist 3 cm lower
constexpr int RESPONSE_SLACK_TICKS = 3;           // one frame (16.7 ms) plus 20 ms, in whole ticks
constexpr float STEADY_CORRECTION = 0.02f;        // a frame's correction nobody sees
constexpr float STEADY_CORRECTION_TICK = 0.012f;  // the same per 10 ms tick
constexpr float MEET_DISTANCE = 0.8f;             // waists this close on the server: the skaters met
constexpr float SETTLED_ERROR = 0.01f;
constexpr int SETTLE_TICKS = 25;  // 250 ms
constexpr int STAND_TICKS = 150;
constexpr int CROUCH_HOLD_TICKS = 40;
constexpr int SKATE_TICKS = 400;
constexpr int CHASE_TICKS = 300;
constexpr int START_LIMIT_TICKS = 400;  // the own skater is predicted by then
constexpr uint32_t LOSS_PER_MIL = 20;
constexpr int CARRY_TICKS = 600;
constexpr int CARRY_FETCH_TICKS = 100;
constexpr int CARRY_FETCH_HOLD = 4;  // held over two inputs
constexpr float CARRY_REACH = 1.0f;
constexpr double CARRY_SLACK = 0.05;

PredictionSession session;

Command stand_still()
{
    Command k;
    std::memset(&k, 0, sizeof k);
    return k;
}

// Ticks from a crouch press until the waist is CROUCH_DROP lower, as a hosted
// game steps its own player: the command is copied in and the world stepped
// in the tick it is made. `drops`, when given, gets how far below its height
// at the press the waist is after each of the first CROUCH_TRACE_TICKS ticks.
constexpr int CROUCH_TRACE_TICKS = 160;
int hosted_crouch_ticks(float *drops = nullptr)
{
    world_clear();
    build_rink();
    build_skater_templates();
    build_stick_shape();
    Mat3 facing;
    mat3_identity(facing);
    const int k = create_skater(-1, Vec3{rink_width / 2, SPAWN_HEIGHT, rink_length / 2 + SPAWN_OFFSET}, facing);
    PlayerSlot driver;
    std::memset(&driver, 0, sizeof driver);
    driver.skeleton = k;
    for (int t = 0; t < STAND_TICKS; t++) {
        copy_command(driver);
        world_step(host_rules_side());
    }
    const float before = skeletons[k].segments[SEG_WAIST].position.y;
    driver.command.buttons = BUTTON_CROUCH;
    int reached = -1;
    for (int t = 1; t <= CROUCH_TRACE_TICKS && (drops != nullptr || reached < 0); t++) {
        copy_command(driver);
        world_step(host_rules_side());
        const float y = skeletons[k].segments[SEG_WAIST].position.y;
        if (drops != nullptr)
            drops[t - 1] = before - y;
        if (reached < 0 && y <= before - CROUCH_DROP)
            reached = t;
    }
    return reached;
}

// Turn towards a point on the ice, from the predicted skater's own frame.
float turn_towards(const Skeleton &own, const Vec3 &target)
{
    const Segment &waist = own.segments[SEG_WAIST];
    Vec3 to;
    vec3_sub(to, target, waist.position);
    const float side = vec3_dot(to, waist.orientation.row[0]);
    const float ahead = -vec3_dot(to, waist.orientation.row[2]);
    const float turn = side > 0.3f ? 1.0f : (side < -0.3f ? -1.0f : 0.0f);
    return ahead < 0.0f && turn == 0.0f ? 1.0f : turn;
}

struct Figures {
    int crouchTicks = -1;
    float steadyWorstTick = 0;  // largest visible correction in a tick while skating
    float steadyWorstJump = 0;  // largest correction absorbed while skating
    int steadySnaps = 0;
    float chaseLargest = 0;    // largest correction absorbed in the chase
    float chaseWorstTick = 0;  // largest visible correction in a tick in the chase
    int unsettledTicks = -1;   // ticks after the chase's last large correction until the error is gone
    int collisionTicks = -1;   // ticks from its first large correction until then
    float closest = 1e9f;      // nearest the two skaters' waists came on the server
    int neighbours = 0;        // most other skaters in the predicted world
    int corrections = 0;
};

// The waist distance of the own skater and the other one on the server (its
// world is the session's away side while the client runs).
float server_waist_distance(int own)
{
    const WorldState &w = session.away.world;
    float nearest = 1e9f;
    if (own < 0 || !w.skeletons[own].inUse)
        return nearest;
    for (int k = 0; k < NET_SKELETON_COUNT; k++)
        if (k != own && w.skeletons[k].inUse)
            nearest = std::min(nearest, vec3_distance(w.skeletons[k].segments[SEG_WAIST].position,
                                                      w.skeletons[own].segments[SEG_WAIST].position));
    return nearest;
}

// One tick of the session with the client's command.
template <typename Bots> void session_tick(const Command &k, Bots bots)
{
    session_server_tick(session, bots);
    session_client_tick(session, k);
}

void run_script(int rtt_ms, Figures &f)
{
    ASSERT_TRUE(session_start(session, GAME_MODE_GAME, rtt_ms, LOSS_PER_MIL, 1, true));
    int bot_buttons = 0;  // the bot watches, takes the ice for the chase, and leaves it again
    auto bots = [&] {
        Command b = stand_still();
        b.buttons = bot_buttons;
        session_bot_input(session, 0, b);
    };
    // Join Red and wait for the prediction.
    int waited = 0;
    while (!prediction_drawn(prediction) && waited++ < START_LIMIT_TICKS) {
        Command k = stand_still();
        k.buttons = BUTTON_JOIN_RED;
        session_tick(k, bots);
    }
    ASSERT_TRUE(prediction_drawn(prediction)) << "no predicted skater after " << START_LIMIT_TICKS << " ticks";
    for (int t = 0; t < STAND_TICKS; t++)
        session_tick(stand_still(), bots);

    // Crouch.
    Vec3 waist;
    ASSERT_TRUE(prediction_drawn_waist(prediction, waist));
    const float before = waist.y;
    Command crouch = stand_still();
    crouch.buttons = BUTTON_CROUCH;
    for (int t = 1; t <= CROUCH_HOLD_TICKS; t++) {
        session_tick(crouch, bots);
        ASSERT_TRUE(prediction_drawn_waist(prediction, waist));
        if (f.crouchTicks < 0 && waist.y <= before - CROUCH_DROP)
            f.crouchTicks = t;
    }
    for (int t = 0; t < STAND_TICKS; t++)
        session_tick(stand_still(), bots);

    // The bot takes the ice; run into it.
    bot_buttons = BUTTON_JOIN_BLUE;
    int first_correction = -1;
    int last_correction = -1;
    int settled_at = -1;
    for (int t = 0; t < CHASE_TICKS; t++) {
        Command k = stand_still();
        const Skeleton *own = prediction_skater(prediction);
        int target = -1;
        for (int s = 0; s < NET_SKELETON_COUNT; s++)
            if (skeletons[s].inUse && s != prediction.liveSkeleton)
                target = s;
        if (own != nullptr && target >= 0) {
            k.forward = 1.0f;
            k.turn = turn_towards(*own, skeletons[target].segments[SEG_WAIST].position);
        }
        const int corrections = prediction.corrections;
        session_tick(k, bots);
        f.closest = std::min(f.closest, server_waist_distance(prediction.liveSkeleton));
        f.neighbours = std::max(f.neighbours, prediction.neighbours);
        f.chaseWorstTick = std::max(f.chaseWorstTick, prediction.waistFaded);
        if (prediction.corrections != corrections && prediction.lastCorrection > STEADY_CORRECTION) {
            f.chaseLargest = std::max(f.chaseLargest, prediction.lastCorrection);
            if (first_correction < 0)
                first_correction = t;
            last_correction = t;
            settled_at = -1;
        }
        if (settled_at < 0 && vec3_length(prediction.segmentError[SEG_WAIST]) < SETTLED_ERROR)
            settled_at = t;
    }
    // Standing still afterwards, so the last correction has time to fade.
    for (int t = CHASE_TICKS; t < CHASE_TICKS + 2 * SETTLE_TICKS; t++) {
        session_tick(stand_still(), bots);
        f.chaseWorstTick = std::max(f.chaseWorstTick, prediction.waistFaded);
        if (settled_at < 0 && vec3_length(prediction.segmentError[SEG_WAIST]) < SETTLED_ERROR)
            settled_at = t;
    }
    f.unsettledTicks = last_correction < 0 ? 0 : settled_at - last_correction;
    f.collisionTicks = last_correction < 0 ? 0 : settled_at - first_correction;
    bot_buttons = BUTTON_SPECTATE;
    // Skating with turns and stick swings.
    const int snaps_before = prediction.snaps;
    for (int t = 0; t < SKATE_TICKS; t++) {
        Command k = stand_still();
        k.forward = 1.0f;
        k.turn = 0.6f * std::sin(0.02f * (float)t);
        k.stickYaw = 1.0f * std::sin(0.07f * (float)t);
        k.stickPitch = 0.25f * std::sin(0.05f * (float)t);
        const int corrections = prediction.corrections;
        session_tick(k, bots);
        f.steadyWorstTick = std::max(f.steadyWorstTick, prediction.waistFaded);
        if (prediction.corrections != corrections)
            f.steadyWorstJump = std::max(f.steadyWorstJump, prediction.lastCorrection);
    }
    f.steadySnaps = prediction.snaps - snaps_before;

    f.corrections = prediction.corrections;
    session_stop(session);
}

class PredictionInProcess : public ::testing::TestWithParam<int> {};

TEST_P(PredictionInProcess, OwnSkaterAnswersAtOnceAndCorrectionsStayUnseen)
{
    const int rtt = GetParam();
    const int hosted = hosted_crouch_ticks();
    ASSERT_GT(hosted, 0);
    Figures f;
    run_script(rtt, f);
    if (HasFatalFailure())
        return;
    SCOPED_TRACE(::testing::Message() << "round trip " << rtt << " ms");
    EXPECT_GT(f.corrections, 20);
    ASSERT_GT(f.crouchTicks, 0);
    EXPECT_LE(f.crouchTicks, hosted + RESPONSE_SLACK_TICKS) << "hosted " << hosted;
    EXPECT_EQ(f.steadySnaps, 0);
    EXPECT_LT(f.steadyWorstTick, STEADY_CORRECTION_TICK) << "largest absorbed " << f.steadyWorstJump;
    EXPECT_LT(f.closest, MEET_DISTANCE) << "the skaters did not meet";
    EXPECT_GT(f.neighbours, 0) << "the other skater was never predicted";
    EXPECT_LE(f.chaseWorstTick, PREDICTION_ERROR_STEP + 1e-4f);
    EXPECT_GE(f.collisionTicks, 0) << "the drawn skater never settled";
    EXPECT_LE(f.collisionTicks, SETTLE_TICKS) << "largest correction " << f.chaseLargest;
    std::printf("round trip %d ms: crouch %d ticks (hosted %d); steady: worst tick %.4f m, worst correction %.4f m; "
                "chase: closest %.2f m, largest correction %.3f m, worst tick %.4f m, settled in %d ticks after the "
                "last large one, %d after the first; %d corrections\n",
                rtt, f.crouchTicks, hosted, f.steadyWorstTick, f.steadyWorstJump, f.closest, f.chaseLargest,
                f.chaseWorstTick, f.unsettledTicks, f.collisionTicks, f.corrections);
}

// Frames of these many ticks, over and over: from a frame now and then
// (2 ticks, 50 frames a second) to a stall of 240 ms.
constexpr int SLOW_FRAMES[] = {2, 8, 3, 12, 5, 24, 2, 15};
constexpr int SLOW_FRAME_COUNT = (int)(sizeof SLOW_FRAMES / sizeof SLOW_FRAMES[0]);
constexpr int LONGEST_SLOW_FRAME = 24;
constexpr int SLOW_STAND_FRAMES = 40;
constexpr float CROUCH_STRAY = 0.025f;  // the predicted crouch this far from the hosted one was undone or lost

// One slow frame: its ticks fall due on the server while the client draws,
// then the client runs them one after another as the game loop catches up.
// What arrived during the frame is there at the burst's first tick, and what
// the client sends in the burst leaves together. Returns the ticks run.
template <typename Commands> int slow_frame(int frame, Commands command)
{
    const int ticks = SLOW_FRAMES[frame % SLOW_FRAME_COUNT];
    for (int t = 0; t < ticks; t++) {
        session_server_tick(session, [] {});
        session.tick += 1;
    }
    for (int t = 0; t < ticks; t++) {
        session.tick -= 1;  // every tick of the burst runs at the frame's end
        session_client_tick(session, command(t));
    }
    return ticks;
}

// Practice with the client's ticks in bursts. The crouch is pressed at the
// first tick of a frame and held: the first frame drawn after it shows the
// waist 3 cm lower within the hosted ticks plus the longest frame and the
// usual slack, and after every frame the predicted waist has gone down as
// far as a hosted skater's in as many ticks: no correction lifts it back
// (the server stepped every command the prediction did, however the
// client's ticks bunched up, and a late state never replaces commands the
// server has not had yet).
TEST_P(PredictionInProcess, SlowFramesKeepEveryInputInThePrediction)
{
    const int rtt = GetParam();
    float hosted_drops[CROUCH_TRACE_TICKS];
    const int hosted = hosted_crouch_ticks(hosted_drops);
    ASSERT_GT(hosted, 0);
    ASSERT_TRUE(session_start(session, GAME_MODE_PRACTICE, rtt, LOSS_PER_MIL, 0, true));
    int frame = 0;
    while (!prediction_drawn(prediction) && session.tick < START_LIMIT_TICKS)
        slow_frame(frame++, [](int) { return stand_still(); });
    ASSERT_TRUE(prediction_drawn(prediction));
    for (int f = 0; f < SLOW_STAND_FRAMES; f++)
        slow_frame(frame++, [](int) { return stand_still(); });
    const int snaps = prediction.snaps;
    Vec3 waist;
    ASSERT_TRUE(prediction_drawn_waist(prediction, waist));
    const float before = waist.y;
    const float predicted_before = prediction_skater(prediction)->segments[SEG_WAIST].position.y;
    int ticks = 0, shown = -1;
    float strayed = 0;
    while (ticks < CROUCH_TRACE_TICKS - LONGEST_SLOW_FRAME) {
        ticks += slow_frame(frame++, [&](int) {
            Command k = stand_still();
            k.buttons = BUTTON_CROUCH;
            return k;
        });
        // What the game draws after this burst.
        ASSERT_TRUE(prediction_drawn_waist(prediction, waist));
        if (shown < 0 && waist.y <= before - CROUCH_DROP)
            shown = ticks;
        const float drop = predicted_before - prediction_skater(prediction)->segments[SEG_WAIST].position.y;
        strayed = std::max(strayed, std::fabs(drop - hosted_drops[ticks - 1]));
    }
    session_stop(session);
    SCOPED_TRACE(::testing::Message() << "round trip " << rtt << " ms");
    EXPECT_EQ(prediction.snaps, snaps);
    ASSERT_GT(shown, 0);
    EXPECT_LE(shown, hosted + LONGEST_SLOW_FRAME + RESPONSE_SLACK_TICKS);
    EXPECT_LT(strayed, CROUCH_STRAY) << "the predicted crouch left the hosted one";
    std::printf("round trip %d ms, slow frames: crouch shown after %d ticks (hosted %d), predicted waist at most "
                "%.4f m from the hosted crouch; %d of %d corrections found the client's ticks late\n",
                rtt, shown, hosted, strayed, prediction.lateCorrections, prediction.corrections);
}

// The blade centre of a drawn stick.
Vec3 drawn_blade(const DrawnWorld &d, int stick)
{
    Vec3 offset, out;
    mat3_transform(offset, stick_blade_centre, d.bodies[stick].orientation);
    vec3_add(out, d.bodies[stick].position, offset);
    return out;
}

DrawnWorld drawn;

// Practice: the fetch key puts the puck in front of the own skater, moving
// with it, every CARRY_FETCH_TICKS; it skates on with the blade down and
// catches up with the puck.
// Whenever the server has the puck within CARRY_REACH of the blade and the
// prediction draws it, the drawn puck is about as close to the drawn blade as
// the server's is to its blade (within CARRY_SLACK on average), where the
// received puck and blade are apart by the distance travelled in a round trip.
TEST_P(PredictionInProcess, CarriedPuckStaysAtTheDrawnBlade)
{
    const int rtt = GetParam();
    ASSERT_TRUE(session_start(session, GAME_MODE_PRACTICE, rtt, LOSS_PER_MIL, 0, true));
    auto no_bots = [] {};
    int waited = 0;
    while (!prediction_drawn(prediction) && waited++ < START_LIMIT_TICKS)
        session_tick(stand_still(), no_bots);
    ASSERT_TRUE(prediction_drawn(prediction));
    double drawn_sum = 0, truth_sum = 0, received_sum = 0;
    int carried = 0;
    for (int t = 0; t < CARRY_TICKS; t++) {
        Command k = stand_still();
        k.forward = 0.6f;
        k.stickPitch = STICK_PITCH_MAX;
        if (t % CARRY_FETCH_TICKS < CARRY_FETCH_HOLD)
            k.buttons = BUTTON_FETCH_PUCK;
        session_server_tick(session, no_bots);
        // The server's own distance, at its latest tick.
        float truth = -1;
        const int own = player_slots[session_server_slot(session.clientPort)].skeleton;
        const int stick = own >= 0 ? owned_stick(own) : -1;
        if (stick >= 0 && bodies[0].inUse) {
            drawn_world_from_tables(drawn);
            truth = vec3_distance(drawn_blade(drawn, stick), bodies[0].position);
        }
        session_client_tick(session, k);
        if (truth < 0 || truth > CARRY_REACH || !prediction_drawn(prediction))
            continue;
        drawn_world_from_tables(drawn);
        const float received = vec3_distance(drawn_blade(drawn, prediction.liveStick), drawn.bodies[0].position);
        prediction_draw(prediction, drawn);
        if (prediction.puckShare < 1)
            continue;
        drawn_sum += vec3_distance(drawn_blade(drawn, prediction.liveStick), drawn.bodies[0].position);
        truth_sum += truth;
        received_sum += received;
        carried += 1;
    }
    session_stop(session);
    ASSERT_GT(carried, CARRY_TICKS / 10) << "the puck was hardly ever at the blade";
    const double drawn_mean = drawn_sum / carried, truth_mean = truth_sum / carried;
    EXPECT_LE(drawn_mean, truth_mean + CARRY_SLACK) << "round trip " << rtt;
    std::printf("round trip %d ms: %d ticks carried; puck to blade %.3f m drawn, %.3f m on the server, %.3f m "
                "as received\n",
                rtt, carried, drawn_mean, truth_mean, received_sum / carried);
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, PredictionInProcess, ::testing::Values(0, 100, 200));

// ---- the wire extension ---------------------------------------------------------------

TEST(PredictionWire, BlockTravelsWholeAndACutOneIsNotTaken)
{
    PredictionBlock b;
    std::memset(&b, 0, sizeof b);
    b.inputTick = 1234;
    b.stepsSinceInput = 3;
    b.skeleton = 5;
    b.waistVelocity = Vec3{0.05f, -0.001f, 0.02f};
    b.stanceHeight = 1.25f;
    b.stickAimRate[1] = -0.5f;
    b.buttons = BUTTON_CROUCH;
    b.previousButtons = BUTTON_JUMP;
    b.stick = PredictionBodyMotion{7, Vec3{10, 0.3f, 20}, Vec3{0.1f, 0, 0}, Vec3{0, 2, 0}};
    b.puck.index = -1;
    uint8_t buffer[256];
    BitWriter w;
    bit_writer_init(w, buffer, sizeof buffer);
    net_write_bits(w, 1, 3);  // a message's last bit fields: the block starts at the next byte
    ASSERT_TRUE(write_prediction_block(w, b));
    bit_writer_flush(w);
    for (int length = 0; length <= w.length; length++) {
        BitReader r;
        bit_reader_init(r, buffer, length);
        uint32_t bits = 0;
        net_read_bits(r, bits, 3);
        PredictionBlock got;
        std::memset(&got, 0x55, sizeof got);
        const int whole = read_prediction_block(r, got);
        EXPECT_EQ(whole, length == w.length ? 1 : 0) << length;
        if (!whole) {
            EXPECT_EQ(got.inputTick, 0x55555555) << "a cut block is not taken";
            continue;
        }
        EXPECT_EQ(got.inputTick, 1234);
        EXPECT_EQ(got.stepsSinceInput, 3);
        EXPECT_EQ(got.skeleton, 5);
        EXPECT_EQ(got.waistVelocity.z, 0.02f);
        EXPECT_EQ(got.stanceHeight, 1.25f);
        EXPECT_EQ(got.stickAimRate[1], -0.5f);
        EXPECT_EQ(got.buttons, BUTTON_CROUCH);
        EXPECT_EQ(got.previousButtons, BUTTON_JUMP);
        EXPECT_EQ(got.stick.index, 7);
        EXPECT_EQ(got.stick.angularMomentum.y, 2.0f);
        EXPECT_EQ(got.puck.index, -1);
    }
}

// A client that does not ask sends and receives the plain messages, byte for
// byte what it would without the extension; one that asks gets a longer
// Snapshot and, once answered, sends every tick's input with its tick.
TEST(PredictionWire, OnlyAskingPeersSeeTheExtension)
{
    struct Case {
        bool ask;
    };
    const Case cases[] = {{false}, {true}};
    int plain_snapshot = -1;
    for (const Case &c : cases) {
        ASSERT_TRUE(session_start(session, GAME_MODE_PRACTICE, 0, 0, 0, c.ask));
        int snapshot_length = -1;
        int input_length = -1;
        int inputs = 0;
        for (int t = 0; t < 60; t++) {
            session_server_tick(session, [] {});
            for (int i = 0; i < session.toClient.count; i++) {
                const SessionDatagram &d = session.toClient.items[i];
                if (d.length > 5 && d.bytes[4] == MSG_SNAPSHOT)
                    snapshot_length = d.length;
            }
            session_client_tick(session, stand_still());
            for (int i = 0; i < session.toServer.count; i++)
                input_length = session.toServer.items[i].length;
            inputs += session.toServer.count;  // no delay: only this tick's
        }
        session_stop(session);
        ASSERT_GT(snapshot_length, 0);
        if (!c.ask) {
            EXPECT_EQ(input_length, 52) << "a plain ControlInput";
            EXPECT_EQ(session.client.predictionAnswered, 0);
            EXPECT_EQ(inputs, 30) << "every second tick";
            plain_snapshot = snapshot_length;
        } else {
            EXPECT_EQ(input_length, 52 + 5 + 4) << "the tag and the tick behind the input";
            EXPECT_EQ(session.client.predictionAnswered, 1);
            EXPECT_GT(inputs, 50) << "every tick once answered";
            EXPECT_GT(snapshot_length, plain_snapshot);
        }
    }
}

// ---- the server's queue of a predicting client's commands ----------------------------

// A predicting connection's commands (told apart by their forward axis, the
// tick / 100) as the receive pass hands them over, and what each world step
// takes up.
struct QueueFixture {
    Connection *c;
    PlayerSlot *slot;

    QueueFixture()
    {
        server_clear();
        player_slots[0].inUse = 1;
        const int index = connection_add(NET_LOOPBACK_ADDRESS, 40000, 0);
        c = &connections[index];
        c->predictionAsked = 1;
        c->matchNumberSeen = 7;
        slot = &player_slots[0];
    }
    void arrive(int32_t tick)
    {
        const Command running = slot->command;
        slot->command.forward = (float)tick / 100.0f;
        prediction_queue_command(*c, *slot, running, tick);
    }
    // One step: the tick whose command the slot holds afterwards.
    int32_t step()
    {
        prediction_take_queued_commands();
        tick_counter += 1;
        EXPECT_EQ(slot->command.forward, (float)c->inputTick / 100.0f) << "the slot runs the command of inputTick";
        return c->inputTick;
    }
};

TEST(PredictionQueue, EveryCommandGetsAStepOfItsOwnInOrder)
{
    QueueFixture q;
    // A burst's commands arrive together: one a step, then the last stays.
    for (int32_t t : {10, 11, 12})
        q.arrive(t);
    EXPECT_EQ(q.slot->command.forward, 0.0f) << "nothing is taken up before the step";
    for (int32_t want : {10, 11, 12, 12, 12})
        EXPECT_EQ(q.step(), want);
    // One that comes after a later one was taken up, or twice, is dropped.
    q.arrive(11);
    q.arrive(12);
    q.arrive(14);
    q.arrive(13);
    for (int32_t want : {14, 14})
        EXPECT_EQ(q.step(), want);
    // A new match: the client's ticks start again.
    q.c->matchNumberSeen = 8;
    q.arrive(0);
    q.arrive(1);
    for (int32_t want : {0, 1})
        EXPECT_EQ(q.step(), want);
}

// After a stall the commands come all at once and the client keeps up again:
// the queue stands. Within a window of steps it gives up all but one.
TEST(PredictionQueue, AStandingQueueIsGivenUp)
{
    QueueFixture q;
    int32_t tick = 0;
    for (; tick < 20; tick++)
        q.arrive(tick);
    int32_t taken = -1;
    for (int s = 0; s < 2 * PREDICTION_QUEUE_WINDOW; s++) {
        q.arrive(tick++);
        taken = q.step();
    }
    EXPECT_GE(taken, tick - 2) << "the delay stayed";
    // A client whose bursts empty the queue now and then keeps every command.
    QueueFixture bursts;
    tick = 0;
    int32_t expected = 0;
    for (int frame = 0; frame < 3 * PREDICTION_QUEUE_WINDOW / 8; frame++) {
        for (int t = 0; t < 8; t++)
            bursts.arrive(tick++);
        for (int t = 0; t < 8; t++)
            EXPECT_EQ(bursts.step(), expected++);
    }
}

}  // namespace
