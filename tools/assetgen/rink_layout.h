// The rink's dimensions as the game's physics lays them out, and where its painted
// lines go. Rink frame: x across (0 to 30 m), y up, z along (0 to 61 m).
#pragma once

constexpr float RINK_WIDTH = 30.0f;
constexpr float RINK_LENGTH = 61.0f;
constexpr float RINK_CORNER_RADIUS = 8.5f;
constexpr float BOARD_HEIGHT = 1.1f;
constexpr float GOAL_LINE_Z0 = 4.0f;
constexpr float GOAL_LINE_Z1 = RINK_LENGTH - 4.0f;
constexpr float GOAL_HALF_WIDTH = 1.2f;
constexpr float BLUE_LINE_FROM_END = 22.86f;
constexpr float FACEOFF_CIRCLE_RADIUS = 4.5f;
constexpr float FACEOFF_SPOT_FROM_GOAL_LINE = 6.0f;
constexpr float FACEOFF_SPOT_FROM_CENTRE = 7.0f;
// The ice is one square of this side centred on centre ice.
constexpr float ICE_SQUARE = 65.0f;

// Signed distance in the ice plane from (x, z) to the boards' outline, negative
// inside the rink, when the outline is pushed out by offset metres.
float rink_outline_distance(float x, float z, float offset);
