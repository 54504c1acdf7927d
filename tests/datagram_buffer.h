// Test helper: a datagram written as the transport builds it, the magic first.
#pragma once

#include <cstdint>
#include <cstring>

#include "net/bit_stream.h"
#include "net/udp.h"

template <int SIZE> struct DatagramBuffer {
    uint8_t bytes[SIZE];
    BitWriter w;
    // `fill` stands in every byte not yet written.
    explicit DatagramBuffer(uint8_t fill = 0)
    {
        std::memset(bytes, fill, sizeof bytes);
        bit_writer_init(w, bytes, SIZE);
        net_write_bytes(w, net_magic, 1, 4);
    }
    // Bytes written so far.
    int size()
    {
        bit_writer_flush(w);
        return w.length;
    }
    // A reader over the first `length` bytes (all those written when
    // negative), behind the magic, as the transport hands a datagram on.
    BitReader arrived(int length = -1)
    {
        bit_writer_flush(w);
        BitReader r;
        bit_reader_init(r, bytes, length < 0 ? w.length : length);
        r.position = 4;
        return r;
    }
};
