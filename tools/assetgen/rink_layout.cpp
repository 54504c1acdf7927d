/*
 * Gives the signed distance to a rounded rectangle by folding the point into one quarter and
 * measuring from the corner arc's centre.
 */
#include "tools/assetgen/rink_layout.h"

#include <algorithm>
#include <cmath>

float rink_outline_distance(float x, float z, float offset)
{
    // For (0, 30.5), qx is 8.5 and qz -22, so the result is 0 at offset 0.
    float hx = RINK_WIDTH * 0.5f - RINK_CORNER_RADIUS, hz = RINK_LENGTH * 0.5f - RINK_CORNER_RADIUS;
    float qx = std::fabs(x - RINK_WIDTH * 0.5f) - hx, qz = std::fabs(z - RINK_LENGTH * 0.5f) - hz;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qz, 0.0f));
    return outside + std::min(std::max(qx, qz), 0.0f) - (RINK_CORNER_RADIUS + offset);
}
