#include "server/prediction_source.h"

#include "net/prediction_wire.h"
#include "sim/physics/world.h"

void prediction_note_join(uint32_t address, uint16_t port, BitReader &r)
{
    const int index = connection_find(address, port);
    if (index >= 0 && read_prediction_ask(r))
        connections[index].predictionAsked = 1;
}

void prediction_note_input(Connection &c, BitReader &r)
{
    int32_t tick = 0;
    if (!c.predictionAsked || !read_prediction_input_tick(r, tick))
        return;
    c.inputTick = tick;
    c.inputArrivedTick = tick_counter;
}

void prediction_append_block(BitWriter &w, const Connection &c)
{
    if (!c.predictionAsked)
        return;
    // The input arrived in this tick's or an earlier receive pass, and every
    // world step since (this tick's included) ran with it.
    const int32_t steps = c.inputTick < 0 ? 0 : tick_counter - c.inputArrivedTick + 1;
    PredictionBlock block;
    prediction_block_from_world(block, c.slot, c.inputTick, steps);
    write_prediction_block(w, block);
}
