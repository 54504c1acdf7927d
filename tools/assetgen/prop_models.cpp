// The puck, and the vending machine of the skills challenge: its cabinet, its
// glass front and the six shelves of drinks behind the glass. The machine stands
// on the model's origin, 0.75 m wide and deep and 1.5 m high, its front facing -z.
#include <cmath>
#include <string>

#include "tools/assetgen/models.h"
#include "tools/assetgen/textures.h"

namespace {

const V3 PROP_LIGHT = {0.4f, 1.0f, -0.6f};

constexpr float PUCK_RADIUS = 0.125f;
constexpr float PUCK_HALF_THICKNESS = 0.04125f;

constexpr float MACHINE_HALF = 0.375f;
constexpr float MACHINE_HEIGHT = 1.5f;
constexpr float FACE_Z = -0.3f;  // the cabinet's face behind the glass
constexpr float FRONT_Z = -MACHINE_HALF;
constexpr float WINDOW_X0 = -0.12f, WINDOW_X1 = 0.33f, WINDOW_Y0 = 0.45f, WINDOW_Y1 = 1.3f;
constexpr int SHELVES = 6;

const Colour machine_red = rgb255(196, 30, 38);

// A quad facing -z (towards the viewer in front of the machine) at depth z.
void front_quad(MeshBuilder &mesh, float x0, float x1, float y0, float y1, float z, const Material &m)
{
    V3 q[4] = {v3(x1, y1, z), v3(x0, y1, z), v3(x0, y0, z), v3(x1, y0, z)};
    mesh_quad(mesh, q, m, nullptr);
}

// A quad on the machine's side (side -1: the -x side) facing outwards.
void side_quad(MeshBuilder &mesh, float side, float z0, float z1, float y0, float y1, float x, const Material &m)
{
    if (side < 0) {
        V3 q[4] = {v3(x, y1, z0), v3(x, y1, z1), v3(x, y0, z1), v3(x, y0, z0)};
        mesh_quad(mesh, q, m, nullptr);
    } else {
        V3 q[4] = {v3(x, y1, z1), v3(x, y1, z0), v3(x, y0, z0), v3(x, y0, z1)};
        mesh_quad(mesh, q, m, nullptr);
    }
}

void box_between(MeshBuilder &mesh, V3 lo, V3 hi, const Material &m)
{
    mesh_box(mesh, (lo + hi) * 0.5f, (hi - lo) * 0.5f, m);
}

void build_puck(MeshBuilder &mesh, Atlas &atlas, const FontFace &bold)
{
    atlas_create(atlas, 256);
    mesh_begin(mesh, PROP_LIGHT);
    Material side = atlas_shaded(atlas, rgb255(22, 22, 24));
    Material rim = atlas_shaded(atlas, rgb255(40, 40, 44));
    // The faces: rubber with the game's crest pressed in silver.
    float shade = shade_factor(mesh_brightness(mesh, v3(0, 1, 0)));
    const int x = 0, y = 128, size = 128;
    Material face = atlas_region(atlas, x, y, size, size, 1.0f);
    image_fill_rect(atlas.image, x, y, x + size, y + size, colour_scale(rgb255(18, 18, 20), shade));
    for (int k = 0; k < 3000; k++) {
        float px = x + noise_unit(k, 1, 3) * size, py = y + noise_unit(k, 2, 3) * size;
        image_fill_disc(atlas.image, px, py, 0.8f, colour_scale(rgba(0.12f, 0.12f, 0.13f, 0.5f), shade));
    }
    float c = size * 0.5f;
    image_fill_ring(atlas.image, x + c, y + c, 40, 44, colour_scale(rgb255(170, 172, 178), shade));
    text_draw_centred(atlas.image, bold, "SKARVIK", x + c, y + c, 11, colour_scale(rgb255(190, 192, 198), shade));
    mesh_cylinder(mesh, v3(0, 0, 0), PUCK_RADIUS, -PUCK_HALF_THICKNESS, PUCK_HALF_THICKNESS, 32, side, face);
    // Knurled band round the middle, standing out a hair.
    mesh_cylinder(mesh, v3(0, 0, 0), PUCK_RADIUS + 0.002f, -0.012f, 0.012f, 32, rim, rim);
}

void build_cabinet(MeshBuilder &mesh, Atlas &atlas, const FontFace &bold)
{
    atlas_create(atlas, 512);
    mesh_begin(mesh, PROP_LIGHT);
    Material body = atlas_shaded(atlas, machine_red);
    Material dark = atlas_shaded(atlas, rgb255(30, 30, 34));
    Material steel = atlas_shaded(atlas, rgb255(180, 184, 190));
    Material lit = atlas_shaded(atlas, rgb255(236, 240, 246));
    Material button = atlas_shaded(atlas, rgb255(240, 200, 40));
    Material foot = atlas_shaded(atlas, rgb255(50, 50, 54));
    float front_shade = shade_factor(mesh_brightness(mesh, v3(0, 0, -1)));
    float side_shade = shade_factor(mesh_brightness(mesh, v3(-1, 0, 0)));
    float other_side_shade = shade_factor(mesh_brightness(mesh, v3(1, 0, 0)));

    // Lit header sign across the top of the front.
    Material sign = atlas_region(atlas, 0, 256, 512, 128, 1.0f);
    image_vertical_gradient(atlas.image, 0, 256, 512, 384, rgb255(255, 250, 240), rgb255(255, 214, 200));
    text_draw_centred(atlas.image, bold, "FROST COLA", 256, 314, 46, machine_red);
    text_draw_centred(atlas.image, bold, "ICE COLD", 256, 362, 16, rgb255(40, 60, 120));
    // Graphic on both sides: a wave of white over red with the brand.
    Material graphic[2];
    for (int s = 0; s < 2; s++) {
        int gx = s * 256, gy = 384;
        float shade = s == 0 ? side_shade : other_side_shade;
        graphic[s] = atlas_region(atlas, gx, gy, 256, 128, 1.0f);
        image_fill_rect(atlas.image, gx, gy, gx + 256, gy + 128, colour_scale(machine_red, shade));
        for (int i = 0; i < 256; i++) {
            float top = gy + 70 + 18 * std::sin(i * 0.035f + s);
            image_fill_box(atlas.image, static_cast<float>(gx + i), top, static_cast<float>(gx + i + 1),
                           static_cast<float>(gy + 128), colour_scale(rgb255(245, 245, 245), shade));
        }
        text_draw_centred(atlas.image, bold, "FROST", gx + 128.0f, gy + 40.0f, 40,
                          colour_scale(rgb255(255, 255, 255), shade));
    }
    // Dispenser flap.
    Material flap = atlas_region(atlas, 256, 192, 128, 64, 1.0f);
    image_fill_rect(atlas.image, 256, 192, 384, 256, colour_scale(rgb255(20, 20, 24), front_shade));
    text_draw_centred(atlas.image, bold, "PUSH", 320, 224, 14, colour_scale(rgb255(200, 200, 200), front_shade));

    // Body behind the window cavity, then the frame around the cavity.
    const float h = MACHINE_HALF;
    box_between(mesh, v3(-h, 0.05f, FACE_Z), v3(h, MACHINE_HEIGHT, h), body);
    box_between(mesh, v3(-h, 1.3f, FRONT_Z), v3(h, MACHINE_HEIGHT, FACE_Z), body);
    box_between(mesh, v3(-h, 0.05f, FRONT_Z), v3(h, WINDOW_Y0, FACE_Z), body);
    box_between(mesh, v3(-h, WINDOW_Y0, FRONT_Z), v3(WINDOW_X0, WINDOW_Y1, FACE_Z), body);
    box_between(mesh, v3(WINDOW_X1, WINDOW_Y0, FRONT_Z), v3(h, WINDOW_Y1, FACE_Z), body);
    // Feet.
    for (float fx : {-0.3f, 0.3f})
        for (float fz : {-0.3f, 0.3f})
            box_between(mesh, v3(fx - 0.04f, 0, fz - 0.04f), v3(fx + 0.04f, 0.05f, fz + 0.04f), foot);
    const float eps = 0.002f;
    front_quad(mesh, -h + 0.02f, h - 0.02f, 1.32f, 1.48f, FRONT_Z - eps, sign);
    for (float side : {-1.0f, 1.0f})
        side_quad(mesh, side, -0.3f, 0.3f, 0.3f, 1.2f, side * (h + eps), graphic[side < 0 ? 0 : 1]);
    // Control panel: price display, selection buttons, coin slot, change cup.
    const float px0 = -h + 0.05f, px1 = WINDOW_X0 - 0.05f, z = FRONT_Z - eps;
    front_quad(mesh, px0, px1, 1.16f, 1.24f, z, dark);
    front_quad(mesh, px0 + 0.01f, px1 - 0.01f, 1.17f, 1.23f, z - eps, lit);
    for (int i = 0; i < SHELVES; i++) {
        float y = 1.08f - i * 0.07f;
        box_between(mesh, v3(px0 + 0.03f, y, z - 0.012f), v3(px1 - 0.03f, y + 0.045f, z + 0.01f), button);
    }
    front_quad(mesh, px0 + 0.06f, px1 - 0.06f, 0.6f, 0.66f, z, steel);
    front_quad(mesh, px0 + 0.08f, px1 - 0.08f, 0.625f, 0.635f, z - eps, dark);
    box_between(mesh, v3(px0 + 0.02f, 0.48f, z - 0.02f), v3(px1 - 0.02f, 0.55f, z + 0.01f), dark);
    front_quad(mesh, -0.3f, 0.3f, 0.12f, 0.3f, z, flap);
}

// The cavity behind the glass: its lit back wall and the window's steel edge.
void build_window(MeshBuilder &mesh, Atlas &atlas)
{
    atlas_create(atlas, 128);
    mesh_begin(mesh, PROP_LIGHT);
    Material back = atlas_shaded(atlas, rgb255(235, 240, 250));
    Material edge = atlas_shaded(atlas, rgb255(150, 154, 160));
    // The lit back wall of the cavity, just in front of the cabinet's face.
    front_quad(mesh, WINDOW_X0, WINDOW_X1, WINDOW_Y0, WINDOW_Y1, FACE_Z - 0.001f, back);
    // The steel edge round the glass.
    const float t = 0.012f, z0 = FRONT_Z - 0.012f, z1 = FRONT_Z;
    box_between(mesh, v3(WINDOW_X0 - t, WINDOW_Y1 - t, z0), v3(WINDOW_X1 + t, WINDOW_Y1 + t, z1), edge);
    box_between(mesh, v3(WINDOW_X0 - t, WINDOW_Y0 - t, z0), v3(WINDOW_X1 + t, WINDOW_Y0 + t, z1), edge);
    box_between(mesh, v3(WINDOW_X0 - t, WINDOW_Y0, z0), v3(WINDOW_X0 + t, WINDOW_Y1, z1), edge);
    box_between(mesh, v3(WINDOW_X1 - t, WINDOW_Y0, z0), v3(WINDOW_X1 + t, WINDOW_Y1, z1), edge);
}

// Shelf number `row` (0 at the top) with its drinks: cans of one brand per shelf.
// The last shelf drawn also carries the glass pane, so the glass is drawn after
// everything behind it.
void build_shelf(MeshBuilder &mesh, Atlas &atlas, int row)
{
    static const Colour can_colours[SHELVES] = {rgb255(200, 30, 40),  rgb255(30, 90, 200),  rgb255(40, 170, 70),
                                                rgb255(240, 190, 30), rgb255(140, 60, 170), rgb255(235, 235, 235)};
    atlas_create(atlas, 256);
    mesh_begin(mesh, PROP_LIGHT);
    Material can = atlas_shaded(atlas, can_colours[row]);
    Material band = atlas_shaded(atlas, row == 5 ? rgb255(200, 30, 40) : rgb255(245, 245, 245));
    Material lid = atlas_shaded(atlas, rgb255(190, 194, 200));
    Material shelf = atlas_shaded(atlas, rgb255(120, 124, 130));
    float step = (WINDOW_Y1 - WINDOW_Y0) / SHELVES;
    float y = WINDOW_Y1 - (row + 1) * step;
    box_between(mesh, v3(WINDOW_X0, y, -0.36f), v3(WINDOW_X1, y + 0.012f, FACE_Z - 0.002f), shelf);
    const int cans = 5;
    for (int i = 0; i < cans; i++) {
        float x = WINDOW_X0 + (i + 0.5f) * (WINDOW_X1 - WINDOW_X0) / cans;
        V3 base = v3(x, y + 0.012f, -0.333f);
        mesh_cylinder(mesh, base, 0.032f, 0.0f, 0.04f, 14, can, lid);
        mesh_cylinder(mesh, base, 0.0322f, 0.04f, 0.07f, 14, band, lid);
        mesh_cylinder(mesh, base, 0.032f, 0.07f, 0.112f, 14, can, lid);
    }
    if (row == SHELVES - 1) {
        int gx, gy;
        Material glass = atlas_cell_region(atlas, gx, gy);
        // Clear glass with two pale reflection streaks.
        image_fill_rect(atlas.image, gx, gy, gx + ATLAS_CELL, gy + ATLAS_CELL, rgba(0.75f, 0.85f, 0.95f, 0.16f));
        for (int i = 0; i < ATLAS_CELL; i++) {
            for (int k = 0; k < 2; k++) {
                float x = gx + 10 + k * 20 + (ATLAS_CELL - i) * 0.4f;
                image_fill_box(atlas.image, x, static_cast<float>(gy + i), x + 6 - k * 3,
                               static_cast<float>(gy + i + 1), rgba(1, 1, 1, 0.25f));
            }
        }
        front_quad(mesh, WINDOW_X0, WINDOW_X1, WINDOW_Y0, WINDOW_Y1, FRONT_Z - 0.006f, glass);
    }
}

}  // namespace

bool write_prop_models(const std::string &dir, const FontFace &regular, const FontFace &bold)
{
    (void)regular;
    bool ok = true;
    MeshBuilder mesh;
    Atlas atlas;
    build_puck(mesh, atlas, bold);
    ok &= write_model(dir, "data/model/puck0", mesh, atlas);
    build_cabinet(mesh, atlas, bold);
    ok &= write_model(dir, "data/model/vending_machine1", mesh, atlas);
    build_window(mesh, atlas);
    ok &= write_model(dir, "data/model/vending_machine2", mesh, atlas);
    for (int row = 0; row < SHELVES; row++) {
        build_shelf(mesh, atlas, row);
        std::string stem = "data/model/option" + std::to_string(row + 1);
        ok &= write_model(dir, stem.c_str(), mesh, atlas);
    }
    return ok;
}
