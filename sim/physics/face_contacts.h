// Body face contacts: segments and spheres against the flat faces of the stick
// and the vending machine, the puck's contact with those bodies, and the ring of
// recent stick touches of the puck from which goals and assists are credited.
#pragma once

#include <cstdint>

#include "sim/physics/vec_math.h"

// Result of the last face query. The segment sweep leaves the crossing fraction
// and the penetration of the segment's end in `depth`; the sphere query leaves
// the distance from the sphere's centre to the contact point in `depth`.
struct FaceHit {
    Vec3 point;
    Vec3 normal;
    float fraction;
    float depth;
};

extern FaceHit face_hit;

// The player slots whose sticks touched the puck most recently: empty when head
// equals tail, at most 3 entries, the newest at (head - 1) & 3.
// They are in the world's record (sim/physics/world.h): puck_touches, puck_touch_head
// and puck_touch_tail.
constexpr int PUCK_TOUCH_CAPACITY = 4;

// Puck pushes against faced bodies only within this distance of their centre.
constexpr float puck_body_reach = 1.5f;

// The segment p0 (in front) -> p1 (behind) through triangle a, b, c with normal n;
// edges count as inside.
bool segment_triangle_crossing(const Vec3 &p0, const Vec3 &p1, const Vec3 &a, const Vec3 &b, const Vec3 &c,
                               const Vec3 &n, Vec3 &h, float &t);
// Earliest crossing of p0->p1 through any face of the body, into face_hit.
bool body_faces_sweep(int body, const Vec3 &p0, const Vec3 &p1);
// A sphere against the inside of one edge (not its end points).
bool sphere_edge_contact(const Vec3 &q, float rho, const Vec3 &a, const Vec3 &b, Vec3 &h, Vec3 &n, float &distance);
// A sphere against a triangle's face and, failing that, its edges.
bool sphere_triangle_contact(const Vec3 &q, float rho, const Vec3 &a, const Vec3 &b, const Vec3 &c, const Vec3 &n,
                             Vec3 &h, Vec3 &normal, float &distance);
// Nearest contact of the sphere with the body's faces, into face_hit (depth is
// the distance from q).
bool body_faces_sphere_contact(int body, const Vec3 &q, float rho);
// Records a stick touch unless the slot is already the newest entry.
void puck_touch_push(int32_t slot);
// The puck against the vending machine and the sticks, every solver iteration.
void puck_body_contacts(int puck);
