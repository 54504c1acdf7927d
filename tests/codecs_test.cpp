/*
 * Round-trips values through the bit-level codecs and checks both the result and the number of
 * bits spent. Stream ties a writer and a reader to one buffer, so a test writes first and then
 * asks for the reader. Some tests compare encoder output directly, and others hand a reader too
 * few bytes to see that a failed read changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/math_constants.h"
#include "net/codecs.h"

namespace {

struct Stream {
    uint8_t data[256];
    BitWriter w;
    BitReader r;
    Stream()
    {
        memset(data, 0, sizeof data);
        bit_writer_init(w, data, sizeof data);
    }
    BitReader &reader()
    {
        // Rewinds to the first bit at each call and takes the size at that moment, so bits written
        // afterwards need a new call.
        bit_reader_init(r, data, bit_writer_size(w));
        return r;
    }
    int bits() const { return w.length * 8 + w.bit; }
};

TEST(Codecs, IndexOrNoneValues)
{
    Stream s;
    // The all-ones pattern of a width means none, so 2 bits carry 0 to 2 and 6 bits carry 0 to 62.
    const int32_t values[] = {-1, 0, 2, -1, 31, 62};
    const int widths[] = {2, 2, 2, 6, 6, 6};
    for (int i = 0; i < 6; ++i)
        write_index_bits(s.w, values[i], widths[i]);
    BitReader &r = s.reader();
    for (int i = 0; i < 6; ++i) {
        int32_t v = 99;
        ASSERT_TRUE(read_index_bits(r, v, widths[i]));
        EXPECT_EQ(v, values[i]);
    }
    // 3 cannot be sent in 2 bits: it reads back as none.
    Stream t;
    write_index_bits(t.w, 3, 2);
    int32_t v = 0;
    read_index_bits(t.reader(), v, 2);
    EXPECT_EQ(v, -1);
}

TEST(Codecs, SignedSixBits)
{
    const struct {
        int32_t in, out;
    } cases[] = {{-1, -1}, {31, 31}, {32, -32}, {-32, -32}, {0, 0}, {5, 5}};
    for (auto c : cases) {
        Stream s;
        write_signed_bits(s.w, c.in, 6);
        int32_t v = 0;
        ASSERT_TRUE(read_signed_bits(s.reader(), v, 6));
        EXPECT_EQ(v, c.out) << c.in;
    }
}

TEST(Codecs, Angle)
{
    // The top bit holds the sign and the other 15 the size. 7.0 is past a full turn and comes back
    // as about 0.717.
    EXPECT_NE(angle_encode(-0.5f, 16) & 0x8000u, 0u);
    EXPECT_EQ(angle_encode(0.5f, 16) & 0x8000u, 0u);
    EXPECT_NEAR(angle_decode(angle_encode(7.0f, 16), 16), 7.0f - TWO_PI, 1e-3f);
    // 15 bits span one turn, so cutting off the remainder costs at most one step, about 0.00019
    // radians.
    const float step = TWO_PI / 32768.0f;
    for (float a : {0.0f, 0.1f, -0.5f, 1.0f, -3.0f, 3.14159f, 6.2f}) {
        Stream s;
        write_angle(s.w, a, 16);
        EXPECT_EQ(s.bits(), 16);
        float v = 0;
        ASSERT_TRUE(read_angle(s.reader(), v, 16));
        EXPECT_LE(std::fabs(v - a), step) << a;
        EXPECT_LE(std::fabs(v), std::fabs(a)) << "truncates toward zero";
    }
}

TEST(Codecs, FloatsThatCannotBeConvertedAreSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The mask leaves the sign bit of a NaN open; only the size has to be zero.
    EXPECT_EQ(angle_encode(nan, 16) & 0x7fffu, 0u);
    EXPECT_EQ(fixed_encode(nan, 20), 0u);
    EXPECT_EQ(fixed_encode(-inf, 20), 0u);
    (void)angle_encode(inf, 16);
    (void)angle_encode(-1e30f, 16);
    (void)fixed_encode(inf, 20);
    (void)fixed_encode(1e30f, 20);
    EXPECT_EQ(clamp_float_to_int64(nan, -5, 5), 0);
    EXPECT_EQ(clamp_float_to_int64(1e300, -5, 5), 5);
    EXPECT_EQ(clamp_float_to_int64(-2.7, -5, 5), -2);
}

TEST(Codecs, FixedPointVector)
{
    Stream s;
    write_fixed_vec3(s.w, Vec3{-3.0f, 70.0f, 12.3456f}, 20);
    // Each component takes 6 whole and 20 fraction bits. A negative one becomes 0, and 70 keeps
    // only its low six whole bits: 70 - 64 = 6.
    EXPECT_EQ(s.bits(), 78);
    Vec3 v{9, 9, 9};
    ASSERT_TRUE(read_fixed_vec3(s.reader(), v, 20));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_NEAR(v.y, 6.0f, 1e-5f);
    EXPECT_NEAR(v.z, 12.3456f, 1.0f / (1 << 20));
    EXPECT_LE(v.z, 12.3456f);
}

TEST(Codecs, FixedPointVectorCutShortChangesNothing)
{
    Stream s;
    write_fixed_vec3(s.w, Vec3{1, 2, 3}, 20);
    BitReader r;
    bit_reader_init(r, s.data, 9);  // 72 of 78 bits
    Vec3 v{9, 9, 9};
    // x and y need 52 bits and would fit in the 72, yet x must stay unset because z is short.
    EXPECT_FALSE(read_fixed_vec3(r, v, 20));
    EXPECT_EQ(v.x, 9.0f);
    EXPECT_EQ(r.position, 0);
}

static float angle_between_degrees(const Vec3 &a, const Vec3 &b)
{
    // atan2 of |a x b| and a . b stays accurate for tiny angles, unlike acos.
    double cx = (double)a.y * b.z - (double)a.z * b.y;
    double cy = (double)a.z * b.x - (double)a.x * b.z;
    double cz = (double)a.x * b.y - (double)a.y * b.x;
    double d = (double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z;
    return (float)(std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), d) * 180.0 / PI_DOUBLE);
}

TEST(Codecs, AxisDirectionsPickTheSameCornerEveryStep)
{
    const struct {
        Vec3 d;
        uint32_t octant, sub;
    } cases[] = {
        {{0, 1, 0}, 0, 0},  {{1, 0, 0}, 0, 1},  {{0, 0, 1}, 0, 2},
        {{-1, 0, 0}, 1, 2}, {{0, 0, -1}, 2, 1}, {{0, -1, 0}, 4, 2},
    };
    for (auto c : cases) {
        uint32_t code = direction_encode(c.d, 31);
        uint32_t expected = c.octant;
        // Three octant bits come first, then fourteen 2-bit steps at bits 3 to 29, which repeat
        // the same corner for an axis.
        for (int i = 3; i < 31; i += 2)
            expected |= c.sub << i;
        EXPECT_EQ(code, expected) << c.d.x << " " << c.d.y << " " << c.d.z;
        Vec3 back;
        direction_decode(back, code, 31);
        EXPECT_LT(angle_between_degrees(back, c.d), 0.005f);
    }
}

TEST(Codecs, DirectionsComeBackWithinFiveThousandthsOfADegree)
{
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Maps 16 bits of the state to -1 up to just below 1; the fixed seed gives the same
        // directions on each run.
        return ((seed >> 8) & 0xffff) / 32768.0f - 1.0f;
    };
    float worst = 0;
    for (int i = 0; i < 2000; ++i) {
        Vec3 d{next(), next(), next()}, n;
        vec3_normalize(n, d);
        if (vec3_length(n) < 0.5f)
            continue;
        Stream s;
        write_direction(s.w, n, 31);
        Vec3 back;
        ASSERT_TRUE(read_direction(s.reader(), back, 31));
        float e = angle_between_degrees(back, n);
        if (e > worst)
            worst = e;
    }
    EXPECT_LT(worst, 0.005f);
}

TEST(Codecs, DeltaIntegerCosts)
{
    // A 2-bit prefix is followed by 3, 6, 12 or the full 17 bits, chosen by the distance from the
    // base 100. Distances up to 3, 31 and 2047 either way get the short forms; -1948 is 2048 away
    // and goes raw.
    const struct {
        int32_t value;
        int bits;
    } cases[] = {{103, 5}, {97, 5}, {104, 8}, {131, 8}, {69, 8}, {132, 14}, {2147, 14}, {2148, 19}, {-1948, 19}};
    for (auto c : cases) {
        Stream s;
        ASSERT_TRUE(write_delta_int(s.w, c.value, 100, 1, 17));
        EXPECT_EQ(s.bits(), c.bits) << c.value;
        EXPECT_EQ(delta_int_cost(c.value, 100, 1, 17), c.bits);
        int32_t v = 0;
        ASSERT_TRUE(read_delta_int(s.reader(), v, 100, 17));
        EXPECT_EQ(v & 0x1ffff, c.value & 0x1ffff) << c.value;
    }
    Stream raw;
    // A zero fourth argument rules out the short forms even at distance 0: prefix 3, then 31 raw
    // bits.
    write_delta_int(raw.w, 100, 100, 0, 31);
    EXPECT_EQ(raw.bits(), 33);
    EXPECT_EQ(raw.data[0] & 3, 3);
}

TEST(Codecs, DeltaIntegerExtremesDoNotOverflow)
{
    Stream s;
    // The difference does not fit in 32 bits; wrapped around it would be 1 and wrongly pick the
    // 5-bit form.
    ASSERT_TRUE(write_delta_int(s.w, INT32_MIN, INT32_MAX, 1, 31));
    EXPECT_EQ(s.bits(), 33);
}

TEST(Codecs, DeltaIntegerCutShortChangesNothing)
{
    Stream s;
    write_delta_int(s.w, 5000, 0, 0, 31);
    BitReader r;
    // 24 of 33 bits: the prefix is there but the value is not, so the reader must also step back
    // over the prefix.
    bit_reader_init(r, s.data, 3);
    int32_t v = 42;
    EXPECT_FALSE(read_delta_int(r, v, 0, 31));
    EXPECT_EQ(v, 42);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.bit, 0);
}

}  // namespace
