// Message feed: the lines of chat and notices shown on the client's screen.
// A ring over the first 8 of 16 line records; the newest line is just before
// feed_next. The HUD shows at most 7 of them, oldest first.
#pragma once

#include <cstdint>

constexpr int FEED_LINE_CAPACITY = 16;
constexpr int FEED_RING_LINES = 8;
constexpr int FEED_VISIBLE_LINES = 7;
constexpr int FEED_TEXT_SIZE = 128;
constexpr int FEED_LINE_TICKS = 1000;  // 10 s on screen
constexpr int FEED_FADE_TICKS = 200;   // fades out during its last 2 s

struct FeedLine {
    int32_t kind;
    int32_t unused;
    int32_t timer;   // ticks left on screen
    int32_t length;  // bytes of text
    int32_t sender;  // slot, -1 none
    char text[FEED_TEXT_SIZE];
};

extern FeedLine message_feed[FEED_LINE_CAPACITY];
extern int32_t feed_next;

// Adds a line (text cut to 127 bytes) with a full timer and advances feed_next.
void feed_add(int kind, int sender, const char *text);
// One tick of fading: every line's positive timer drops by 1, except the
// line at feed_next.
void feed_age();
// The lines the HUD shows, oldest first: from the one after feed_next up to
// the one before it, those whose timer and length are both positive.
// Returns how many indices were written to out.
int feed_visible_lines(int out[FEED_VISIBLE_LINES]);
// Empties every line and sets feed_next to 0.
void feed_clear();
