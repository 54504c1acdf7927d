/*
 * Paints the ice surface seen from above, with its markings, wear, crest and surroundings, into a
 * square picture. The markings are first gathered as a list of shapes in metres, and each pixel is
 * then tested against that list through a signed distance, which gives smooth edges. Skate cuts,
 * the crest, and finally the snow and floor go over the result in that order. The order matters:
 * several markings run past the boards and rely on the last pass to cover them.
 */
#include "tools/assetgen/textures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/math_constants.h"
#include "tools/assetgen/rink_layout.h"

namespace {

// Line widths in metres.
constexpr float THICK_LINE = 0.305f;
constexpr float THIN_LINE = 0.06f;

enum ShapeKind { SHAPE_BAND_Z, SHAPE_RING, SHAPE_DISC, SHAPE_SEGMENT, SHAPE_CREASE };

struct IceShape {
    ShapeKind kind;
    // A band holds z and half width; a ring centre x, z, radius and half width; a disc centre x, z
    // and radius; a segment both end points and half width; a crease the middle x, the goal line's
    // z and the direction of play.
    float a, b, c, d, e;  // meaning by kind
    Colour colour;
    float x0, x1, z0, z1;  // bounds for a quick reject
};

const Colour ice_white = rgb(0.94f, 0.965f, 0.985f);
const Colour line_red = rgb255(200, 28, 38);
const Colour line_blue = rgb255(22, 64, 170);
const Colour crease_blue = rgb255(120, 190, 235);
const Colour floor_colour = rgb255(46, 50, 58);

void add_band_z(std::vector<IceShape> &s, float z, float width, Colour c)
{
    // Only z limits a band, so it runs 1 m past both side boards. The z bounds reach half a line
    // width beyond the painted edge, leaving room for the soft edge; tighter bounds would cut it
    // off.
    s.push_back(IceShape{SHAPE_BAND_Z, z, width * 0.5f, 0, 0, 0, c, -1, RINK_WIDTH + 1, z - width, z + width});
}

void add_ring(std::vector<IceShape> &s, float x, float z, float r, float width, Colour c)
{
    float m = r + width;
    s.push_back(IceShape{SHAPE_RING, x, z, r, width * 0.5f, 0, c, x - m, x + m, z - m, z + m});
}

void add_disc(std::vector<IceShape> &s, float x, float z, float r, Colour c)
{
    s.push_back(IceShape{SHAPE_DISC, x, z, r, 0, 0, c, x - r - 0.1f, x + r + 0.1f, z - r - 0.1f, z + r + 0.1f});
}

void add_segment(std::vector<IceShape> &s, float xa, float za, float xb, float zb, float width, Colour c)
{
    float m = width;
    IceShape shape{SHAPE_SEGMENT,
                   xa,
                   za,
                   xb,
                   zb,
                   width * 0.5f,
                   c,
                   std::min(xa, xb) - m,
                   std::max(xa, xb) + m,
                   std::min(za, zb) - m,
                   std::max(za, zb) + m};
    s.push_back(shape);
}

// The goal crease in front of a goal line: posts' width, out to an arc of 1.83 m.
void add_crease(std::vector<IceShape> &s, float goal_z, float direction)
{
    // Direction is 1 or -1 and points from the goal line into the rink. The bounds go out to 1.9 m
    // so that the arc at 1.83 m fits inside them; min and max put them in order for either end.
    float z_far = goal_z + direction * 1.9f;
    s.push_back(IceShape{SHAPE_CREASE, RINK_WIDTH * 0.5f, goal_z, direction, 0, 0, crease_blue, RINK_WIDTH * 0.5f - 2,
                         RINK_WIDTH * 0.5f + 2, std::min(goal_z, z_far) - 0.1f, std::max(goal_z, z_far) + 0.1f});
}

void add_faceoff_marks(std::vector<IceShape> &s, float x, float z, bool circle)
{
    add_disc(s, x, z, 0.305f, line_red);
    if (!circle)
        return;
    add_ring(s, x, z, FACEOFF_CIRCLE_RADIUS, THIN_LINE, line_red);
    // Hash marks on both sides of the circle, and the L marks about the spot.
    for (float side : {-1.0f, 1.0f}) {
        // The marks start 0.05 m inside the circle's radius so that they overlap the ring and
        // leave no gap.
        float edge = x + side * (FACEOFF_CIRCLE_RADIUS - 0.05f);
        for (float along : {-0.85f, 0.85f}) {
            float zz = z + along * std::sqrt(1.0f - (0.85f / FACEOFF_CIRCLE_RADIUS) * (0.85f / FACEOFF_CIRCLE_RADIUS));
            add_segment(s, edge, zz, edge + side * 0.66f, zz, THIN_LINE, line_red);
        }
        for (float along : {-1.0f, 1.0f}) {
            // Each L has its corner 0.6 m across and 0.45 m along from the spot, with both arms
            // pointing away from it. For side 1 and along 1 the arms end at (x + 1.8, z + 0.45)
            // and (x + 0.6, z + 1.35).
            float cx = x + side * 0.6f, cz = z + along * 0.45f;
            add_segment(s, cx, cz, cx + side * 1.2f, cz, THIN_LINE, line_red);
            add_segment(s, cx, cz, cx, cz + along * 0.9f, THIN_LINE, line_red);
        }
    }
}

// Gives metres to the shape's edge, negative inside. For a ring of radius 3 and width 0.06, a
// point 3.01 m from the centre gives 0.01 - 0.03 = -0.02, so it is on the line.
float shape_distance(const IceShape &s, float x, float z)
{
    switch (s.kind) {
    case SHAPE_BAND_Z:
        return std::fabs(z - s.a) - s.b;
    case SHAPE_RING:
        return std::fabs(std::hypot(x - s.a, z - s.b) - s.c) - s.d;
    case SHAPE_DISC:
        return std::hypot(x - s.a, z - s.b) - s.c;
    case SHAPE_SEGMENT: {
        float dx = s.c - s.a, dz = s.d - s.b;
        // Projects the point onto the segment; clamping t to the ends gives the line round caps.
        // The two end points must differ, or this divides by zero.
        float t = ((x - s.a) * dx + (z - s.b) * dz) / (dx * dx + dz * dz);
        t = std::min(1.0f, std::max(0.0f, t));
        return std::hypot(x - s.a - dx * t, z - s.b - dz * t) - s.e;
    }
    case SHAPE_CREASE: {
        float ahead = (z - s.b) * s.c;
        return std::max({-ahead, std::fabs(x - s.a) - 1.22f, std::hypot(x - s.a, z - s.b) - 1.83f});
    }
    }
    return 1e9f;
}

}  // namespace

