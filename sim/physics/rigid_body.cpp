/*
 * Creates and moves rigid bodies, and derives from their position and orientation the world-space
 * points, bounds and face normals that contact tests read. Corrections gather in velocityChange
 * and angularMomentumChange until apply_changes folds them into velocity, momentum and spin. The
 * integrators do not touch the points, so these must be rebuilt after a move. For a stick in the
 * solver, bounds and normals may wait: faces_stale marks them as old and body_refresh_faces
 * catches up when a sweep needs them.
 */
#include "sim/physics/rigid_body.h"

#include <cmath>
#include <cstring>

#include "sim/physics/bonds.h"
#include "sim/physics/physics_constants.h"
#include "sim/physics/stick_shape.h"
#include "sim/physics/vec_lanes.h"

// Corners 0 to 3 are the bottom and 4 to 7 the top, numbered as in vending_corner_cube. All six
// faces wind the same way seen from outside, so their normals agree in sense; turning one row
// around would flip that face's normal.
const int box_faces[box_face_count][4] = {
    {3, 2, 1, 0}, {7, 6, 2, 3}, {4, 7, 3, 0}, {5, 4, 0, 1}, {6, 5, 1, 2}, {4, 5, 6, 7},
};

namespace {

// Vending machine corners in unit-cube coordinates.
const float vending_corner_cube[vending_machine_corners][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
};

// One hand anchor of a stick grip.
struct GripAnchor {
    int segment;
    Vec3 anchorA;
    Vec3 anchorB;
    float stiffness;
    float damping;
};

// The three anchors on the first hand do not lie on one line, so together they hold the stick's
// turn as well as its place. The second hand holds a single point with a quarter of the stiffness,
// which leaves the stick free to turn about it.
const GripAnchor stick_grips[4] = {
    {SEG_HAND1, {0, 0.0625f, 0}, {0, 0, 0.5f}, 0.125f, 0.25f},
    {SEG_HAND1, {0, 0, 0.0625f}, {0, -0.0625f, 0.5625f}, 0.125f, 0.25f},
    {SEG_HAND1, {0, 0, -0.0625f}, {0, -0.0625f, 0.4375f}, 0.125f, 0.25f},
    {SEG_HAND2, {0, 0, 0}, {0, -0.0625f, 0.125f}, 0.03125f, 0.25f},
};

constexpr float bounds_far = 65536.0f;

// w = sum over the axes i of row i * ((L . row i) * inverseInertia i), summed
// onto zero in axis order.
Lanes angular_velocity_lanes(Lanes l, const Mat3 &r, const Vec3 &inverse_inertia)
{
    // The rows of r are the member's own axes in world space. The inertia is diagonal only along
    // those, so the momentum is split along them, scaled and put together again.
    const Lanes r0 = lanes_load_field(r.row[0]), r1 = lanes_load_field(r.row[1]), r2 = lanes_load_behind(r.row[2]);
    const Lanes f = lanes_mul(lanes_dot3(l, r0, r1, r2), lanes_load_field(inverse_inertia));
    Lanes w = lanes_zero();
    w = lanes_add(w, lanes_mul(r0, lanes_spread<0>(f)));
    w = lanes_add(w, lanes_mul(r1, lanes_spread<1>(f)));
    w = lanes_add(w, lanes_mul(r2, lanes_spread<2>(f)));
    return w;
}

void angular_velocity(Vec3 &w, const Vec3 &l, const Mat3 &r, const Vec3 &inverse_inertia)
{
    lanes_store(w, angular_velocity_lanes(lanes_load(l), r, inverse_inertia));
}

// The change fields are added but not cleared, so a second call without resetting them would apply
// the same corrections twice. Spin is derived last, from the new momentum.
template <typename Member> void apply_member_changes(Member &m)
{
    lanes_store(m.velocity, lanes_add(lanes_load_behind(m.velocity), lanes_load(m.velocityChange)));
    const Lanes l = lanes_add(lanes_load_field(m.angularMomentum), lanes_load(m.angularMomentumChange));
    lanes_store(m.angularMomentum, l);
    lanes_store(m.angularVelocity, angular_velocity_lanes(l, m.orientation, m.inverseInertia));
}

// Turns the orientation by `fraction` of the angular velocity w, unless w is tiny.
void turn_orientation(Mat3 &orientation, const Vec3 &w, float fraction)
{
    float len = vec3_length(w);
    // Guards the division below; a spin this small has no usable direction, and the orientation
    // stays as it is.
    if (len > tiny_length) {
        Vec3 axis;
        axis = Vec3{w.x / len, w.y / len, w.z / len};
        mat3_rotate_about_axis(orientation, axis, len * fraction);
    }
}

void widen_bounds(Body &b, const Vec3 &v)
{
    // The lower and upper tests are separate, not either-or, because the first point after
    // reset_bounds has to set both ends of each axis.
    if (v.x < b.boundsMin.x)
        b.boundsMin.x = v.x;
    if (v.y < b.boundsMin.y)
        b.boundsMin.y = v.y;
    if (v.z < b.boundsMin.z)
        b.boundsMin.z = v.z;
    if (v.x > b.boundsMax.x)
        b.boundsMax.x = v.x;
    if (v.y > b.boundsMax.y)
        b.boundsMax.y = v.y;
    if (v.z > b.boundsMax.z)
        b.boundsMax.z = v.z;
}

void reset_bounds(Body &b)
{
    // Starts inside out, lower end above upper, so that the first point widened in replaces all
    // six values.
    b.boundsMin = Vec3{bounds_far, bounds_far, bounds_far};
    b.boundsMax = Vec3{-bounds_far, -bounds_far, -bounds_far};
}

void face_normals(Body &b)
{
    // Three corners settle the normal, which relies on the fourth lying in the same plane.
    for (int f = 0; f < b.faceCount; f++)
        triangle_normal(b.faceNormals[f], b.vertices[b.faces[f][0]], b.vertices[b.faces[f][1]],
                        b.vertices[b.faces[f][2]]);
}

void local_to_world(Vec3 &out, const Body &b, const Vec3 &local)
{
    mat3_transform(out, local, b.orientation);
    vec3_add(out, out, b.position);
}

// Cosine and sine of the 16 rim angles: theta starts at 0 and grows by pi/8
// rounded to single precision after each point; the functions are taken in
// double precision. Filled once, on first use.
struct RimAngles {
    double c[16], s[16];
    RimAngles()
    {
        float theta = 0.0f;
        for (int k = 0; k < 16; k++) {
            c[k] = std::cos((double)theta);
            s[k] = std::sin((double)theta);
            theta = (float)(theta + 0.39269908169875);
        }
    }
};

void puck_points(Body &b)
{
    static const RimAngles rim;
    const Mat3 &r = b.orientation;
    // The points are appended, so the count restarts on each rebuild. It ends at 3 * 16 = 48: the
    // face ring at -halfThickness, the one at +halfThickness, then the middle ring.
    b.vertexCount = 0;
    // Two face rings drawn in to 15/16 of the radius, then the full-radius middle ring.
    const float ring_scale[3] = {0.9375f, 0.9375f, 1.0f};
    const float ring_height[3] = {-b.halfThickness, b.halfThickness, 0.0f};
    for (int ring = 0; ring < 3; ring++) {
        for (int k = 0; k < 16; k++) {
            float across = (float)(rim.c[k] * b.radius * ring_scale[ring]);
            float along = (float)(rim.s[k] * b.radius * ring_scale[ring]);
            Vec3 &v = b.vertices[b.vertexCount++];
            vec3_add_scaled(v, b.position, r.row[0], across);
            vec3_add_scaled(v, v, r.row[2], along);
            if (ring_height[ring] != 0.0f)
                vec3_add_scaled(v, v, r.row[1], ring_height[ring]);
        }
    }
}

// Sticks whose bounds and face normals lag behind their points (solver only).
bool faces_stale[MAX_BODIES];

void stick_points_full(Body &b, bool keep_bounds)
{
    if (keep_bounds)
        reset_bounds(b);
    for (int i = 0; i < STICK_POINT_COUNT; i++) {
        local_to_world(b.vertices[i], b, stick_points[i]);
        if (keep_bounds)
            widen_bounds(b, b.vertices[i]);
    }
    // The blade centre is an extra point outside the loop and does not widen the bounds.
    // body_refresh_faces leaves it out as well, so both ways give the same box.
    local_to_world(b.vertices[stick_blade_vertex], b, stick_blade_centre);
    if (keep_bounds)
        face_normals(b);
}

void vending_machine_points(Body &b)
{
    reset_bounds(b);
    for (int k = 0; k < vending_machine_corners; k++) {
        // The origin sits above the middle of the box: y runs from -0.625 * 1.5 = -0.9375 to 0.375
        // * 1.5 = 0.5625, while x and z run from -0.375 to 0.375.
        Vec3 local{(vending_corner_cube[k][0] - 0.5f) * 0.75f, (vending_corner_cube[k][1] - 0.625f) * 1.5f,
                   (vending_corner_cube[k][2] - 0.5f) * 0.75f};
        Vec3 &v = b.vertices[k];
        vec3_add_scaled(v, b.position, b.orientation.row[0], local.x);
        vec3_add_scaled(v, v, b.orientation.row[1], local.y);
        vec3_add_scaled(v, v, b.orientation.row[2], local.z);
        widen_bounds(b, v);
    }
    face_normals(b);
}

// Solid box with sides x, y and z, per unit of mass. For the stick's 0.0625, 0.25 and 2 this gives
// about 2.95 around x but about 181 around z, so it spins far more readily about its length.
Vec3 box_inverse_inertia(float x, float y, float z)
{
    return Vec3{12.0f / (y * y + z * z), 12.0f / (x * x + z * z), 12.0f / (x * x + y * y)};
}

// With a null map the corner numbers are the vertex numbers, as for the vending machine. The stick
// passes a map because its corners are scattered among its points.
void set_box_faces(Body &b, const int *point_of_corner)
{
    b.faceCount = box_face_count;
    for (int f = 0; f < box_face_count; f++)
        for (int k = 0; k < 4; k++)
            b.faces[f][k] = point_of_corner ? point_of_corner[box_faces[f][k]] : box_faces[f][k];
}

}  // namespace

