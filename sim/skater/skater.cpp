// The skater step: every tick each skater's segments move, its blades and body
// meet the rink, and its owner's command becomes skating, turning, jumping,
// getting up, leg and look posture and the arms that carry the stick. There is
// no balance controller: the joint targets hold the pose, the blade contacts
// carry the skater and the legs keep reaching under the upper body.
#include "sim/skater/skater.h"

#include <cmath>

#include "common/math_constants.h"
#include "sim/physics/bonds.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/skater/stick_play.h"
#include "sim/physics/world.h"

namespace {

// Contact bonds: a skate, the puck or a body face push with depth * stiffness
// and damp the relative velocity; the rink damps less, two skaters push softer.
constexpr float CONTACT_STIFFNESS = 0.0625f;
constexpr float CONTACT_DAMPING = 0.125f;
constexpr float RINK_CONTACT_DAMPING = 0.0625f;
// A quarter of CONTACT_STIFFNESS, so two overlapping skaters part more gently than a skater and a
// puck.
constexpr float SKATERS_CONTACT_STIFFNESS = 0.015625f;

constexpr float STANCE_CROUCHING = 0.625f;
// At one step per tick, going from 1.0 down to 0.625 takes 48 ticks, and a new skater settles from
// 1.5 to 1.0 in 64.
constexpr float STANCE_STEP = 0.0078125f;

constexpr float SKATING_SPEED = 0.05f;        // metres per tick
constexpr float DRIVE_STEP = 0.00013888889f;  // speed gained per tick
// Four times DRIVE_STEP, so braking against the current motion is quicker than gaining speed.
constexpr float DRIVE_STEP_REVERSING = 0.00055555557f;
// With the turn held, spin settles where loss equals gain: 20 times one tick's addition at 0.95,
// and 80 times at 0.9875, so a crouched skater spins faster.
constexpr float SPIN_KEEP = 0.95f;
constexpr float SPIN_KEEP_CROUCHING = 0.9875f;
constexpr float TURN_RATE = 0.4375f / 14400.0f;
// Compared with the vertical part of a unit axis, so 0.3 is a tilt of about 17.5 degrees off
// level.
constexpr float GET_UP_TILT = 0.3f;
constexpr float GET_UP_LIFT = 0.0013611112f;  // twice the gravity step
constexpr float JUMP_SPEED = 0.025f;
constexpr float LEAN_STEP = 0.015625f;

// Blade points: half the foot's height below its centre, at the heel and toe.
constexpr float BLADE_DROP = 0.09375f;
constexpr float BLADE_HALF_LENGTH = 0.1875f;
constexpr float BLADE_TEST_HEIGHT = 0.25f;
constexpr float BLADE_FRICTION = 0.1f;
// Used at the blade point under the body's centre while upright; in a crouch that point falls back
// to BLADE_FRICTION.
constexpr float BLADE_MIDDLE_GRIP = 4.0f;

// One radius for all rink tests of the body; contacts with skaters, pucks and vending machines use
// each segment's own radius instead.
constexpr float BODY_CONTACT_RADIUS = 0.125f;
// Largest waist distance per axis at which two skaters are compared, which spares distant pairs
// their 121 segment tests.
constexpr float SKATER_GATE = 2.0f;

// These four segments are left out of the body's rink contacts and of contacts between skaters;
// the feet meet the ice through their blade points instead.
bool is_leg_below_knee(int i) { return i == SEG_CALF1 || i == SEG_FOOT1 || i == SEG_CALF2 || i == SEG_FOOT2; }

bool is_foot(int i) { return i == SEG_FOOT1 || i == SEG_FOOT2; }

void turn_own(Mat3 &m, int n, float theta) { mat3_rotate_about_axis(m, m.row[n], theta); }

void turned_identity(Mat3 &m, const Vec3 &axis, float theta)
{
    mat3_identity(m);
    mat3_rotate_about_axis(m, axis, theta);
}

// One skate blade point against the ice: the line from 0.25 m above it along
// the foot's up axis down to it.
bool blade_contact(int s, int foot, const Vec3 &p, float friction)
{
    const Segment &seg = skeletons[s].segments[foot];
    Vec3 q;
    vec3_add_scaled(q, p, seg.orientation.row[1], BLADE_TEST_HEIGHT);
    RinkContact hit;
    if (!rink_floor_crossing(q, p, hit))
        return false;
    const int b = bond_add();
    // With the bond table full the contact goes without a bond, but it still counts as touching
    // the ice, so a jump stays possible.
    if (b < 0)
        return true;
    Bond &bond = bonds[b];
    bond.kind = BOND_SKATE;
    bond.skeleton = s;
    bond.segment = foot;
    bond.depth = hit.depth;
    bond.stiffness = CONTACT_STIFFNESS;
    bond.damping = CONTACT_DAMPING;
    bond.friction = friction;
    bond.normal = hit.normal;
    // Flattening the foot's long axis keeps the blade direction level even when the foot is
    // pitched.
    Vec3 axis = seg.orientation.row[2];
    axis.y = 0;
    vec3_normalize(bond.bladeAxis, axis);
    // The arm runs from the segment's centre to the contact point, in world axes.
    vec3_sub(bond.arm, hit.point, seg.position);
    return true;
}

// A trunk, arm or thigh segment against the ice and the boards.
void body_rink_contact(int s, int i)
{
    const Segment &seg = skeletons[s].segments[i];
    RinkContact hit;
    if (!rink_sphere_contact(seg.position, BODY_CONTACT_RADIUS, hit))
        return;
    const int b = bond_add();
    if (b < 0)
        return;
    Bond &bond = bonds[b];
    bond.kind = BOND_RINK;
    bond.skeleton = s;
    bond.segment = i;
    bond.depth = hit.depth;
    bond.stiffness = CONTACT_STIFFNESS;
    bond.damping = RINK_CONTACT_DAMPING;
    bond.friction = 0.1f;
    bond.normal = hit.normal;
    vec3_sub(bond.arm, hit.point, seg.position);
}

// Integrates every segment and makes its rink contacts; true when a blade
// touched the ice.
bool segments_move(int s, const Vec3 &centre, bool crouching)
{
    Skeleton &sk = skeletons[s];
    bool on_ice = false;
    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
        // Moving the segment first puts its contacts at this tick's position; centre was taken
        // before any segment moved.
        segment_integrate(s, i);
        const Segment &seg = sk.segments[i];
        if (is_foot(i)) {
            const Mat3 &r = seg.orientation;
            Vec3 base;
            vec3_add_scaled(base, seg.position, r.row[1], -BLADE_DROP);
            Vec3 to_centre;
            vec3_sub(to_centre, centre, seg.position);
            // How far the body's centre lies along the foot from the foot's own centre. The middle
            // blade point goes there, so the support shifts along the blade as the body's weight
            // does.
            const float middle = vec3_dot(to_centre, r.row[2]);
            Vec3 p;
            vec3_add_scaled(p, base, r.row[2], -BLADE_HALF_LENGTH);
            // The |= runs all three calls whatever the earlier ones returned, as a
            // short-circuiting || would not; each call may add a bond of its own.
            on_ice |= blade_contact(s, i, p, BLADE_FRICTION);
            vec3_add_scaled(p, base, r.row[2], middle);
            on_ice |= blade_contact(s, i, p, crouching ? BLADE_FRICTION : BLADE_MIDDLE_GRIP);
            vec3_add_scaled(p, base, r.row[2], BLADE_HALF_LENGTH);
            on_ice |= blade_contact(s, i, p, BLADE_FRICTION);
        }
        if (!is_leg_below_knee(i))
            body_rink_contact(s, i);
    }
    return on_ice;
}

