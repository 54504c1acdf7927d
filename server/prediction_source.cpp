/*
 * Gives each predicted input a world step of its own, through a ring queue kept in the Connection
 * record. Received commands go in through prediction_queue_command,
 * prediction_take_queued_commands moves one per connection into its player slot, and
 * prediction_append_block reports behind the snapshot which input ran and for how many steps. A
 * change of match empties the queue.
 */
#include "server/prediction_source.h"

#include "net/prediction_wire.h"
#include "sim/physics/world.h"
#include "sim/rules/match.h"

void prediction_note_join(uint32_t address, uint16_t port, BitReader &r)
{
    const int index = connection_find(address, port);
    // A refused join left no connection, so its ask is ignored.
    if (index >= 0 && read_prediction_ask(r))
        connections[index].predictionAsked = 1;
}

int32_t prediction_input_tick(const Connection &c, BitReader &r)
{
    int32_t tick = 0;
    if (!c.predictionAsked || !read_prediction_input_tick(r, tick) || tick < 0)
        return -1;
    return tick;
}

static void queue_clear(Connection &c)
{
    c.queuedFirst = 0;
    c.queuedCount = 0;
    // Starts at the top so that the first step of a window lowers it to a real length.
    c.queueLeast = PREDICTION_QUEUE_MOST;
    c.queueWindowSteps = 0;
}

static void queue_drop_oldest(Connection &c)
{
    c.queuedFirst = (c.queuedFirst + 1) % PREDICTION_QUEUE_MOST;
    c.queuedCount -= 1;
}

void prediction_queue_command(Connection &c, PlayerSlot &slot, const Command &running, int32_t tick)
{
    // The caller has already stored the new command in the slot, so it is lifted out and the
    // running one put back.
    const Command fresh = slot.command;
    slot.command = running;
    // The client's ticks start again from 0 in every match.
    if (c.queuedMatch != c.matchNumberSeen) {
        queue_clear(c);
        c.queuedMatch = c.matchNumberSeen;
        // With -1 here, tick 0 of the new match passes the test below.
        c.inputTick = -1;
    }
    const int32_t newest =
        c.queuedCount > 0 ? c.queuedTick[(c.queuedFirst + c.queuedCount - 1) % PREDICTION_QUEUE_MOST] : c.inputTick;
    if (tick <= newest)
        return;  // came after a later one
    // A full ring gives up its oldest command unrun; otherwise the new one would land on
    // queuedFirst.
    if (c.queuedCount == PREDICTION_QUEUE_MOST)
        queue_drop_oldest(c);
    const int at = (c.queuedFirst + c.queuedCount) % PREDICTION_QUEUE_MOST;
    c.queued[at] = fresh;
    c.queuedTick[at] = tick;
    c.queuedCount += 1;
}

static void take_queued(Connection &c)
{
    if (c.queuedCount < c.queueLeast)
        c.queueLeast = c.queuedCount;
    c.queueWindowSteps += 1;
    if (c.queueWindowSteps >= PREDICTION_QUEUE_WINDOW) {
        // With queueLeast 3 and 5 waiting, two are dropped and 3 remain, one of which is taken
        // below.
        while (c.queueLeast > 1 && c.queuedCount > 1) {
            queue_drop_oldest(c);
            c.queueLeast -= 1;
        }
        c.queueLeast = PREDICTION_QUEUE_MOST;
        c.queueWindowSteps = 0;
    }
    // An empty queue leaves inputTick and inputArrivedTick alone, so the reported step count keeps
    // growing.
    if (c.queuedCount == 0)
        return;
    player_slots[c.slot].command = c.queued[c.queuedFirst];
    c.inputTick = c.queuedTick[c.queuedFirst];
    c.inputArrivedTick = tick_counter;
    queue_drop_oldest(c);
}

void prediction_take_queued_commands()
{
    for (int i = 0; i < connection_count; i++) {
        Connection &c = connections[i];
        if (c.predictionAsked && c.slot >= 0 && c.slot < MAX_PLAYER_SLOTS)
            take_queued(c);
    }
}

// With inputArrivedTick 100 and tick_counter 102 the block reports 3 steps; before the first input
// it reports 0.
void prediction_append_block(BitWriter &w, const Connection &c)
{
    if (!c.predictionAsked)
        return;
    // The command taken up in this tick's or an earlier step, and every world
    // step since (this tick's included) ran with it.
    const int32_t steps = c.inputTick < 0 ? 0 : tick_counter - c.inputArrivedTick + 1;
    PredictionBlock block;
    prediction_block_from_world(block, c.slot, c.inputTick, steps);
    write_prediction_block(w, block);
}
