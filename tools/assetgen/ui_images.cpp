/*
 * Paints the pointer, the title picture and the icon out of filled shapes laid back to front, so
 * the order of the calls decides what covers what. Each make function first creates its picture at
 * a fixed size and then draws into it in pixels, with y growing downwards. The title and the icon
 * share two helpers, paint_stick and paint_puck, which expect an image that already exists. The
 * sponsor names are defined here too, and the title letters them on its boards.
 */
#include "tools/assetgen/textures.h"

#include <cmath>

namespace {

// A hockey stick lying in the picture: shaft from (xa, ya) to the heel at (xb, yb),
// blade turned towards side (+1 or -1).
void paint_stick(Image &img, float xa, float ya, float xb, float yb, float width, float side, const Colour &wood,
                 const Colour &tape)
{
    // The two ends must differ, since len divides both components below.
    float dx = xb - xa, dy = yb - ya, len = std::hypot(dx, dy);
    float ux = dx / len, uy = dy / len;
    // The shaft's direction turned a quarter and flipped by side. For a shaft running straight
    // down, side +1 gives (-1, 0), so the blade points left in the picture.
    float px = -uy * side, py = ux * side;
    image_fill_bar(img, xa, ya, xb, yb, width, wood);
    float bl = len * 0.28f;
    float bx = xb + px * bl + ux * width * 0.3f, by = yb + py * bl + uy * width * 0.3f;
    // The blade starts a little before the heel, so it overlaps the shaft and leaves no notch at
    // the joint.
    image_fill_bar(img, xb - ux * width * 0.2f, yb - uy * width * 0.2f, bx, by, width * 1.25f, wood);
    // Tape covers the outer three quarters of the blade. It is slightly wider than the wood (1.3
    // against 1.25 widths) so no wood shows along its edges.
    image_fill_bar(img, xb + px * bl * 0.25f, yb + py * bl * 0.25f, bx, by, width * 1.3f, tape);
    image_fill_bar(img, xa, ya, xa + ux * len * 0.12f, ya + uy * len * 0.12f, width * 1.05f, tape);
}

void paint_puck(Image &img, float cx, float cy, float r)
{
    // The dark side goes first, then the top face as an ellipse built from one-pixel rows over it.
    // With r = 30 the side's half height is 6.3 and the ellipse starts 16.8 above cy.
    float h = r * 0.42f;
    image_fill_rounded_box(img, cx - r, cy - h * 0.5f, cx + r, cy + h * 0.5f + r * 0.35f, r * 0.3f,
                           rgb(0.05f, 0.05f, 0.06f));
    for (int y = 0; y < static_cast<int>(r * 0.7f); y++) {
        float t = y / (r * 0.7f);
        // Half the ellipse's width at this row: 0 at t = 0, the full r at t = 0.5. The max keeps
        // rounding from handing sqrt a negative number.
        float rx = r * std::sqrt(std::max(0.0f, 1.0f - (2 * t - 1) * (2 * t - 1)));
        image_fill_box(img, cx - rx, cy - h * 0.5f - r * 0.35f + y, cx + rx, cy - h * 0.5f - r * 0.35f + y + 1,
                       rgb(0.16f + 0.08f * t, 0.16f + 0.08f * t, 0.18f + 0.08f * t));
    }
}

}  // namespace

void make_cursor(Image &img)
{
    image_create(img, CURSOR_SIZE, CURSOR_SIZE, rgba(1, 1, 1, 0));
    const float tip_x = CURSOR_SIZE * 0.5f, tip_y = CURSOR_SIZE * 0.5f;
    // Arrow outline relative to the tip, pointing up and to the left.
    const float shape[7][2] = {{0, 0}, {0, 22}, {5.5f, 17}, {9.5f, 26}, {13, 24.5f}, {9, 16}, {16, 16}};
    // Flat x, y pairs, so seven points need fourteen floats.
    float shadow[14], outer[14];
    for (int i = 0; i < 7; i++) {
        shadow[i * 2] = tip_x + shape[i][0] + 1.5f;
        shadow[i * 2 + 1] = tip_y + shape[i][1] + 2.0f;
        outer[i * 2] = tip_x + shape[i][0];
        outer[i * 2 + 1] = tip_y + shape[i][1];
    }
    // Shadow, dark outline, white inside: each covers part of the one before, so the order
    // matters.
    image_fill_polygon(img, shadow, 7, rgba(0, 0, 0, 0.35f));
    image_fill_polygon(img, outer, 7, rgb(0.02f, 0.03f, 0.08f));
    // White inside, about 1.6 px in from the outline.
    const float inner_shape[7][2] = {{1.6f, 3.9f},   {1.6f, 18.3f}, {6.0f, 14.2f}, {10.2f, 23.7f},
                                     {11.0f, 23.3f}, {6.7f, 14.4f}, {12.1f, 14.4f}};
    float inner[14];
    for (int i = 0; i < 7; i++) {
        inner[i * 2] = tip_x + inner_shape[i][0];
        inner[i * 2 + 1] = tip_y + inner_shape[i][1];
    }
    image_fill_polygon(img, inner, 7, rgb(1, 1, 1));
}

