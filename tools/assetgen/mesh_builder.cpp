/*
 * Turns simple shapes into indexed triangle lists with their lighting baked into texture
 * coordinates. An atlas hands out shaded ramps or picture regions, and the resulting Material
 * tells mesh_point how to place u and v. mesh_begin must come before any shape, since it clears
 * the lists and sets the transform, light and flags. Shapes are given in local coordinates and end
 * in mesh_point, which transforms, shades and shares points, and mesh_triangle, which settles the
 * winding. Running out of points or triangles sets a flag instead of stopping, and mesh_write then
 * refuses to save.
 */
#include "common/math_constants.h"
#include "tools/assetgen/mesh_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Columns at each side of a shaded cell that repeat the end shades, so filtering there does not
// pick up the neighbouring cell. They leave 64 - 2 * 6 = 52 columns for the ramp.
constexpr int RAMP_MARGIN = 6;

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

V3 apply_axes(const MeshBuilder &mesh, V3 v) { return mesh.axis[0] * v.x + mesh.axis[1] * v.y + mesh.axis[2] * v.z; }

// A negative determinant means the axes turn shapes inside out: (-1,0,0), (0,1,0), (0,0,1) gives
// -1.
bool transform_mirrors(const MeshBuilder &mesh) { return dot(cross(mesh.axis[0], mesh.axis[1]), mesh.axis[2]) < 0.0f; }

// Exact bits make a hashable key; 0.0 and -0.0 therefore count as different.
uint32_t float_bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Raising |cos| and |sin| to 2/exponent puts the point on |x/hx|^e + |z/hz|^e = 1. The signs are
// put back afterwards because pow of a negative base with a fractional power is NaN. With exponent
// 4 at 45 degrees, x is 0.84 of hx, against 0.71 for an ellipse.
V3 superellipse(float theta, float hx, float hz, float exponent)
{
    float c = std::cos(theta), s = std::sin(theta);
    float p = 2.0f / exponent;
    float x = std::copysign(std::pow(std::fabs(c), p), c);
    float z = std::copysign(std::pow(std::fabs(s), p), s);
    return V3{hx * x, 0.0f, hz * z};
}

}  // namespace

void atlas_create(Atlas &atlas, int size)
{
    image_create(atlas.image, size, size, rgb(0.5f, 0.5f, 0.5f));
    atlas.nextCell = 0;
}

float shade_factor(float b) { return 0.32f + 0.80f * b; }

// Cells run left to right, then down: in a 512-pixel atlas with 8 cells a row, cell 10 starts at
// (128, 64). A full atlas ends the program, as there is no failure result to return.
static void atlas_take_cell(Atlas &atlas, int &x, int &y)
{
    int per_row = atlas.image.width / ATLAS_CELL;
    int cell = atlas.nextCell++;
    if (cell >= per_row * per_row) {
        std::fprintf(stderr, "rink_assetgen: texture atlas of %d pixels is full\n", atlas.image.width);
        std::exit(1);
    }
    x = (cell % per_row) * ATLAS_CELL;
    y = (cell / per_row) * ATLAS_CELL;
}

Material atlas_shaded(Atlas &atlas, const Colour &base)
{
    int x, y;
    atlas_take_cell(atlas, x, y);
    for (int i = 0; i < ATLAS_CELL; i++) {
        // Taken at the pixel centre to agree with the u that mesh_point picks: level 0.5 lies 6 +
        // 52 * 0.5 = 32 pixels into the cell. Columns 0 to 5 clamp to 0, columns 58 to 63 to 1.
        float b = clamp01((i + 0.5f - RAMP_MARGIN) / (ATLAS_CELL - 2.0f * RAMP_MARGIN));
        Colour c = colour_scale(base, shade_factor(b));
        c.a = base.a;
        for (int j = 0; j < ATLAS_CELL; j++)
            image_set(atlas.image, x + i, y + j, c);
    }
    float size = static_cast<float>(atlas.image.width);
    Material m;
    m.kind = MATERIAL_SHADED;
    m.base = base;
    m.u0 = (x + RAMP_MARGIN) / size;
    m.u1 = (x + ATLAS_CELL - RAMP_MARGIN) / size;
    // Every row of the ramp is alike, so a single v does; the middle row is farthest from the
    // cells above and below.
    m.v0 = m.v1 = 1.0f - (y + ATLAS_CELL * 0.5f) / size;
    return m;
}

