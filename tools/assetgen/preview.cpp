// Renders the generated models the way the game places them, with a small software
// rasteriser, so a person can check the art without starting the game:
//   rink_asset_preview <run directory> <picture.png> <view>
// Views: "rink" (the arena from the stands), "ice" (from a skater's height),
// "skaters" (both teams from the front, side and back), "props" (puck, vending
// machine and its options).
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/mesh_builder.h"

namespace {

struct Texture {
    int w, h;
    std::vector<uint8_t> rgba;  // top row first
};

// A value i in tri names the point whose five floats start at v[i * 5]. ok turns true only when
// the geometry file opened and the texture loaded, and draw_model skips a model without it.
struct Model {
    std::vector<float> v;  // 5 floats per point: x, y, z, u, v
    std::vector<int> tri;
    Texture tex;
    bool ok;
};

// Numbers in the model files are big-endian. Putting them together with shifts gives the same
// value on any host: the bytes 00 00 01 02 become 258.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
// The bits are copied with memcpy because reading the integer through a float pointer would break
// the language's aliasing rules.
float bef(const uint8_t *p)
{
    uint32_t b = be32(p);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

bool load_texture(Texture &t, const std::string &path)
{
    int n;
    // The 4 makes the loader return four bytes a pixel whatever the file holds; n receives the
    // file's own channel count and is not needed. The buffer belongs to the loader, so it is
    // copied and then freed.
    unsigned char *d = stbi_load(path.c_str(), &t.w, &t.h, &n, 4);
    if (!d)
        return false;
    t.rgba.assign(d, d + static_cast<size_t>(t.w) * t.h * 4);
    stbi_image_free(d);
    return true;
}

// Reads the whole file into memory, then walks it with a byte offset, because records of varying
// length mean the later fields have no fixed place. A file that cannot be opened gives an empty
// model with ok false.
Model load_model(const std::string &stem)
{
    Model m;
    m.ok = false;
    FILE *f = std::fopen((stem + ".bgeo").c_str(), "rb");
    if (!f)
        return m;
    std::vector<uint8_t> b;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + got);
    std::fclose(f);
    // The point count is at byte 9 and the first of three attribute records at byte 41. Each
    // record is a 16-bit length, that many bytes and 18 more, so a length of 1 takes 21 bytes in
    // all.
    size_t at = 9;
    int points = static_cast<int>(be32(&b[at]));
    at = 41;
    for (int a = 0; a < 3; a++)
        at += 2 + be16(&b[at]) + 2 + 16;
    // A point takes 52 bytes. Only the position at its start and the texture coordinates at bytes
    // 28 and 32 are kept.
    for (int p = 0; p < points; p++, at += 52) {
        const float vals[5] = {bef(&b[at]), bef(&b[at + 4]), bef(&b[at + 8]), bef(&b[at + 28]), bef(&b[at + 32])};
        m.v.insert(m.v.end(), vals, vals + 5);
    }
    // One more record with a counted length comes before the 16-bit triangle count; it has 14
    // bytes after the counted part, not 18.
    at += 2 + be16(&b[at]) + 2 + 12;
    int tris = static_cast<int>(be16(&b[at]));
    at += 6;
    // A triangle takes 15 bytes, with its three 16-bit point numbers starting at byte 5.
    for (int t = 0; t < tris; t++, at += 15)
        for (int k = 0; k < 3; k++)
            m.tri.push_back(static_cast<int>(be16(&b[at + 5 + k * 2])));
    m.ok = load_texture(m.tex, stem + ".png");
    return m;
}

struct Camera {
    V3 pos, right, up, back;
    float fov;  // horizontal half-width at distance 1
};

// back points from the target to the eye, so everything in view has a negative z in camera space.
// The line of sight must not be vertical, or the cross product with world up is zero and right has
// no direction. up needs no normalising, being the cross product of two perpendicular unit
// vectors.
Camera look_at(V3 pos, V3 target, float fov)
{
    Camera c;
    c.pos = pos;
    c.back = normalise(pos - target);
    c.right = normalise(cross(v3(0, 1, 0), c.back));
    c.up = cross(c.back, c.right);
    c.fov = fov;
    return c;
}

// Both buffers run row by row from the top left. depth holds the distance along the line of sight,
// so a smaller value is nearer.
struct Frame {
    int w, h;
    std::vector<float> colour;  // rgb
    std::vector<float> depth;
    Camera cam;
};

struct Vtx {
    V3 c;  // camera space
    float u, v;
};

// Bilinear lookup. Coordinates outside 0 to 1 repeat the texture, but the four neighbours are
// clamped at its edges and do not wrap round. v grows upwards while rows are stored top first,
// hence 1 - v.
Colour sample(const Texture &t, float u, float v)
{
    u -= std::floor(u);
    v -= std::floor(v);
    // Texel centres lie at half positions, so with a width of 4, u = 0.5 gives x = 1.5 and mixes
    // columns 1 and 2 equally.
    float x = u * t.w - 0.5f, y = (1.0f - v) * t.h - 0.5f;
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    float acc[4] = {0, 0, 0, 0};
    // Bit 0 of k picks the left or right column and bit 1 the upper or lower row; the four weights
    // add up to 1.
    for (int k = 0; k < 4; k++) {
        int xx = std::min(t.w - 1, std::max(0, x0 + (k & 1))), yy = std::min(t.h - 1, std::max(0, y0 + (k >> 1)));
        float wgt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        const uint8_t *p = &t.rgba[(static_cast<size_t>(yy) * t.w + xx) * 4];
        for (int c = 0; c < 4; c++)
            acc[c] += wgt * p[c] / 255.0f;
    }
    return Colour{acc[0], acc[1], acc[2], acc[3]};
}

// Draws one camera-space triangle: clip, project, then test and blend each pixel. Without a
// texture every pixel gets the flat colour. Translucent pixels blend with what is already in the
// frame, so they must be drawn after the things behind them.
void raster(Frame &fb, const Vtx *in, const Texture *tex, Colour flat)
{
    const float near = 0.05f;
    // Clip against the near plane.
    Vtx poly[4];
    // Walks the three edges, keeping corners in front of the plane and adding a point where an
    // edge crosses it. One plane cuts a triangle to at most four corners, which is the size of
    // poly.
    int n = 0;
    for (int i = 0; i < 3; i++) {
        const Vtx &a = in[i], &b = in[(i + 1) % 3];
        bool ain = a.c.z < -near, bin = b.c.z < -near;
        if (ain)
            poly[n++] = a;
        if (ain != bin) {
            // With a at z -1.05 and b at 0.95, t is 1.0 / 2.0 = 0.5. The ends lie on different
            // sides of the plane, so the divisor is never zero.
            float t = (-near - a.c.z) / (b.c.z - a.c.z);
            poly[n++] = Vtx{a.c + (b.c - a.c) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
        }
    }
    if (n < 3)
        return;
    float sx[4], sy[4], iw[4];
    float aspect = static_cast<float>(fb.h) / fb.w;
    for (int i = 0; i < n; i++) {
        // Clipping has left w at 0.05 or more, give or take rounding, so the divisions below are
        // well defined.
        float w = -poly[i].c.z;
        iw[i] = 1.0f / w;
        // fov is the half-width seen at distance 1: in a 1024 wide frame with fov 0.9, a point at
        // x = 0.9 and w = 1 lands on the right edge, 1024. Scaling the height by the aspect keeps
        // pixels square, and y is flipped because rows run downwards.
        sx[i] = fb.w * 0.5f * (1.0f + poly[i].c.x / (w * fb.cam.fov));
        sy[i] = fb.h * 0.5f * (1.0f - poly[i].c.y / (w * fb.cam.fov * aspect));
    }
    // The clipped polygon is convex, so a fan from corner 0 covers it: one triangle for three
    // corners, two for four.
    for (int k = 1; k + 1 < n; k++) {
        int a = 0, b = k, c = k + 1;
        // Twice the signed area. Rows run downwards, so front faces are clockwise on screen and
        // come out positive. Rejecting zero as well keeps the weights below from dividing by it.
        float area = (sx[b] - sx[a]) * (sy[c] - sy[a]) - (sx[c] - sx[a]) * (sy[b] - sy[a]);
        if (area <= 0)
            continue;  // counter-clockwise on screen: a back face
        int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[a], sx[b], sx[c]}))));
        int x1 = std::min(fb.w - 1, static_cast<int>(std::ceil(std::max({sx[a], sx[b], sx[c]}))));
        int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[a], sy[b], sy[c]}))));
        int y1 = std::min(fb.h - 1, static_cast<int>(std::ceil(std::max({sy[a], sy[b], sy[c]}))));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                float px = x + 0.5f, py = y + 0.5f;
                // Each weight is the area opposite its corner as a share of the whole; a negative
                // one means the pixel centre lies outside.
                float w0 = ((sx[b] - px) * (sy[c] - py) - (sx[c] - px) * (sy[b] - py)) / area;
                float w1 = ((sx[c] - px) * (sy[a] - py) - (sx[a] - px) * (sy[c] - py)) / area;
                float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                // 1 / w changes linearly across the screen but w does not, so the reciprocals are
                // interpolated and then inverted. Halfway between corners at w 1 and 3, inv is
                // 0.667 and the depth 1.5, not 2; a u running from 0 to 1 there is 0.25.
                float inv = w0 * iw[a] + w1 * iw[b] + w2 * iw[c];
                float depth = 1.0f / inv;
                size_t idx = static_cast<size_t>(y) * fb.w + x;
                // Equal depth passes, so of two surfaces at the same distance the later one drawn
                // wins.
                if (depth > fb.depth[idx])
                    continue;
                Colour col = flat;
                if (tex) {
                    float u = (w0 * poly[a].u * iw[a] + w1 * poly[b].u * iw[b] + w2 * poly[c].u * iw[c]) / inv;
                    float v = (w0 * poly[a].v * iw[a] + w1 * poly[b].v * iw[b] + w2 * poly[c].v * iw[c]) / inv;
                    col = sample(*tex, u, v);
                }
                // A clear texel leaves the depth alone too; otherwise the empty part of a decal
                // would hide things drawn later behind it.
                if (col.a <= 0.002f)
                    continue;
                float *dst = &fb.colour[idx * 3];
                dst[0] = dst[0] * (1 - col.a) + col.r * col.a;
                dst[1] = dst[1] * (1 - col.a) + col.g * col.a;
                dst[2] = dst[2] * (1 - col.a) + col.b * col.a;
                fb.depth[idx] = depth;
            }
    }
}