void angular_velocity_from_momentum(Segment &m)
{
    angular_velocity(m.angularVelocity, m.angularMomentum, m.orientation, m.inverseInertia);
}

void angular_velocity_from_momentum(Body &m)
{
    angular_velocity(m.angularVelocity, m.angularMomentum, m.orientation, m.inverseInertia);
}

void apply_changes(Segment &m) { apply_member_changes(m); }

void apply_changes(Body &m) { apply_member_changes(m); }

Vec3 body_point_velocity(const Body &body, const Vec3 &q)
{
    Vec3 r, rw, out;
    vec3_sub(r, q, body.position);
    // The order r, spin belongs with the order d, r in body_apply_at_point. Together they make a
    // push d at a point speed that point along d; swapping just one would make the turning part
    // work against the push.
    vec3_cross(rw, r, body.angularVelocity);
    vec3_add(out, body.velocity, rw);
    return out;
}

// d is a change of velocity, not an impulse: the caller has already shared it out by mass. Only
// the accumulators change, so body_point_velocity gives the same answer until apply_changes runs.
void body_apply_at_point(Body &body, const Vec3 &d, const Vec3 &q)
{
    Vec3 r, t;
    vec3_add(body.velocityChange, body.velocityChange, d);
    vec3_sub(r, q, body.position);
    vec3_cross(t, d, r);
    vec3_add(body.angularMomentumChange, body.angularMomentumChange, t);
}