// Skating, spin damping, turning and getting up, segment by segment.
void drive(int s, bool crouching)
{
    Skeleton &sk = skeletons[s];
    const float forward = sk.command.forward;
    const float turn = sk.command.turn;
    // A crouch loses 1.25 percent of the spin per tick instead of 5 percent.
    const float spin_keep = crouching ? SPIN_KEEP_CROUCHING : SPIN_KEEP;
    const Vec3 up{0, 1, 0};
    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
        Segment &seg = sk.segments[i];
        const Segment &waist = sk.segments[SEG_WAIST];
        const Mat3 &w = waist.orientation;

        // Only the sign of forward counts, so 0.2 and 1.0 drive alike; zero adds no drive and lets
        // the skater glide.
        if (forward != 0) {
            // Toward the skating speed along the waist's facing (or its back).
            Vec3 g = w.row[2];
            // The waist faces along minus row 2, so a forward command needs the axis negated.
            if (forward > 0)
                vec3_negate(g, g);
            // Dropping the vertical part before normalizing keeps the full skating speed along the
            // ice when the waist leans.
            g.y = 0;
            vec3_normalize(g, g);
            vec3_scale(g, g, SKATING_SPEED);
            Vec3 d;
            // The shortfall is measured at the waist, not at the segment itself, so the body is
            // pushed along as a whole. It includes sideways drift, which the drive therefore
            // cancels too.
            vec3_sub(d, g, waist.velocity);
            d.y = 0;
            const float along = vec3_dot(waist.velocity, w.row[2]);
            // Row 2 points backwards, so with forward positive, along at 0.02 means the skater is
            // still sliding back and gets the larger step.
            const bool reversing = forward > 0 ? along > 0 : along < 0;
            const float limit = reversing ? DRIVE_STEP_REVERSING : DRIVE_STEP;
            const float len = vec3_length(d);
            // Caps the change's length but keeps its direction. A zero length can't reach the
            // division, because limit is positive.
            if (len > limit)
                vec3_scale(d, d, limit / len);
            vec3_add(seg.velocity, seg.velocity, d);
        }

        vec3_scale(seg.angularMomentum, seg.angularMomentum, spin_keep);
        // Each segment is turned about the waist's up axis, not its own, so the limbs follow the
        // body round.
        vec3_add_scaled(seg.angularMomentum, seg.angularMomentum, w.row[1], turn * TURN_RATE);

        // Getting up needs the crouch button and acts on the waist and feet, each one judged by
        // its own tilt.
        if ((i == SEG_WAIST || is_foot(i)) && crouching && std::fabs(seg.orientation.row[2].y) > GET_UP_TILT) {
            // Turn the segment's up axis toward the world's up.
            Vec3 t;
            // The cross product's length is the sine of the angle between the two axes, so the
            // pull fades as the segment nears upright.
            vec3_cross(t, up, seg.orientation.row[1]);
            vec3_add_scaled(seg.angularMomentum, seg.angularMomentum, t, 1.0f / 256.0f);
            // Takes off part of the current spin so the righting turn doesn't swing past upright.
            vec3_add_scaled(seg.angularMomentum, seg.angularMomentum, seg.angularVelocity, -0.1875f);
            // The feet are only turned; the lift goes to the waist, which draws the rest up
            // through the joints.
            if (i == SEG_WAIST)
                seg.velocity.y += GET_UP_LIFT;
        }
    }
}

}  // namespace

