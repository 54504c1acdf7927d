/*
 * Packs values into a caller's buffer and reads them back, with a cursor made of a byte index and
 * a bit offset of 0 to 7 within that byte. The byte and bit functions check the whole size against
 * the buffer before they touch data or cursor, so a refused call changes nothing. The typed
 * helpers build on them and inherit that rule. Reads must follow the same order and widths as the
 * writes, since nothing in the data marks where a field starts.
 */
#include "net/bit_stream.h"

#include <cstring>

void bit_writer_init(BitWriter &w, uint8_t *data, int capacity)
{
    w.data = data;
    // A negative capacity becomes 0, so any write of at least one bit or byte is refused.
    w.capacity = capacity < 0 ? 0 : capacity;
    w.length = 0;
    w.bit = 0;
}

void bit_reader_init(BitReader &r, const uint8_t *data, int length)
{
    r.data = data;
    r.length = length < 0 ? 0 : length;
    r.position = 0;
    r.bit = 0;
}

int bit_writer_size(const BitWriter &w) { return w.length + (w.bit > 0 ? 1 : 0); }

// The unused top bits are already zero from net_write_bits, so only the cursor moves. A second
// call does nothing.
void bit_writer_flush(BitWriter &w)
{
    if (w.bit > 0) {
        w.length += 1;
        w.bit = 0;
    }
}

int net_write_bytes(BitWriter &w, const void *source, int size, int count)
{
    if (size < 0 || count < 0)
        return 0;
    // 64-bit, because the product of two ints can overflow 32 bits.
    int64_t bytes = (int64_t)size * count;
    int64_t start = w.length + (w.bit > 0 ? 1 : 0);
    if (start + bytes > w.capacity)
        return 0;
    // A started byte is closed here even when no bytes follow: length 4 with bit 3 becomes length
    // 5 with bit 0.
    w.length = (int32_t)start;
    w.bit = 0;
    if (bytes > 0)
        memcpy(w.data + w.length, source, (size_t)bytes);
    w.length += (int32_t)bytes;
    return 1;
}

int net_write_bits(BitWriter &w, uint32_t value, int width)
{
    if (width < 1 || width > 32)
        return 0;
    int64_t end_bit = (int64_t)w.length * 8 + w.bit + width;
    if (end_bit > (int64_t)w.capacity * 8)
        return 0;
    if (width < 32)
        value &= (1u << width) - 1u;
    // The bits go in above those already used in the current byte (which is
    // OR-ed); every byte started here is set whole, its unused top bits zero.
    uint64_t bits = (uint64_t)value << w.bit;
    // With bit at 0 the byte still holds whatever the buffer had before, so it must not be merged
    // in.
    if (w.bit > 0)
        bits |= w.data[w.length];
    // With bit 3 and width 7 the total is 10: two bytes are stored, length grows by 1 and bit
    // becomes 2.
    const int total = w.bit + width;
    uint8_t *out = w.data + w.length;
    for (int i = 0; i < (total + 7) / 8; ++i)
        out[i] = (uint8_t)(bits >> (8 * i));
    w.length += total / 8;
    w.bit = total % 8;
    return 1;
}

int net_read_bytes(BitReader &r, void *destination, int size, int count)
{
    if (size < 0 || count < 0)
        return 0;
    int64_t bytes = (int64_t)size * count;
    int64_t start = r.position + (r.bit > 0 ? 1 : 0);
    if (start + bytes > r.length)
        return 0;
    if (bytes > 0)
        memcpy(destination, r.data + start, (size_t)bytes);
    r.position = (int32_t)(start + bytes);
    r.bit = 0;
    return 1;
}

int net_read_bits(BitReader &r, uint32_t &destination, int width)
{
    if (width < 1 || width > 32)
        return 0;
    int64_t end_bit = (int64_t)r.position * 8 + r.bit + width;
    if (end_bit > (int64_t)r.length * 8)
        return 0;
    // The eight-byte load must stay inside the received data. With length 10 it is used up to
    // position 2; from position 3 on the loop below takes over.
    if ((int64_t)r.position + 8 <= (int64_t)r.length) {
        // Eight whole received bytes from the read position: the field (at
        // most 7 + 32 bits in) lies in them, least significant bit first.
        uint64_t bits;
        std::memcpy(&bits, r.data + r.position, sizeof bits);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        // The first byte in the buffer must be the least significant, which a big-endian load
        // reverses.
        bits = __builtin_bswap64(bits);
#endif
        bits >>= r.bit;
        destination = (uint32_t)(bits & ((1ull << width) - 1ull));
        const int advanced = r.bit + width;
        r.position += advanced >> 3;
        r.bit = advanced & 7;
        return 1;
    }
    // Near the end the field is gathered byte by byte. With bit 6 and width 5 the first round
    // takes 2 bits, the second takes 3 and shifts them up by 2, leaving bit at 3.
    uint32_t value = 0;
    int done = 0;
    while (done < width) {
        int room = 8 - r.bit;
        int take = (width - done) < room ? (width - done) : room;
        uint32_t part = ((uint32_t)r.data[r.position] >> r.bit) & ((1u << take) - 1u);
        value |= part << done;
        done += take;
        r.bit += take;
        if (r.bit == 8) {
            r.bit = 0;
            r.position += 1;
        }
    }
    destination = value;
    return 1;
}

int net_write_uint32(BitWriter &w, uint32_t value)
{
    // Shifting the value apart fixes the byte order whatever the host's own order is.
    uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    return net_write_bytes(w, b, 1, 4);
}

int net_write_int32(BitWriter &w, int32_t value) { return net_write_uint32(w, (uint32_t)value); }

int net_write_float(BitWriter &w, float value)
{
    uint32_t bits;
    // Copies the bit pattern unchanged, so NaN and negative zero keep their bits.
    memcpy(&bits, &value, 4);
    return net_write_uint32(w, bits);
}

int net_write_uint16(BitWriter &w, uint16_t value)
{
    uint8_t b[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    return net_write_bytes(w, b, 1, 2);
}

int net_read_uint32(BitReader &r, uint32_t &destination)
{
    // Read into a local first, so destination stays untouched when the data is too short.
    uint8_t b[4];
    if (!net_read_bytes(r, b, 1, 4))
        return 0;
    destination = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    return 1;
}

int net_read_int32(BitReader &r, int32_t &destination)
{
    uint32_t v;
    if (!net_read_uint32(r, v))
        return 0;
    destination = (int32_t)v;
    return 1;
}

int net_read_float(BitReader &r, float &destination)
{
    uint32_t v;
    if (!net_read_uint32(r, v))
        return 0;
    memcpy(&destination, &v, 4);
    return 1;
}

int net_read_uint16(BitReader &r, uint16_t &destination)
{
    uint8_t b[2];
    if (!net_read_bytes(r, b, 1, 2))
        return 0;
    destination = (uint16_t)(b[0] | (b[1] << 8));
    return 1;
}

int net_read_bits_int(BitReader &r, int32_t &destination, int width)
{
    uint32_t v;
    // Width 32 is refused, so the result always fits and is never negative.
    if (width > 31 || !net_read_bits(r, v, width))
        return 0;
    destination = (int32_t)v;
    return 1;
}