void segment_integrate(int skeleton, int segment)
{
    Segment &s = skeletons[skeleton].segments[segment];
    vec3_add(s.position, s.position, s.velocity);
    s.velocity.y -= gravity_per_tick;
    // Worked out anew because the spin depends on the orientation as well as on the momentum, and
    // the orientation changes on the next line.
    angular_velocity_from_momentum(s);
    turn_orientation(s.orientation, s.angularVelocity, 1.0f);
}

void body_integrate_iteration(int body)
{
    Body &b = bodies[body];
    // Velocity stays in metres per tick, so each iteration moves by 1/32 of it, while gravity adds
    // its own 1/32 share: 32 * 0.000021267362 makes the gravity of one tick.
    b.velocity.y -= gravity_per_iteration;
    vec3_add_scaled(b.position, b.position, b.velocity, 1.0f / solver_iterations);
    turn_orientation(b.orientation, b.angularVelocity, 1.0f / solver_iterations);
}

void body_integrate_tick(int body)
{
    Body &b = bodies[body];
    b.velocity.y -= gravity_per_tick;
    vec3_add(b.position, b.position, b.velocity);
    turn_orientation(b.orientation, b.angularVelocity, 1.0f);
}

void body_rebuild_points(int body)
{
    Body &b = bodies[body];
    // The full rebuild brings a stick's bounds and normals up to date too, so a pending refresh is
    // no longer needed.
    faces_stale[body] = false;
    switch (b.kind) {
    case BODY_PUCK:
        puck_points(b);
        break;
    case BODY_STICK:
        stick_points_full(b, true);
        break;
    case BODY_VENDING_MACHINE:
        vending_machine_points(b);
        break;
    default:
        break;
    }
}

// Leaves the bounds, the normals and the stale mark as they were, so on its own it does not make a
// later sweep renew them.
void stick_place_points(int body) { stick_points_full(bodies[body], false); }

