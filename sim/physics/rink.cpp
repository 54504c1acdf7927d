/*
 * Fills the global rink geometry and tests points, spheres and moving points against it. The
 * dimensions come first; goal points, planes and corners are computed from them, and the contact
 * queries read those tables. Point and sphere queries share one routine that keeps the deepest
 * penetration, after a quick exit for open ice. Moving spheres meet the goal bars as points
 * against thickened cylinders, and the earliest hit wins.
 */
#include "sim/physics/rink.h"

#include <cmath>

#include "sim/physics/nets.h"

float rink_width;
float rink_length;
float rink_corner_radius;
RinkPlane rink_planes[MAX_RINK_PLANES];
int32_t rink_plane_count;
RinkCorner rink_corners[MAX_RINK_CORNERS];
int32_t rink_corner_count;
Vec3 goal_points[MAX_GOAL_POINTS];
int32_t goal_point_count;
GoalBar goal_bars[MAX_GOAL_BARS];
int32_t goal_bar_count;

namespace {

constexpr float post_radius = 0.09375f;
constexpr float bar_radius = 0.0625f;

// Posts must stay in the first four entries, foot point first for bars 0 and 1 and top point
// second: goal_line_tests reads the goal mouth's sides and height from them.
const GoalBar goal_bar_layout[MAX_GOAL_BARS] = {
    {0, 4, post_radius},  {1, 5, post_radius},  {8, 12, post_radius}, {9, 13, post_radius},
    {4, 5, bar_radius},   {2, 3, bar_radius},   {1, 2, bar_radius},   {0, 3, bar_radius},
    {12, 13, bar_radius}, {10, 11, bar_radius}, {9, 10, bar_radius},  {8, 11, bar_radius},
};

void build_goal_points()
{
    const float w = rink_width, l = rink_length;
    const float right = w / 2 + 1.2f, left = w / 2 - 1.2f, top = 1.2f;
    const Vec3 points[MAX_GOAL_POINTS] = {
        {right, 0, 4},          {left, 0, 4},       {left, 0, 3},        {right, 0, 3},       {right, top, 4},
        {left, top, 4},         {left, top, 3.25f}, {right, top, 3.25f}, {left, 0, l - 4},    {right, 0, l - 4},
        {right, 0, l - 3},      {left, 0, l - 3},   {left, top, l - 4},  {right, top, l - 4}, {right, top, l - 3.25f},
        {left, top, l - 3.25f},
    };
    for (int i = 0; i < MAX_GOAL_POINTS; i++)
        goal_points[i] = points[i];
    goal_point_count = MAX_GOAL_POINTS;
}

void build_goal_bars()
{
    for (int i = 0; i < MAX_GOAL_BARS; i++)
        goal_bars[i] = goal_bar_layout[i];
    goal_bar_count = MAX_GOAL_BARS;
}

// The open ice that the boundary built by build_rink_boundary leaves clear: a
// point or sphere inside it, this far from every surface and from the corners'
// quadrants, cannot touch anything, so the full test would find no contact.
// The margin is far above the rounding of the full test's depths.
constexpr float clear_margin = 1.0f / 1024.0f;
bool clear_valid = false;
float clear_low_x, clear_high_x, clear_low_z, clear_high_z;  // straight parts between the corners

bool surely_clear(const Vec3 &q, float rho)
{
    const float m = rho + clear_margin;
    if (!clear_valid || !(q.y > m && q.x > m && q.x < rink_width - m && q.z > m && q.z < rink_length - m))
        return false;
    // A corner acts only where q lies past its centre in both x and z, so lying between the
    // centres on one axis is enough. rho is left out because the corner test picks its quadrant by
    // q alone.
    return (q.x > clear_low_x && q.x < clear_high_x) || (q.z > clear_low_z && q.z < clear_high_z);
}

// Shared by the point and sphere queries: a point q grown by rho.
bool rink_contact(const Vec3 &q, float rho, RinkContact &out)
{
    if (surely_clear(q, rho)) {
        out.depth = 0.0f;
        return false;
    }
    // Starting at 0 with strict comparisons means that merely touching a surface is no contact and
    // that the earlier surface wins a tie.
    float best = 0.0f;
    bool found = false;
    for (int i = 0; i < rink_plane_count; i++) {
        const RinkPlane &p = rink_planes[i];
        Vec3 d;
        vec3_sub(d, p.point, q);
        // Positive once the sphere reaches past the plane: radius 0.125 at height 0.1 over the ice
        // gives -0.1 + 0.125 = 0.025, and the corrected centre rises to 0.125.
        float e = vec3_dot(d, p.normal) + rho;
        if (e > best) {
            best = e;
            out.normal = p.normal;
            vec3_add_scaled(out.point, q, p.normal, e);
            found = true;
        }
    }
    for (int i = 0; i < rink_corner_count; i++) {
        const RinkCorner &c = rink_corners[i];
        Vec3 d;
        vec3_sub(d, c.centre, q);
        // Without height the corner is an upright cylinder wall and its normal stays horizontal.
        d.y = 0.0f;
        // d runs from q to the centre, so signs opposite to the quadrant's put q on the corner's
        // side. For centre (8.5, 8.5) and q at (2, 2) in x and z, d is 9.19 long, so a point is
        // 0.69 deep although no side plane is crossed.
        if (d.x * c.quadrant.x < 0.0f && d.z * c.quadrant.z < 0.0f) {
            float e = vec3_length(d) + rho - c.radius;
            if (e > best) {
                best = e;
                vec3_normalize(out.normal, d);
                vec3_add_scaled(out.point, q, out.normal, e);
                found = true;
            }
        }
    }
    out.depth = best;
    return found;
}

}  // namespace

