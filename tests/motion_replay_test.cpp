// A joined client's drawn motion, measured on a recorded stream.
//
// The recording comes from the dedicated server's own code run in this
// process: 16 players join (ten take the ice, six watch), the server ticks,
// and every datagram it sends to the last watcher (one client of 16 at the
// default byte budget) is taken off a loopback socket together with the
// server's true positions of every tick. That client acknowledges what it
// receives, except one snapshot it "loses". Eight skaters chase the puck; two
// skate circles at full stride in their own ends, clear of the others and of
// the boards, so that what is drawn of them is the interpolation alone and
// not a collision between two snapshots. Everyone takes the ice clear of the
// others, as every skater does. On the way the game starts (a face-off drops
// the puck at centre ice) and player 0, one of the circling two, goes to the
// stands and straight back (a respawn beside the Red spawn point).
//
// The stream is then fed to a joined client with arrival times (the send tick,
// a little latency and seeded jitter), the frame loop runs at 60 frames a
// second without a window, and what would be drawn is compared with the truth:
//   (a) frames in which a moving skater does not move at all: at most 5 %;
//   (b) a frame's displacement against the mean of the surrounding half second:
//       the 99th percentile at most 3x;
//   (c) a skater at full stride (3.5 to 6.5 m/s; the skaters here top out near
//       5 m/s) is drawn within 10 cm of where it truly was at the render time,
//       in every such frame drawn between two snapshots, and within 20 cm in
//       those carried on past the newest one across the lost snapshot;
//   (d) the face-off drop and the respawn are drawn as one jump, not a slide.
// Everything is counted in ticks and frames of a made-up clock: the figures do
// not depend on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/host_role.h"
#include "common/settings.h"
#include "fixtures/client_datagrams.h"
#include "fixtures/loopback.h"
#include "fixtures/world_scenes.h"
#include "join/client_side.h"
#include "join/motion_view.h"
#include "net/udp.h"
#include "server/game_tick.h"
#include "server/server_main.h"
#include "server/server_side.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/rules/teams.h"
#include "sim/physics/tick_loop.h"
#include "sim/physics/world.h"

