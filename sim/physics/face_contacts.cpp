/*
 * Tests segments and spheres against the flat four-cornered faces of a body and turns the puck's
 * hits into pushes. Each face is split along one diagonal into two triangles, which are tested one
 * by one. Both body queries leave their answer in the shared face_hit, which the next query
 * overwrites, so it has to be read at once. puck_body_contacts sweeps from the puck's centre to
 * each of its points, adds a push to both bodies' accumulators for each hit and notes the owner of
 * a touching stick in the ring of touches.
 */
#include "sim/physics/face_contacts.h"

#include "sim/physics/bonds.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

FaceHit face_hit;

namespace {

// Means "nothing found yet": a contact counts only if its distance is smaller.
// body_faces_sphere_contact leaves this value in face_hit.depth when nothing touches.
constexpr float no_contact = 65536.0f;

// True only when both ends lie beyond the same side of the box, so no face can be crossed. False
// proves nothing: a slanting segment may still pass a corner of the box, and the faces decide.
bool outside_bounds(const Body &b, const Vec3 &p0, const Vec3 &p1)
{
    const float lo0[3] = {p0.x, p0.y, p0.z}, lo1[3] = {p1.x, p1.y, p1.z};
    const float mn[3] = {b.boundsMin.x, b.boundsMin.y, b.boundsMin.z};
    const float mx[3] = {b.boundsMax.x, b.boundsMax.y, b.boundsMax.z};
    for (int i = 0; i < 3; i++) {
        if (lo0[i] < mn[i] && lo1[i] < mn[i])
            return true;
        if (lo0[i] > mx[i] && lo1[i] > mx[i])
            return true;
    }
    return false;
}

// The sign depends on the winding: n must belong to the order in which the corners are passed, as
// a reversed n would turn inside into outside. Zero, a point exactly on the edge, counts as
// inside, so the diagonal shared by two triangles leaves no gap.
bool inside_edge(const Vec3 &h, const Vec3 &from, const Vec3 &to, const Vec3 &n)
{
    Vec3 hp, edge, c;
    vec3_sub(hp, h, from);
    vec3_sub(edge, to, from);
    vec3_cross(c, hp, edge);
    return vec3_dot(c, n) >= 0.0f;
}

bool valid_vertex(int v) { return v >= 0 && v < BODY_MAX_VERTICES; }

// Pushes the puck out of a faced body along the face hit by the rim point q,
// with depth factor `rate`; returns nothing, only accumulates.
void push_puck_from_face(Body &puck, Body &other, const Vec3 &q, float rate)
{
    const Vec3 n = face_hit.normal;
    Vec3 d;
    vec3_scale(d, n, face_hit.depth * rate);
    vec3_add_scaled(d, d, body_point_velocity(puck, q), -1.0f / 8.0f);
    vec3_add_scaled(d, d, body_point_velocity(other, q), 1.0f / 8.0f);
    // The velocity terms can outweigh the depth term. When the two are already parting fast
    // enough, d points into the face, and applying it would pull them together.
    if (vec3_dot(d, n) <= 0.0f)
        return;
    friction_clamp(d, n, 0.5f);
    float sum = puck.mass + other.mass;
    Vec3 dp, db;
    // Each side takes the other's share of the mass, so the total momentum is unchanged. With
    // masses 1 and 3 the puck gets 3/4 of d and the other body -1/4.
    vec3_scale(dp, d, other.mass / sum);
    vec3_scale(db, d, -(puck.mass / sum));
    body_apply_at_point(puck, dp, q);
    body_apply_at_point(other, db, q);
}

}  // namespace

bool segment_triangle_crossing(const Vec3 &p0, const Vec3 &p1, const Vec3 &a, const Vec3 &b, const Vec3 &c,
                               const Vec3 &n, Vec3 &h, float &t)
{
    Vec3 hit;
    float f;
    if (!segment_plane_crossing(p0, p1, a, n, hit, f))
        return false;
    if (!inside_edge(hit, a, b, n) || !inside_edge(hit, b, c, n) || !inside_edge(hit, c, a, n))
        return false;
    h = hit;
    t = f;
    return true;
}

bool body_faces_sweep(int body, const Vec3 &p0, const Vec3 &p1)
{
    // Must come before the bounds test: a stick moved by the solver may still carry the bounds and
    // normals of an earlier place.
    body_refresh_faces(body);
    const Body &b = bodies[body];
    if (outside_bounds(b, p0, p1))
        return false;
    // Doubles as the "no hit" mark. Only a smaller fraction replaces it, so a crossing exactly at
    // p1 is not a hit, and of two equal fractions the first face wins.
    face_hit.fraction = 1.0f;
    for (int f = 0; f < b.faceCount && f < BODY_MAX_FACES; f++) {
        const int *k = b.faces[f];
        if (!valid_vertex(k[0]) || !valid_vertex(k[1]) || !valid_vertex(k[2]) || !valid_vertex(k[3]))
            continue;
        const Vec3 &n = b.faceNormals[f];
        const int tris[2][3] = {{k[0], k[1], k[2]}, {k[0], k[2], k[3]}};
        for (const auto &tri : tris) {
            Vec3 h;
            float t;
            if (segment_triangle_crossing(p0, p1, b.vertices[tri[0]], b.vertices[tri[1]], b.vertices[tri[2]], n, h,
                                          t) &&
                t < face_hit.fraction) {
                Vec3 d;
                vec3_sub(d, h, p1);
                face_hit.point = h;
                face_hit.normal = n;
                face_hit.fraction = t;
                // How far p1 lies behind the face, measured along the normal rather than along the
                // segment.
                face_hit.depth = vec3_dot(d, n);
            }
        }
    }
    return face_hit.fraction < 1.0f;
}

