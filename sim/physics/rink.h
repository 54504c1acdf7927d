// The rink: its fixed geometry (ice, boards, rounded corners, goal frames) and
// the queries that test points, spheres and moving points against it.
//
// Frame: metres; x across the rink (0..W), y up with the ice at 0, z along it
// (0..L). Goal 0 is at low z, goal 1 at high z.
#pragma once

#include <cstdint>

#include "sim/physics/vec_math.h"

// A boundary plane: a point on it and its unit normal into the playing area.
struct RinkPlane {
    Vec3 point;
    Vec3 normal;
};

// A rounded corner: circle centre (y = 0), the quadrant's x and z signs that
// point from the centre into the corner, and the radius.
struct RinkCorner {
    Vec3 centre;
    Vec3 quadrant;
    float radius;
};

// A round bar of a goal frame between two goal points.
struct GoalBar {
    int32_t first;
    int32_t second;
    float radius;
};

constexpr int MAX_RINK_PLANES = 5;
constexpr int MAX_RINK_CORNERS = 4;
constexpr int MAX_GOAL_POINTS = 16;
constexpr int MAX_GOAL_BARS = 12;

extern float rink_width;
extern float rink_length;
extern float rink_corner_radius;
extern RinkPlane rink_planes[MAX_RINK_PLANES];
extern int32_t rink_plane_count;
extern RinkCorner rink_corners[MAX_RINK_CORNERS];
extern int32_t rink_corner_count;
// Points 8g..8g+7 belong to goal g; bars 0-3 are the posts.
extern Vec3 goal_points[MAX_GOAL_POINTS];
extern int32_t goal_point_count;
extern GoalBar goal_bars[MAX_GOAL_BARS];
extern int32_t goal_bar_count;

// Fills the dimensions, goal points, goal bars, boundary and both goal nets.
void build_rink();
// Fills the planes and corners from the dimensions.
void build_rink_boundary();

// A contact: the corrected point, the unit normal back into the playing area
// and the depth beyond the surface (> 0).
struct RinkContact {
    Vec3 point;
    Vec3 normal;
    float depth;
};

// A sweep hit: the hit point, the unit normal and the fraction of the sweep.
struct SweepHit {
    Vec3 point;
    Vec3 normal;
    float fraction;
};

// Deepest penetration of the point q through the rink boundary.
bool rink_point_contact(const Vec3 &q, RinkContact &out);
// The same for a sphere of radius rho at q; out.point is the corrected centre.
bool rink_sphere_contact(const Vec3 &q, float rho, RinkContact &out);
// Where the segment a->b passes downward through the plane through c with
// unit normal n: point h and fraction t.
bool segment_plane_crossing(const Vec3 &a, const Vec3 &b, const Vec3 &c, const Vec3 &n, Vec3 &h, float &t);
// The segment from a (upper end) to b (lower end) against the ice; depth is how
// far b lies below the ice.
bool rink_floor_crossing(const Vec3 &a, const Vec3 &b, RinkContact &out);
// First touch of the segment p0->p1 with the side of the round bar a-b of radius r.
bool sweep_point_cylinder(const Vec3 &p0, const Vec3 &p1, const Vec3 &a, const Vec3 &b, float r, SweepHit &out);
// A sphere of radius rho moved from p0 to p1 against every goal bar; earliest hit.
bool goal_bars_sweep(const Vec3 &p0, const Vec3 &p1, float rho, SweepHit &out);
