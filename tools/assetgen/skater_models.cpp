// The skaters' fifteen body parts for each team. Each part is modelled about its
// segment's centre in the segment's own frame: the skater faces -z, its stick side
// is -x, and every part is sized to its segment's box (limbs 0.5 m long, the head a
// 0.25 m cube, the feet 0.375 m long).
#include <cmath>
#include <string>
#include <vector>

#include "tools/assetgen/models.h"

namespace {

// folder is the team's directory below data/model; the letter goes on the chest and the number on
// the back.
struct TeamLook {
    const char *folder;
    Colour jersey, stripe, pants, pantsStripe, helmet, glove, gloveTrim, sock;
    const char *crestLetter;
    const char *number;
};

const TeamLook team_looks[2] = {
    {"player1", rgb255(196, 22, 32), rgb255(245, 245, 240), rgb255(24, 24, 30), rgb255(196, 22, 32),
     rgb255(186, 20, 30), rgb255(190, 24, 34), rgb255(20, 20, 24), rgb255(196, 22, 32), "R", "17"},
    {"player2", rgb255(22, 62, 170), rgb255(245, 245, 240), rgb255(16, 24, 58), rgb255(235, 235, 235),
     rgb255(20, 56, 160), rgb255(24, 64, 172), rgb255(240, 240, 240), rgb255(22, 62, 170), "B", "88"},
};

// One set serves every part of a team, so a part's atlas also holds colours that the part does not
// use.
struct SkaterMaterials {
    Material jersey, stripe, pants, pantsStripe, helmet, skin, glove, gloveTrim, sock, boot, bootCollar;
    Material steel, holder, eye, visor, crest, number;
};

const V3 SKATER_LIGHT = {0.35f, 1.0f, -0.55f};
constexpr int AROUND = 16;

// Paints one square atlas cell with lettering, either inside a ring or with a dark outline. The
// shade is multiplied into the pixels here because these cells are painted directly and not made
// by atlas_shaded.
void paint_decal(Atlas &atlas, int x, int y, const Colour &cloth, float shade, const FontFace &bold, const char *text,
                 bool ring)
{
    // Only the alpha is cleared. The colour stays that of the shaded cloth, so texture filtering
    // at the edge of the lettering mixes towards cloth and not towards black.
    Colour bg = colour_scale(cloth, shade);
    bg.a = 0.0f;
    image_fill_rect(atlas.image, x, y, x + ATLAS_CELL, y + ATLAS_CELL, bg);
    Colour white = colour_scale(rgb(0.97f, 0.97f, 0.95f), shade);
    float cx = x + ATLAS_CELL * 0.5f, cy = y + ATLAS_CELL * 0.5f;
    if (ring) {
        // The smaller disc covers the middle of the larger one, leaving a white ring 27 - 23 = 4
        // pixels wide with opaque cloth inside it. The text must come last.
        image_fill_disc(atlas.image, cx, cy, 27, white);
        image_fill_disc(atlas.image, cx, cy, 23, colour_scale(cloth, shade));
        text_draw_centred(atlas.image, bold, text, cx, cy, 26, white);
    } else {
        Colour dark = colour_scale(rgb(0.05f, 0.05f, 0.08f), shade);
        // Eight dark copies, 0.785 radians or about 45 degrees apart and shifted by 1.5 pixels,
        // form an outline once the white text covers their middle.
        for (int k = 0; k < 8; k++)
            text_draw_centred(atlas.image, bold, text, cx + 1.5f * std::cos(k * 0.785f),
                              cy + 1.5f * std::sin(k * 0.785f), 34, dark);
        text_draw_centred(atlas.image, bold, text, cx, cy, 34, white);
    }
}

// Starts the atlas afresh and fills in every material. build_body_part runs it before any geometry
// is made, since the part builders need the finished materials.
void make_skater_atlas(Atlas &atlas, SkaterMaterials &m, const TeamLook &look, const FontFace &bold)
{
    atlas_create(atlas, 256);
    m.jersey = atlas_shaded(atlas, look.jersey);
    m.stripe = atlas_shaded(atlas, look.stripe);
    m.pants = atlas_shaded(atlas, look.pants);
    m.pantsStripe = atlas_shaded(atlas, look.pantsStripe);
    m.helmet = atlas_shaded(atlas, look.helmet);
    m.skin = atlas_shaded(atlas, rgb255(232, 184, 150));
    m.glove = atlas_shaded(atlas, look.glove);
    m.gloveTrim = atlas_shaded(atlas, look.gloveTrim);
    m.sock = atlas_shaded(atlas, look.sock);
    m.boot = atlas_shaded(atlas, rgb255(26, 26, 30));
    m.bootCollar = atlas_shaded(atlas, rgb255(150, 150, 155));
    m.steel = atlas_shaded(atlas, rgb255(205, 210, 218));
    m.holder = atlas_shaded(atlas, rgb255(236, 236, 232));
    // The eyes and the mouth share the boot's dark cell, so changing the boot colour changes the
    // face too.
    m.eye = m.boot;
    // The low alpha makes the visor see-through, so it has to be drawn after the face.
    m.visor = atlas_shaded(atlas, rgba(0.55f, 0.7f, 0.8f, 0.35f));
    // An empty mesh, needed only to ask how bright a surface is under the skaters' light: facing
    // -z for the crest and +z for the number. The whole decal gets that one brightness, although
    // the chest beneath it is curved.
    MeshBuilder probe;
    mesh_begin(probe, SKATER_LIGHT);
    int x, y;
    // x and y receive the corner of the new cell and are reused for the next one, so each cell
    // must be painted before another is requested.
    m.crest = atlas_cell_region(atlas, x, y);
    paint_decal(atlas, x, y, look.jersey, shade_factor(mesh_brightness(probe, v3(0, 0, -1))), bold, look.crestLetter,
                true);
    m.number = atlas_cell_region(atlas, x, y);
    paint_decal(atlas, x, y, look.jersey, shade_factor(mesh_brightness(probe, v3(0, 0, 1))), bold, look.number, false);
}

// A decal laid on a loft's front (side -1, facing -z) or back (side +1).
void add_decal(MeshBuilder &mesh, const std::vector<Ring> &rings, float x0, float x1, float y0, float y1, float side,
               const Material &m)
{
    // The decal is split into 6 by 6 quads so that it bends with the cloth; a single quad would
    // cut through the curved chest or stand away from it.
    const int steps = 6;
    auto point = [&](int i, int j) {
        float x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * j / steps;
        // Lifted 4 mm off the cloth so the two surfaces do not fight for the same depth. The same
        // offset serves front and back with its sign changed, so this suits a loft that is alike
        // on both sides.
        float z = side * (loft_surface_offset(rings.data(), static_cast<int>(rings.size()), x, y) + 0.004f);
        return v3(x, y, z);
    };
    for (int i = 0; i < steps; i++)
        for (int j = 0; j < steps; j++) {
            // s and t cover the whole cell across the grid, each quad taking one sixth of it.
            float s0 = static_cast<float>(i) / steps, s1 = static_cast<float>(i + 1) / steps;
            float t0 = static_cast<float>(j) / steps, t1 = static_cast<float>(j + 1) / steps;
            if (side < 0) {
                // Seen from the front, +x is on the viewer's left: s grows towards -x.
                V3 q[4] = {point(steps - i, j + 1), point(steps - i - 1, j + 1), point(steps - i - 1, j),
                           point(steps - i, j)};
                // Corners run from the viewer's top left clockwise, and these coordinates follow
                // the same order. In the first column the x index goes from 6 to 5 while s goes
                // from 0 to 1/6, so the text reads the right way round.
                float st[8] = {s0, t1, s1, t1, s1, t0, s0, t0};
                mesh_quad(mesh, q, m, st);
            } else {
                V3 q[4] = {point(i, j + 1), point(i + 1, j + 1), point(i + 1, j), point(i, j)};
                float st[8] = {s0, t1, s1, t1, s1, t0, s0, t0};
                mesh_quad(mesh, q, m, st);
            }
        }
}

// bands needs one material for each gap between neighbouring rings, one fewer than the rings. The
// list's length is not passed on, so a ring added to a part needs a band added at the same place.
void loft(MeshBuilder &mesh, const std::vector<Ring> &rings, const std::vector<const Material *> &bands)
{
    mesh_loft_banded(mesh, rings.data(), static_cast<int>(rings.size()), AROUND, bands.data());
}

void loft(MeshBuilder &mesh, const std::vector<Ring> &rings, const Material &m)
{
    mesh_loft(mesh, rings.data(), static_cast<int>(rings.size()), AROUND, m);
}

// The arguments are not in the order of Ring's fields: e comes before cx and cz here, so that most
// rings can leave both offsets out.
Ring ring(float y, float hx, float hz, float e = 2.6f, float cx = 0.0f, float cz = 0.0f)
{
    return Ring{y, hx, hz, cx, cz, e};
}

void build_waist(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // Hockey pants' upper part, with a belt line at the top.
    std::vector<Ring> r = {ring(-0.17f, 0, 0),
                           ring(-0.16f, 0.17f, 0.1f, 3),
                           ring(-0.13f, 0.215f, 0.135f, 3),
                           ring(-0.04f, 0.225f, 0.142f, 3),
                           ring(0.06f, 0.215f, 0.132f, 3),
                           ring(0.09f, 0.21f, 0.128f, 3),
                           ring(0.12f, 0.195f, 0.118f, 3),
                           ring(0.14f, 0.15f, 0.09f, 3),
                           ring(0.145f, 0, 0)};
    // Nine rings and eight bands. Entry 4 covers the gap from ring 4 to ring 5, so the belt runs
    // from y 0.06 to 0.09. The first and last rings have zero size, which closes the shape at both
    // ends.
    loft(mesh, r, {&m.pants, &m.pants, &m.pants, &m.pants, &m.pantsStripe, &m.pants, &m.pants, &m.pants});
}

// The chest's centre rests 0.375 above the waist's, so its lower end is at 0.035 in the waist's
// frame while the waist reaches 0.145. That 0.11 m overlap hides the joint.
void build_chest(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // Jersey over shoulder pads, its hem hanging over the pants, a stripe above it.
    std::vector<Ring> r = {ring(-0.34f, 0, 0),           ring(-0.335f, 0.195f, 0.12f), ring(-0.3f, 0.195f, 0.12f),
                           ring(-0.24f, 0.186f, 0.116f), ring(-0.2f, 0.182f, 0.116f),  ring(-0.1f, 0.178f, 0.12f),
                           ring(0.05f, 0.18f, 0.13f),    ring(0.16f, 0.2f, 0.132f),    ring(0.22f, 0.2f, 0.124f),
                           ring(0.255f, 0.17f, 0.104f),  ring(0.275f, 0.1f, 0.07f),    ring(0.28f, 0, 0)};
    // Entry 2 is the stripe, from y -0.3 to -0.24.
    loft(mesh, r,
         {&m.jersey, &m.jersey, &m.stripe, &m.jersey, &m.jersey, &m.jersey, &m.jersey, &m.jersey, &m.jersey, &m.jersey,
          &m.jersey});
    // Added after the jersey, because the clear parts of the decals must show cloth that is
    // already drawn. Both use the jersey's own rings to find its surface, and both are square like
    // their atlas cells (0.22 m and 0.24 m), so the lettering is not stretched. They must stay
    // inside the chest's outline, whose half-width here is at least 0.178 m.
    add_decal(mesh, r, -0.11f, 0.11f, -0.09f, 0.13f, -1.0f, m.crest);
    add_decal(mesh, r, -0.12f, 0.12f, -0.14f, 0.1f, 1.0f, m.number);
}

void build_head(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // The neck reaches 0.17 below the head's centre. With the head resting 0.375 above the chest's
    // centre, that is 0.205 in the chest's frame, well inside its top at 0.28.
    mesh_cylinder(mesh, v3(0, 0, 0.005f), 0.05f, -0.17f, -0.05f, 12, m.skin, m.skin);
    mesh_ellipsoid(mesh, v3(0, -0.01f, 0), v3(0.083f, 0.108f, 0.095f), AROUND, 10, m.skin);
    mesh_ellipsoid(mesh, v3(0, -0.012f, -0.093f), v3(0.014f, 0.024f, 0.02f), 8, 6, m.skin);  // nose
    // The head is built unmirrored, so this loop makes both halves itself.
    for (float side : {-1.0f, 1.0f}) {
        mesh_ellipsoid(mesh, v3(side * 0.032f, 0.018f, -0.083f), v3(0.013f, 0.01f, 0.008f), 8, 5, m.eye);
        mesh_ellipsoid(mesh, v3(side * 0.086f, -0.005f, 0.005f), v3(0.018f, 0.026f, 0.02f), 8, 5, m.skin);  // ears
        // Reaches x 0.118, beyond the ear's 0.104, so the ear sits inside the guard.
        mesh_ellipsoid(mesh, v3(side * 0.09f, 0.005f, 0.0f), v3(0.028f, 0.05f, 0.055f), 10, 6, m.helmet);  // ear guards
    }
    mesh_ellipsoid(mesh, v3(0, -0.062f, -0.072f), v3(0.022f, 0.006f, 0.006f), 8, 4, m.eye);  // mouth
    // Helmet shell over the top and back of the head.
    std::vector<Ring> shell = {
        ring(-0.03f, 0.1f, 0.118f, 2.4f, 0, 0.018f),  ring(0.0f, 0.104f, 0.122f, 2.4f, 0, 0.012f),
        ring(0.05f, 0.103f, 0.122f, 2.4f, 0, 0.008f), ring(0.09f, 0.09f, 0.108f, 2.4f, 0, 0.006f),
        ring(0.115f, 0.065f, 0.08f, 2.4f, 0, 0.006f), ring(0.13f, 0.03f, 0.04f, 2.2f, 0, 0.006f),
        ring(0.134f, 0, 0, 2.2f, 0, 0.006f)};
    loft(mesh, shell, m.helmet);
    // Tinted half visor in front of the eyes, seen from both sides.
    const int steps = 8;
    // Eight quads of 0.3 radians follow an arc from -1.2 to 1.2, where angle 0 is straight ahead
    // at -z. At the middle the arc is at z -0.112, in front of the eyes' -0.091, and its height
    // from -0.005 to 0.045 covers them.
    for (int i = 0; i < steps; i++) {
        float a0 = -1.2f + 2.4f * i / steps, a1 = -1.2f + 2.4f * (i + 1) / steps;
        V3 p0 = v3(std::sin(a0) * 0.108f, 0, -std::cos(a0) * 0.112f),
           p1 = v3(std::sin(a1) * 0.108f, 0, -std::cos(a1) * 0.112f);
        V3 q[4] = {p1 + v3(0, 0.045f, 0), p0 + v3(0, 0.045f, 0), p0 + v3(0, -0.005f, 0), p1 + v3(0, -0.005f, 0)};
        // A one-sided quad would vanish when the visor is seen from inside or from behind its
        // curve.
        mesh_quad_two_sided(mesh, q, m.visor, nullptr);
    }
}

void build_bicep(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // The sleeve runs past its 0.5 m segment at both ends. At rest its lower end is at 0.0425
    // above the waist's centre and the forearm's top at 0.0875, so the elbow has 4.5 cm of overlap
    // and shows no gap.
    std::vector<Ring> r = {ring(-0.27f, 0, 0, 2.2f),
                           ring(-0.26f, 0.052f, 0.054f, 2.2f),
                           ring(-0.2f, 0.06f, 0.062f, 2.2f),
                           ring(0.0f, 0.068f, 0.07f, 2.2f),
                           ring(0.17f, 0.076f, 0.078f, 2.2f, -0.005f),
                           ring(0.24f, 0.07f, 0.074f, 2.2f, -0.005f),
                           ring(0.27f, 0.04f, 0.045f, 2.2f, -0.005f),
                           ring(0.275f, 0, 0, 2.2f, -0.005f)};
    loft(mesh, r, m.jersey);
}

void build_forearm(MeshBuilder &mesh, const SkaterMaterials &m)
{
    std::vector<Ring> r = {
        ring(-0.2f, 0, 0, 2.2f),           ring(-0.19f, 0.05f, 0.052f, 2.2f), ring(-0.05f, 0.054f, 0.056f, 2.2f),
        ring(0.06f, 0.058f, 0.06f, 2.2f),  ring(0.1f, 0.059f, 0.061f, 2.2f),  ring(0.12f, 0.06f, 0.062f, 2.2f),
        ring(0.16f, 0.061f, 0.063f, 2.2f), ring(0.25f, 0.06f, 0.062f, 2.2f),  ring(0.27f, 0.035f, 0.04f, 2.2f),
        ring(0.275f, 0, 0, 2.2f)};
    // Entries 3 and 5 are the stripes, from y 0.06 to 0.1 and from 0.12 to 0.16, with a narrow
    // jersey band between them.
    loft(mesh, r, {&m.jersey, &m.jersey, &m.jersey, &m.stripe, &m.jersey, &m.stripe, &m.jersey, &m.jersey, &m.jersey});
    // The glove's long cuff over the wrist.
    std::vector<Ring> cuff = {ring(-0.29f, 0, 0, 3),          ring(-0.285f, 0.06f, 0.066f, 3),
                              ring(-0.2f, 0.066f, 0.072f, 3), ring(-0.14f, 0.062f, 0.068f, 3),
                              ring(-0.12f, 0.05f, 0.055f, 3), ring(-0.118f, 0, 0, 3)};
    loft(mesh, cuff, {&m.glove, &m.gloveTrim, &m.glove, &m.glove, &m.glove});
}

void build_hand(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // Padded glove: back of the hand and rolled fingers, thumb on the inner side.
    std::vector<Ring> r = {ring(-0.115f, 0, 0, 3),
                           ring(-0.11f, 0.04f, 0.045f, 3, 0, -0.005f),
                           ring(-0.08f, 0.056f, 0.062f, 3.2f, 0, -0.008f),
                           ring(-0.04f, 0.06f, 0.066f, 3.2f, 0, -0.008f),
                           ring(-0.02f, 0.061f, 0.067f, 3.2f, 0, -0.006f),
                           ring(0.0f, 0.061f, 0.067f, 3.2f, 0, -0.004f),
                           ring(0.035f, 0.056f, 0.06f, 3),
                           ring(0.04f, 0, 0, 3)};
    // The two trim bands lie at y -0.08 to -0.04 and -0.02 to 0.
    loft(mesh, r, {&m.glove, &m.glove, &m.gloveTrim, &m.glove, &m.gloveTrim, &m.glove, &m.glove});
    // The thumb is at +x, which is the inner side for the hand on the -x side. The mirrored build
    // moves it to -x for the other hand.
    mesh_ellipsoid(mesh, v3(0.05f, -0.05f, -0.03f), v3(0.022f, 0.04f, 0.022f), 10, 6, m.glove);
}

void build_thigh(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // Pants leg with a stripe at its hem, the sock below it.
    std::vector<Ring> pants = {ring(-0.085f, 0, 0),
                               ring(-0.08f, 0.1f, 0.108f),
                               ring(-0.05f, 0.11f, 0.118f),
                               ring(-0.02f, 0.112f, 0.12f),
                               ring(0.1f, 0.118f, 0.124f),
                               ring(0.27f, 0.12f, 0.126f),
                               ring(0.3f, 0, 0)};
    // Entry 1 puts the stripe from y -0.08 to -0.05, just above the hem.
    loft(mesh, pants, {&m.pants, &m.pantsStripe, &m.pants, &m.pants, &m.pants, &m.pants});
    // The sock's top at -0.05 is above the hem at -0.085 and narrower than the trouser leg, so its
    // end stays hidden inside.
    std::vector<Ring> sock = {ring(-0.275f, 0, 0, 2.2f), ring(-0.27f, 0.072f, 0.082f, 2.2f, 0, -0.01f),
                              ring(-0.2f, 0.078f, 0.085f, 2.2f, 0, -0.008f), ring(-0.06f, 0.088f, 0.092f, 2.2f),
                              ring(-0.05f, 0, 0, 2.2f)};
    loft(mesh, sock, m.sock);
}

void build_calf(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // Sock over the shin guard, with two stripes below the knee.
    std::vector<Ring> r = {ring(-0.265f, 0, 0, 2.2f),
                           ring(-0.26f, 0.06f, 0.065f, 2.2f),
                           ring(-0.18f, 0.064f, 0.07f, 2.2f, 0, -0.006f),
                           ring(-0.02f, 0.074f, 0.082f, 2.2f, 0, -0.012f),
                           ring(0.04f, 0.076f, 0.085f, 2.2f, 0, -0.014f),
                           ring(0.08f, 0.077f, 0.086f, 2.2f, 0, -0.014f),
                           ring(0.12f, 0.078f, 0.087f, 2.2f, 0, -0.014f),
                           ring(0.16f, 0.078f, 0.088f, 2.2f, 0, -0.014f),
                           ring(0.25f, 0.078f, 0.09f, 2.2f, 0, -0.016f),
                           ring(0.27f, 0.04f, 0.05f, 2.2f, 0, -0.01f),
                           ring(0.275f, 0, 0, 2.2f, 0, -0.01f)};
    // Stripes at entries 3 and 5 cover y -0.02 to 0.04 and 0.08 to 0.12.
    loft(mesh, r, {&m.sock, &m.sock, &m.sock, &m.stripe, &m.sock, &m.stripe, &m.sock, &m.sock, &m.sock, &m.sock});
}

void build_foot(MeshBuilder &mesh, const SkaterMaterials &m)
{
    // Boot along the foot: the loft's axis runs from the heel (+z) to the toe (-z).
    mesh_set_transform(mesh, v3(0, 0, 0), v3(1, 0, 0), v3(0, 0, -1), v3(0, 1, 0));
    std::vector<Ring> boot = {ring(-0.135f, 0, 0, 3, 0, 0.05f),         ring(-0.13f, 0.036f, 0.05f, 3, 0, 0.05f),
                              ring(-0.1f, 0.05f, 0.062f, 3, 0, 0.05f),  ring(0.0f, 0.055f, 0.055f, 3, 0, 0.042f),
                              ring(0.08f, 0.05f, 0.042f, 3, 0, 0.032f), ring(0.14f, 0.042f, 0.032f, 3, 0, 0.026f),
                              ring(0.17f, 0.026f, 0.02f, 3, 0, 0.02f),  ring(0.176f, 0, 0, 3, 0, 0.02f)};
    loft(mesh, boot, m.boot);
    // The cuff and the blade are given in the segment's own frame; with the boot's transform still
    // set they would lie along the foot.
    mesh_reset_transform(mesh);
    // Ankle cuff with its padded collar.
    std::vector<Ring> cuff = {ring(0.0f, 0, 0, 3, 0, 0.055f),
                              ring(0.005f, 0.054f, 0.066f, 3, 0, 0.055f),
                              ring(0.12f, 0.058f, 0.07f, 3, 0, 0.05f),
                              ring(0.15f, 0.06f, 0.072f, 3, 0, 0.05f),
                              ring(0.175f, 0.06f, 0.072f, 3, 0, 0.055f),
                              ring(0.18f, 0, 0, 3, 0, 0.055f)};
    loft(mesh, cuff, {&m.boot, &m.boot, &m.bootCollar, &m.bootCollar, &m.bootCollar});
    // The holder reaches down to -0.047 and the steel up to -0.0455, so they overlap by 1.5 mm.
    // The steel's underside at -0.0625 is the lowest point of the skater and decides how high the
    // waist must stand.
    mesh_box(mesh, v3(0, -0.027f, -0.005f), v3(0.012f, 0.02f, 0.14f), m.holder);
    mesh_box(mesh, v3(0, -0.054f, -0.005f), v3(0.004f, 0.0085f, 0.16f), m.steel);
}

// All part builders share this signature so that body_parts can list them. Each adds to a mesh
// that has already been begun.
typedef void (*PartBuilder)(MeshBuilder &, const SkaterMaterials &);

struct BodyPart {
    const char *stem;
    PartBuilder build;
    bool secondSide;  // built mirrored: the +x side
};

// The position in this table is the part number that callers pass, so the order must not change.
// Paired limbs use one builder twice, modelled for the -x side. Only the chest carries lettering,
// and it is not mirrored, so no text comes out reversed.
const BodyPart body_parts[15] = {
    {"waist", build_waist, false},  {"chest", build_chest, false},      {"head", build_head, false},
    {"bicep1", build_bicep, false}, {"forearm1", build_forearm, false}, {"hand1", build_hand, false},
    {"bicep2", build_bicep, true},  {"forearm2", build_forearm, true},  {"hand2", build_hand, true},
    {"thigh1", build_thigh, false}, {"calf1", build_calf, false},       {"foot1", build_foot, false},
    {"thigh2", build_thigh, true},  {"calf2", build_calf, true},        {"foot2", build_foot, true},
};

}  // namespace

