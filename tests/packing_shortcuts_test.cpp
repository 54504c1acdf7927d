// The packing shortcuts give the very bytes of the plain way: bit fields go in
// exactly as if written one bit at a time, and a snapshot whose skeletons were
// already written for another client is the same datagram as a fresh one.
#include <gtest/gtest.h>

#include <cstring>

#include "net/bit_stream.h"
#include "net/messages.h"

namespace {

TEST(PackingShortcuts, BitFieldsMatchBitByBitPacking)
{
    // Fields of every width at every starting bit, over a buffer full of junk
    // (a started byte is set whole, so the junk never shows).
    uint8_t got[512], want[512];
    std::memset(got, 0xa5, sizeof got);
    std::memset(want, 0, sizeof want);
    BitWriter w;
    bit_writer_init(w, got, sizeof got);
    uint32_t state = 12345u, want_bit = 0;
    for (int field = 0; field < 120; field++) {
        state = state * 1664525u + 1013904223u;
        const int width = 1 + (int)((state >> 8) % 32u);
        const uint32_t value = state * 2654435761u;
        ASSERT_TRUE(net_write_bits(w, value, width));
        for (int i = 0; i < width; i++, want_bit++)
            if ((value >> i) & 1u)
                want[want_bit / 8] |= (uint8_t)(1u << (want_bit % 8));
    }
    ASSERT_EQ(w.length * 8 + w.bit, (int32_t)want_bit);
    EXPECT_EQ(0, std::memcmp(got, want, (size_t)bit_writer_size(w)));
    // A field that would run past the end is refused and changes nothing.
    BitWriter full;
    uint8_t small[2] = {0, 0};
    bit_writer_init(full, small, 2);
    ASSERT_TRUE(net_write_bits(full, 0x1ff, 9));
    EXPECT_FALSE(net_write_bits(full, 0x7f, 8));
    EXPECT_EQ(full.length, 1);
    EXPECT_EQ(full.bit, 1);
    EXPECT_EQ(small[0], 0xff);
    EXPECT_EQ(small[1], 0x01);
}

class RepeatedSnapshots : public ::testing::Test {
protected:
    SnapshotHeader header{};
    SnapshotEvents events{};
    static SnapshotWorld worlds[2];
    static BodyHistory history;

    void SetUp() override
    {
        std::memset(worlds, 0, sizeof worlds);
        std::memset(&history, 0, sizeof history);
        header.matchNumber = 1;
        for (int v = 0; v < 2; v++) {
            SnapshotWorld &world = worlds[v];
            world.baselineNumber = -1;
            world.snapshotNumber = 7;
            for (int k = 0; k < NET_SKELETON_COUNT; k += 1 + v) {
                NetSkeleton &s = world.skeletons[k];
                s.inUse = 1;
                s.position = Vec3{1.0f + k, 1.25f, 3.0f + 2 * k + v};
                s.axisY = Vec3{0, 1, 0};
                s.axisZ = Vec3{0.6f, 0, 0.8f};
                for (int seg = 1; seg < SEGMENTS_PER_SKELETON; seg++)
                    for (int j = 0; j < 3; j++)
                        s.netAngles[seg][j] = 0.1f * seg - 0.2f * j + 0.01f * (k + v);
            }
        }
    }

    // The datagram for one client; returns its length, or -1 when it did not fit.
    int write(uint8_t *data, int capacity, const SnapshotWorld &world, int slot)
    {
        std::memset(data, 0x5a, (size_t)capacity);
        header.yourSlot = slot;
        BitWriter w;
        bit_writer_init(w, data, capacity);
        net_write_bytes(w, "Skar", 1, 4);
        return write_snapshot(w, header, world, history, events) ? bit_writer_size(w) : -1;
    }
};
SnapshotWorld RepeatedSnapshots::worlds[2];
BodyHistory RepeatedSnapshots::history;

TEST_F(RepeatedSnapshots, EveryClientGetsTheSameBytesAsAFreshWrite)
{
    static uint8_t first[2][4096], again[4096];
    int length[2];
    for (int v = 0; v < 2; v++)
        length[v] = write(first[v], sizeof first[v], worlds[v], 3);
    // Alternating worlds and repeating each one for several clients.
    for (int v : {0, 0, 1, 1, 0, 1}) {
        ASSERT_EQ(write(again, sizeof again, worlds[v], 3), length[v]);
        EXPECT_EQ(0, std::memcmp(first[v], again, (size_t)length[v])) << "world " << v;
    }
    // Another client's slot changes only its header byte.
    ASSERT_EQ(write(again, sizeof again, worlds[0], 9), length[0]);
    EXPECT_EQ(0, std::memcmp(first[0] + 24, again + 24, (size_t)length[0] - 24));
}

TEST_F(RepeatedSnapshots, ABufferEndingInsideTheSkeletonsFailsAlike)
{
    static uint8_t roomy[4096], tight_a[200], tight_b[200];
    ASSERT_GT(write(roomy, sizeof roomy, worlds[0], 3), 200);
    // The same world again (its skeletons now known), into a buffer too small for them.
    EXPECT_EQ(write(tight_a, sizeof tight_a, worlds[0], 3), -1);
    EXPECT_EQ(write(tight_b, sizeof tight_b, worlds[0], 3), -1);
    EXPECT_EQ(0, std::memcmp(tight_a, tight_b, sizeof tight_a));
    EXPECT_EQ(0, std::memcmp(tight_a, roomy, 32));  // header and numbers as usual
}

}  // namespace