void make_ice_texture(Image &img, const FontFace &bold)
{
    const int n = ICE_TEXTURE_SIZE;
    const float cx = RINK_WIDTH * 0.5f, cz = RINK_LENGTH * 0.5f;
    const float pix = ICE_SQUARE / n;
    image_create(img, n, n, ice_white);

    std::vector<IceShape> shapes;
    // Shapes are painted in list order, so where two overlap the later one ends on top.
    add_band_z(shapes, cz, THICK_LINE, line_red);
    add_band_z(shapes, BLUE_LINE_FROM_END, THICK_LINE, line_blue);
    add_band_z(shapes, RINK_LENGTH - BLUE_LINE_FROM_END, THICK_LINE, line_blue);
    add_band_z(shapes, GOAL_LINE_Z0, THIN_LINE, line_red);
    add_band_z(shapes, GOAL_LINE_Z1, THIN_LINE, line_red);
    add_crease(shapes, GOAL_LINE_Z0, 1.0f);
    add_crease(shapes, GOAL_LINE_Z1, -1.0f);
    add_ring(shapes, cx, cz, FACEOFF_CIRCLE_RADIUS, THIN_LINE, line_blue);
    add_disc(shapes, cx, cz, 0.15f, line_blue);
    // The centre lies on the side boards at x = 0, so half of this ring falls outside the rink and
    // is hidden by the floor pass.
    add_ring(shapes, 0.0f, cz, 3.0f, THIN_LINE, line_red);  // officials' crease at the side boards
    for (float side : {-1.0f, 1.0f}) {
        float x = cx + side * FACEOFF_SPOT_FROM_CENTRE;
        add_faceoff_marks(shapes, x, GOAL_LINE_Z0 + FACEOFF_SPOT_FROM_GOAL_LINE, true);
        add_faceoff_marks(shapes, x, GOAL_LINE_Z1 - FACEOFF_SPOT_FROM_GOAL_LINE, true);
        add_faceoff_marks(shapes, x, BLUE_LINE_FROM_END + 1.5f, false);
        add_faceoff_marks(shapes, x, RINK_LENGTH - BLUE_LINE_FROM_END - 1.5f, false);
        // The goalkeeper's trapezoid behind each goal.
        add_segment(shapes, cx + side * 3.35f, GOAL_LINE_Z0, cx + side * 4.27f, -0.5f, THIN_LINE, line_red);
        add_segment(shapes, cx + side * 3.35f, GOAL_LINE_Z1, cx + side * 4.27f, RINK_LENGTH + 0.5f, THIN_LINE,
                    line_red);
    }

    // Picture row r runs along x (top = high x), column c along z.
    for (int r = 0; r < n; r++) {
        float x = cx + ICE_SQUARE * 0.5f - (r + 0.5f) * pix;
        for (int c = 0; c < n; c++) {
            float z = cz - ICE_SQUARE * 0.5f + (c + 0.5f) * pix;
            // Coarse noise with a grid of about 1.4 m brightens the ice and fine noise with a 0.25
            // m grid darkens it, which keeps tone between 0.973 and 1.015.
            float tone =
                0.985f + 0.03f * noise_smooth(x * 0.7f, z * 0.7f, 11) - 0.012f * noise_smooth(x * 4.0f, z * 4.0f, 12);
            Colour col = colour_scale(ice_white, tone);
            for (const IceShape &s : shapes) {
                if (x < s.x0 || x > s.x1 || z < s.z0 || z > s.z1)
                    continue;
                float d = shape_distance(s, x, z);
                // Dividing by pix turns metres into pixels: a pixel centred on the edge is half
                // covered, and one half a pixel inside is fully covered.
                float cov = std::min(1.0f, std::max(0.0f, 0.5f - d / pix));
                if (cov > 0.0f) {
                    if (s.kind == SHAPE_CREASE) {
                        // Light blue inside, red border.
                        float border = std::min(
                            1.0f, std::max(0.0f, 0.5f - (std::fabs(d + THIN_LINE * 0.5f) - THIN_LINE * 0.5f) / pix));
                        // The border term is full only where d lies between -THIN_LINE and 0, so
                        // the red line sits wholly inside the crease's outline. It goes on after
                        // the blue, which would otherwise hide it.
                        col = colour_mix(col, crease_blue, cov);
                        col = colour_mix(col, line_red, border);
                    } else {
                        col = colour_mix(col, colour_scale(s.colour, 0.96f + 0.04f * tone), cov);
                    }
                }
            }
            image_set(img, c, r, col);
        }
    }

    // Skate cuts: faint curved scratches, thicker round the goal mouths and spots.
    for (int k = 0; k < 900; k++) {
        float x, z;
        // Every third cut starts around a goal, up to 8 m across and 5 m along from a point 3 m in
        // front of it. As k runs through 0, 3, 6, 9, its parity alternates, so both ends get 150.
        if (k % 3 == 0) {
            float goal_z = k % 2 ? GOAL_LINE_Z0 + 3.0f : GOAL_LINE_Z1 - 3.0f;
            x = cx + (noise_unit(k, 1, 21) - 0.5f) * 16.0f;
            z = goal_z + (noise_unit(k, 2, 21) - 0.5f) * 10.0f;
        } else {
            x = 1.0f + noise_unit(k, 1, 22) * (RINK_WIDTH - 2.0f);
            z = 1.0f + noise_unit(k, 2, 22) * (RINK_LENGTH - 2.0f);
        }
        // The second argument of noise_unit picks a separate value for each property of cut k, so
        // the cuts come out the same on every run. Bend is in radians per metre, at most 0.25
        // either way.
        float heading = noise_unit(k, 3, 23) * TWO_PI, bend = (noise_unit(k, 4, 23) - 0.5f) * 0.5f;
        float length = 1.5f + noise_unit(k, 5, 23) * 6.0f, width = 0.012f + 0.02f * noise_unit(k, 6, 23);
        Colour cut = rgba(0.74f, 0.8f, 0.88f, 0.06f + 0.08f * noise_unit(k, 7, 23));
        const int pieces = 16;
        for (int i = 0; i < pieces; i++) {
            float step = length / pieces;
            float nx = x + std::cos(heading) * step, nz = z + std::sin(heading) * step;
            // A piece is drawn only if both its ends are more than 0.3 m inside the boards, but
            // the walk goes on regardless, so a cut may leave and come back. Columns follow z and
            // rows follow falling x, hence the swapped and mirrored coordinates.
            if (rink_outline_distance(nx, nz, 0.0f) < -0.3f && rink_outline_distance(x, z, 0.0f) < -0.3f)
                image_fill_bar(img, (z - (cz - ICE_SQUARE * 0.5f)) / pix, (cx + ICE_SQUARE * 0.5f - x) / pix,
                               (nz - (cz - ICE_SQUARE * 0.5f)) / pix, (cx + ICE_SQUARE * 0.5f - nx) / pix, width / pix,
                               cut);
            x = nx;
            z = nz;
            heading += bend * step;
        }
    }

    // The game's crest at centre ice, a disc with the name, set along the rink.
    float px = (cz - (cz - ICE_SQUARE * 0.5f)) / pix, py = (cx + ICE_SQUARE * 0.5f - cx) / pix;
    image_fill_disc(img, px, py, 2.6f / pix, rgba(0.09f, 0.16f, 0.42f, 0.95f));
    image_fill_ring(img, px, py, 2.35f / pix, 2.47f / pix, rgba(1, 1, 1, 0.9f));
    // The crest's disc has covered the centre spot painted earlier, so the spot is painted again
    // before the name goes over it.
    image_fill_disc(img, px, py, 0.16f / pix, line_blue);
    text_draw_centred(img, bold, "SKARVIK", px, py, 0.6f / pix, rgba(1, 1, 1, 0.95f));

    // Boards' shadow of snow along the rink's edge, and the floor outside it.
    for (int r = 0; r < n; r++) {
        float x = cx + ICE_SQUARE * 0.5f - (r + 0.5f) * pix;
        for (int c = 0; c < n; c++) {
            float z = cz - ICE_SQUARE * 0.5f + (c + 0.5f) * pix;
            float d = rink_outline_distance(x, z, 0.0f);
            // Nothing changes further than 0.6 m inside the boards, where the snow term would be
            // zero anyway.
            if (d < -0.6f)
                continue;
            Colour col = image_get(img, c, r);
            float snow = std::min(1.0f, std::max(0.0f, (d + 0.6f) / 0.6f));
            // Squaring makes the snow gather at the boards: the mix is 0.125 at 0.3 m inside and
            // 0.5 at the outline.
            col = colour_mix(col, rgb(0.86f, 0.88f, 0.9f), 0.5f * snow * snow);
            float outside = std::min(1.0f, std::max(0.0f, 0.5f + d / pix));
            Colour f = colour_scale(floor_colour, 0.9f + 0.2f * noise_smooth(x * 3, z * 3, 5));
            image_set(img, c, r, colour_mix(col, f, outside));
        }
    }
}