Material atlas_region(const Atlas &atlas, int x, int y, int w, int h, float inset)
{
    float W = static_cast<float>(atlas.image.width), H = static_cast<float>(atlas.image.height);
    Material m;
    m.kind = MATERIAL_MAPPED;
    m.base = rgb(1, 1, 1);
    m.u0 = (x + inset) / W;
    m.u1 = (x + w - inset) / W;
    // Pixel rows count down but v counts up, so the lower edge gives v0. With y = 0, h = 64 and
    // inset 1 in a 256-pixel atlas, v0 is 1 - 63/256 = 0.754 and v1 is 1 - 1/256 = 0.996.
    m.v0 = 1.0f - (y + h - inset) / H;
    m.v1 = 1.0f - (y + inset) / H;
    return m;
}

Material atlas_cell_region(Atlas &atlas, int &x, int &y)
{
    atlas_take_cell(atlas, x, y);
    return atlas_region(atlas, x, y, ATLAS_CELL, ATLAS_CELL, 1.0f);
}

void mesh_begin(MeshBuilder &mesh, V3 light)
{
    mesh.points.clear();
    mesh.triangles.clear();
    mesh.pointIndex.clear();
    mesh_reset_transform(mesh);
    mesh.light = normalise(light);
    mesh.materialNumber = 0;
    mesh.overflow = false;
    // Switched off here, so mirrorX has to be set after mesh_begin.
    mesh.mirrorX = false;
}

void mesh_set_transform(MeshBuilder &mesh, V3 origin, V3 ax, V3 ay, V3 az)
{
    mesh.origin = origin;
    mesh.axis[0] = ax;
    mesh.axis[1] = ay;
    mesh.axis[2] = az;
}

void mesh_reset_transform(MeshBuilder &mesh)
{
    mesh_set_transform(mesh, v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(0, 0, 1));
}

float mesh_brightness(const MeshBuilder &mesh, V3 normal)
{
    float d = dot(normalise(normal), mesh.light);
    // Facing the light gives 1, side-on 0.12 + 0.88 * 0.5 = 0.56 and facing away 0.12, so the dark
    // side keeps some shape.
    return clamp01(0.12f + 0.88f * (0.5f + 0.5f * d));
}

int mesh_point(MeshBuilder &mesh, V3 p, V3 n, const Material &m, float s, float t)
{
    V3 wp = mesh.origin + apply_axes(mesh, p);
    // Putting the normal through the same axes holds for rotations, mirrors and even scaling; axes
    // of unequal length would tilt it off the surface.
    V3 wn = normalise(apply_axes(mesh, n));
    // Mirroring comes before shading, so the light keeps its direction and the mirrored half is
    // lit for where it ends up.
    if (mesh.mirrorX) {
        wp.x = -wp.x;
        wn.x = -wn.x;
    }
    BgeoPoint point;
    point.position[0] = wp.x;
    point.position[1] = wp.y;
    point.position[2] = wp.z;
    point.normal[0] = wn.x;
    point.normal[1] = wn.y;
    point.normal[2] = wn.z;
    Colour c = m.base;
    if (m.kind == MATERIAL_SHADED) {
        float b = mesh_brightness(mesh, wn);
        point.uv[0] = m.u0 + (m.u1 - m.u0) * b;
        point.uv[1] = m.v0;
        c = colour_scale(m.base, shade_factor(b));
    } else {
        point.uv[0] = m.u0 + (m.u1 - m.u0) * s;
        point.uv[1] = m.v0 + (m.v1 - m.v0) * t;
    }
    point.colour[0] = std::min(1.0f, c.r);
    point.colour[1] = std::min(1.0f, c.g);
    point.colour[2] = std::min(1.0f, c.b);

    // All eleven floats must match for a point to be shared. Corners with different normals or
    // atlas cells stay apart, which keeps box edges hard.
    std::array<uint32_t, 11> key;
    const float *values[4] = {point.position, point.colour, point.uv, point.normal};
    const int sizes[4] = {3, 3, 2, 3};
    int k = 0;
    for (int a = 0; a < 4; a++)
        for (int i = 0; i < sizes[a]; i++)
            key[k++] = float_bits(values[a][i]);
    auto found = mesh.pointIndex.find(key);
    if (found != mesh.pointIndex.end())
        return found->second;
    // Tested after the lookup, so a full mesh can still reuse points. Index 0 only lets the caller
    // carry on; the flag keeps the result from being saved.
    if (static_cast<int>(mesh.points.size()) >= BGEO_MAX_POINTS) {
        mesh.overflow = true;
        return 0;
    }
    int index = static_cast<int>(mesh.points.size());
    mesh.points.push_back(point);
    mesh.pointIndex.emplace(key, index);
    return index;
}