// Averages the segment positions weighted by mass. The total must not be zero; create_skeleton
// copies the masses from segment_templates, so the templates have to be filled first.
Vec3 skeleton_centre_of_mass(int s)
{
    const Skeleton &sk = skeletons[s];
    Vec3 sum{0, 0, 0};
    float mass = 0;
    for (const Segment &seg : sk.segments) {
        vec3_add_scaled(sum, sum, seg.position, seg.mass);
        mass += seg.mass;
    }
    Vec3 c;
    vec3_scale(c, sum, 1.0f / mass);
    return c;
}

// Aims each leg at a foot position under the upper body, then solves the hip, knee and ankle
// angles that reach it. It writes joint targets, not orientations, and reads stanceHeight and
// turnSmoothed, so skater_step updates both beforehand.
void leg_posture(int s)
{
    Skeleton &sk = skeletons[s];
    const Segment &waist = sk.segments[SEG_WAIST];
    const Mat3 &w = waist.orientation;
    const Vec3 &X = w.row[0];
    const Vec3 &Y = w.row[1];
    const Vec3 &Z = w.row[2];

    // Lean into a turn in proportion to the forward speed.
    const float speed = -vec3_dot(waist.velocity, Z) / SKATING_SPEED;
    // A turn of 0.5 at half the skating speed gives 0.25, reached from zero in 16 ticks; sliding
    // backwards flips the sign.
    const float target = sk.turnSmoothed * speed;
    if (sk.lean < target - LEAN_STEP)
        sk.lean += LEAN_STEP;
    else if (sk.lean > target + LEAN_STEP)
        sk.lean -= LEAN_STEP;
    else
        sk.lean = target;

    // Centre of the upper body: half the waist, the chest and the head.
    const Segment &chest = sk.segments[SEG_CHEST];
    const Segment &head = sk.segments[SEG_HEAD];
    Vec3 u{0, 0, 0};
    vec3_add_scaled(u, u, waist.position, waist.mass * 0.5f);
    vec3_add_scaled(u, u, chest.position, chest.mass);
    vec3_add_scaled(u, u, head.position, head.mass);
    vec3_scale(u, u, 1.0f / (waist.mass * 0.5f + chest.mass + head.mass));
    Vec3 shift;
    // Horizontal offset of the upper body from the waist. Adding its x and z to both foot
    // positions keeps the feet under the weight.
    vec3_sub(shift, u, waist.position);

    for (int k = 0; k < 2; k++) {
        // A leg is three consecutive segments, thigh, calf and foot, so the second leg starts
        // three further on.
        const int thigh = SEG_THIGH1 + 3 * k;
        Vec3 f;
        vec3_scale(f, X, k == 0 ? -0.25f : 0.25f);
        vec3_add_scaled(f, f, Y, -0.725f * sk.stanceHeight);
        f.x += shift.x;
        f.z += shift.z;
        // At most one leg is shortened, chosen by the lean's sign: 0.4 raises the foot of leg 1 by
        // 0.1 and leaves leg 0 alone.
        if (sk.lean > 0 && k == 1)
            vec3_add_scaled(f, f, Y, 0.25f * sk.lean);
        if (sk.lean < 0 && k == 0)
            vec3_add_scaled(f, f, Y, -0.25f * sk.lean);

        // Joint targets are relative to the parent, so the world-space vector is first expressed
        // in the waist's own axes.
        const float x = vec3_dot(f, X);
        const float y = vec3_dot(f, Y);
        const float z = vec3_dot(f, Z);
        // Fore-and-aft angle a and sideways angle b of the leg; both are zero for a foot straight
        // below.
        const float a = std::atan2(z, -y);
        const float b = std::atan2(-x, -y);
        float l = vec3_length(f);
        // acos needs a value of at most 1. A new skater's stance of 1.5 asks for a reach of about
        // 1.12, so its legs are held straight.
        if (l > 1.0f)
            l = 1.0f;
        // Thigh and calf act as two equal halves of a leg of length 1. Standing with no shift or
        // lean, l is about 0.77, so kappa is about 40 degrees and the knee bends 80; crouched,
        // they are about 59 and 118.
        const float kappa = std::acos(l);

        Mat3 &tj = sk.segments[thigh].jointTarget;
        turned_identity(tj, Vec3{1, 0, 0}, a - kappa);
        mat3_rotate_about_axis(tj, Vec3{0, 0, 1}, b);
        turned_identity(sk.segments[thigh + 1].jointTarget, Vec3{1, 0, 0}, 2.0f * kappa);
        Mat3 &fj = sk.segments[thigh + 2].jointTarget;
        // The pitches cancel down the leg: (a - kappa) + 2 kappa + (-a - kappa) = 0, so the foot
        // keeps the waist's pitch however far the knee bends.
        turned_identity(fj, Vec3{1, 0, 0}, -a - kappa);

        // Toe turn: the inside foot turns further into the curve.
        if (sk.command.buttons & BUTTON_TOE_TURN) {
            // Leg 0 is the inside leg for a positive turn and leg 1 for a negative one; at zero
            // neither foot turns.
            const bool inside = k == 0 ? sk.turnSmoothed > 0 : sk.turnSmoothed < 0;
            if (inside)
                mat3_rotate_about_axis(fj, Y, -sk.turnSmoothed * PI / 8.0f);
        }
    }
}

