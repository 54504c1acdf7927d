// The server's half of the prediction extension (net/prediction_wire.h): a
// client that asks in its JoinRequest gets, behind every Snapshot, which of
// its inputs the world had been stepped with and its own skater's motion; a
// client that does not ask gets exactly the plain messages.
//
// Such a client sends the command of every one of its ticks with the tick's
// number. Each command gets a world step of its own, in the order made:
// commands that arrive together (the ticks a slow frame runs in a burst)
// wait in the connection's queue and are taken up one a step, so that the
// world runs every command the client's prediction ran. While none waits,
// the last one taken up stays. A queue that never emptied for a whole
// PREDICTION_QUEUE_WINDOW of steps (a client whose inputs stalled and then
// came all at once, and that has kept up since) gives up all but one of the
// waiting commands, so the player's delay on the server does not stay.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"
#include "server/server_side.h"

constexpr int32_t PREDICTION_QUEUE_WINDOW = 50;  // steps over which a standing queue is measured

// After a JoinRequest was handled: the rest of the datagram may ask.
void prediction_note_join(uint32_t address, uint16_t port, BitReader &r);
// After a ControlInput was read: the client's tick behind it, -1 when the
// connection did not ask or the input carries none.
int32_t prediction_input_tick(const Connection &c, BitReader &r);
// An input with a tick went into the slot's command (`fresh`); the slot goes
// back to `running`, and `fresh` waits for a step of its own (an input older
// than one already taken or waiting is dropped).
void prediction_queue_command(Connection &c, PlayerSlot &slot, const Command &running, int32_t tick);
// Once a tick after the receive pass: every predicting connection's next
// waiting command goes into its slot.
void prediction_take_queued_commands();
// Behind a Snapshot for the connection, when it asked.
void prediction_append_block(BitWriter &w, const Connection &c);
