// Snapshot encoding and decoding at the message level: 16 skaters and their
// sticks plus the puck, written raw (no baseline) and delta-coded against the
// previous snapshot, and read back as a joined client does.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fixtures/snapshot_scene.h"
#include "net/messages.h"

namespace {

using Scene = SnapshotScene;

Scene &scene()
{
    static Scene s;
    return s;
}

// A full rink: 16 skaters spread over the ice, a stick each, the puck.
void build_scene(Scene &s, int moved_bodies)
{
    memset(&s.header, 0, sizeof s.header);
    memset(&s.world, 0, sizeof s.world);
    memset(&s.events, 0, sizeof s.events);
    s.header.matchNumber = 1;
    s.header.serverTick = 5000;
    s.header.periodClock = 20000;
    s.header.period = 1;
    snapshot_scene_skaters(s.world, 0);
    snapshot_scene_bodies(s.world);
    // Snapshot 1 is the baseline; snapshot 2 moves some bodies a little.
    s.world.snapshotNumber = 1;
    memcpy(s.history.entries[1], s.world.bodies, sizeof s.world.bodies);
    for (int b = 0; b < moved_bodies; ++b)
        s.world.bodies[b].position[0] += 40;
    s.world.snapshotNumber = 2;
    memcpy(s.history.entries[2], s.world.bodies, sizeof s.world.bodies);
}

void encode(benchmark::State &state, int baseline)
{
    Scene &s = scene();
    build_scene(s, 8);
    s.world.baselineNumber = baseline;
    int bytes = 0;
    for (auto _ : state) {
        bytes = snapshot_scene_write(s);
        benchmark::DoNotOptimize(s.buffer);
    }
    state.counters["bytes"] = bytes;
}

void BM_SnapshotEncodeRaw(benchmark::State &state) { encode(state, -1); }
void BM_SnapshotEncodeDelta(benchmark::State &state) { encode(state, 1); }

void decode(benchmark::State &state, int baseline)
{
    Scene &s = scene();
    build_scene(s, 8);
    s.world.baselineNumber = baseline;
    const int length = snapshot_scene_write(s);
    static SnapshotWorld got;
    static BodyHistory client_history;
    memcpy(client_history.entries[1], s.history.entries[1], sizeof client_history.entries[1]);
    for (auto _ : state) {
        BitReader r;
        bit_reader_init(r, s.buffer, length);
        r.position = 4;
        int32_t kind;
        SnapshotHeader h;
        SnapshotEvents e;
        read_message_kind(r, kind);
        read_snapshot_header(r, h);
        read_snapshot_world(r, got, client_history);
        read_snapshot_events(r, e);
        benchmark::DoNotOptimize(got);
    }
    state.counters["bytes"] = length;
}

void BM_SnapshotDecodeRaw(benchmark::State &state) { decode(state, -1); }
void BM_SnapshotDecodeDelta(benchmark::State &state) { decode(state, 1); }

// Quantising the bodies once per send tick (the server's history fill).
void BM_BodyQuantise(benchmark::State &state)
{
    static Body bodies[MAX_BODIES];
    for (int b = 0; b < MAX_BODIES; ++b) {
        bodies[b].inUse = 1;
        bodies[b].position = Vec3{1.0f + b, 0.5f, 2.0f + b};
        mat3_identity(bodies[b].orientation);
    }
    static NetBody out[MAX_BODIES];
    for (auto _ : state) {
        for (int b = 0; b < MAX_BODIES; ++b)
            net_body_from_world(out[b], bodies[b]);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_SnapshotEncodeRaw);
BENCHMARK(BM_SnapshotEncodeDelta);
BENCHMARK(BM_SnapshotDecodeRaw);
BENCHMARK(BM_SnapshotDecodeDelta);
BENCHMARK(BM_BodyQuantise);

}  // namespace