// Shares the look between chest and head: the chest takes a quarter of the yaw and half the pitch
// on top of a fixed lean.
void look_posture(int s)
{
    Skeleton &sk = skeletons[s];
    const float look_yaw = sk.command.lookYaw;
    const float look_pitch = sk.command.lookPitch;

    Mat3 &c = sk.segments[SEG_CHEST].jointTarget;
    mat3_identity(c);
    turn_own(c, 0, QUARTER_PI);
    // This turns about the waist's up axis, while turn_own uses the chest's already leaning axes,
    // so the order of the three turns matters.
    mat3_rotate_about_axis(c, Vec3{0, 1, 0}, look_yaw * 0.25f);
    turn_own(c, 0, look_pitch * 0.5f);

    // The head cancels the chest's lean and turn, then looks.
    Mat3 &h = sk.segments[SEG_HEAD].jointTarget;
    mat3_transpose(h, c);
    // With the chest cancelled, yaw and pitch count from the waist: a yaw of 0.8 turns the chest
    // 0.2 and leaves the head at 0.8, not 1.0.
    turn_own(h, 1, look_yaw);
    turn_own(h, 0, look_pitch);
}

// Reduces each segment's orientation to three turns from its parent's frame, about the x, y and
// then z row, the order rebuild_skeleton_pose applies them in. The waist has no angles, as it
// travels whole.
void network_angles(int s)
{
    Skeleton &sk = skeletons[s];
    for (int i = 1; i < SEGMENTS_PER_SKELETON; i++) {
        const Mat3 &p = sk.segments[segment_templates[i].parent].orientation;
        const Mat3 &q = sk.segments[i].orientation;
        float m[3][3];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                m[r][c] = vec3_dot(q.row[r], p.row[c]);
        // The last turn of the rebuild is about row 2 and leaves that row unchanged, so alpha can
        // be read from it alone.
        const float alpha = std::atan2(m[2][1], m[2][2]);
        // The square root is never negative, which keeps beta within 90 degrees either way.
        const float beta = std::atan2(-m[2][0], std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0]));
        // Undoing alpha first keeps gamma defined at a beta of 90 degrees, where m[0][0] and
        // m[1][0] both vanish.
        const float gamma = std::atan2(std::sin(alpha) * m[0][2] - std::cos(alpha) * m[0][1],
                                       std::cos(alpha) * m[1][1] - std::sin(alpha) * m[1][2]);
        sk.segments[i].netAngles[0] = alpha;
        sk.segments[i].netAngles[1] = beta;
        sk.segments[i].netAngles[2] = gamma;
    }
}