namespace {

constexpr int REPLAY_PLAYERS = 16;
constexpr int REPLAY_ON_ICE = 10;    // players 0..9 pick sides (five a side); the rest watch
constexpr int REPLAY_RECORDED = 15;  // the client whose datagrams are replayed
// Players 0 (Red) and 3 (Blue) skate circles at full stride in their own
// ends instead of chasing the puck, clear of the others and of the boards:
// the interpolation is measured on them, and player 0 is far enough from the
// spawn point when it goes to the stands for its respawn to be a jump.
constexpr int REPLAY_CIRCLERS[] = {0, 3};
constexpr float REPLAY_CIRCLE_OUT = 16.5f;  // circle centres this far from centre ice along the rink
constexpr float REPLAY_CIRCLE_RADIUS = 7.0f;
constexpr float REPLAY_CIRCLE_LEAD = 0.6f;  // steering for the point this far round the circle (radians)
constexpr float REPLAY_STEER_GAIN = 2.0f;   // turn per radian off that point's bearing
constexpr int REPLAY_TICKS = 1500;
constexpr int REPLAY_JOIN_SPACING = 25;          // a Red and a Blue player join every 25 ticks
constexpr int REPLAY_START_TICK = 260;           // the game starts ...
constexpr int32_t REPLAY_START_BREAK = 60;       // ... after a short "Game Starting" break
constexpr int REPLAY_RESPAWN_FROM = 480;         // player 0 leaves and comes back after this tick
constexpr float REPLAY_RESPAWN_DISTANCE = 4.0f;  // ... once it is this far from its spawn point
constexpr int REPLAY_LOST_SNAPSHOT = 40;         // the recorded client never gets its 40th snapshot
constexpr int REPLAY_MAX_DATAGRAMS = 600;
constexpr int REPLAY_DATAGRAM_BYTES = 4096;
constexpr double REPLAY_LATENCY_MS = 3.0;
constexpr double REPLAY_JITTER_MS = 12.0;
constexpr double REPLAY_FRAME_MS = 1000.0 / 60.0;
constexpr int REPLAY_WINDOW_FRAMES = 15;     // either side: half a second in all
constexpr float REPLAY_MOVING_SPEED = 1.0f;  // metres a second
// Skaters at full stride: the skaters of this recording top out near 5 m/s.
constexpr float REPLAY_FAST_LOW = 3.5f;
constexpr float REPLAY_FAST_HIGH = 6.5f;
// How far from the truth a skater at full stride is drawn, at most: between
// two snapshots, and carried on past the newest one across the lost snapshot
// (along the velocity of the last two for up to the render delay, about
// 200 ms here, which a skater turning on a 7 m circle leaves by v^2 t^2 / 2r,
// some 6 cm at 4.5 m/s, and one speeding up or turning harder by more).
constexpr float REPLAY_CLOSE_BOUND = 0.10f;
constexpr float REPLAY_CARRIED_BOUND = 0.20f;

struct ReplayPlayer {
    int handle;
    uint16_t port;
    int32_t snapshotAck;
    int32_t knownMatch;  // from the last MatchNotice it got
};

struct ReplayDatagram {
    int32_t tick;  // server tick it was sent in
    double arrivalMs;
    int32_t length;
    uint8_t bytes[REPLAY_DATAGRAM_BYTES];
};

// The server's world after each tick, by server tick.
struct ReplayTruth {
    int32_t valid;
    int32_t inUse[NET_SKELETON_COUNT];
    Vec3 waist[NET_SKELETON_COUNT];
    Vec3 puck;
};

struct ReplayFrame {
    double renderTick;
    int32_t newestTick;  // of the newest snapshot the client had: drawn past it, the motion is carried on
    int32_t inUse[NET_SKELETON_COUNT];
    Vec3 waist[NET_SKELETON_COUNT];
    int32_t puckInUse;
    Vec3 puck;
};

ReplayPlayer replay_players[REPLAY_PLAYERS];
ReplayDatagram replay_datagrams[REPLAY_MAX_DATAGRAMS];
int replay_datagram_count;
ReplayTruth replay_truth[REPLAY_TICKS + 8];
BodyHistory replay_history;
SnapshotWorld replay_scratch;
ClientSide replay_client;
MotionView replay_view;
DrawnWorld replay_drawn;
uint8_t replay_out[512];

int32_t replay_faceoff_tick = -1;  // first tick of the face-off hold
int32_t replay_respawn_tick = -1;  // the tick player 0's new skater appeared
int32_t replay_left_tick = -1;     // the tick its old one went
uint16_t replay_server_port;

// A player's datagram handed to the server exactly as its receive pass would.
void deliver_to_server(const ReplayPlayer &p, BitWriter &w)
{
    bit_writer_flush(w);
    ASSERT_GT(net_accept_datagram(w.data, w.length, NET_LOOPBACK_ADDRESS, p.port), 0);
    server_handle_datagram(NET_LOOPBACK_ADDRESS, p.port, net_datagram);
}

void player_join(const ReplayPlayer &p, int index)
{
    char name[PLAYER_NAME_SIZE];
    std::snprintf(name, sizeof name, "Replay%d", index);
    BitWriter w;
    write_join_datagram(w, replay_out, sizeof replay_out, name);
    deliver_to_server(p, w);
}

int player_slot(const ReplayPlayer &p)
{
    const int c = connection_find(NET_LOOPBACK_ADDRESS, p.port);
    return c < 0 ? -1 : connections[c].slot;
}

Vec3 red_spawn() { return Vec3{rink_width / 2, 0, rink_length / 2 + SPAWN_OFFSET}; }

bool circler(int index)
{
    for (int c : REPLAY_CIRCLERS)
        if (c == index)
            return true;
    return false;
}

// The turn command of a skater circling in its own end (Red's is the high-z
// end): toward the point REPLAY_CIRCLE_LEAD further round the circle than
// it is, anticlockwise seen from above.
float circle_turn(int skeleton, int team)
{
    const Segment &waist = skeletons[skeleton].segments[SEG_WAIST];
    const Vec3 centre{rink_width / 2, 0, rink_length / 2 + (team == 0 ? REPLAY_CIRCLE_OUT : -REPLAY_CIRCLE_OUT)};
    const float round = std::atan2(waist.position.z - centre.z, waist.position.x - centre.x) + REPLAY_CIRCLE_LEAD;
    const Vec3 to{centre.x + REPLAY_CIRCLE_RADIUS * std::cos(round) - waist.position.x, 0,
                  centre.z + REPLAY_CIRCLE_RADIUS * std::sin(round) - waist.position.z};
    const float side = vec3_dot(to, waist.orientation.row[0]);
    const float ahead = -vec3_dot(to, waist.orientation.row[2]);
    return std::fmax(-1.0f, std::fmin(1.0f, REPLAY_STEER_GAIN * std::atan2(side, ahead)));
}

// Skaters chase the puck with a swinging stick; player 0 leaves for the stands
// and comes straight back at `respawn`.
void player_input(ReplayPlayer &p, int index, int tick, int respawn)
{
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    m.matchNumber = index == REPLAY_RECORDED ? p.knownMatch : match_number;
    m.snapshotAck = p.snapshotAck;
    m.eventAck = event_count;
    const int slot = player_slot(p);
    if (index < REPLAY_ON_ICE && slot >= 0) {
        const PlayerSlot &me = player_slots[slot];
        const int join = index % 2 == 0 ? BUTTON_JOIN_RED : BUTTON_JOIN_BLUE;
        if (index == 0 && respawn >= 0 && tick == respawn) {
            m.command.buttons = BUTTON_SPECTATE;
        } else if (me.team == -1) {
            m.command.buttons = join;
        } else {
            m.command.forward = 1.0f;
            m.command.stickYaw = 1.2f * std::sin(0.05f * (float)tick + (float)index);
            m.command.stickPitch = 0.3f * std::sin(0.03f * (float)tick + 2.0f * (float)index);
            m.command.turn = circler(index) ? circle_turn(me.skeleton, me.team) : scene_turn_to_puck(me.skeleton);
        }
    }
    BitWriter w;
    begin_client_datagram(w, replay_out, sizeof replay_out);
    write_control_input(w, m);
    deliver_to_server(p, w);
}

void drain(const ReplayPlayer &p)
{
    uint8_t buffer[REPLAY_DATAGRAM_BYTES];
    while (recv(p.handle, buffer, sizeof buffer, 0) > 0) {
    }
}

// What the recorded client takes from a datagram: the match of a notice, the
// number of a snapshot (for its acknowledgement).
void recorded_client_reads(ReplayPlayer &p, const uint8_t *bytes, int length)
{
    BitReader r;
    bit_reader_init(r, bytes + 4, length - 4);
    int32_t kind = -1;
    if (!read_message_kind(r, kind))
        return;
    if (kind == MSG_MATCH_NOTICE) {
        MatchNotice notice;
        if (read_match_notice(r, notice))
            p.knownMatch = notice.matchNumber;
    } else if (kind == MSG_SNAPSHOT) {
        SnapshotHeader h;
        std::memset(&h, 0, sizeof h);
        if (!read_snapshot_header(r, h))
            return;
        read_snapshot_world(r, replay_scratch, replay_history);
        p.snapshotAck = replay_scratch.snapshotNumber;
    }
}

// The datagram the server just sent to the recorded client, if it sent one:
// its debt grew beyond the tick's refresh.
void take_recorded_datagram(ReplayPlayer &p, int32_t debt_before, int32_t server_tick, uint32_t &jitter, int &snapshots)
{
    const int c = connection_find(NET_LOOPBACK_ADDRESS, p.port);
    if (c < 0 || connection_count <= 0)
        return;
    const int32_t per_tick = settings.servermaxbytespersecond / connection_count / 100;
    const int32_t refreshed = std::max(debt_before - per_tick, -per_tick);
    if (connections[c].sendDebt == refreshed)
        return;
    pollfd waiting{p.handle, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 5000), 1) << "the server's datagram did not arrive";
    ASSERT_LT(replay_datagram_count, REPLAY_MAX_DATAGRAMS);
    ReplayDatagram &d = replay_datagrams[replay_datagram_count];
    const ssize_t n = recv(p.handle, d.bytes, sizeof d.bytes, 0);
    ASSERT_GT(n, 4);
    BitReader r;
    bit_reader_init(r, d.bytes + 4, (int)n - 4);
    int32_t kind = -1;
    read_message_kind(r, kind);
    if (kind == MSG_SNAPSHOT && ++snapshots == REPLAY_LOST_SNAPSHOT)
        return;  // lost on the way: neither stored nor acknowledged  // lost on the way: neither stored nor
                 // acknowledged
    recorded_client_reads(p, d.bytes, (int)n);
    d.tick = server_tick;
    d.length = (int32_t)n;
    d.arrivalMs =
        server_tick * 10.0 + REPLAY_LATENCY_MS + REPLAY_JITTER_MS * (double)(scene_random(jitter) % 1000u) / 1000.0;
    replay_datagram_count += 1;
}

