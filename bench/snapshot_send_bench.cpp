// Snapshot writing as a send tick does it: the skaters have moved since the
// last tick, and one snapshot is written for each of 16 clients (each with its
// own slot and baseline). The figure is per client, the first client of the
// tick included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "net/messages.h"

namespace {

constexpr int send_clients = 16;

struct SendScene {
    SnapshotHeader header;
    SnapshotWorld world;
    SnapshotEvents events;
    BodyHistory history;
    uint8_t buffer[4096];
};

SendScene send_scene;

void move_skaters(SendScene &s, int tick)
{
    for (int k = 0; k < NET_SKELETON_COUNT; ++k) {
        NetSkeleton &sk = s.world.skeletons[k];
        sk.inUse = 1;
        const float a = 0.3f * k + 0.01f * tick;
        sk.position = Vec3{2.0f + 1.7f * k, 1.25f, 10.0f + 2.5f * k + 0.02f * tick};
        sk.axisY = Vec3{0, 1, 0};
        sk.axisZ = Vec3{std::sin(a), 0, std::cos(a)};
        for (int seg = 1; seg < SEGMENTS_PER_SKELETON; ++seg)
            for (int j = 0; j < 3; ++j)
                sk.netAngles[seg][j] = 0.05f * seg - 0.1f * j + 0.01f * k + 0.001f * tick;
    }
}

void BM_SnapshotSendTickPerClient(benchmark::State &state)
{
    SendScene &s = send_scene;
    std::memset(&s, 0, sizeof s);
    s.header.matchNumber = 1;
    for (int b = 0; b <= NET_SKELETON_COUNT; ++b) {
        Body body;
        std::memset(&body, 0, sizeof body);
        body.inUse = 1;
        body.kind = b == 0 ? BODY_PUCK : BODY_STICK;
        body.position = Vec3{3.0f + 1.5f * b, 0.5f, 12.0f + 2.0f * b};
        mat3_identity(body.orientation);
        net_body_from_world(s.world.bodies[b], body);
    }
    s.world.snapshotNumber = 1;
    std::memcpy(s.history.entries[1], s.world.bodies, sizeof s.world.bodies);
    s.world.snapshotNumber = 2;
    int tick = 0, bytes = 0;
    for (auto _ : state) {
        move_skaters(s, tick++);
        for (int c = 0; c < send_clients; ++c) {
            s.header.yourSlot = c;
            s.world.baselineNumber = c % 2 ? 1 : -1;
            BitWriter w;
            bit_writer_init(w, s.buffer, sizeof s.buffer);
            net_write_bytes(w, "Skar", 1, 4);
            write_snapshot(w, s.header, s.world, s.history, s.events);
            bytes = bit_writer_size(w);
            benchmark::DoNotOptimize(s.buffer);
        }
    }
    state.counters["bytes"] = bytes;
    state.counters["per_client"] = benchmark::Counter((double)state.iterations() * send_clients,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SnapshotSendTickPerClient);

}  // namespace
