// Value codecs: short bit fields for indices, signed values, angles,
// positions, unit directions and slowly changing integers.
//
// Every reader returns 1 on success and 0 when the field lies past the end of
// the datagram; on failure the destination is unchanged and the read position
// does not move. Float inputs are clamped before any conversion to an integer
// (NaN counts as 0), so no input is undefined behaviour.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"
#include "sim/physics/vec_math.h"

// Widths in use by the game's messages.
constexpr int ANGLE_BITS = 16;
constexpr int POSITION_FRACTION_BITS = 20;  // fixed-point vector: 26 bits a component
constexpr int DIRECTION_BITS = 31;

// Index-or-none: -1 travels as all ones and reads back as -1.
int write_index_bits(BitWriter &w, int32_t value, int width);
int read_index_bits(BitReader &r, int32_t &destination, int width);

// Two's complement in `width` bits, sign-extended on reading.
int write_signed_bits(BitWriter &w, int32_t value, int width);
int read_signed_bits(BitReader &r, int32_t &destination, int width);

// Angle in radians: magnitude in the low width-1 bits (wrapping at 2 pi), sign
// in the top bit.
uint32_t angle_encode(float angle, int width);
float angle_decode(uint32_t code, int width);
int write_angle(BitWriter &w, float angle, int width);
int read_angle(BitReader &r, float &destination, int width);

// Fixed point with `fraction` bits, fraction + 6 bits a component: 0 to just
// under 64; negative components travel as 0, larger ones wrap.
uint32_t fixed_encode(float value, int fraction);
int write_fixed_vec3(BitWriter &w, const Vec3 &v, int fraction);
int read_fixed_vec3(BitReader &r, Vec3 &destination, int fraction);

// Unit direction as a path through a subdivided octahedron: the octant in
// bits 0..2, then two bits per subdivision step. width is odd (31 in use).
uint32_t direction_encode(const Vec3 &direction, int width);
void direction_decode(Vec3 &out, uint32_t code, int width);
// Two codes decoded side by side; the same as two direction_decode calls.
void direction_decode_pair(Vec3 &out_a, uint32_t code_a, Vec3 &out_b, uint32_t code_b, int width);
int write_direction(BitWriter &w, const Vec3 &direction, int width);
int read_direction(BitReader &r, Vec3 &destination, int width);
// Two directions one after the other; the same as two read_direction calls.
int read_direction_pair(BitReader &r, Vec3 &first, Vec3 &second, int width);

// Delta integer: a 2-bit selector, then the difference to the baseline in 3,
// 6 or 12 signed bits, or (selector 3) the raw value in `raw_width` bits.
int write_delta_int(BitWriter &w, int32_t value, int32_t baseline, int has_baseline, int raw_width);
int read_delta_int(BitReader &r, int32_t &destination, int32_t baseline, int raw_width);
// Bits write_delta_int would use.
int delta_int_cost(int32_t value, int32_t baseline, int has_baseline, int raw_width);

// Clamped float-to-integer conversion: NaN gives 0, out-of-range values the
// nearest bound, others truncate toward zero.
int64_t clamp_float_to_int64(double value, int64_t low, int64_t high);
