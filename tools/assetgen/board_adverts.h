// The adverts along the boards: which advert each step of the boards' outline
// shows, and which part of its picture.
#pragma once

// A step of the boards shows part of one advert: its picture from `left` to
// `right` (0 the picture's left edge, 1 its right edge) as seen from the ice.
struct AdvertPiece {
    int advert;  // 0 .. ADVERT_COUNT - 1
    float left, right;
};

// Step j of the outline, the `local`-th step of its straight (arc 0) or corner
// (arc 1). Seen from the ice, step j + 1 is on the left of step j. A straight
// shows one whole advert a step; on a corner an advert spans two steps.
AdvertPiece board_advert_piece(int j, int arc, int local);

// The boards' outline as the arena is built from it: for each step, in order,
// whether it lies on a corner and its number within its straight or corner.
constexpr int BOARD_STEPS_MAX = 128;
int board_steps(int *arc, int *local, int capacity);
