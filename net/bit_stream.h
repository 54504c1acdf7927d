// Byte and bit packing for datagrams.
//
// Whole bytes are copied as they lie in memory (integers and floats travel
// little-endian); bit fields are packed least significant bit first, starting
// at the lowest free bit of the current byte. A byte field that follows bit
// fields starts at the next whole byte.
//
// Writers return 1 on success and 0 when the data would not fit; readers return
// 1 on success and 0 when any part lies past the received length, in which case
// the destination is left unchanged and the read position does not move.
#pragma once

#include <cstdint>

// A packet under construction over a caller-owned buffer.
struct BitWriter {
    uint8_t *data;
    int32_t capacity;  // bytes
    int32_t length;    // whole bytes written (a partly filled byte is not counted)
    int32_t bit;       // 0..7: bits already used in the byte at `length`
};

// A received datagram being parsed in place.
struct BitReader {
    const uint8_t *data;
    int32_t length;    // received bytes
    int32_t position;  // byte of the next read
    int32_t bit;       // 0..7: bits already consumed in the byte at `position`
};

void bit_writer_init(BitWriter &w, uint8_t *data, int capacity);
void bit_reader_init(BitReader &r, const uint8_t *data, int length);

// Bytes written so far, counting a partly filled last byte.
int bit_writer_size(const BitWriter &w);
// Closes a partly filled last byte: it counts as written from now on.
void bit_writer_flush(BitWriter &w);

// Moves to the next whole byte first (the rest of a started byte stays 0),
// then appends size * count bytes.
int net_write_bytes(BitWriter &w, const void *source, int size, int count);
// Appends the low `width` (1..32) bits of value, least significant first.
int net_write_bits(BitWriter &w, uint32_t value, int width);

int net_read_bytes(BitReader &r, void *destination, int size, int count);
int net_read_bits(BitReader &r, uint32_t &destination, int width);

// Whole-byte helpers with explicit little-endian order.
int net_write_int32(BitWriter &w, int32_t value);
int net_write_float(BitWriter &w, float value);
int net_write_uint16(BitWriter &w, uint16_t value);
int net_write_uint32(BitWriter &w, uint32_t value);
int net_read_int32(BitReader &r, int32_t &destination);
int net_read_float(BitReader &r, float &destination);
int net_read_uint16(BitReader &r, uint16_t &destination);
int net_read_uint32(BitReader &r, uint32_t &destination);
// Plain unsigned bit field read into a signed integer.
int net_read_bits_int(BitReader &r, int32_t &destination, int width);
