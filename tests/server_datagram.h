// Handing a client's message to the server side as if it had arrived from
// address:port: `write(BitWriter &)` writes the message behind the magic.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"
#include "net/udp.h"
#include "server/server_side.h"

constexpr int TEST_DATAGRAM_SIZE = 512;

template <typename Write> void deliver_datagram(uint32_t address, uint16_t port, Write write)
{
    uint8_t bytes[TEST_DATAGRAM_SIZE];
    BitWriter w;
    bit_writer_init(w, bytes, sizeof bytes);
    net_write_bytes(w, net_magic, 1, 4);
    write(w);
    bit_writer_flush(w);
    BitReader r;
    bit_reader_init(r, bytes, w.length);
    r.position = 4;
    server_handle_datagram(address, port, r);
}