void record_truth(int32_t server_tick)
{
    if (server_tick < 0 || server_tick >= REPLAY_TICKS + 8)
        return;
    ReplayTruth &t = replay_truth[server_tick];
    t.valid = 1;
    for (int k = 0; k < NET_SKELETON_COUNT; k++) {
        t.inUse[k] = skeletons[k].inUse;
        t.waist[k] = skeletons[k].segments[SEG_WAIST].position;
    }
    t.puck = bodies[0].position;
}

// Runs the server and records what the last watcher receives.
void record_stream()
{
    load_settings("");
    settings.servermaxbytespersecond = 100000;
    settings.teammax = 5;
    settings.clientsperaddress = 0;  // all the players talk from 127.0.0.1
    server_clear();
    server_start();
    match_random_seed(20261215u);
    ASSERT_TRUE(net_open_server(0));
    replay_server_port = (uint16_t)net_local_port();
    for (int i = 0; i < REPLAY_PLAYERS; i++) {
        replay_players[i].handle = loopback_open(replay_players[i].port, NET_LOOPBACK_ADDRESS, true);
        ASSERT_GE(replay_players[i].handle, 0);
        replay_players[i].snapshotAck = -1;
        replay_players[i].knownMatch = -1;
    }
    uint32_t jitter = 0x2545f491u;
    int snapshots = 0;
    int respawn = -1;
    int32_t &left_tick = replay_left_tick;
    for (int step = 0; step < REPLAY_TICKS; step++) {
        if (recount_players())
            match_reset(host_rules_side());
        for (int i = 0; i < REPLAY_PLAYERS; i++) {
            const int join_step = i < REPLAY_ON_ICE ? (i / 2) * REPLAY_JOIN_SPACING : 0;
            if (step == join_step)
                player_join(replay_players[i], i);
        }
        if (step == REPLAY_START_TICK) {
            start_game();
            break_clock = REPLAY_START_BREAK;
        }
        if (respawn < 0 && step >= REPLAY_RESPAWN_FROM && step % 2 == 0 && skeletons[0].inUse &&
            vec3_distance(skeletons[0].segments[SEG_WAIST].position, red_spawn()) > REPLAY_RESPAWN_DISTANCE)
            respawn = step;
        if (step % 2 == 0)
            for (int i = 0; i < REPLAY_PLAYERS; i++)
                if (step > (i < REPLAY_ON_ICE ? (i / 2) * REPLAY_JOIN_SPACING : 0))
                    player_input(replay_players[i], i, step, respawn);
        const int c = connection_find(NET_LOOPBACK_ADDRESS, replay_players[REPLAY_RECORDED].port);
        const int32_t debt_before = c >= 0 ? connections[c].sendDebt : 0;
        const int32_t sent_tick = tick_counter;
        const int32_t faceoff_before = faceoff_clock;
        server_tick();
        record_truth(sent_tick);

        if (replay_faceoff_tick < 0 && faceoff_before == 0 && faceoff_clock > 0 && period > 0)
            replay_faceoff_tick = sent_tick;
        if (respawn >= 0 && left_tick < 0 && !skeletons[0].inUse)
            left_tick = sent_tick;
        if (left_tick >= 0 && replay_respawn_tick < 0 && skeletons[0].inUse)
            replay_respawn_tick = sent_tick;
        if (c >= 0)
            take_recorded_datagram(replay_players[REPLAY_RECORDED], debt_before, sent_tick, jitter, snapshots);
        for (int i = 0; i < REPLAY_RECORDED; i++)
            drain(replay_players[i]);
    }
    net_close();
    for (ReplayPlayer &p : replay_players)
        close(p.handle);
}

