// A joined client fed a fixed stream of snapshots (seeded skater frames and
// joint angles, exact zeros and negative zeros among them, sticks and the puck
// in every direction, raw and delta-coded bodies) rebuilds bit for bit the
// same skaters and bodies as it always has: every segment's position,
// orientation and angles and every body's position and orientation are hashed
// after each snapshot and the chain is compared with recorded values. A faster
// decode or pose rebuild must keep these figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "common/host_role.h"
#include "fixtures/empty_world.h"
#include "common/math_constants.h"
#include "join/client_side.h"
#include "net/udp.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"

namespace {

constexpr int POSE_STREAM_SNAPSHOTS = 240;

ClientSide pose_client;
BodyHistory pose_sender_history;
SnapshotWorld pose_world;
uint8_t pose_packet[8192];

uint32_t pose_random(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Uniform in [low, high).
float pose_uniform(uint32_t &state, float low, float high)
{
    return low + (high - low) * (float)(pose_random(state) >> 8) * (1.0f / 16777216.0f);
}

void random_frame(uint32_t &state, Mat3 &m)
{
    mat3_identity(m);
    mat3_rotate_about_axis(m, m.row[1], pose_uniform(state, -PI, PI));
    mat3_rotate_about_axis(m, m.row[0], pose_uniform(state, -1.5f, 1.5f));
    mat3_rotate_about_axis(m, m.row[2], pose_uniform(state, -PI, PI));
}

// A joint angle as the skaters send them: a third exactly zero (some of them
// negative zero), some beyond a half turn, the rest within a joint's range.
float random_angle(uint32_t &state)
{
    const uint32_t pick = pose_random(state) % 12u;
    if (pick < 3u)
        return 0.0f;
    if (pick == 3u)
        return -0.0f;
    if (pick == 4u)
        return pose_uniform(state, -6.28f, 6.28f);
    return pose_uniform(state, -1.6f, 1.6f);
}

void fill_stream_snapshot(uint32_t &state, int n)
{
    for (int k = 0; k < NET_SKELETON_COUNT; ++k) {
        NetSkeleton &s = pose_world.skeletons[k];
        std::memset(&s, 0, sizeof s);
        s.inUse = !(k == 13 && n % 5 == 0);
        s.position =
            Vec3{pose_uniform(state, 1.0f, 60.0f), pose_uniform(state, 0.5f, 2.0f), pose_uniform(state, 1.0f, 60.0f)};
        Mat3 m;
        random_frame(state, m);
        s.axisY = m.row[1];
        s.axisZ = m.row[2];
        for (int seg = 1; seg < SEGMENTS_PER_SKELETON; ++seg)
            for (int j = 0; j < 3; ++j)
                s.netAngles[seg][j] = random_angle(state);
    }
    std::memset(pose_world.bodies, 0, sizeof pose_world.bodies);
    for (int b = 0; b <= NET_SKELETON_COUNT; ++b) {
        Body body;
        std::memset(&body, 0, sizeof body);
        body.inUse = !(b == 5 && n % 3 == 0);
        body.kind = b == 0 ? BODY_PUCK : BODY_STICK;
        body.position =
            Vec3{pose_uniform(state, 0.0f, 61.0f), pose_uniform(state, 0.0f, 3.0f), pose_uniform(state, 0.0f, 61.0f)};
        random_frame(state, body.orientation);
        net_body_from_world(pose_world.bodies[b], body);
    }
    pose_world.snapshotNumber = n;
    pose_world.baselineNumber = n % 2 ? n - 1 : -1;
}

void send_stream_snapshot(int n)
{
    SnapshotHeader header;
    std::memset(&header, 0, sizeof header);
    header.matchNumber = match_number;
    header.serverTick = 2 * n;
    header.yourSlot = 0;
    SnapshotEvents events;
    std::memset(&events, 0, sizeof events);
    BitWriter w;
    bit_writer_init(w, pose_packet, sizeof pose_packet);
    net_write_bytes(w, net_magic, 1, 4);
    ASSERT_TRUE(write_snapshot(w, header, pose_world, pose_sender_history, events));
    std::memcpy(pose_sender_history.entries[n & (BODY_HISTORY_SIZE - 1)], pose_world.bodies, sizeof pose_world.bodies);
    bit_writer_flush(w);
    BitReader r;
    bit_reader_init(r, pose_packet, w.length);
    r.position = 4;
    client_handle_datagram(pose_client, r);
}

uint64_t hash_bytes(uint64_t h, const void *data, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Everything a snapshot rebuilds, bit for bit.
uint64_t hash_shown_world(uint64_t h)
{
    for (int k = 0; k < NET_SKELETON_COUNT; ++k) {
        const Skeleton &s = skeletons[k];
        h = hash_bytes(h, &s.inUse, sizeof s.inUse);
        if (!s.inUse)
            continue;
        for (const Segment &seg : s.segments) {
            h = hash_bytes(h, &seg.position, sizeof seg.position);
            h = hash_bytes(h, &seg.orientation, sizeof seg.orientation);
            h = hash_bytes(h, seg.netAngles, sizeof seg.netAngles);
        }
    }
    for (const Body &b : bodies) {
        h = hash_bytes(h, &b.inUse, sizeof b.inUse);
        h = hash_bytes(h, &b.position, sizeof b.position);
        h = hash_bytes(h, &b.orientation, sizeof b.orientation);
    }
    return h;
}

TEST(SnapshotPoseTest, RecordedStreamRebuildsTheSamePosesBitForBit)
{
    empty_joined_world(7);
    std::memset(&pose_sender_history, 0, sizeof pose_sender_history);
    client_begin(pose_client, NET_LOOPBACK_ADDRESS, 27585);

    uint32_t state = 0x2545f491u;
    uint64_t chain = 0xcbf29ce484222325ull;
    uint64_t first = 0;
    for (int n = 0; n < POSE_STREAM_SNAPSHOTS; ++n) {
        fill_stream_snapshot(state, n);
        send_stream_snapshot(n);
        chain = hash_shown_world(chain);
        if (n == 0)
            first = chain;
    }
    ASSERT_EQ(pose_client.snapshotsApplied, POSE_STREAM_SNAPSHOTS);
    std::printf("pose chain: first %016llx, last %016llx\n", (unsigned long long)first, (unsigned long long)chain);
    EXPECT_EQ(first, 0x5cd3e9f16e5aa4ebull);
    EXPECT_EQ(chain, 0xe5e1c19f4c8222e1ull);
}

}  // namespace