// Model space to world: a frame of three axes (columns) and a position.
struct Place {
    V3 pos, ax, ay, az;
};

Place place_at(V3 pos) { return Place{pos, v3(1, 0, 0), v3(0, 1, 0), v3(0, 0, 1)}; }
// Half a turn about the vertical. Negating two axes keeps the frame right-handed, so triangles
// keep their winding and are not culled as back faces.
Place place_turned(V3 pos) { return Place{pos, v3(-1, 0, 0), v3(0, 1, 0), v3(0, 0, -1)}; }

Vtx to_camera(const Frame &fb, V3 world, float u, float v)
{
    V3 d = world - fb.cam.pos;
    return Vtx{v3(dot(d, fb.cam.right), dot(d, fb.cam.up), dot(d, fb.cam.back)), u, v};
}

// A model that did not load is left out silently, so the rest of the picture can still be checked.
void draw_model(Frame &fb, const Model &m, const Place &p)
{
    if (!m.ok)
        return;
    for (size_t t = 0; t + 2 < m.tri.size(); t += 3) {
        Vtx tri[3];
        for (int k = 0; k < 3; k++) {
            const float *q = &m.v[static_cast<size_t>(m.tri[t + k]) * 5];
            V3 w = p.pos + p.ax * q[0] + p.ay * q[1] + p.az * q[2];
            tri[k] = to_camera(fb, w, q[3], q[4]);
        }
        raster(fb, tri, &m.tex, Colour{1, 1, 1, 1});
    }
}

