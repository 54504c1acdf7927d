// Rigid members: the dynamics shared by skeleton segments and free bodies (the
// puck, sticks, the vending machine), their integrators, their collision point
// sets, the stick's grip bonds and the body table's creation and removal.
//
// Rotation sense (see vec_math.h): a member with angular velocity w turns by |w|
// per tick about w/|w| clockwise; a point at arm r moves with v + r x w; a
// velocity change d at arm r changes the angular momentum by d x r. Angular
// momentum and inverse inertia are per unit mass.
#pragma once

#include "sim/physics/vec_math.h"
#include "sim/physics/world.h"

// Body shape and mass figures.
constexpr float puck_mass = 0.16f;
constexpr float puck_radius = 0.125f;
constexpr float puck_half_thickness = 0.04125f;
constexpr float stick_mass = 0.6f;
constexpr float vending_machine_mass = 72.0f;
constexpr int puck_rim_points = 48;
constexpr int box_face_count = 6;
constexpr int vending_machine_corners = 8;
// The stick's blade centre is kept in this vertex slot (12 to 14 are unused).
constexpr int stick_blade_vertex = 15;

// Box faces: four box-corner numbers each.
extern const int box_faces[box_face_count][4];

// w = sum over the member's axes i of R.row[i] * ((L . R.row[i]) * inverseInertia[i]).
void angular_velocity_from_momentum(Segment &member);
void angular_velocity_from_momentum(Body &member);

// velocity += velocityChange; angularMomentum += angularMomentumChange; w from L.
void apply_changes(Segment &member);
void apply_changes(Body &member);

// Velocity of the world point q of the body: v + (q - p) x w.
Vec3 body_point_velocity(const Body &body, const Vec3 &q);
// A velocity change d at the world point q: velocityChange += d,
// angularMomentumChange += d x (q - p).
void body_apply_at_point(Body &body, const Vec3 &d, const Vec3 &q);

// Per tick, segment first moves, then gains gravity, then turns.
void segment_integrate(int skeleton, int segment);
// One of the 32 solver steps of a puck or stick.
void body_integrate_iteration(int body);
// The vending machine's per-tick step.
void body_integrate_tick(int body);

// Rebuilds the body's world collision points (and bounds and face normals
// where its kind keeps them).
void body_rebuild_points(int body);
// The stick's points 0..11 and its blade centre only (no bounds, no normals).
void stick_place_points(int body);
// The solver's stick rebuild: the points now, the bounds and face normals (the
// same values body_rebuild_points gives) when body_refresh_faces asks for them;
// the solver refreshes every stick after its last iteration.
void stick_rebuild_points_deferred(int body);
void body_refresh_faces(int body);

// Appends the four grip bonds that hold a stick in its skater's hands.
void stick_grip(int body);
// An upright vending machine slowly accelerates toward the puck (body 0).
void vending_machine_drift(int body);

// Body table: lowest free index or -1; creation clears the record, places the
// body at rest, turned by yaw about its own vertical axis; -1 when full.
int find_free_body();
int create_body(int kind, const Vec3 &position, float yaw);
// Marks the record free; an index outside the table is ignored.
void remove_body(int index);