// Fills the caller's mesh and atlas for one part, and returns false when the mesh ran out of room.
// part must be 0 to 14 and is used as an index directly.
bool build_body_part(MeshBuilder &mesh, Atlas &atlas, int team, int part, const FontFace &bold)
{
    SkaterMaterials m;
    // The mask keeps the index within the two teams: 0 and 1 stay as they are, and 2 would give
    // team 0 again.
    make_skater_atlas(atlas, m, team_looks[team & 1], bold);
    mesh_begin(mesh, SKATER_LIGHT);
    const BodyPart &p = body_parts[part];
    // The +x side is the mirror image of the stick side.
    mesh.mirrorX = p.secondSide;
    p.build(mesh, m);
    return !mesh.overflow;
}

// The result points to a string literal, so it stays valid and is not the caller's to free.
const char *body_part_stem(int part) { return body_parts[part].stem; }

bool write_skater_models(const std::string &dir, const FontFace &regular, const FontFace &bold)
{
    (void)regular;
    // Turns false on the first failure and stays so, but the loops go on: the remaining parts of
    // the thirty are still built and written.
    bool ok = true;
    for (int team = 0; team < 2; team++)
        for (int part = 0; part < 15; part++) {
            // A fresh mesh and atlas for each part, so nothing such as the mirror or overflow flag
            // carries over to the next.
            MeshBuilder mesh;
            Atlas atlas;
            ok &= build_body_part(mesh, atlas, team, part, bold);
            std::string stem = std::string("data/model/") + team_looks[team].folder + "/" + body_parts[part].stem;
            // Runs even when the part overflowed; the false result is already recorded in ok.
            ok &= write_model(dir, stem.c_str(), mesh, atlas);
        }
    return ok;
}