void mesh_triangle(MeshBuilder &mesh, int a, int b, int c)
{
    // Lofts rely on this: a ring of zero size merges into one point, and half the triangles of its
    // band drop out here.
    if (a == b || b == c || a == c)
        return;
    if (static_cast<int>(mesh.triangles.size()) >= BGEO_MAX_TRIANGLES) {
        mesh.overflow = true;
        return;
    }
    // A mirroring transform and mirrorX each reverse the winding, so one alone needs the swap and
    // both together cancel. Both must still be as they were when the points were added.
    if (transform_mirrors(mesh) != mesh.mirrorX)
        std::swap(b, c);
    BgeoTriangle t;
    t.index[0] = static_cast<uint16_t>(a);
    t.index[1] = static_cast<uint16_t>(b);
    t.index[2] = static_cast<uint16_t>(c);
    t.material = mesh.materialNumber;
    mesh.triangles.push_back(t);
}

void mesh_quad(MeshBuilder &mesh, const V3 *q, const Material &m, const float *st)
{
    static const float default_st[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    if (st == nullptr)
        st = default_st;
    // This operand order makes clockwise corners face the viewer: (0,0), (0,1), (1,1) in x and y
    // gives +z. Only three corners are used, so the fourth must lie in their plane.
    V3 n = normalise(cross(q[2] - q[0], q[1] - q[0]));
    int idx[4];
    for (int i = 0; i < 4; i++)
        idx[i] = mesh_point(mesh, q[i], n, m, st[i * 2], st[i * 2 + 1]);
    mesh_triangle(mesh, idx[0], idx[1], idx[2]);
    mesh_triangle(mesh, idx[0], idx[2], idx[3]);
}

void mesh_quad_two_sided(MeshBuilder &mesh, const V3 *q, const Material &m, const float *st)
{
    static const float default_st[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    if (st == nullptr)
        st = default_st;
    mesh_quad(mesh, q, m, st);
    // Swapping within each pair reverses the winding and the normal, so the back gets its own
    // shade. Each (s, t) moves with its corner, so a picture appears mirrored from behind.
    V3 back[4] = {q[1], q[0], q[3], q[2]};
    float back_st[8] = {st[2], st[3], st[0], st[1], st[6], st[7], st[4], st[5]};
    mesh_quad(mesh, back, m, back_st);
}

void mesh_box(MeshBuilder &mesh, V3 c, V3 h, const Material &m)
{
    // Corners numbered as bits: 1 = +x, 2 = +y, 4 = +z.
    V3 k[8];
    for (int i = 0; i < 8; i++)
        k[i] = V3{c.x + (i & 1 ? h.x : -h.x), c.y + (i & 2 ? h.y : -h.y), c.z + (i & 4 ? h.z : -h.z)};
    // Each face clockwise as seen from outside.
    static const int faces[6][4] = {
        {0, 4, 5, 1},  // -y
        {2, 3, 7, 6},  // +y
        {0, 2, 6, 4},  // -x
        {1, 5, 7, 3},  // +x
        {0, 1, 3, 2},  // -z
        {4, 6, 7, 5},  // +z
    };
    for (const auto &f : faces) {
        V3 q[4] = {k[f[0]], k[f[1]], k[f[2]], k[f[3]]};
        mesh_quad(mesh, q, m, nullptr);
    }
}

// Positions come first, then normals from neighbouring positions, then points and triangles band
// by band. Rings must run upward in y, or normals and winding turn inward. band_materials needs
// ring_count - 1 entries.
void mesh_loft_banded(MeshBuilder &mesh, const Ring *rings, int ring_count, int around,
                      const Material *const *band_materials)
{
    if (ring_count < 2 || around < 3)
        return;
    std::vector<V3> grid(static_cast<size_t>(ring_count) * around);
    for (int i = 0; i < ring_count; i++)
        for (int j = 0; j < around; j++) {
            const Ring &r = rings[i];
            V3 p = superellipse(TWO_PI * j / around, r.hx, r.hz, r.exponent);
            grid[static_cast<size_t>(i) * around + j] = V3{p.x + r.cx, r.y, p.z + r.cz};
        }
    // Wraps j both ways round the ring: with 8 points around, j = -1 gives 7 and j = 8 gives 0.
    auto at = [&](int i, int j) { return grid[static_cast<size_t>(i) * around + ((j % around) + around) % around]; };
    std::vector<V3> normals(grid.size());
    for (int i = 0; i < ring_count; i++) {
        bool pole = rings[i].hx <= 0.0f && rings[i].hz <= 0.0f;
        for (int j = 0; j < around; j++) {
            V3 n;
            // A ring shrunk to a point has no direction around it, so the cross product would be
            // zero. Pointing away from the next ring's centre gives one normal for every j, which
            // lets the pole's points merge.
            if (pole) {
                int other = i == 0 ? 1 : i - 1;
                V3 centre{rings[other].cx, rings[other].y, rings[other].cz};
                n = normalise(at(i, j) - centre);
            } else {
                // Difference across the two neighbouring rings, or one-sided at the first and last
                // ring.
                V3 ti = at(std::min(ring_count - 1, i + 1), j) - at(std::max(0, i - 1), j);
                V3 tj = at(i, j + 1) - at(i, j - 1);
                n = normalise(cross(ti, tj));
            }
            normals[static_cast<size_t>(i) * around + j] = n;
        }
    }
    for (int i = 0; i + 1 < ring_count; i++) {
        const Material &m = *band_materials[i];
        std::vector<int> lo(around), hi(around);
        for (int j = 0; j < around; j++) {
            size_t a = static_cast<size_t>(i) * around + j, b = static_cast<size_t>(i + 1) * around + j;
            // Inner rings are added once per band: under one material the lookup returns the same
            // points, while a change of material gets its own. With s and t at 0, a mapped
            // material would show a single spot of its region.
            lo[j] = mesh_point(mesh, grid[a], normals[a], m, 0, 0);
            hi[j] = mesh_point(mesh, grid[b], normals[b], m, 0, 0);
        }
        for (int j = 0; j < around; j++) {
            int k = (j + 1) % around;
            mesh_triangle(mesh, lo[j], hi[k], hi[j]);
            mesh_triangle(mesh, lo[j], lo[k], hi[k]);
        }
    }
}

void mesh_loft(MeshBuilder &mesh, const Ring *rings, int ring_count, int around, const Material &m)
{
    // The lower bound of 1 keeps a negative count from becoming a huge size; mesh_loft_banded then
    // rejects it.
    std::vector<const Material *> bands(static_cast<size_t>(std::max(1, ring_count)), &m);
    mesh_loft_banded(mesh, rings, ring_count, around, bands.data());
}

float loft_surface_offset(const Ring *rings, int ring_count, float x, float y)
{
    for (int i = 0; i + 1 < ring_count; i++) {
        const Ring &a = rings[i], &b = rings[i + 1];
        // Passing over bands that do not rise also avoids dividing by zero below.
        if (y < a.y || y > b.y || b.y <= a.y)
            continue;
        float t = (y - a.y) / (b.y - a.y);
        float hx = a.hx + (b.hx - a.hx) * t, hz = a.hz + (b.hz - a.hz) * t;
        float e = a.exponent + (b.exponent - a.exponent) * t;
        float q = std::min(1.0f, std::fabs(x) / std::max(hx, 1e-6f));
        // Solves the superellipse for z: with hx = hz = 10, exponent 2 and x = 6, the result is 10
        // * sqrt(1 - 0.36) = 8. Past the side, q is held at 1 and the offset is 0.
        return hz * std::pow(std::max(0.0f, 1.0f - std::pow(q, e)), 1.0f / e);
    }
    return 0.0f;
}

void mesh_cylinder(MeshBuilder &mesh, V3 base, float radius, float y0, float y1, int around, const Material &side,
                   const Material &cap)
{
    // Rims are added twice, since the side needs outward normals and the caps straight ones. Each
    // cap is a fan about its centre point, and y1 must lie above y0 for the faces to point
    // outward.
    std::vector<int> lo(around), hi(around), lo_cap(around), hi_cap(around);
    for (int j = 0; j < around; j++) {
        float a = TWO_PI * j / around;
        V3 dir{std::cos(a), 0.0f, std::sin(a)};
        V3 p0 = base + dir * radius + v3(0, y0, 0), p1 = base + dir * radius + v3(0, y1, 0);
        lo[j] = mesh_point(mesh, p0, dir, side, 0, 0);
        hi[j] = mesh_point(mesh, p1, dir, side, 0, 0);
        // Cap pictures read the right way round from outside: +x to the right.
        float s = 0.5f + 0.5f * dir.x;
        lo_cap[j] = mesh_point(mesh, p0, v3(0, -1, 0), cap, s, 0.5f + 0.5f * dir.z);
        hi_cap[j] = mesh_point(mesh, p1, v3(0, 1, 0), cap, s, 0.5f - 0.5f * dir.z);
    }
    int lo_c = mesh_point(mesh, base + v3(0, y0, 0), v3(0, -1, 0), cap, 0.5f, 0.5f);
    int hi_c = mesh_point(mesh, base + v3(0, y1, 0), v3(0, 1, 0), cap, 0.5f, 0.5f);
    for (int j = 0; j < around; j++) {
        int k = (j + 1) % around;
        mesh_triangle(mesh, lo[j], hi[k], hi[j]);
        mesh_triangle(mesh, lo[j], lo[k], hi[k]);
        mesh_triangle(mesh, hi_c, hi_cap[j], hi_cap[k]);
        mesh_triangle(mesh, lo_c, lo_cap[k], lo_cap[j]);
    }
}

void mesh_ellipsoid(MeshBuilder &mesh, V3 c, V3 r, int around, int ring_count, const Material &m)
{
    std::vector<Ring> rings(static_cast<size_t>(ring_count) + 1);
    for (int i = 0; i <= ring_count; i++) {
        float phi = PI * i / ring_count;
        // The sine of a rounded PI is not exactly 0, so the end rings are forced to zero size and
        // close as poles.
        float s = i == 0 || i == ring_count ? 0.0f : std::sin(phi);
        // Minus cosine makes the rings climb from bottom to top, as the loft needs. ring_count
        // counts bands: 4 gives 5 rings, while 1 gives two poles and no triangles.
        rings[static_cast<size_t>(i)] = Ring{c.y - r.y * std::cos(phi), r.x * s, r.z * s, c.x, c.z, 2.0f};
    }
    mesh_loft(mesh, rings.data(), ring_count + 1, around, m);
}

bool mesh_write(const MeshBuilder &mesh, const char *path)
{
    // An overflowed mesh lacks points or triangles, so nothing is written and the caller gets
    // false.
    if (mesh.overflow)
        return false;
    return bgeo_write_file(path, mesh.points.data(), static_cast<int>(mesh.points.size()), mesh.triangles.data(),
                           static_cast<int>(mesh.triangles.size()));
}
