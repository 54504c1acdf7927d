/*
 * Keeps recent notices in a ring: adding overwrites the record at feed_next and steps past it, so
 * a line disappears when its timer runs out or the ring comes round to it.
 */
#include "sim/rules/message_feed.h"

#include <cstring>

FeedLine message_feed[FEED_LINE_CAPACITY];
int32_t feed_next;

void feed_add(int kind, int sender, const char *text)
{
    if (feed_next < 0 || feed_next >= FEED_RING_LINES)
        feed_next = 0;
    FeedLine &line = message_feed[feed_next];
    std::memset(&line, 0, sizeof line);
    size_t length = text ? strnlen(text, FEED_TEXT_SIZE - 1) : 0;
    if (length)
        std::memcpy(line.text, text, length);
    line.kind = kind;
    line.length = (int32_t)length;
    line.timer = FEED_LINE_TICKS;
    line.sender = sender;
    feed_next = (feed_next + 1) % FEED_RING_LINES;
}

void feed_age()
{
    for (int i = 0; i < FEED_LINE_CAPACITY; i++)
        if (i != feed_next && message_feed[i].timer > 0)
            message_feed[i].timer--;
}

int feed_visible_lines(int out[FEED_VISIBLE_LINES])
{
    int count = 0;
    // Starting at 1 leaves out the record that feed_add overwrites next; with feed_next at 2 the
    // order is 3 to 7, then 0 and 1.
    for (int k = 1; k < FEED_RING_LINES; k++) {
        int i = (feed_next + k) % FEED_RING_LINES;
        if (message_feed[i].timer > 0 && message_feed[i].length > 0)
            out[count++] = i;
    }
    return count;
}

void feed_clear()
{
    std::memset(message_feed, 0, sizeof message_feed);
    feed_next = 0;
}