// A contact bond of skeleton a's segment i against `other` (a skeleton or a
// body), damped by CONTACT_DAMPING; null when the bond table is full.
static Bond *add_contact(int kind, int a, int i, int other, float depth, float stiffness, float friction)
{
    const int k = bond_add();
    if (k < 0)
        return nullptr;
    Bond &bond = bonds[k];
    bond.kind = kind;
    bond.skeleton = a;
    bond.segment = i;
    bond.other = other;
    bond.depth = depth;
    bond.stiffness = stiffness;
    bond.damping = CONTACT_DAMPING;
    bond.friction = friction;
    return &bond;
}

// Adds this tick's bonds between skater a and later skaters, pucks and vending machines. It must
// run after all skaters have moved, or a pair would be compared at positions from different ticks.
void skater_contacts(int a)
{
    Skeleton &ska = skeletons[a];
    const Vec3 &wa = ska.segments[SEG_WAIST].position;

    // Starting at a + 1 handles each pair once, so no overlap is bonded twice.
    for (int b = a + 1; b < MAX_SKELETONS; b++) {
        const Skeleton &skb = skeletons[b];
        if (!skb.inUse)
            continue;
        const Vec3 &wb = skb.segments[SEG_WAIST].position;
        // Written as a negated less-than, the test also skips a pair whose position is NaN.
        if (!(std::fabs(wa.x - wb.x) < SKATER_GATE && std::fabs(wa.y - wb.y) < SKATER_GATE &&
              std::fabs(wa.z - wb.z) < SKATER_GATE))
            continue;
        for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
            if (is_leg_below_knee(i))
                continue;
            const Segment &sa = ska.segments[i];
            for (int j = 0; j < SEGMENTS_PER_SKELETON; j++) {
                if (is_leg_below_knee(j))
                    continue;
                const Segment &sb = skb.segments[j];
                Vec3 d;
                vec3_sub(d, sa.position, sb.position);
                const float dist = vec3_length(d);
                // Two chests of radius 0.3125 touch below 0.625 apart; at 0.5 the depth is 0.125.
                if (!(dist < sa.radius + sb.radius))
                    continue;
                Bond *bond =
                    add_contact(BOND_SKATERS, a, i, b, sa.radius + sb.radius - dist, SKATERS_CONTACT_STIFFNESS, 0.01f);
                // A full table ends the whole search, bodies included, since a later contact would
                // find no room either.
                if (!bond)
                    return;
                bond->otherSegment = j;
                // Points from the other skater's segment towards this one, the way this skater is
                // to be pushed.
                vec3_normalize(bond->normal, d);
            }
        }
    }

    for (int body = 0; body < MAX_BODIES; body++) {
        const Body &bd = bodies[body];
        if (!bd.inUse)
            continue;
        if (bd.kind == BODY_PUCK) {
            for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
                // Only the feet ignore the puck; the calves, left out between skaters, do meet it.
                if (is_foot(i))
                    continue;
                const Segment &seg = ska.segments[i];
                Vec3 d;
                vec3_sub(d, seg.position, bd.position);
                const float dist = vec3_length(d);
                if (!(dist < seg.radius + bd.radius))
                    continue;
                Bond *bond =
                    add_contact(BOND_PUCK, a, i, body, seg.radius + bd.radius - dist, CONTACT_STIFFNESS, 0.01f);
                if (!bond)
                    return;
                vec3_normalize(bond->normal, d);
            }
        } else if (bd.kind == BODY_VENDING_MACHINE) {
            for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
                const Segment &seg = ska.segments[i];
                // The test leaves its result in the shared face_hit, which has to be read before
                // the next call.
                if (!body_faces_sphere_contact(body, seg.position, seg.radius))
                    continue;
                // face_hit.depth is subtracted from the radius: a 0.125 sphere with 0.1 there
                // sinks in by 0.025.
                Bond *bond =
                    add_contact(BOND_BODY_FACE, a, i, body, seg.radius - face_hit.depth, CONTACT_STIFFNESS, 1.8f);
                if (!bond)
                    return;
                bond->normal = face_hit.normal;
                bond->arm = face_hit.point;
            }
        }
    }
}

