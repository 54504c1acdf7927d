// The server's half of the prediction extension (net/prediction_wire.h): a
// client that asks in its JoinRequest gets, behind every Snapshot, which of
// its inputs the world had been stepped with and its own skater's motion; a
// client that does not ask gets exactly the plain messages.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"
#include "server/server_side.h"

// After a JoinRequest was handled: the rest of the datagram may ask.
void prediction_note_join(uint32_t address, uint16_t port, BitReader &r);
// After a ControlInput was read: the rest may carry the client's tick.
void prediction_note_input(Connection &c, BitReader &r);
// Behind a Snapshot for the connection, when it asked.
void prediction_append_block(BitWriter &w, const Connection &c);
