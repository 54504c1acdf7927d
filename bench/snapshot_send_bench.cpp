// Snapshot writing as a send tick does it: the skaters have moved since the
// last tick, and one snapshot is written for each of 16 clients (each with its
// own slot and baseline). The figure is per client, the first client of the
// tick included.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fixtures/snapshot_scene.h"
#include "net/messages.h"

namespace {

constexpr int send_clients = 16;

SnapshotScene send_scene;

void BM_SnapshotSendTickPerClient(benchmark::State &state)
{
    SnapshotScene &s = send_scene;
    std::memset(&s, 0, sizeof s);
    s.header.matchNumber = 1;
    snapshot_scene_bodies(s.world);
    s.world.snapshotNumber = 1;
    std::memcpy(s.history.entries[1], s.world.bodies, sizeof s.world.bodies);
    s.world.snapshotNumber = 2;
    int tick = 0, bytes = 0;
    for (auto _ : state) {
        snapshot_scene_skaters(s.world, tick++);
        for (int c = 0; c < send_clients; ++c) {
            s.header.yourSlot = c;
            s.world.baselineNumber = c % 2 ? 1 : -1;
            bytes = snapshot_scene_write(s);
            benchmark::DoNotOptimize(s.buffer);
        }
    }
    state.counters["bytes"] = bytes;
    state.counters["per_client"] = benchmark::Counter((double)state.iterations() * send_clients,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SnapshotSendTickPerClient);

}  // namespace