// Runs two passes: the first moves, drives and poses each skater in turn, the second finds
// contacts once all of them have moved.
void skater_step()
{
    for (int s = 0; s < MAX_SKELETONS; s++) {
        Skeleton &sk = skeletons[s];
        if (!sk.inUse)
            continue;
        const bool crouching = (sk.command.buttons & BUTTON_CROUCH) != 0;

        // Preparation: centre of mass, stance, stick filters.
        const Vec3 centre = skeleton_centre_of_mass(s);
        const float stance_target = crouching ? STANCE_CROUCHING : STANCE_STANDING;
        if (sk.stanceHeight < stance_target - STANCE_STEP)
            sk.stanceHeight += STANCE_STEP;
        else if (sk.stanceHeight > stance_target + STANCE_STEP)
            sk.stanceHeight -= STANCE_STEP;
        else
            sk.stanceHeight = stance_target;
        stick_filters(s);

        const bool on_ice = segments_move(s, centre, crouching);
        // Comes after the integration, so the velocity and spin changes made here move the
        // segments on the next tick.
        drive(s, crouching);

        // Jump on a fresh press while a blade touches the ice.
        if (on_ice && (sk.command.buttons & BUTTON_JUMP) && !(sk.previousButtons & BUTTON_JUMP))
            for (Segment &seg : sk.segments)
                seg.velocity.y += JUMP_SPEED;

        // Closes 1/64 of the gap per tick: a turn held at 1 reaches about 0.63 after 64 ticks, so
        // lean and toe turn come on gradually.
        sk.turnSmoothed += (sk.command.turn - sk.turnSmoothed) / 64.0f;
        leg_posture(s);
        look_posture(s);
        arm_posture(s, 0);
        arm_posture(s, 1);
        // Reads the segments' actual orientations, not the joint targets just set.
        network_angles(s);
        // Stored last, because the jump test above compares against the previous tick's buttons; a
        // held button therefore jumps once.
        sk.previousButtons = sk.command.buttons;
    }
    for (int a = 0; a < MAX_SKELETONS; a++)
        if (skeletons[a].inUse)
            skater_contacts(a);
}