// Spares the bounds and normals in iterations where nothing sweeps against the stick. The mark
// makes body_faces_sweep pay for them on first use.
void stick_rebuild_points_deferred(int body)
{
    stick_points_full(bodies[body], false);
    faces_stale[body] = true;
}

void body_refresh_faces(int body)
{
    // The range test comes first because it protects the array read after it. Only sticks are ever
    // marked, which is why the loop below can run over the stick points.
    if (body < 0 || body >= MAX_BODIES || !faces_stale[body])
        return;
    faces_stale[body] = false;
    Body &b = bodies[body];
    // As stick_points_full would have done while placing the points.
    reset_bounds(b);
    for (int i = 0; i < STICK_POINT_COUNT; i++)
        widen_bounds(b, b.vertices[i]);
    face_normals(b);
}

void stick_grip(int body)
{
    Body &b = bodies[body];
    // Done before the owner is checked, so a stick that nobody holds still gets its points placed.
    stick_place_points(body);
    int owner = b.ownerSkeleton;
    if (owner < 0 || owner >= MAX_SKELETONS)
        return;
    for (const GripAnchor &g : stick_grips) {
        int index = bond_add();
        // With no bond to be had the grip stops here; anchors added before this one stay in the
        // table.
        if (index < 0)
            return;
        Bond &bond = bonds[index];
        bond.kind = BOND_GRIP;
        bond.iterationMask = 0;
        bond.skeleton = owner;
        bond.segment = g.segment;
        bond.other = body;
        bond.anchorA = g.anchorA;
        bond.anchorB = g.anchorB;
        bond.stiffness = g.stiffness;
        bond.damping = g.damping;
    }
}

void vending_machine_drift(int body)
{
    Body &b = bodies[body];
    // Row 1 is the machine's up axis and its y the cosine of the tilt, so 0.707 is about 45
    // degrees. Tipped further than that, it gets no pull towards body 0.
    if (b.orientation.row[1].y > 0.707f) {
        Vec3 toward, dir;
        vec3_sub(toward, bodies[0].position, b.position);
        vec3_normalize(dir, toward);
        vec3_add_scaled(b.velocity, b.velocity, dir, 0.0001f);
    }
}

int find_free_body()
{
    for (int i = 0; i < MAX_BODIES; i++)
        if (!bodies[i].inUse)
            return i;
    return -1;
}

// Takes the lowest free slot, or returns -1 with nothing changed when the table is full. Points,
// bounds and face normals are still zero on return and need body_rebuild_points.
int create_body(int kind, const Vec3 &position, float yaw)
{
    int index = find_free_body();
    if (index < 0)
        return -1;
    Body &b = bodies[index];
    std::memset(&b, 0, sizeof(Body));
    b.inUse = 1;
    b.kind = kind;
    // The cleared record would read as owner 0, a valid index, so "nobody" has to be set
    // explicitly.
    b.ownerSkeleton = -1;
    b.ownerSlot = -1;
    b.position = position;
    b.previousPosition = position;
    mat3_identity(b.orientation);
    mat3_rotate_about_axis(b.orientation, b.orientation.row[1], yaw);
    switch (kind) {
    case BODY_PUCK: {
        float r = puck_radius, t = 2.0f * puck_half_thickness;
        // Solid disc per unit of mass: (3r^2 + t^2) / 12 about the two axes across it and r^2 / 2
        // about its own axis, row 1, hence the middle place in inverseInertia.
        float across = (3.0f * r * r + t * t) / 12.0f;
        b.mass = puck_mass;
        b.inverseInertia = Vec3{1.0f / across, 1.0f / (r * r / 2.0f), 1.0f / across};
        b.radius = puck_radius;
        b.halfThickness = puck_half_thickness;
        break;
    }
    case BODY_STICK:
        b.mass = stick_mass;
        b.inverseInertia = box_inverse_inertia(0.0625f, 0.25f, 2.0f);
        set_box_faces(b, stick_corner_points);
        break;
    case BODY_VENDING_MACHINE:
        b.mass = vending_machine_mass;
        b.inverseInertia = box_inverse_inertia(0.75f, 1.5f, 0.75f);
        set_box_faces(b, nullptr);
        break;
    default:
        break;
    }
    return index;
}

void remove_body(int index)
{
    if (index < 0 || index >= MAX_BODIES)
        return;
    // Only the flag is cleared; the rest stays until create_body wipes the slot for a new body. An
    // index kept from before may then mean a different body.
    bodies[index].inUse = 0;
}
