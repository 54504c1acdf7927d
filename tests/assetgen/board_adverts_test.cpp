// The adverts along the boards read whole: seen from the ice, every advert's
// picture runs from its left edge to its right edge before the next begins,
// so no advert is cut into by another ("RINK S R AIR").
#include <gtest/gtest.h>

#include <string>

#include "tools/assetgen/board_adverts.h"
#include "tools/assetgen/textures.h"

namespace {

TEST(BoardAdverts, EveryAdvertReadsWholeFromLeftToRight)
{
    int arc[BOARD_STEPS_MAX], local[BOARD_STEPS_MAX];
    const int steps = board_steps(arc, local, BOARD_STEPS_MAX);
    ASSERT_GT(steps, 8);
    ASSERT_LT(steps, BOARD_STEPS_MAX);
    int corner_steps = 0;
    for (int j = 0; j < steps; j++)
        corner_steps += arc[j];
    ASSERT_GT(corner_steps, 0) << "the outline has corners, where adverts span two steps";

    // Reading order seen from the ice: step j + 1 is left of step j, so the
    // boards read from the last step down to step 0 and round again. Start
    // where an advert begins.
    int start = -1;
    for (int j = 0; j < steps && start < 0; j++)
        if (board_advert_piece(j, arc[j], local[j]).left == 0.0f)
            start = j;
    ASSERT_GE(start, 0);

    int whole = 0;
    AdvertPiece reading{-1, 0, 1};  // the advert being read, from 0 up to `right`
    for (int n = 0; n < steps; n++) {
        const int j = ((start - n) % steps + steps) % steps;
        const AdvertPiece piece = board_advert_piece(j, arc[j], local[j]);
        SCOPED_TRACE("step " + std::to_string(j) + (arc[j] ? " (corner)" : " (straight)"));
        ASSERT_GE(piece.advert, 0);
        ASSERT_LT(piece.advert, ADVERT_COUNT);
        ASSERT_LT(piece.left, piece.right);
        if (reading.right == 1.0f) {
            EXPECT_EQ(piece.left, 0.0f) << "a new advert starts inside its picture";
            reading = piece;
        } else {
            EXPECT_EQ(piece.advert, reading.advert)
                << ADVERT_NAMES[reading.advert] << " is cut off by " << ADVERT_NAMES[piece.advert];
            EXPECT_EQ(piece.left, reading.right) << "a piece of " << ADVERT_NAMES[piece.advert] << " is skipped";
            reading.right = piece.right;
        }
        if (reading.right == 1.0f)
            whole++;
    }
    EXPECT_EQ(reading.right, 1.0f) << "the last advert is not finished where the first begins";
    EXPECT_EQ(whole, steps - corner_steps / 2);
}

}  // namespace