bool sphere_edge_contact(const Vec3 &q, float rho, const Vec3 &a, const Vec3 &b, Vec3 &h, Vec3 &n, float &distance)
{
    Vec3 u, qa;
    vec3_sub(u, b, a);
    float len = vec3_length(u);
    vec3_normalize(u, u);
    vec3_sub(qa, q, a);
    float s = vec3_dot(qa, u);
    // Contacts beyond either end are dropped, so this test alone never reports a corner.
    if (s <= 0.0f || s >= len)
        return false;
    Vec3 p, d;
    vec3_add_scaled(p, a, u, s);
    vec3_sub(d, q, p);
    float dist = vec3_length(d);
    if (dist >= rho)
        return false;
    h = p;
    vec3_normalize(n, d);
    distance = dist;
    return true;
}

bool sphere_triangle_contact(const Vec3 &q, float rho, const Vec3 &a, const Vec3 &b, const Vec3 &c, const Vec3 &n,
                             Vec3 &h, Vec3 &normal, float &distance)
{
    float best = no_contact;
    Vec3 qa;
    vec3_sub(qa, q, a);
    float s = vec3_dot(qa, n);
    // s is the height of the centre above the triangle's plane. A centre behind the plane is
    // refused, which makes the faces one-sided; this return leaves `distance` unwritten.
    if (s > rho || s < 0.0f)
        return false;
    Vec3 behind, hit;
    float t;
    vec3_add_scaled(behind, q, n, -rho);
    // The probe runs straight down the normal, so its hit is the foot of the perpendicular. The
    // edges matter only when that foot falls outside the triangle.
    if (segment_triangle_crossing(q, behind, a, b, c, n, hit, t)) {
        h = hit;
        normal = n;
        best = vec3_distance(q, hit);
    } else {
        const Vec3 *edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
        for (const auto &e : edges) {
            Vec3 eh, en;
            float dist;
            if (sphere_edge_contact(q, rho, *e[0], *e[1], eh, en, dist) && dist < best) {
                best = dist;
                h = eh;
                normal = en;
            }
        }
    }
    distance = best;
    return best < no_contact;
}

bool body_faces_sphere_contact(int body, const Vec3 &q, float rho)
{
    const Body &b = bodies[body];
    float best = no_contact;
    for (int f = 0; f < b.faceCount && f < BODY_MAX_FACES; f++) {
        const int *k = b.faces[f];
        if (!valid_vertex(k[0]) || !valid_vertex(k[1]) || !valid_vertex(k[2]) || !valid_vertex(k[3]))
            continue;
        const int tris[2][3] = {{k[0], k[1], k[2]}, {k[0], k[2], k[3]}};
        for (const auto &tri : tris) {
            const Vec3 &va = b.vertices[tri[0]], &vb = b.vertices[tri[1]], &vc = b.vertices[tri[2]];
            Vec3 n, h, hn;
            float dist;
            // Normals are worked out from the vertices here, so this query needs neither
            // faceNormals nor the bounds and makes no call to body_refresh_faces.
            triangle_normal(n, va, vb, vc);
            if (sphere_triangle_contact(q, rho, va, vb, vc, n, h, hn, dist) && dist < best) {
                best = dist;
                face_hit.point = h;
                face_hit.normal = hn;
            }
        }
    }
    face_hit.depth = best;
    return best < no_contact;
}

void puck_touch_push(int32_t slot)
{
    int32_t head = puck_touch_head & (PUCK_TOUCH_CAPACITY - 1);
    int32_t tail = puck_touch_tail & (PUCK_TOUCH_CAPACITY - 1);
    if (head != tail && puck_touches[(head - 1) & (PUCK_TOUCH_CAPACITY - 1)] == slot)
        return;
    puck_touches[head] = slot;
    head = (head + 1) & (PUCK_TOUCH_CAPACITY - 1);
    // Full: the oldest entry is given up so that head equal to tail keeps meaning empty. With tail
    // 0 and head 3, the push fills entry 3, head wraps to 0 and tail becomes 1, leaving entries 1,
    // 2 and 3.
    if (head == tail)
        tail = (tail + 1) & (PUCK_TOUCH_CAPACITY - 1);
    puck_touch_head = head;
    puck_touch_tail = tail;
}

void puck_body_contacts(int puck)
{
    Body &p = bodies[puck];
    for (int i = 0; i < MAX_BODIES; i++) {
        if (i == puck || !bodies[i].inUse)
            continue;
        Body &b = bodies[i];
        if (b.kind != BODY_VENDING_MACHINE && b.kind != BODY_STICK)
            continue;
        if (vec3_distance(p.position, b.position) >= puck_body_reach)
            continue;
        const float rate = b.kind == BODY_STICK ? 1.0f / 16.0f : 1.0f / 32.0f;
        for (int v = 0; v < p.vertexCount && v < BODY_MAX_VERTICES; v++) {
            const Vec3 q = p.vertices[v];
            // The centre serves as the point in front, so a hit means that this point of the puck
            // has gone through a face. Several points may hit in one call, and their pushes add
            // up.
            if (!body_faces_sweep(i, p.position, q))
                continue;
            push_puck_from_face(p, b, q, rate);
            if (b.kind == BODY_STICK && b.ownerSlot != -1)
                puck_touch_push(b.ownerSlot);
        }
    }
}
