/*
 * Values are packed into a byte buffer bit by bit, lowest bits first, and the tests pin down the
 * exact layout, the refusal of writes and reads that do not fit, and a full round trip. Bit fields
 * may share a byte, whereas byte runs and whole integers start at the next whole byte. Writer and
 * reader must follow the same sequence of calls, as nothing in the stream marks where a field
 * begins.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "net/bit_stream.h"

namespace {

// The constructor writes four tag bytes, so a test's own data starts at data[4].
struct Packet {
    uint8_t data[64];
    BitWriter w;
    Packet()
    {
        memset(data, 0xee, sizeof data);  // stale bytes: writers must not depend on a cleared buffer
        bit_writer_init(w, data, sizeof data);
        net_write_bytes(w, "Skar", 1, 4);
    }
};

TEST(BitStream, BitsThenBytesStartAtNextWholeByte)
{
    Packet p;
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(net_write_bits(p.w, 5, 3));
    ASSERT_TRUE(net_write_bytes(p.w, bytes, 1, 8));
    EXPECT_EQ(p.data[4], 5);  // bits 3..7 of the started byte stay 0
    EXPECT_EQ(0, memcmp(p.data + 5, bytes, 8));
    // 4 tag bytes, 1 started byte and 8 whole ones make 13.
    EXPECT_EQ(p.w.length, 13);
}

TEST(BitStream, SixteenBitValueAtBitPositionsZeroAndFour)
{
    Packet a;
    net_write_bits(a.w, 0x1234, 16);
    EXPECT_EQ(a.data[4], 0x34);
    EXPECT_EQ(a.data[5], 0x12);

    Packet b;
    net_write_bits(b.w, 0x0A, 4);
    net_write_bits(b.w, 0x1234, 16);
    // The first field, 0xA, fills the low half of the byte, and the lowest digit of 0x1234 goes
    // above it: 0x4A. The remaining digits follow as 0x23 and 0x01.
    EXPECT_EQ(b.data[4], 0x4A);
    EXPECT_EQ(b.data[5], 0x23);
    EXPECT_EQ(b.data[6], 0x01);
    // The length counts finished bytes only, while bit_writer_size also counts the started one.
    EXPECT_EQ(b.w.length, 6);
    EXPECT_EQ(b.w.bit, 4);
    EXPECT_EQ(bit_writer_size(b.w), 7);
}

TEST(BitStream, HigherBitsAreMaskedOff)
{
    Packet p;
    net_write_bits(p.w, 0xffffffffu, 3);
    // These five zero bits fill the rest of the byte; bits left over from the unmasked value would
    // show up among them.
    net_write_bits(p.w, 0, 5);
    EXPECT_EQ(p.data[4], 0x07);
}

TEST(BitStream, WritesBeyondCapacityAreRefused)
{
    uint8_t data[6];
    BitWriter w;
    bit_writer_init(w, data, sizeof data);
    EXPECT_TRUE(net_write_bytes(w, "abcde", 1, 5));
    EXPECT_TRUE(net_write_bits(w, 0x7f, 7));
    // One bit is free and two are asked for. The refusal must write nothing, or the single bit two
    // lines below would no longer fit.
    EXPECT_FALSE(net_write_bits(w, 1, 2));
    EXPECT_FALSE(net_write_bytes(w, "x", 1, 1));  // the started byte counts
    EXPECT_TRUE(net_write_bits(w, 1, 1));
    EXPECT_EQ(w.length, 6);
}

TEST(BitStream, MixedFieldsRoundTrip)
{
    Packet p;
    // The widths add up to 154 bits, 19 bytes and 2 bits, so the int32 that follows also tests the
    // step to a whole byte.
    const int widths[] = {1, 3, 7, 8, 13, 16, 17, 26, 31, 32};
    const uint32_t values[] = {1, 5, 100, 255, 4321, 65535, 99999, 12345678, 0x7fffffff, 0xdeadbeef};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(net_write_bits(p.w, values[i], widths[i]));
    net_write_int32(p.w, -7);
    net_write_float(p.w, 1.5f);
    net_write_bits(p.w, 3, 2);
    // The last two bits sit in a started byte. The flush must come before length is passed to the
    // reader, which would otherwise end one byte early.
    bit_writer_flush(p.w);

    BitReader r;
    bit_reader_init(r, p.data, p.w.length);
    r.position = 4;
    for (int i = 0; i < 10; ++i) {
        uint32_t v = 0;
        ASSERT_TRUE(net_read_bits(r, v, widths[i]));
        EXPECT_EQ(v, values[i]) << "field " << i;
    }
    int32_t iv = 0;
    float fv = 0;
    uint32_t last = 0;
    EXPECT_TRUE(net_read_int32(r, iv));
    EXPECT_TRUE(net_read_float(r, fv));
    EXPECT_TRUE(net_read_bits(r, last, 2));
    EXPECT_EQ(iv, -7);
    EXPECT_EQ(fv, 1.5f);
    EXPECT_EQ(last, 3u);
}

TEST(BitStream, IntegersTravelLittleEndian)
{
    Packet p;
    net_write_int32(p.w, 0x01020304);
    net_write_uint16(p.w, 0xa0b0);
    const uint8_t expected[] = {4, 3, 2, 1, 0xb0, 0xa0};
    EXPECT_EQ(0, memcmp(p.data + 4, expected, sizeof expected));
}

TEST(BitStream, ReadsPastTheEndFailAndChangeNothing)
{
    const uint8_t data[3] = {0xff, 0x0f, 0xaa};
    BitReader r;
    bit_reader_init(r, data, 3);
    uint32_t v = 77;
    // Takes all of 0xff and the low half of 0x0f, leaving the reader at byte 1, bit 4.
    ASSERT_TRUE(net_read_bits(r, v, 12));
    EXPECT_EQ(v, 0xfffu);

    v = 77;
    EXPECT_FALSE(net_read_bits(r, v, 13));  // 12 bits remain
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(r.position, 1);
    EXPECT_EQ(r.bit, 4);

    int32_t i = 5;
    EXPECT_FALSE(net_read_int32(r, i));  // skips to byte 2: one byte left
    EXPECT_EQ(i, 5);
    // The skip to byte 2 is undone as well when the read fails, so the next read still starts from
    // byte 1.
    EXPECT_EQ(r.position, 1);

    uint8_t b = 0;
    EXPECT_TRUE(net_read_bytes(r, &b, 1, 1));  // skips the rest of byte 1
    EXPECT_EQ(b, 0xaa);
    EXPECT_FALSE(net_read_bits(r, v, 1));
}

}  // namespace
