// The arena around the ice ("rink0": boards, glass, floor and the lower bowl of
// seats full of spectators) and the building over it ("roof0": the upper walls
// with suites and banners, the ceiling with its trusses and lights, and the
// scoreboard over centre ice).
//
// Everything is laid out in the rink frame (x across 0 to 30 m, z along 0 to 61 m)
// and turned into the model frame the game draws the arena in: the game puts a
// model point (mx, my, mz) at (15 + mz, my, 30.5 - mx).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/math_constants.h"
#include "tools/assetgen/board_adverts.h"
#include "tools/assetgen/models.h"
#include "tools/assetgen/rink_layout.h"
#include "tools/assetgen/textures.h"

namespace {

const V3 ARENA_LIGHT = {0.25f, 1.0f, 0.35f};

constexpr float BOARD_THICKNESS = 0.15f;
constexpr float GLASS_OFFSET = 0.06f;
constexpr float GLASS_HEIGHT = 1.9f;
constexpr float WALKWAY_DEPTH = 2.5f;  // boards to the stands' front wall
constexpr float STANDS_FRONT_HEIGHT = 1.6f;
constexpr int SEAT_ROWS = 20;
constexpr float ROW_DEPTH = 0.85f;
constexpr float ROW_RISE = 0.42f;
constexpr float STANDS_BACK = WALKWAY_DEPTH + SEAT_ROWS * ROW_DEPTH;
constexpr float STANDS_TOP = STANDS_FRONT_HEIGHT + SEAT_ROWS * ROW_RISE;
constexpr float SUITES_TOP = STANDS_TOP + 3.0f;
constexpr float CEILING = 17.0f;
constexpr int AISLE_EVERY = 5;

// The boards' outline as a loop of steps. Boundary j has a point on the boards and
// the outward direction there; a point pushed out by d is base + normal * d.
struct Outline {
    std::vector<float> bx, bz, nx, nz;
    std::vector<int> arc;    // 1 when step j (from boundary j to j + 1) lies on a corner
    std::vector<int> local;  // step j's number within its straight or corner
    int steps;
};

void outline_add_straight(Outline &o, float x0, float z0, float x1, float z1, float nx, float nz, int steps)
{
    for (int i = 0; i < steps; i++) {
        float t = static_cast<float>(i) / steps;
        o.bx.push_back(x0 + (x1 - x0) * t);
        o.bz.push_back(z0 + (z1 - z0) * t);
        o.nx.push_back(nx);
        o.nz.push_back(nz);
        o.arc.push_back(0);
        o.local.push_back(i);
    }
}

void outline_add_arc(Outline &o, float cx, float cz, float a0, float a1, int steps)
{
    for (int i = 0; i < steps; i++) {
        float a = a0 + (a1 - a0) * i / steps;
        float nx = std::cos(a), nz = std::sin(a);
        o.bx.push_back(cx + RINK_CORNER_RADIUS * nx);
        o.bz.push_back(cz + RINK_CORNER_RADIUS * nz);
        o.nx.push_back(nx);
        o.nz.push_back(nz);
        o.arc.push_back(1);
        o.local.push_back(i);
    }
}

Outline make_outline()
{
    const float W = RINK_WIDTH, L = RINK_LENGTH, R = RINK_CORNER_RADIUS;
    const int side_steps = 22, end_steps = 7, arc_steps = 12;
    Outline o;
    outline_add_straight(o, 0, R, 0, L - R, -1, 0, side_steps);
    outline_add_arc(o, R, L - R, PI, PI * 0.5f, arc_steps);
    outline_add_straight(o, R, L, W - R, L, 0, 1, end_steps);
    outline_add_arc(o, W - R, L - R, PI * 0.5f, 0.0f, arc_steps);
    outline_add_straight(o, W, L - R, W, R, 1, 0, side_steps);
    outline_add_arc(o, W - R, R, 0.0f, -PI * 0.5f, arc_steps);
    outline_add_straight(o, W - R, 0, R, 0, 0, -1, end_steps);
    outline_add_arc(o, R, R, -PI * 0.5f, -PI, arc_steps);
    o.steps = static_cast<int>(o.bx.size());
    return o;
}

V3 rim(const Outline &o, int j, float d, float y)
{
    j %= o.steps;
    return v3(o.bx[j] + o.nx[j] * d, y, o.bz[j] + o.nz[j] * d);
}

V3 outward(const Outline &o, int j)
{
    int k = (j + 1) % o.steps;
    return normalise(v3(o.nx[j] + o.nx[k], 0, o.nz[j] + o.nz[k]));
}

// Adds a quad whose front faces `facing`, corners in any rotational order.
void facing_quad(MeshBuilder &mesh, V3 a, V3 b, V3 c, V3 d, V3 facing, const Material &m, const float *st)
{
    static const float default_st[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    if (st == nullptr)
        st = default_st;
    V3 n = cross(c - a, b - a);
    if (dot(n, facing) >= 0.0f) {
        V3 q[4] = {a, b, c, d};
        mesh_quad(mesh, q, m, st);
    } else {
        V3 q[4] = {a, d, c, b};
        float flipped[8] = {st[0], st[1], st[6], st[7], st[4], st[5], st[2], st[3]};
        mesh_quad(mesh, q, m, flipped);
    }
}

// A wall band along step j between heights y0 and y1 at offset d, facing in or out;
// s runs s0 to s1 along the step, t from 0 at y0 to 1 at y1.
void wall(MeshBuilder &mesh, const Outline &o, int j, float d, float y0, float y1, bool face_in, const Material &m,
          float s0 = 0, float s1 = 1)
{
    V3 n = outward(o, j);
    if (face_in)
        n = n * -1.0f;
    // The outline runs so that, seen from the ice, boundary j + 1 is on the left of
    // boundary j: pictures facing the ice read from j + 1 to j.
    if (face_in)
        std::swap(s0, s1);
    float st[8] = {s0, 0, s1, 0, s1, 1, s0, 1};
    facing_quad(mesh, rim(o, j, d, y0), rim(o, j + 1, d, y0), rim(o, j + 1, d, y1), rim(o, j, d, y1), n, m, st);
}

// A flat band along step j at height y between offsets d0 and d1, facing up or down.
void ledge(MeshBuilder &mesh, const Outline &o, int j, float d0, float d1, float y, bool face_up, const Material &m)
{
    facing_quad(mesh, rim(o, j, d0, y), rim(o, j + 1, d0, y), rim(o, j + 1, d1, y), rim(o, j, d1, y),
                v3(0, face_up ? 1.0f : -1.0f, 0), m, nullptr);
}

void set_arena_frame(MeshBuilder &mesh)
{
    // Rink point (x, y, z) -> model (L/2 - z, y, x - W/2).
    mesh_set_transform(mesh, v3(RINK_LENGTH * 0.5f, 0, -RINK_WIDTH * 0.5f), v3(0, 0, 1), v3(0, 1, 0), v3(-1, 0, 0));
}

// Advert panels: white boards with a brand, in a row of 256 x 64 pixel slots.
void paint_adverts(Atlas &atlas, int y, const FontFace &bold, float shade)
{
    static const Colour brand[ADVERT_COUNT] = {rgb255(200, 30, 40), rgb255(20, 60, 160),  rgb255(20, 120, 70),
                                               rgb255(15, 30, 80),  rgb255(230, 140, 20), rgb255(120, 30, 140)};
    for (int i = 0; i < ADVERT_COUNT; i++) {
        int x = (i % 4) * 256, yy = y + (i / 4) * 64;
        image_fill_rect(atlas.image, x, yy, x + 256, yy + 64, colour_scale(rgb255(246, 247, 250), shade));
        image_fill_rounded_box(atlas.image, x + 10.0f, yy + 8.0f, x + 246.0f, yy + 56.0f, 6,
                               colour_scale(brand[i], shade));
        text_draw_centred(atlas.image, bold, ADVERT_NAMES[i], x + 128.0f, yy + 32.0f, 22,
                          colour_scale(rgb(1, 1, 1), shade));
    }
}

Material advert(const Atlas &atlas, int y, int i)
{
    return atlas_region(atlas, (i % 4) * 256, y + (i / 4) * 64, 256, 64, 2.0f);
}

// One row of seats with spectators, 2 m wide (four seats), as seen from the ice.
void paint_crowd(Atlas &atlas, int x, int y, int variant, float shade)
{
    const int w = 512, h = 128;
    const Colour seat = rgb255(28, 52, 120);
    image_vertical_gradient(atlas.image, x, y, x + w, y + h, colour_scale(rgb255(30, 32, 40), shade),
                            colour_scale(rgb255(18, 18, 24), shade));
    static const Colour shirts[8] = {rgb255(200, 30, 40),  rgb255(30, 70, 180),  rgb255(235, 235, 235),
                                     rgb255(40, 40, 44),   rgb255(200, 30, 40),  rgb255(30, 70, 180),
                                     rgb255(230, 190, 40), rgb255(120, 120, 128)};
    static const Colour skins[4] = {rgb255(236, 190, 160), rgb255(205, 150, 110), rgb255(150, 100, 70),
                                    rgb255(245, 210, 185)};
    static const Colour hairs[4] = {rgb255(40, 28, 20), rgb255(120, 80, 40), rgb255(220, 190, 120), rgb255(20, 20, 20)};
    for (int k = 0; k < 8; k++) {
        float cx = x + 32.0f + k * 64.0f;
        // Seat back.
        image_fill_rounded_box(atlas.image, cx - 26, y + 60.0f, cx + 26, y + 124.0f, 8, colour_scale(seat, shade));
        if (noise_unit(static_cast<uint32_t>(k), static_cast<uint32_t>(variant), 41) < 0.15f)
            continue;  // empty seat
        float sway = (noise_unit(k, variant, 42) - 0.5f) * 10.0f;
        Colour shirt = shirts[noise_hash(k, variant, 43) % 8];
        Colour skin = skins[noise_hash(k, variant, 44) % 4];
        Colour hair = hairs[noise_hash(k, variant, 45) % 4];
        image_fill_rounded_box(atlas.image, cx - 24 + sway, y + 52.0f, cx + 24 + sway, y + 128.0f, 14,
                               colour_scale(shirt, shade));
        if (noise_unit(k, variant, 46) < 0.2f) {
            // Arms up, cheering.
            image_fill_bar(atlas.image, cx - 18 + sway, y + 60.0f, cx - 30 + sway, y + 8.0f, 9,
                           colour_scale(shirt, shade));
            image_fill_bar(atlas.image, cx + 18 + sway, y + 60.0f, cx + 30 + sway, y + 8.0f, 9,
                           colour_scale(shirt, shade));
            image_fill_disc(atlas.image, cx - 30 + sway, y + 8.0f, 6, colour_scale(skin, shade));
            image_fill_disc(atlas.image, cx + 30 + sway, y + 8.0f, 6, colour_scale(skin, shade));
        }
        image_fill_disc(atlas.image, cx + sway, y + 36.0f, 15, colour_scale(skin, shade));
        image_fill_rounded_box(atlas.image, cx - 15 + sway, y + 18.0f, cx + 15 + sway, y + 32.0f, 7,
                               colour_scale(hair, shade));
    }
}

void build_rink(MeshBuilder &mesh, Atlas &atlas, const FontFace &bold)
{
    atlas_create(atlas, 1024);
    mesh_begin(mesh, ARENA_LIGHT);
    set_arena_frame(mesh);
    Material kick = atlas_shaded(atlas, rgb255(236, 190, 40));
    Material board_white = atlas_shaded(atlas, rgb255(240, 242, 246));
    Material cap = atlas_shaded(atlas, rgb255(30, 60, 150));
    Material board_back = atlas_shaded(atlas, rgb255(70, 72, 80));
    Material floor = atlas_shaded(atlas, rgb255(40, 44, 52));
    Material front_wall = atlas_shaded(atlas, rgb255(28, 30, 38));
    Material tread = atlas_shaded(atlas, rgb255(60, 62, 70));
    Material aisle = atlas_shaded(atlas, rgb255(120, 120, 126));
    Material rail = atlas_shaded(atlas, rgb255(170, 175, 185));
    Material post = atlas_shaded(atlas, rgb255(30, 32, 36));
    Material bench = atlas_shaded(atlas, rgb255(24, 70, 150));

    float wall_shade = shade_factor(mesh_brightness(mesh, v3(1, 0, 0)));
    const int advert_y = 128, ribbon_y = 640;
    paint_adverts(atlas, advert_y, bold, wall_shade);
    paint_adverts(atlas, ribbon_y, bold, 1.1f);  // the lit ribbon boards along the stands
    const int crowd_y = 256;
    Material crowd[4];
    for (int v = 0; v < 4; v++) {
        int x = (v % 2) * 512, y = crowd_y + (v / 2) * 128;
        paint_crowd(atlas, x, y, v, wall_shade);
        crowd[v] = atlas_region(atlas, x, y, 512, 128, 1.0f);
    }
    // Glass: faint tint, a brighter top edge.
    const int gx = 0, gy = 768;
    Material glass = atlas_region(atlas, gx, gy, 64, 64, 1.0f);
    image_fill_rect(atlas.image, gx, gy, gx + 64, gy + 64, rgba(0.8f, 0.88f, 0.95f, 0.12f));
    image_fill_rect(atlas.image, gx, gy, gx + 64, gy + 4, rgba(0.9f, 0.95f, 1.0f, 0.45f));

    Outline o = make_outline();
    for (int j = 0; j < o.steps; j++) {
        // Boards: kick plate, advert band, white top, the cap and their back.
        wall(mesh, o, j, 0, 0, 0.18f, true, kick);
        const AdvertPiece piece = board_advert_piece(j, o.arc[j], o.local[j]);
        wall(mesh, o, j, 0, 0.18f, 0.95f, true, advert(atlas, advert_y, piece.advert), piece.left, piece.right);
        wall(mesh, o, j, 0, 0.95f, BOARD_HEIGHT, true, board_white);
        ledge(mesh, o, j, 0, BOARD_THICKNESS, BOARD_HEIGHT, true, cap);
        wall(mesh, o, j, 0, 0, BOARD_HEIGHT, false, board_back);  // seen only from outside
        wall(mesh, o, j, BOARD_THICKNESS, 0, BOARD_HEIGHT, false, board_back);
        // Walkway, the stands' front wall with its lit ribbon of adverts.
        ledge(mesh, o, j, BOARD_THICKNESS, WALKWAY_DEPTH, 0.01f, true, floor);
        wall(mesh, o, j, WALKWAY_DEPTH, 0, 0.9f, true, front_wall);
        wall(mesh, o, j, WALKWAY_DEPTH, 0.9f, 1.4f, true, advert(atlas, ribbon_y, (j + 3) % ADVERT_COUNT));
        wall(mesh, o, j, WALKWAY_DEPTH, 1.4f, STANDS_FRONT_HEIGHT, true, front_wall);
        // Rows of seats: a tread and a riser full of spectators; aisles of steps
        // divide the bowl into sections.
        bool is_aisle = j % AISLE_EVERY == 0;
        for (int r = 0; r < SEAT_ROWS; r++) {
            float d0 = WALKWAY_DEPTH + r * ROW_DEPTH, d1 = d0 + ROW_DEPTH;
            float y0 = STANDS_FRONT_HEIGHT + r * ROW_RISE, y1 = y0 + ROW_RISE;
            ledge(mesh, o, j, d0, d1, y0, true, is_aisle ? aisle : tread);
            if (is_aisle) {
                wall(mesh, o, j, d1, y0, y1, true, aisle);
            } else {
                wall(mesh, o, j, d1, y0, y1, true, crowd[noise_hash(j, r, 9) % 4]);
            }
        }
        // Rail along the front of the stands.
        wall(mesh, o, j, WALKWAY_DEPTH - 0.05f, STANDS_FRONT_HEIGHT + 0.85f, STANDS_FRONT_HEIGHT + 0.9f, true, rail);
    }
    // Team benches behind the boards on the far side (x = W), two pens.
    for (float z0 : {RINK_LENGTH * 0.5f - 9.0f, RINK_LENGTH * 0.5f + 2.0f}) {
        for (float d : {0.9f, 1.8f}) {
            V3 lo = v3(RINK_WIDTH + d - 0.2f, 0.0f, z0), hi = v3(RINK_WIDTH + d + 0.25f, 0.45f, z0 + 7.0f);
            mesh_box(mesh, (lo + hi) * 0.5f, (hi - lo) * 0.5f, bench);
        }
    }
    // Glass above the boards, with dark posts between its panels; last, so the
    // stands behind it are already drawn when it is blended over them.
    for (int j = 0; j < o.steps; j++) {
        V3 p = rim(o, j, GLASS_OFFSET, BOARD_HEIGHT + GLASS_HEIGHT * 0.5f);
        mesh_box(mesh, p, v3(0.03f, GLASS_HEIGHT * 0.5f, 0.03f), post);
    }
    for (int j = 0; j < o.steps; j++) {
        wall(mesh, o, j, GLASS_OFFSET, BOARD_HEIGHT, BOARD_HEIGHT + GLASS_HEIGHT, true, glass);
        wall(mesh, o, j, GLASS_OFFSET, BOARD_HEIGHT, BOARD_HEIGHT + GLASS_HEIGHT, false, glass);
    }
}

void paint_suites(Atlas &atlas, int x, int y, float shade)
{
    image_fill_rect(atlas.image, x, y, x + 256, y + 128, colour_scale(rgb255(34, 36, 44), shade));
    for (int k = 0; k < 4; k++) {
        float x0 = x + 8.0f + k * 62.0f;
        image_vertical_gradient(atlas.image, static_cast<int>(x0), y + 24, static_cast<int>(x0 + 54), y + 100,
                                colour_scale(rgb255(250, 214, 150), shade), colour_scale(rgb255(150, 110, 70), shade));
        image_fill_rect(atlas.image, static_cast<int>(x0), y + 84, static_cast<int>(x0 + 54), y + 100,
                        colour_scale(rgb255(40, 40, 48), shade));
        for (int p = 0; p < 2; p++)
            image_fill_disc(atlas.image, x0 + 16 + p * 22, y + 72.0f, 7, colour_scale(rgb255(60, 50, 50), shade));
    }
    image_fill_rect(atlas.image, x, y + 108, x + 256, y + 116, colour_scale(rgb255(200, 30, 40), shade));
}

void paint_banner(Atlas &atlas, int x, int y, const Colour &c, const FontFace &bold, const char *top,
                  const char *bottom)
{
    image_fill_rect(atlas.image, x, y, x + 128, y + 256, c);
    image_fill_rect(atlas.image, x + 6, y + 6, x + 122, y + 250, colour_scale(c, 0.85f));
    float tri[6] = {static_cast<float>(x), y + 220.0f, x + 64.0f, y + 256.0f, x + 128.0f, y + 220.0f};
    image_fill_triangle(atlas.image, tri, rgba(0, 0, 0, 1));
    text_draw_centred(atlas.image, bold, top, x + 64.0f, y + 70.0f, 40, rgb(1, 1, 1));
    text_draw_centred(atlas.image, bold, bottom, x + 64.0f, y + 150.0f, 18, rgb(1, 1, 1));
}

void paint_screen(Atlas &atlas, int x, int y, const FontFace &bold)
{
    const int w = 512, h = 256;
    image_vertical_gradient(atlas.image, x, y, x + w, y + h, rgb255(10, 20, 60), rgb255(4, 8, 24));
    text_draw_centred(atlas.image, bold, "SKARVIK", x + w * 0.5f, y + 56.0f, 40, rgb255(255, 255, 255));
    image_fill_rounded_box(atlas.image, x + 20.0f, y + 100.0f, x + 240.0f, y + 230.0f, 10, rgb255(200, 30, 40));
    image_fill_rounded_box(atlas.image, x + 272.0f, y + 100.0f, x + 492.0f, y + 230.0f, 10, rgb255(30, 70, 190));
    text_draw_centred(atlas.image, bold, "RED", x + 130.0f, y + 135.0f, 24, rgb(1, 1, 1));
    text_draw_centred(atlas.image, bold, "BLUE", x + 382.0f, y + 135.0f, 24, rgb(1, 1, 1));
    text_draw_centred(atlas.image, bold, "GO!", x + 130.0f, y + 192.0f, 34, rgb255(255, 230, 120));
    text_draw_centred(atlas.image, bold, "GO!", x + 382.0f, y + 192.0f, 34, rgb255(255, 230, 120));
}

void build_roof(MeshBuilder &mesh, Atlas &atlas, const FontFace &bold)
{
    atlas_create(atlas, 1024);
    mesh_begin(mesh, ARENA_LIGHT);
    set_arena_frame(mesh);
    Material upper = atlas_shaded(atlas, rgb255(46, 50, 62));
    Material ceiling = atlas_shaded(atlas, rgb255(28, 30, 38));
    Material steel = atlas_shaded(atlas, rgb255(110, 114, 124));
    Material housing = atlas_shaded(atlas, rgb255(60, 62, 68));
    Material frame = atlas_shaded(atlas, rgb255(24, 24, 28));
    Material ring_led = atlas_shaded(atlas, rgb255(220, 40, 50));
    float wall_shade = shade_factor(mesh_brightness(mesh, v3(1, 0, 0)));
    const int suites_x = 0, suites_y = 128;
    paint_suites(atlas, suites_x, suites_y, wall_shade);
    Material suites = atlas_region(atlas, suites_x, suites_y, 256, 128, 1.0f);
    // Lamp faces: plain glowing white.
    const int lamp_x = 256, lamp_y = 128;
    image_fill_rect(atlas.image, lamp_x, lamp_y, lamp_x + 64, lamp_y + 64, rgb255(255, 252, 236));
    Material lamp = atlas_region(atlas, lamp_x, lamp_y, 64, 64, 4.0f);
    const int screen_y = 256;
    paint_screen(atlas, 0, screen_y, bold);
    Material screen = atlas_region(atlas, 0, screen_y, 512, 256, 1.0f);
    Material banners[4];
    const char *tops[4] = {"RED", "BLUE", "CUP", "17"};
    const char *bottoms[4] = {"CHAMPIONS", "CHAMPIONS", "WINNERS", "RETIRED"};
    const Colour banner_colours[4] = {rgb255(190, 24, 34), rgb255(24, 64, 172), rgb255(200, 160, 40),
                                      rgb255(190, 24, 34)};
    for (int b = 0; b < 4; b++) {
        paint_banner(atlas, 512 + b * 128, 256, banner_colours[b], bold, tops[b], bottoms[b]);
        banners[b] = atlas_region(atlas, 512 + b * 128, 256, 128, 256, 1.0f);
    }

    Outline o = make_outline();
    for (int j = 0; j < o.steps; j++) {
        wall(mesh, o, j, STANDS_BACK, STANDS_TOP, SUITES_TOP, true, suites, 0, o.arc[j] ? 1.5f : 1.0f);
        wall(mesh, o, j, STANDS_BACK, SUITES_TOP, CEILING, true, upper);
        // Ceiling in rings from the walls in towards the middle.
        const float rings[4] = {STANDS_BACK, 10.0f, 0.0f, -RINK_CORNER_RADIUS};
        for (int r = 0; r < 3; r++)
            ledge(mesh, o, j, rings[r], rings[r + 1], CEILING, false, ceiling);
    }
    // The middle of the ceiling: the rectangle between the corners' centres.
    {
        const float R = RINK_CORNER_RADIUS;
        facing_quad(mesh, v3(R, CEILING, R), v3(RINK_WIDTH - R, CEILING, R),
                    v3(RINK_WIDTH - R, CEILING, RINK_LENGTH - R), v3(R, CEILING, RINK_LENGTH - R), v3(0, -1, 0),
                    ceiling, nullptr);
    }
    // Trusses across the building, and rows of lamps hanging under them over the ice.
    const float reach = STANDS_BACK;
    for (int t = 0; t < 9; t++) {
        float z = 6.5f + t * 6.0f;
        mesh_box(mesh, v3(RINK_WIDTH * 0.5f, CEILING - 0.5f, z), v3(RINK_WIDTH * 0.5f + reach - 2.0f, 0.1f, 0.15f),
                 steel);
        mesh_box(mesh, v3(RINK_WIDTH * 0.5f, CEILING - 1.3f, z), v3(RINK_WIDTH * 0.5f + reach - 4.0f, 0.1f, 0.15f),
                 steel);
        for (int k = -10; k <= 10; k++)
            mesh_box(mesh, v3(RINK_WIDTH * 0.5f + k * 1.6f, CEILING - 0.9f, z), v3(0.04f, 0.4f, 0.04f), steel);
        for (int k = 0; k < 6; k++) {
            float x = 3.0f + k * 4.8f;
            mesh_box(mesh, v3(x, CEILING - 1.6f, z), v3(0.45f, 0.2f, 0.45f), housing);
            facing_quad(mesh, v3(x - 0.4f, CEILING - 1.805f, z - 0.4f), v3(x + 0.4f, CEILING - 1.805f, z - 0.4f),
                        v3(x + 0.4f, CEILING - 1.805f, z + 0.4f), v3(x - 0.4f, CEILING - 1.805f, z + 0.4f),
                        v3(0, -1, 0), lamp, nullptr);
        }
    }
    // Scoreboard over centre ice: four screens, a frame, glowing rings above and below.
    const float cx = RINK_WIDTH * 0.5f, cz = RINK_LENGTH * 0.5f, sy0 = 10.5f, sy1 = 13.0f, half = 2.4f;
    mesh_box(mesh, v3(cx, (sy0 + sy1) * 0.5f, cz), v3(half - 0.02f, (sy1 - sy0) * 0.5f + 0.1f, half - 0.02f), frame);
    const V3 faces[4] = {v3(0, 0, -1), v3(1, 0, 0), v3(0, 0, 1), v3(-1, 0, 0)};
    for (const V3 &n : faces) {
        V3 side = v3(-n.z, 0, n.x);  // along the face
        V3 c = v3(cx, 0, cz) + n * (half + 0.005f);
        V3 a = c - side * (half - 0.1f), b = c + side * (half - 0.1f);
        float st[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        V3 p0 = a + v3(0, sy0 + 0.1f, 0), p1 = b + v3(0, sy0 + 0.1f, 0), p2 = b + v3(0, sy1 - 0.1f, 0),
           p3 = a + v3(0, sy1 - 0.1f, 0);
        // s must grow to the viewer's right: from a to b when side points right for a viewer facing -n.
        if (dot(cross(n * -1.0f, v3(0, 1, 0)), side) > 0) {
            facing_quad(mesh, p0, p1, p2, p3, n, screen, st);
        } else {
            facing_quad(mesh, p1, p0, p3, p2, n, screen, st);
        }
    }
    mesh_box(mesh, v3(cx, sy0 - 0.3f, cz), v3(half * 0.8f, 0.3f, half * 0.8f), frame);
    mesh_box(mesh, v3(cx, sy0 - 0.35f, cz), v3(half * 0.8f + 0.02f, 0.06f, half * 0.8f + 0.02f), ring_led);
    mesh_box(mesh, v3(cx, sy1 + 0.25f, cz), v3(half * 0.9f, 0.25f, half * 0.9f), frame);
    mesh_box(mesh, v3(cx, sy1 + 0.2f, cz), v3(half * 0.9f + 0.02f, 0.06f, half * 0.9f + 0.02f), ring_led);
    for (float dx : {-1.5f, 1.5f})
        for (float dz : {-1.5f, 1.5f})
            mesh_box(mesh, v3(cx + dx, (sy1 + CEILING) * 0.5f, cz + dz), v3(0.03f, (CEILING - sy1) * 0.5f, 0.03f),
                     steel);
    // Banners hanging from the ceiling over each end.
    for (int b = 0; b < 4; b++) {
        float z = b < 2 ? 2.0f : RINK_LENGTH - 2.0f;
        float x = b % 2 ? RINK_WIDTH * 0.5f + 4.0f : RINK_WIDTH * 0.5f - 4.0f;
        float facing = b < 2 ? 1.0f : -1.0f;  // towards centre ice
        float y0 = CEILING - 7.0f, y1 = CEILING - 2.0f, hw = 1.25f;
        // s grows to the right of a viewer looking at the banner from centre ice.
        float st[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        float right = facing > 0 ? 1.0f : -1.0f;
        facing_quad(mesh, v3(x - right * hw, y1, z), v3(x + right * hw, y1, z), v3(x + right * hw, y0, z),
                    v3(x - right * hw, y0, z), v3(0, 0, facing), banners[b], st);
        float back_st[8] = {1, 1, 0, 1, 0, 0, 1, 0};
        facing_quad(mesh, v3(x - right * hw, y1, z), v3(x + right * hw, y1, z), v3(x + right * hw, y0, z),
                    v3(x - right * hw, y0, z), v3(0, 0, -facing), banners[b], back_st);
    }
}

}  // namespace

AdvertPiece board_advert_piece(int j, int arc, int local)
{
    if (!arc)
        return AdvertPiece{j % ADVERT_COUNT, 0.0f, 1.0f};
    // Steps 2k and 2k + 1 of a corner share one advert: its left half on the
    // step that is on the left seen from the ice, 2k + 1.
    const int advert = (j - local + local / 2) % ADVERT_COUNT;
    return local % 2 == 1 ? AdvertPiece{advert, 0.0f, 0.5f} : AdvertPiece{advert, 0.5f, 1.0f};
}

int board_steps(int *arc, int *local, int capacity)
{
    const Outline o = make_outline();
    int n = 0;
    for (; n < o.steps && n < capacity; n++) {
        arc[n] = o.arc[n];
        local[n] = o.local[n];
    }
    return n;
}

bool write_arena_models(const std::string &dir, const FontFace &regular, const FontFace &bold)
{
    (void)regular;
    bool ok = true;
    MeshBuilder mesh;
    Atlas atlas;
    build_rink(mesh, atlas, bold);
    ok &= write_model(dir, "data/model/rink0", mesh, atlas);
    build_roof(mesh, atlas, bold);
    ok &= write_model(dir, "data/model/roof0", mesh, atlas);
    return ok;
}