void draw_flat_triangles(Frame &fb, const MeshBuilder &mesh, Colour c)
{
    for (const BgeoTriangle &t : mesh.triangles) {
        Vtx tri[3];
        for (int k = 0; k < 3; k++) {
            const float *q = mesh.points[t.index[k]].position;
            tri[k] = to_camera(fb, v3(q[0], q[1], q[2]), 0, 0);
        }
        raster(fb, tri, nullptr, c);
    }
}

void draw_goals(Frame &fb)
{
    // The first eight points belong to the goal near z = 0 and the last eight to the one near z =
    // 61; bars pairs them up by index.
    const float W = 30, L = 61;
    const V3 pts[16] = {{W / 2 + 1.2f, 0, 4},           {W / 2 - 1.2f, 0, 4},        {W / 2 - 1.2f, 0, 3},
                        {W / 2 + 1.2f, 0, 3},           {W / 2 + 1.2f, 1.2f, 4},     {W / 2 - 1.2f, 1.2f, 4},
                        {W / 2 - 1.2f, 1.2f, 3.25f},    {W / 2 + 1.2f, 1.2f, 3.25f}, {W / 2 - 1.2f, 0, L - 4},
                        {W / 2 + 1.2f, 0, L - 4},       {W / 2 + 1.2f, 0, L - 3},    {W / 2 - 1.2f, 0, L - 3},
                        {W / 2 - 1.2f, 1.2f, L - 4},    {W / 2 + 1.2f, 1.2f, L - 4}, {W / 2 + 1.2f, 1.2f, L - 3.25f},
                        {W / 2 - 1.2f, 1.2f, L - 3.25f}};
    const int bars[12][2] = {{0, 4}, {1, 5}, {8, 12},  {9, 13},  {4, 5},  {2, 3},
                             {1, 2}, {0, 3}, {12, 13}, {10, 11}, {9, 10}, {8, 11}};
    for (int i = 0; i < 12; i++) {
        V3 a = pts[bars[i][0]], b = pts[bars[i][1]], d = b - a;
        V3 s = normalise(d);
        // The helper axis must not lie along the bar, or the cross product vanishes. An upright
        // bar has s.y of 1 and takes the x axis; a level one takes y.
        V3 u = std::fabs(s.y) < 0.707f ? v3(0, 1, 0) : v3(1, 0, 0);
        V3 ax0 = normalise(cross(u, s)), ax2 = normalise(cross(ax0, s));
        MeshBuilder mesh;
        mesh_begin(mesh, v3(0, 1, 0));
        // The bar's own direction becomes the mesh's y axis, and the cylinder reaches half its
        // length either way from the midpoint.
        mesh_set_transform(mesh, a + d * 0.5f, ax0, s, ax2);
        Material none{MATERIAL_SHADED, rgb(1, 1, 1), 0, 0, 0, 0};
        float half = length(d) * 0.5f;
        // The first four bars are the goals' front uprights, which are thicker than the others.
        mesh_cylinder(mesh, v3(0, 0, 0), i < 4 ? 0.09375f : 0.0625f, -half, half, 16, none, none);
        bool goal0 = i < 2 || (i >= 4 && i < 8);
        draw_flat_triangles(fb, mesh, goal0 ? Colour{0, 0, 0.25f, 1} : Colour{0.25f, 0, 0, 1});
    }
}

