// The server's send pass for 16 skaters and every body, per client, with the
// snapshot size raw (no baseline) and delta-coded against the last snapshot;
// and a joined client applying one such snapshot.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "common/host_role.h"
#include "join/client_side.h"
#include "net/udp.h"
#include "server/server_side.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"

namespace {

constexpr int SKATERS = 16;

// 16 skaters spread over the rink, each in some pose, a puck and 16 sticks.
void fill_rink(float phase)
{
    std::memset(skeletons, 0, sizeof skeletons);
    std::memset(bodies, 0, sizeof bodies);
    for (int k = 0; k < SKATERS; ++k) {
        Skeleton &s = skeletons[k];
        s.inUse = 1;
        for (int g = 0; g < SEGMENTS_PER_SKELETON; ++g) {
            Segment &seg = s.segments[g];
            seg.position = vec3(3.0f + (float)(k % 4) * 6.0f + phase, 1.0f, 10.0f + (float)(k / 4) * 10.0f);
            mat3_identity(seg.orientation);
            for (int a = 0; a < 3; ++a)
                seg.netAngles[a] = 0.1f * (float)(g + a) + phase;
        }
    }
    for (int b = 0; b <= SKATERS; ++b) {
        Body &body = bodies[b];
        body.inUse = 1;
        body.kind = b == 0 ? BODY_PUCK : BODY_STICK;
        body.position = vec3(15.0f + std::sin((float)b + phase), 0.5f, 30.0f + (float)b);
        mat3_identity(body.orientation);
        mat3_rotate_about_axis(body.orientation, vec3(0, 1, 0), phase + (float)b);
    }
}

void setup_server()
{
    host_role.hosting = true;
    host_role.dedicated = true;
    server_clear();
    event_log_clear();
    match_number = 1;
    for (int i = 0; i < SKATERS; ++i) {
        connection_add(0x7f000001u, (uint16_t)(30000 + i), i);
        connections[i].matchNumberSeen = match_number;
        connections[i].proven = 1;  // clients that have shown they receive
    }
}

// Bytes of the last message built for each client.
int last_snapshot_bytes() { return net_packet.length; }

void BM_ServerSendSixteenClients(benchmark::State &state)
{
    const bool delta = state.range(0) != 0;
    setup_server();
    float phase = 0;
    int bytes = 0;
    for (auto _ : state) {
        phase += 0.01f;
        fill_rink(phase);
        for (int i = 0; i < connection_count; ++i) {
            connections[i].sendDebt = 0;
            connections[i].snapshotAck = delta ? snapshot_number_for(connections[i], server_snapshot_number) : -1;
        }
        server_send();
        bytes = last_snapshot_bytes();
    }
    state.counters["bytes_per_snapshot"] = bytes;
    state.counters["clients"] = SKATERS;
    state.SetItemsProcessed(state.iterations() * SKATERS);
}
BENCHMARK(BM_ServerSendSixteenClients)->Arg(0)->Arg(1)->ArgName("delta");

ClientSide bench_client;

void BM_ClientApplySnapshot(benchmark::State &state)
{
    const bool delta = state.range(0) != 0;
    build_skater_templates();
    setup_server();
    fill_rink(0.0f);
    server_send();  // snapshot 0: the baseline
    fill_rink(0.01f);
    connections[0].sendDebt = 0;
    connections[0].snapshotAck = delta ? snapshot_number_for(connections[0], 0) : -1;
    server_send();
    static uint8_t copy[NET_PACKET_SIZE];
    int length = net_packet.length;
    std::memcpy(copy, net_packet.data, (size_t)length);
    // The client holds snapshot 0 so the delta can be decoded.
    static BodyHistory history_copy;
    std::memcpy(&history_copy, &server_body_history, sizeof history_copy);
    host_role.hosting = false;
    host_role.dedicated = true;
    client_begin(bench_client, 0x7f000001u, 27585);
    std::memcpy(&bench_client.history, &history_copy, sizeof history_copy);
    for (auto _ : state) {
        tick_counter = 0;
        event_log_clear();
        BitReader r;
        bit_reader_init(r, copy, length);
        r.position = 4;
        client_handle_datagram(bench_client, r);
    }
    state.counters["bytes"] = length;
}
BENCHMARK(BM_ClientApplySnapshot)->Arg(0)->Arg(1)->ArgName("delta");

}  // namespace