const char *const ADVERT_NAMES[ADVERT_COUNT] = {"FROST COLA", "NORDIC BANK", "GLACIER TV",
                                                "SKARVIK",    "POLAR AIR",   "RINK SPORT"};

void make_title(Image &img, const FontFace &bold, const FontFace &regular)
{
    const int w = TITLE_WIDTH, h = TITLE_HEIGHT, horizon = 286;
    image_create(img, w, h, rgb(0, 0, 0));
    // The arena's dark upper part with its lights.
    image_vertical_gradient(img, 0, 0, w, horizon, rgb255(6, 12, 34), rgb255(28, 58, 118));
    for (int i = 0; i < 9; i++) {
        // Nine lamps from x = 60 to x = 964.
        float x = 60.0f + i * 113.0f;
        image_fill_disc(img, x, 26, 7, rgba(1.0f, 0.97f, 0.85f, 1.0f));
        image_fill_disc(img, x, 26, 16, rgba(1.0f, 0.95f, 0.8f, 0.18f));
        // Beams fan out from the middle lamp, which shines straight down. The first one, at x =
        // 60, lands around x = -60, so the outer polygons reach past the picture's edge.
        float bottom = x + (i - 4) * 30.0f;
        float beam[8] = {
            x - 5, 30, x + 5, 30, bottom + 55, static_cast<float>(horizon), bottom - 55, static_cast<float>(horizon)};
        image_fill_polygon(img, beam, 4, rgba(0.8f, 0.88f, 1.0f, 0.05f));
    }
    // Stands: rows of spectators as small dots against the dark.
    for (int row = 0; row < 9; row++) {
        // Rows run from y = 150 to 262. The boards are painted afterwards from y = 246, so they
        // hide the lowest rows.
        float y = 150.0f + row * 14.0f;
        for (int k = 0; k < 150; k++) {
            float x = k * 7.0f + (row % 2) * 3.5f;
            // The thresholds are cumulative: 0.5 fails the first test and passes the second,
            // giving blue.
            float n = noise_unit(static_cast<uint32_t>(k), static_cast<uint32_t>(row), 77);
            Colour c = n < 0.3f    ? rgb255(200, 40, 50)
                       : n < 0.55f ? rgb255(40, 80, 190)
                       : n < 0.75f ? rgb255(230, 230, 230)
                                   : rgb255(60, 60, 70);
            // Brightness rises from 0.35 in the top row to 0.67 in the bottom one.
            c = colour_scale(c, 0.35f + 0.04f * row);
            image_fill_disc(img, x, y, 2.6f, c);
        }
    }
    // The boards: yellow kick plate, white face, dark top rail.
    image_fill_rect(img, 0, horizon - 40, w, horizon - 34, rgb255(24, 30, 52));
    image_vertical_gradient(img, 0, horizon - 34, w, horizon - 6, rgb255(248, 250, 252), rgb255(220, 226, 234));
    image_fill_rect(img, 0, horizon - 6, w, horizon, rgb255(240, 196, 40));
    for (int i = 0; i < 6; i++) {
        // Panels are 140 wide at steps of 170, so the sixth ends at x = 1010, inside the 1024
        // columns.
        float x0 = 20.0f + i * 170.0f;
        image_fill_rounded_box(img, x0, horizon - 31, x0 + 140, horizon - 9, 3,
                               i % 2 ? rgb255(200, 30, 40) : rgb255(20, 60, 160));
        text_draw_centred(img, bold, ADVERT_NAMES[i], x0 + 70, horizon - 20, 11, rgb255(255, 255, 255));
    }
    // The ice, lit from above, with its lines running into the distance.
    image_vertical_gradient(img, 0, horizon, w, h, rgb255(214, 230, 244), rgb255(250, 252, 255));
    float cx = w * 0.5f;
    // A line is a quad from the horizon to the bottom edge. The widths are half widths: 3 and 26
    // make it 6 px wide far away and 52 px near.
    auto ice_line = [&](float top_x, float bottom_x, float width_top, float width_bottom, Colour c) {
        float q[8] = {top_x - width_top,           static_cast<float>(horizon), top_x + width_top,
                      static_cast<float>(horizon), bottom_x + width_bottom,     static_cast<float>(h),
                      bottom_x - width_bottom,     static_cast<float>(h)};
        image_fill_polygon(img, q, 4, c);
    };
    ice_line(cx, cx, 3, 26, rgba(0.8f, 0.1f, 0.14f, 0.85f));
    ice_line(cx - 260, cx - 900, 3, 24, rgba(0.09f, 0.25f, 0.67f, 0.8f));
    ice_line(cx + 260, cx + 900, 3, 24, rgba(0.09f, 0.25f, 0.67f, 0.8f));
    // Face-off circle in perspective around centre ice.
    for (int i = 0; i < 2; i++) {
        // t is the margin of the scanned box. It must exceed the thickest half line, 4 px, plus
        // the half pixel of soft edge.
        float cy = 470, rx = 330, ry = 120, t = 5.0f;
        for (int y = static_cast<int>(cy - ry - t); y <= static_cast<int>(cy + ry + t); y++)
            for (int x = static_cast<int>(cx - rx - t); x <= static_cast<int>(cx + rx + t); x++) {
                float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
                float r = std::sqrt(dx * dx + dy * dy);
                // How fast r changes per pixel here. Dividing by it turns |r - 1| into an
                // approximate pixel distance: at the right end it is 1/330, so r = 1.01 lies 3.3
                // px outside.
                float gradient = std::sqrt(dx * dx / (rx * rx) + dy * dy / (ry * ry)) / std::max(r, 1e-6f);
                // Half the line's thickness grows from 1.5 px at the far side to 4 px at the near
                // side.
                float d = std::fabs(r - 1.0f) / gradient - (1.5f + 2.5f * (y - (cy - ry)) / (2 * ry));
                float cov = std::min(1.0f, std::max(0.0f, 0.5f - d));
                if (cov > 0 && i == 0)
                    image_blend(img, x, y, rgba(0.09f, 0.25f, 0.67f, 0.75f), cov);
            }
    }
    image_fill_disc(img, cx, 470, 9, rgba(0.09f, 0.25f, 0.67f, 0.9f));
    // Sticks and puck on the ice at the front corners.
    paint_stick(img, 50, 360, 215, 560, 16, 1.0f, rgb255(176, 124, 56), rgb255(24, 24, 28));
    // The first stick mirrored about x = 512: 1024 - 50 = 974, 1024 - 215 = 809, and side changes
    // sign.
    paint_stick(img, 974, 360, 809, 560, 16, -1.0f, rgb255(176, 124, 56), rgb255(24, 24, 28));
    paint_puck(img, 880, 590, 30);
    // The name, large, with a cold glow under it.
    for (int k = 0; k < 16; k++) {
        // A sixteenth of a turn, so the sixteen faint copies form a full ring of radius 7 around
        // the name.
        float a = k * 0.3926991f;
        text_draw_centred(img, bold, "SKARVIK", cx + 7 * std::cos(a), 92 + 7 * std::sin(a), 92,
                          rgba(0.4f, 0.7f, 1.0f, 0.07f));
    }
    text_draw_centred(img, bold, "SKARVIK", cx + 4, 96, 92, rgba(0, 0, 0, 0.6f));
    text_draw_centred(img, bold, "SKARVIK", cx, 92, 92, rgb255(245, 250, 255));
    image_fill_rect(img, static_cast<int>(cx - 230), 154, static_cast<int>(cx + 230), 158, rgb255(200, 30, 40));
    text_draw_centred(img, regular, "PHYSICS  ICE  HOCKEY", cx, 182, 17, rgb255(200, 220, 255));
}

void make_icon(Image &img)
{
    image_create(img, ICON_SIZE, ICON_SIZE, rgba(0, 0, 0, 0));
    // The second box sits 3 px further in, which leaves the first showing as a frame.
    image_fill_rounded_box(img, 1, 1, 63, 63, 12, rgb255(18, 44, 110));
    image_fill_rounded_box(img, 4, 4, 60, 60, 9, rgb255(226, 238, 250));
    image_fill_box(img, 30.5f, 4, 33.5f, 60, rgb255(200, 30, 40));
    paint_stick(img, 10, 8, 40, 50, 5, 1.0f, rgb255(176, 124, 56), rgb255(20, 20, 24));
    paint_stick(img, 54, 8, 24, 50, 5, -1.0f, rgb255(176, 124, 56), rgb255(20, 20, 24));
    paint_puck(img, 32, 52, 9);
}