struct Assets {
    Model arena, roof, puck, vend1, vend2, option[6], part[2][15];
    Texture ice;
};

// These names form the file paths, so they must match the stems in body_parts. rest_offset is read
// with the same index, so both tables must keep one order.
const char *const part_stems[15] = {"waist", "chest",  "head",  "bicep1", "forearm1", "hand1", "bicep2", "forearm2",
                                    "hand2", "thigh1", "calf1", "foot1",  "thigh2",   "calf2", "foot2"};
// Rest offsets of each segment's centre from the waist's.
const V3 rest_offset[15] = {{0, 0, 0},
                            {0, 0.375f, 0},
                            {0, 0.75f, 0},
                            {-0.1875f, 0.3125f, 0},
                            {-0.1875f, -0.1875f, 0},
                            {-0.1875f, -0.4375f, 0},
                            {0.1875f, 0.3125f, 0},
                            {0.1875f, -0.1875f, 0},
                            {0.1875f, -0.4375f, 0},
                            {-0.125f, -0.25f, 0},
                            {-0.125f, -0.75f, 0},
                            {-0.125f, -1.0f, 0},
                            {0.125f, -0.25f, 0},
                            {0.125f, -0.75f, 0},
                            {0.125f, -1.0f, 0}};

void load_assets(Assets &a, const std::string &dir)
{
    std::string m = dir + "/data/model/";
    a.arena = load_model(m + "rink0");
    a.roof = load_model(m + "roof0");
    a.puck = load_model(m + "puck0");
    a.vend1 = load_model(m + "vending_machine1");
    a.vend2 = load_model(m + "vending_machine2");
    for (int i = 0; i < 6; i++)
        a.option[i] = load_model(m + "option" + std::to_string(i + 1));
    for (int t = 0; t < 2; t++)
        for (int p = 0; p < 15; p++)
            a.part[t][p] = load_model(m + (t ? "player2/" : "player1/") + part_stems[p]);
    load_texture(a.ice, m + "ice0.png");
}