// The joined client: frames at 60 a second from the first arrival on; after
// each frame's drawing it takes every datagram that has arrived by then, as
// the game's frame loop does.
void replay_frames(std::vector<ReplayFrame> &frames)
{
    server_clear();
    host_role.hosting = false;
    host_role.dedicated = false;
    match_number = 0;
    server_match_number = 0;
    world_reset(host_rules_side());
    event_log_clear();
    host_role.localSlot = -1;
    client_begin(replay_client, NET_LOOPBACK_ADDRESS, replay_server_port);
    motion_view_clear(replay_view);
    motion_view_target = &replay_view;
    const double first = replay_datagrams[0].arrivalMs;
    const double last = replay_datagrams[replay_datagram_count - 1].arrivalMs;
    int next = 0;
    for (double clock = first; clock < last + 200.0; clock += REPLAY_FRAME_MS) {
        if (replay_client.snapshotsApplied > 0) {
            motion_view_draw(replay_view, clock, replay_drawn);
            ReplayFrame f;
            f.renderTick = motion_view_render_tick(replay_view);
            f.newestTick = replay_view.snapshots[replay_view.newest].tick;
            for (int k = 0; k < NET_SKELETON_COUNT; k++) {
                f.inUse[k] = replay_drawn.skeletonInUse[k];
                f.waist[k] = replay_drawn.segments[k][SEG_WAIST].position;
            }
            f.puckInUse = replay_drawn.bodyInUse[0];
            f.puck = replay_drawn.bodies[0].position;
            frames.push_back(f);
        }
        motion_view_arrival_ms = clock;
        for (; next < replay_datagram_count && replay_datagrams[next].arrivalMs <= clock; next++) {
            const ReplayDatagram &d = replay_datagrams[next];
            ASSERT_GT(net_accept_datagram(d.bytes, d.length, NET_LOOPBACK_ADDRESS, replay_server_port), 0);
            client_handle_datagram(replay_client, net_datagram);
            const int32_t match_before = match_number;
            client_follow_match(replay_client);
            if (match_number != match_before)
                motion_view_clear(replay_view);
            apply_events(host_rules_side());
        }
    }
    motion_view_target = nullptr;
}