void build_rink_boundary()
{
    const float w = rink_width, l = rink_length, r = rink_corner_radius;
    // The ice must stay plane 0, which rink_floor_crossing reads directly.
    rink_planes[0] = RinkPlane{{0, 0, 0}, {0, 1, 0}};
    rink_planes[1] = RinkPlane{{0, 0, l}, {0, 0, -1}};
    rink_planes[2] = RinkPlane{{0, 0, 0}, {0, 0, 1}};
    rink_planes[3] = RinkPlane{{w, 0, 0}, {-1, 0, 0}};
    rink_planes[4] = RinkPlane{{0, 0, 0}, {1, 0, 0}};
    rink_plane_count = MAX_RINK_PLANES;
    rink_corners[0] = RinkCorner{{r, 0, r}, {-1, 0, -1}, r};
    rink_corners[1] = RinkCorner{{w - r, 0, r}, {1, 0, -1}, r};
    rink_corners[2] = RinkCorner{{w - r, 0, l - r}, {1, 0, 1}, r};
    rink_corners[3] = RinkCorner{{r, 0, l - r}, {-1, 0, 1}, r};
    rink_corner_count = MAX_RINK_CORNERS;
    // These limits are derived from the dimensions, so after changing a dimension this function
    // must run again before the next query.
    clear_low_x = r + clear_margin;
    clear_high_x = w - r - clear_margin;
    clear_low_z = r + clear_margin;
    clear_high_z = l - r - clear_margin;
    clear_valid = true;
}

void build_rink()
{
    rink_width = 30.0f;
    rink_length = 61.0f;
    rink_corner_radius = 8.5f;
    build_goal_points();
    build_goal_bars();
    build_rink_boundary();
    nets_build();
}

bool rink_point_contact(const Vec3 &q, RinkContact &out) { return rink_contact(q, 0.0f, out); }

bool rink_sphere_contact(const Vec3 &q, float rho, RinkContact &out) { return rink_contact(q, rho, out); }