// A skater standing with its waist at pos, facing -z (or +z when turned), arms
// forward as when holding the stick.
void draw_skater(Frame &fb, const Assets &a, int team, V3 pos, bool turned)
{
    // The offsets are taken along the base's axes, so a turned skater's left and right swap in
    // world space along with its parts. No segment gets a rotation of its own: the forearms hang
    // straight below the biceps.
    Place base = turned ? place_turned(pos) : place_at(pos);
    for (int s = 0; s < 15; s++) {
        V3 o = rest_offset[s];
        Place p = base;
        p.pos = base.pos + base.ax * o.x + base.ay * o.y + base.az * o.z;
        draw_model(fb, a.part[team][s], p);
    }
}

void draw_rink(Frame &fb, const Assets &a)
{
    const float cx = 15, cz = 30.5f;
    // A quarter turn about the vertical: the model's x runs along the rink, towards -z, and its z
    // across it.
    Place arena{v3(cx, 0, cz), v3(0, 0, -1), v3(0, 1, 0), v3(1, 0, 0)};
    draw_model(fb, a.arena, arena);
    draw_model(fb, a.roof, arena);
    // The ice square is 65 m wide about the rink's centre. u grows along the rink and v across it,
    // and the corners are clockwise seen from above, so only the upper side shows.
    Vtx q[4] = {to_camera(fb, v3(cx + 32.5f, 0, cz - 32.5f), 0, 1), to_camera(fb, v3(cx + 32.5f, 0, cz + 32.5f), 1, 1),
                to_camera(fb, v3(cx - 32.5f, 0, cz + 32.5f), 1, 0), to_camera(fb, v3(cx - 32.5f, 0, cz - 32.5f), 0, 0)};
    Vtx t0[3] = {q[0], q[1], q[2]}, t1[3] = {q[0], q[2], q[3]};
    raster(fb, t0, &a.ice, Colour{1, 1, 1, 1});
    raster(fb, t1, &a.ice, Colour{1, 1, 1, 1});
    draw_goals(fb);
}

void draw_vending(Frame &fb, const Assets &a, V3 base)
{
    // The order matters: the last option carries the translucent glass, which must blend over the
    // cabinet, the window and the other shelves.
    Place p = place_at(base);
    draw_model(fb, a.vend1, p);
    draw_model(fb, a.vend2, p);
    for (const Model &o : a.option)
        draw_model(fb, o, p);
}

void begin_frame(Frame &fb, int w, int h, Camera cam, Colour clear)
{
    fb.w = w;
    fb.h = h;
    fb.cam = cam;
    fb.colour.assign(static_cast<size_t>(w) * h * 3, 0);
    for (size_t i = 0; i < fb.colour.size(); i += 3) {
        fb.colour[i] = clear.r;
        fb.colour[i + 1] = clear.g;
        fb.colour[i + 2] = clear.b;
    }
    // A depth beyond anything in the scene lets the first surface at each pixel pass the test.
    fb.depth.assign(static_cast<size_t>(w) * h, 1e30f);
}

