// Handing a client's message to the server side as if it had arrived from
// address:port: `write(BitWriter &)` writes the message behind the magic.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"
#include "net/udp.h"
#include "server/server_side.h"

constexpr int TEST_DATAGRAM_SIZE = 512;

// Writes the magic and what `write` writes into `w` over `bytes`; the length.
template <typename Write> int write_client_datagram(BitWriter &w, uint8_t *bytes, int size, Write write)
{
    bit_writer_init(w, bytes, size);
    net_write_bytes(w, net_magic, 1, 4);
    write(w);
    bit_writer_flush(w);
    return w.length;
}

// Bytes of such a datagram.
template <typename Write> int client_datagram_size(Write write)
{
    uint8_t bytes[TEST_DATAGRAM_SIZE];
    BitWriter w;
    return write_client_datagram(w, bytes, (int)sizeof bytes, write);
}

template <typename Write> void deliver_datagram(uint32_t address, uint16_t port, Write write)
{
    uint8_t bytes[TEST_DATAGRAM_SIZE];
    BitWriter w;
    write_client_datagram(w, bytes, (int)sizeof bytes, write);
    BitReader r;
    bit_reader_init(r, bytes, w.length);
    r.position = 4;
    server_handle_datagram(address, port, r);
}
