// Building models for the game: triangles wound clockwise as seen from outside,
// points shared where they are equal, each point carrying its colour, texture
// coordinates and normal. The renderer draws models without lights, so shading is
// baked: a model's texture is an atlas whose "shaded" cells are ramps from dark to
// bright, and a point's u inside its cell is chosen from how much its normal faces
// the model's light. Neighbouring points of different brightness then blend across
// the triangle like smooth shading.
#pragma once

#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "tools/assetgen/bgeo_writer.h"
#include "tools/assetgen/image.h"

struct V3 {
    float x, y, z;
};

inline V3 v3(float x, float y, float z) { return V3{x, y, z}; }
inline V3 operator+(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return V3{a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalise(V3 a)
{
    float l = length(a);
    return l > 0 ? a * (1.0f / l) : V3{0, 1, 0};
}

// A texture atlas: a square image cut into CELL-pixel cells handed out in order.
constexpr int ATLAS_CELL = 64;

struct Atlas {
    Image image;
    int nextCell;
};

enum MaterialKind { MATERIAL_SHADED, MATERIAL_MAPPED };

// A place in the atlas. Shaded: a ramp of the base colour, u chosen by brightness.
// Mapped: a picture region; points give (s, t) inside it, t = 1 at its top.
struct Material {
    MaterialKind kind;
    Colour base;
    float u0, u1;  // texture u of the region's usable left and right
    float v0, v1;  // texture v of the region's usable bottom and top
};

void atlas_create(Atlas &atlas, int size);
// A shaded cell: the ramp goes from 0.32 to 1.12 of the base colour (clamped).
Material atlas_shaded(Atlas &atlas, const Colour &base);
// A mapped region of w x h pixels whose top-left pixel is (x, y) in the picture;
// the caller paints it. inset keeps sampling off the region's border.
Material atlas_region(const Atlas &atlas, int x, int y, int w, int h, float inset);
// Takes the next free cell as a mapped region and returns its top-left pixel.
Material atlas_cell_region(Atlas &atlas, int &x, int &y);
// Brightness factor of the shaded ramp at level b (0 to 1).
float shade_factor(float b);

struct PointKeyHash {
    size_t operator()(const std::array<uint32_t, 11> &k) const
    {
        size_t h = 1469598103934665603ull;
        for (uint32_t v : k)
            h = (h ^ v) * 1099511628211ull;
        return h;
    }
};

struct MeshBuilder {
    std::vector<BgeoPoint> points;
    std::vector<BgeoTriangle> triangles;
    std::unordered_map<std::array<uint32_t, 11>, int, PointKeyHash> pointIndex;
    // Transform applied to every point added: p' = origin + x*axis[0] + y*axis[1] + z*axis[2].
    V3 origin;
    V3 axis[3];
    // Light direction (towards the light) and how bright the darkest side is.
    V3 light;
    // Mirrors everything added in x (after the transform), keeping the winding.
    bool mirrorX;
    int materialNumber;
    bool overflow;
};

void mesh_begin(MeshBuilder &mesh, V3 light);
void mesh_set_transform(MeshBuilder &mesh, V3 origin, V3 ax, V3 ay, V3 az);
void mesh_reset_transform(MeshBuilder &mesh);
// Brightness 0 to 1 of a surface with this (model) normal under the model's light.
float mesh_brightness(const MeshBuilder &mesh, V3 normal);

// Adds one point (position and normal in the current local frame). st is only used
// by mapped materials. Returns its index.
int mesh_point(MeshBuilder &mesh, V3 p, V3 n, const Material &m, float s, float t);
void mesh_triangle(MeshBuilder &mesh, int a, int b, int c);

// Flat quad, corners clockwise as seen from its front. st: 4 (s, t) pairs, may be null.
void mesh_quad(MeshBuilder &mesh, const V3 *corners, const Material &m, const float *st);
// Quad seen from both sides (glass, nets, thin panels).
void mesh_quad_two_sided(MeshBuilder &mesh, const V3 *corners, const Material &m, const float *st);
// Axis-aligned box in the local frame with flat faces.
void mesh_box(MeshBuilder &mesh, V3 centre, V3 half, const Material &m);

// A smooth closed body along the local y axis, made of rings. Each ring is a
// superellipse of half sizes hx, hz about (cx, y, cz); exponent 2 is an ellipse,
// larger values square it off. A ring of zero size closes the body there.
struct Ring {
    float y, hx, hz, cx, cz, exponent;
};
void mesh_loft(MeshBuilder &mesh, const Ring *rings, int ring_count, int around, const Material &m);
// The same with a material for each band between ring i and ring i + 1.
void mesh_loft_banded(MeshBuilder &mesh, const Ring *rings, int ring_count, int around,
                      const Material *const *band_materials);
// How far in z the loft's surface lies from its axis at (x, y), for rings centred
// on the axis (cx = cz = 0); used to lay decals on a body.
float loft_surface_offset(const Ring *rings, int ring_count, float x, float y);
// Cylinder along local y from y0 to y1 with flat caps.
void mesh_cylinder(MeshBuilder &mesh, V3 base, float radius, float y0, float y1, int around, const Material &side,
                   const Material &cap);
// Sphere (or ellipsoid with radii r) about centre.
void mesh_ellipsoid(MeshBuilder &mesh, V3 centre, V3 r, int around, int rings, const Material &m);

bool mesh_write(const MeshBuilder &mesh, const char *path);