bool segment_plane_crossing(const Vec3 &a, const Vec3 &b, const Vec3 &c, const Vec3 &n, Vec3 &h, float &t)
{
    Vec3 d;
    vec3_sub(d, c, b);
    if (vec3_dot(d, n) < 0.0f)
        return false;
    vec3_sub(d, c, a);
    float s = vec3_dot(d, n);
    if (s > 0.0f)
        return false;
    Vec3 ab;
    vec3_sub(ab, b, a);
    float g = vec3_dot(ab, n);
    if (g == 0.0f)
        return false;
    // With a on or above the plane and b on or below it, s and g are not positive: from 3 above to
    // 1 below, s = -3 and g = -4, giving t = 0.75.
    t = s / g;
    vec3_add_scaled(h, a, ab, t);
    return true;
}

bool rink_floor_crossing(const Vec3 &a, const Vec3 &b, RinkContact &out)
{
    const RinkPlane &ice = rink_planes[0];
    float t;
    if (!segment_plane_crossing(a, b, ice.point, ice.normal, out.point, t))
        return false;
    out.normal = ice.normal;
    Vec3 d;
    vec3_sub(d, out.point, b);
    out.depth = vec3_dot(d, ice.normal);
    return true;
}

// Removes the motion along the bar, solves the rest as a line against a circle of radius r, then
// checks that the hit lies between the bar's ends. The flat end faces are not tested.
bool sweep_point_cylinder(const Vec3 &p0, const Vec3 &p1, const Vec3 &a, const Vec3 &b, float r, SweepHit &out)
{
    Vec3 u, d;
    vec3_sub(d, b, a);
    vec3_normalize(u, d);
    // Both ends projected onto the plane through a across the bar.
    Vec3 q0, q1;
    vec3_sub(d, p0, a);
    vec3_add_scaled(q0, p0, u, -vec3_dot(d, u));
    vec3_sub(d, p1, a);
    vec3_add_scaled(q1, p1, u, -vec3_dot(d, u));
    Vec3 m, m_dir;
    vec3_sub(m, q1, q0);
    float len = vec3_length(m);
    vec3_normalize(m_dir, m);
    Vec3 w;
    vec3_sub(w, a, q0);
    float s = vec3_dot(w, m_dir);
    if (s <= 0.0f)
        return false;
    float ww = vec3_dot(w, w);
    float d2 = ww - s * s;
    if (d2 > r * r)
        return false;
    // A start already inside the radius gives no hit, which also keeps t from going negative.
    if (ww < r * r)
        return false;
    // Distance to the closest approach less half the chord: from 1 m away, straight at a bar with
    // r = 0.25 over a 2 m path, t = (1 - 0.25) / 2 = 0.375.
    float t = (s - std::sqrt(r * r - d2)) / len;
    if (t > 1.0f)
        return false;
    Vec3 h;
    vec3_sub(d, p1, p0);
    vec3_add_scaled(h, p0, d, t);
    vec3_sub(d, h, a);
    if (vec3_dot(d, u) < 0.0f)
        return false;
    vec3_sub(d, h, b);
    if (vec3_dot(d, u) > 0.0f)
        return false;
    Vec3 q;
    vec3_add_scaled(q, q0, m, t);
    vec3_sub(q, q, a);
    vec3_normalize(out.normal, q);
    out.point = h;
    out.fraction = t;
    return true;
}

bool goal_bars_sweep(const Vec3 &p0, const Vec3 &p1, float rho, SweepHit &out)
{
    // Starting at 1 ignores a touch exactly at the path's end; out is written only for a hit.
    float best = 1.0f;
    for (int i = 0; i < goal_bar_count; i++) {
        const GoalBar &bar = goal_bars[i];
        SweepHit hit;
        if (sweep_point_cylinder(p0, p1, goal_points[bar.first], goal_points[bar.second], bar.radius + rho, hit) &&
            hit.fraction < best) {
            best = hit.fraction;
            out = hit;
        }
    }
    return best < 1.0f;
}