// The true waist of skeleton k at a fractional server tick.
bool truth_at(double tick, int k, Vec3 &out)
{
    const int t = (int)std::floor(tick);
    if (t < 0 || t + 1 >= REPLAY_TICKS + 8 || !replay_truth[t].valid || !replay_truth[t + 1].valid ||
        !replay_truth[t].inUse[k] || !replay_truth[t + 1].inUse[k])
        return false;
    const float f = (float)(tick - t);
    Vec3 d;
    vec3_sub(d, replay_truth[t + 1].waist[k], replay_truth[t].waist[k]);
    vec3_add_scaled(out, replay_truth[t].waist[k], d, f);
    return true;
}

// True horizontal speed (m/s) of skeleton k around a tick, over 10 ticks.
bool truth_speed(double tick, int k, float &speed)
{
    Vec3 a, b;
    if (!truth_at(tick - 5.0, k, a) || !truth_at(tick + 5.0, k, b))
        return false;
    speed = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z)) / 0.1f;
    return true;
}

float percentile(std::vector<float> v, double share)
{
    if (v.empty())
        return 0.0f;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(share * (double)(v.size() - 1));
    return v[i];
}

class MotionReplay : public ::testing::Test {
protected:
    void TearDown() override
    {
        motion_view_target = nullptr;
        net_close();
        server_clear();
        host_role.hosting = false;
        host_role.dedicated = false;
        host_role.playerLimit = PLAYER_LIMIT_HOSTED;
        world_reset(host_rules_side());
    }
};