void copy_frame(Image &out, const Frame &fb, int ox, int oy)
{
    for (int y = 0; y < fb.h; y++)
        for (int x = 0; x < fb.w; x++) {
            const float *c = &fb.colour[(static_cast<size_t>(y) * fb.w + x) * 3];
            image_set(out, ox + x, oy + y, rgb(c[0], c[1], c[2]));
        }
}

}  // namespace

// Returns 0 when the picture is written, 1 when it cannot be, and 2 for an unknown view. Models
// that fail to load do not change the result.
int main(int argc, char **argv)
{
    const int status = command_line_words(
        argc, argv, 3, 3, "usage: rink_asset_preview <run directory> <picture.png> rink|ice|skaters|props\n");
    if (status != COMMAND_LINE_GO_ON)
        return status;
    Assets a;
    load_assets(a, argv[1]);
    std::string view = argv[3];
    Image out;
    Frame fb;
    if (view == "rink" || view == "ice") {
        image_create(out, 1024, 640, rgb(0, 0, 0));
        Camera cam = view == "rink" ? look_at(v3(-6, 9, 18), v3(15, 0, 34), 0.9f)
                                    : look_at(v3(15.5f, 1.7f, 40), v3(15, 0.6f, 56), 1.25f);
        begin_frame(fb, 1024, 640, cam, rgb(0, 0, 0));
        draw_rink(fb, a);
        // A waist at 1.06 puts the foot's centre at 0.06 and the blade's underside, 0.0625 lower,
        // within 3 mm of the ice.
        draw_skater(fb, a, 0, v3(14, 1.06f, 50), false);
        draw_skater(fb, a, 1, v3(16.5f, 1.06f, 53), true);
        draw_skater(fb, a, 0, v3(10, 1.06f, 30), false);
        draw_skater(fb, a, 1, v3(19, 1.06f, 28), true);
        // The height is the puck's half thickness, so it rests on the ice.
        draw_model(fb, a.puck, place_at(v3(15, 0.04125f, 48)));
        draw_vending(fb, a, v3(22, 0, 44));
        copy_frame(out, fb, 0, 0);
    } else if (view == "skaters") {
        image_create(out, 1200, 500, rgb(0, 0, 0));
        // Skaters face -z, so these look from the front, from the stick side and from behind.
        const V3 dirs[3] = {v3(0, 0.15f, -1), v3(-1, 0.15f, -0.2f), v3(0.2f, 0.3f, 1)};
        for (int t = 0; t < 2; t++)
            for (int k = 0; k < 3; k++) {
                V3 target = v3(0, 1.0f, 0);
                // At 4.2 m a fov of 0.13 shows 0.55 m to each side and, in a panel 2.5 times as
                // tall as wide, 1.37 m up and down.
                begin_frame(fb, 200, 500, look_at(target + normalise(dirs[k]) * 4.2f, target, 0.13f),
                            rgb(0.35f, 0.4f, 0.48f));
                draw_skater(fb, a, t, v3(0, 1.06f, 0), false);
                // Six panels side by side, a team's three together: team 1 seen from behind starts
                // at column 5 * 200 = 1000.
                copy_frame(out, fb, (t * 3 + k) * 200, 0);
            }
    } else if (view == "props") {
        image_create(out, 1024, 512, rgb(0, 0, 0));
        begin_frame(fb, 512, 512, look_at(v3(1.6f, 1.6f, -2.4f), v3(0, 0.8f, 0), 0.6f), rgb(0.35f, 0.4f, 0.48f));
        draw_vending(fb, a, v3(0, 0, 0));
        copy_frame(out, fb, 0, 0);
        begin_frame(fb, 512, 512, look_at(v3(0.25f, 0.3f, -0.35f), v3(0, 0, 0), 0.5f), rgb(0.35f, 0.4f, 0.48f));
        draw_model(fb, a.puck, place_at(v3(0, 0, 0)));
        copy_frame(out, fb, 512, 0);
    } else {
        std::fprintf(stderr, "rink_asset_preview: unknown view %s\n", view.c_str());
        return 2;
    }
    return image_write_png(out, argv[2]) ? 0 : 1;
}