TEST_F(MotionReplay, JoinedClientDrawsSmoothCloseMotionAndSnapsTeleports)
{
    record_stream();
    if (HasFatalFailure())
        return;
    ASSERT_GT(replay_datagram_count, 80);
    ASSERT_GE(replay_faceoff_tick, 0) << "no face-off in the recording";
    ASSERT_GE(replay_respawn_tick, 0) << "no respawn in the recording";
    // One client of 16 at the default budget: about five snapshots a second.
    const double seconds = (replay_datagrams[replay_datagram_count - 1].tick - replay_datagrams[0].tick) / 100.0;
    const double rate = replay_datagram_count / seconds;
    EXPECT_GT(rate, 3.0);
    EXPECT_LT(rate, 8.0);

    std::vector<ReplayFrame> frames;
    replay_frames(frames);
    if (HasFatalFailure())
        return;
    ASSERT_GT(frames.size(), 600u);

    // Player 0's skater is skeleton 0; its respawn is a wanted jump, kept out
    // of the smoothness figures for half a second either side.
    auto near_respawn = [](double tick) { return std::fabs(tick - replay_respawn_tick) < 50.0; };
    int moving = 0, frozen = 0;
    std::vector<float> ratios, close_errors, carried_errors;
    for (int k = 0; k < NET_SKELETON_COUNT; k++) {
        std::vector<float> step(frames.size(), -1.0f);  // drawn displacement, -1 where not drawn in both
        for (size_t i = 1; i < frames.size(); i++)
            if (frames[i].inUse[k] && frames[i - 1].inUse[k])
                step[i] = vec3_distance(frames[i].waist[k], frames[i - 1].waist[k]);
        for (size_t i = 1; i < frames.size(); i++) {
            const double tick = frames[i].renderTick;
            float speed = 0.0f;
            if (step[i] < 0.0f || !truth_speed(tick, k, speed) || (k == 0 && near_respawn(tick)))
                continue;
            if (speed >= REPLAY_MOVING_SPEED) {
                moving += 1;
                if (step[i] == 0.0f)
                    frozen += 1;
                if (i >= (size_t)REPLAY_WINDOW_FRAMES && i + REPLAY_WINDOW_FRAMES < frames.size()) {
                    double sum = 0.0;
                    int count = 0;
                    for (size_t j = i - REPLAY_WINDOW_FRAMES; j <= i + REPLAY_WINDOW_FRAMES; j++)
                        if (step[j] >= 0.0f) {
                            sum += step[j];
                            count += 1;
                        }
                    if (count > REPLAY_WINDOW_FRAMES && sum > 0.0)
                        ratios.push_back((float)(step[i] / (sum / count)));
                }
            }
            Vec3 truth;
            if (speed >= REPLAY_FAST_LOW && speed <= REPLAY_FAST_HIGH && truth_at(tick, k, truth))
                (tick > frames[i].newestTick ? carried_errors : close_errors)
                    .push_back(vec3_distance(truth, frames[i].waist[k]));
        }
    }
    const double frozen_share = (double)frozen / moving;
    const float ratio99 = percentile(ratios, 0.99);
    std::printf("frames %zu (%zu skater frames at full stride), moving skater frames %d, frozen %.2f %%, 99th "
                "percentile step / mean %.2f, "
                "error at 3.5-6.5 m/s: median %.3f m, 95th percentile %.3f m, largest %.3f m; carried on past the "
                "newest snapshot (%zu frames): largest %.3f m; delay %.1f ms\n",
                frames.size(), close_errors.size(), moving, 100.0 * frozen_share, ratio99,
                percentile(close_errors, 0.5), percentile(close_errors, 0.95), percentile(close_errors, 1.0),
                carried_errors.size(), percentile(carried_errors, 1.0), replay_view.delayMs);
    ASSERT_GT(moving, 2000);
    ASSERT_GT(close_errors.size(), 200u);
    ASSERT_FALSE(carried_errors.empty()) << "the lost snapshot was not carried across at full stride";
    EXPECT_LE(frozen_share, 0.05);                                     // (a)
    EXPECT_LE(ratio99, 3.0f);                                          // (b)
    EXPECT_LE(percentile(close_errors, 1.0), REPLAY_CLOSE_BOUND);      // (c) every such frame
    EXPECT_LE(percentile(carried_errors, 1.0), REPLAY_CARRIED_BOUND);  // (c) across the lost snapshot

    // (d) The puck at the face-off, skater 0 at its respawn: drawn first where
    // the snapshot before had them, then at once where they land; never in
    // between.
    struct Teleport {
        const char *what;
        int32_t tick;      // the first tick of the new place
        int32_t fromTick;  // the last tick of the old one
        bool puck;
    };
    const Teleport teleports[] = {{"face-off drop", replay_faceoff_tick, replay_faceoff_tick - 1, true},
                                  {"respawn", replay_respawn_tick, replay_left_tick - 1, false}};
    for (const Teleport &t : teleports) {
        SCOPED_TRACE(t.what);
        // Where the first snapshot after the teleport has it.
        int32_t landed_tick = -1;
        for (int i = 0; i < replay_datagram_count && landed_tick < 0; i++)
            if (replay_datagrams[i].tick >= t.tick)
                landed_tick = replay_datagrams[i].tick;
        ASSERT_GE(landed_tick, 0);
        const ReplayTruth &landed = replay_truth[landed_tick];
        const ReplayTruth &before = replay_truth[t.fromTick];
        const Vec3 to = t.puck ? landed.puck : landed.waist[0];
        const Vec3 from = t.puck ? before.puck : before.waist[0];
        const float jump = vec3_distance(from, to);
        ASSERT_GT(jump, 1.5f) << "the recording's teleport is too short to tell a jump from a slide";
        int landed_frame = -1;
        for (size_t i = 1; i < frames.size() && landed_frame < 0; i++) {
            const ReplayFrame &f = frames[i];
            const bool drawn = t.puck ? f.puckInUse : f.inUse[0];
            if (drawn && f.renderTick >= t.fromTick - 20 && vec3_distance(t.puck ? f.puck : f.waist[0], to) < 0.5f)
                landed_frame = (int)i;
        }
        ASSERT_GE(landed_frame, 1);
        // The frame before still shows it (if at all) about the whole jump away.
        const ReplayFrame &previous = frames[landed_frame - 1];
        const bool was_drawn = t.puck ? previous.puckInUse : previous.inUse[0];
        const float last_step = was_drawn ? vec3_distance(t.puck ? previous.puck : previous.waist[0], to) : jump;
        std::printf("%s: %.2f m, drawn as a last step of %.2f m (frame %d)\n", t.what, jump, last_step, landed_frame);
        EXPECT_GT(last_step, jump - 1.0f);
    }
}

}  // namespace
