#include "sim/physics/bonds.h"

#include <cmath>
#include <cstdint>

#include "sim/physics/physics_constants.h"
#include "sim/physics/vec_lanes.h"

namespace {

// Joints have fixed stiffness and damping of 1/16.
constexpr float joint_rate = 1.0f / 16.0f;
// The sideways grip of a skate corrects at most this much per iteration.
constexpr float skate_side_limit = 1.0f / 7200.0f;
// A hand's grip on the stick corrects at most this much per iteration.
constexpr float grip_limit = 1.0f / 225.0f;

// What a joint's correction needs in every iteration, in one cache line per
// joint, so that the solver's pass over the joints reads neither the bond record
// nor its scratch: segments neither move nor turn inside the solver (only their
// velocities and angular momenta change), so world anchors, the position gap and
// the angular drive are worked out once in bonds_prepare, with the very
// operations the per-iteration formulas would use, and the members, mass shares
// and damping are copied beside them.
struct alignas(64) JointScratch {
    Lanes push;  // kind 4: ((pA + a) - (pB + b)) / 16; kind 10: the angle error turned to A's axes, times k
    Lanes armA;  // kind 4: anchorA in world directions
    Lanes armB;  // kind 4: anchorB in world directions
    uint8_t skeleton, first, second, unused;
    float shareFirst, shareSecond;
    float damping;  // kind 10
};
static_assert(sizeof(JointScratch) == 64, "one cache line per joint");
JointScratch joint_scratch[MAX_BONDS];

// Kind and iteration mask of every bond, copied by bonds_prepare so that the
// solver's pass picks its bonds from one small table.
struct BondTag {
    int32_t kind;
    int32_t iterationMask;
};
BondTag bond_tags[MAX_BONDS];

// A jointed segment's axes as the angular joints use them, fixed through the
// solver like the joint scratch: the columns of its orientation (the x parts of
// its three rows, then the y parts, then the z parts) and its inverse inertia.
struct SegmentAxes {
    Lanes column[3];
    Lanes inverseInertia;
};
SegmentAxes segment_axes[MAX_SKELETONS][SEGMENTS_PER_SKELETON];

void prepare_segment_axes(int skeleton, int segment)
{
    const Segment &g = skeletons[skeleton].segments[segment];
    const Mat3 &r = g.orientation;
    SegmentAxes &x = segment_axes[skeleton][segment];
    x.column[0] = lanes_make(r.row[0].x, r.row[1].x, r.row[2].x, 0.0f);
    x.column[1] = lanes_make(r.row[0].y, r.row[1].y, r.row[2].y, 0.0f);
    x.column[2] = lanes_make(r.row[0].z, r.row[1].z, r.row[2].z, 0.0f);
    x.inverseInertia = lanes_make(g.inverseInertia.x, g.inverseInertia.y, g.inverseInertia.z, 1.0f);
}

inline Segment &first_member(const Bond &b) { return skeletons[b.skeleton].segments[b.segment]; }

// Velocity of a point at arm r of a member moving with v and spinning with w.
inline Vec3 point_velocity(const Vec3 &v, const Vec3 &w, const Vec3 &r)
{
    Vec3 rw, out;
    vec3_cross(rw, r, w);
    vec3_add(out, v, rw);
    return out;
}

inline void add_velocity(Vec3 &velocity_change, const Vec3 &d, float share)
{
    vec3_add_scaled(velocity_change, velocity_change, d, share);
}

// A correction d at arm r turns the member by d x r.
inline void add_turn(Vec3 &momentum_change, const Vec3 &d, const Vec3 &r, float share)
{
    Vec3 t;
    vec3_cross(t, d, r);
    vec3_add_scaled(momentum_change, momentum_change, t, share);
}

// Contact push along n by depth * stiffness against the velocity `v` of the
// contact, damped by c.
inline Vec3 contact_push(const Bond &b, const Vec3 &v)
{
    Vec3 d;
    vec3_scale(d, b.normal, b.depth * b.stiffness);
    vec3_add_scaled(d, d, v, -b.damping);
    return d;
}

// friction_clamp on lanes.
Lanes clamp_to_friction(Lanes d, Lanes n, float mu)
{
    const Lanes normal_part = lanes_scale(n, lanes_dot(d, n));
    const Lanes tangent = lanes_sub(d, normal_part);
    const float t = lanes_length(tangent);
    if (t <= tiny_length)
        return normal_part;
    float m = lanes_length(normal_part) * mu;
    if (t < m)
        m = t;
    return lanes_add_scaled(normal_part, tangent, m / t);
}

// The length of d capped at limit: d * limit / |d| component by component.
Lanes limit_lanes(Lanes d, float limit)
{
    const float len = lanes_length(d);
    return len > limit ? lanes_div(lanes_scale(d, limit), lanes_set1(len)) : d;
}

void apply_skate(const Bond &b)
{
    Segment &a = first_member(b);
    const Lanes n = lanes_load_field(b.normal);
    const Lanes arm = lanes_load_field(b.arm);
    const Lanes v = lanes_add(lanes_load_behind(a.velocity), lanes_cross(arm, lanes_load_behind(a.angularVelocity)));
    Lanes d = lanes_add_scaled(lanes_scale(n, b.depth * b.stiffness), v, -b.damping);
    if (lanes_dot(d, n) <= 0.0f)
        return;
    d = clamp_to_friction(d, n, b.friction);
    // Exactly three floats: the skeleton index behind the axis is no float.
    const Lanes blade = lanes_load(b.bladeAxis);
    d = lanes_add_scaled(d, blade, -lanes_dot(d, blade));
    const float s = lanes_dot(d, n);
    const Lanes t = limit_lanes(lanes_add_scaled(d, n, -s), skate_side_limit);
    d = lanes_add_scaled(t, n, s);
    lanes_store(a.velocityChange, lanes_add_scaled(lanes_load(a.velocityChange), d, 1.0f));
    lanes_store(a.angularMomentumChange,
                lanes_add_scaled(lanes_load(a.angularMomentumChange), lanes_cross(d, arm), 1.0f));
}

void apply_rink(const Bond &b)
{
    Segment &a = first_member(b);
    Vec3 d = contact_push(b, point_velocity(a.velocity, a.angularVelocity, b.arm));
    if (vec3_dot(d, b.normal) <= 0.0f)
        return;
    friction_clamp(d, b.normal, b.friction);
    add_velocity(a.velocityChange, d, 1.0f);
    add_turn(a.angularMomentumChange, d, b.arm, 1.0f);
}

void apply_ball_joint(const JointScratch &j)
{
    Segment &a = skeletons[j.skeleton].segments[j.first];
    Segment &o = skeletons[j.skeleton].segments[j.second];
    const JointScratch &s = j;
    const Lanes ra = j.armA;
    const Lanes rb = j.armB;
    // Point velocities v + r x w of both anchors.
    const Lanes va = lanes_add(lanes_load_behind(a.velocity), lanes_cross(ra, lanes_load_behind(a.angularVelocity)));
    const Lanes vb = lanes_add(lanes_load_behind(o.velocity), lanes_cross(rb, lanes_load_behind(o.angularVelocity)));
    Lanes d = lanes_add_scaled(j.push, va, joint_rate);
    d = lanes_add_scaled(d, vb, -joint_rate);
    const Lanes nd = lanes_negate(d);
    lanes_store(a.velocityChange, lanes_add_scaled(lanes_load(a.velocityChange), nd, s.shareFirst));
    lanes_store(a.angularMomentumChange,
                lanes_add_scaled(lanes_load(a.angularMomentumChange), lanes_cross(nd, ra), s.shareFirst));
    lanes_store(o.velocityChange, lanes_add_scaled(lanes_load(o.velocityChange), d, s.shareSecond));
    lanes_store(o.angularMomentumChange,
                lanes_add_scaled(lanes_load(o.angularMomentumChange), lanes_cross(d, rb), s.shareSecond));
}

void prepare_ball_joint(const Bond &b, JointScratch &j)
{
    const Segment &a = first_member(b);
    const Segment &o = skeletons[b.skeleton].segments[b.other];
    Vec3 arm_a, arm_b;
    mat3_transform(arm_a, b.anchorA, a.orientation);
    mat3_transform(arm_b, b.anchorB, o.orientation);
    j.armA = lanes_load(arm_a);
    j.armB = lanes_load(arm_b);
    Vec3 pa, pb, push;
    vec3_add(pa, a.position, arm_a);
    vec3_add(pb, o.position, arm_b);
    vec3_sub(push, pa, pb);
    vec3_scale(push, push, joint_rate);
    j.push = lanes_load(push);
}

void apply_grip(const Bond &b)
{
    Segment &a = first_member(b);
    Body &o = bodies[b.other];
    const Lanes ra = lanes_transform(b.anchorA, lanes_load_field(a.orientation.row[0]),
                                     lanes_load_field(a.orientation.row[1]), lanes_load_behind(a.orientation.row[2]));
    const Lanes rb = lanes_transform(b.anchorB, lanes_load_field(o.orientation.row[0]),
                                     lanes_load_field(o.orientation.row[1]), lanes_load_behind(o.orientation.row[2]));
    const Lanes gap =
        lanes_sub(lanes_add(lanes_load_field(a.position), ra), lanes_add(lanes_load_field(o.position), rb));
    const Lanes va = lanes_add(lanes_load_behind(a.velocity), lanes_cross(ra, lanes_load_behind(a.angularVelocity)));
    const Lanes vb = lanes_add(lanes_load_behind(o.velocity), lanes_cross(rb, lanes_load_behind(o.angularVelocity)));
    Lanes d = lanes_scale(gap, b.stiffness);
    d = lanes_add_scaled(d, va, b.damping);
    d = lanes_add_scaled(d, vb, -b.damping);
    d = limit_lanes(d, grip_limit);
    const float sum = a.mass + o.mass;
    const float sa = o.mass / sum, sb = a.mass / sum;
    const Lanes nd = lanes_negate(d);
    lanes_store(a.velocityChange, lanes_add_scaled(lanes_load(a.velocityChange), nd, sa));
    lanes_store(a.angularMomentumChange,
                lanes_add_scaled(lanes_load(a.angularMomentumChange), lanes_cross(nd, ra), sa));
    lanes_store(o.velocityChange, lanes_add_scaled(lanes_load(o.velocityChange), d, sb));
    lanes_store(o.angularMomentumChange, lanes_add_scaled(lanes_load(o.angularMomentumChange), lanes_cross(d, rb), sb));
}

// Kinds 7 and 8: linear contact between a segment and a second member moving with vb.
void apply_linear_contact(const Bond &b, const Vec3 &vb, float mass_b, Vec3 &change_b)
{
    Segment &a = first_member(b);
    Vec3 d;
    vec3_scale(d, b.normal, b.depth * b.stiffness);
    vec3_add_scaled(d, d, a.velocity, -b.damping);
    vec3_add_scaled(d, d, vb, b.damping);
    if (vec3_dot(d, b.normal) <= 0.0f)
        return;
    friction_clamp(d, b.normal, b.friction);
    float sum = a.mass + mass_b;
    add_velocity(a.velocityChange, d, mass_b / sum);
    add_velocity(change_b, d, -(a.mass / sum));
}

void apply_body_face(const Bond &b)
{
    Segment &a = first_member(b);
    Body &o = bodies[b.other];
    Vec3 rb;
    vec3_sub(rb, b.arm, o.position);
    Vec3 d;
    vec3_scale(d, b.normal, b.depth * b.stiffness);
    vec3_add_scaled(d, d, a.velocity, -b.damping);
    vec3_add_scaled(d, d, point_velocity(o.velocity, o.angularVelocity, rb), b.damping);
    if (vec3_dot(d, b.normal) <= 0.0f)
        return;
    friction_clamp(d, b.normal, b.friction);
    float sum = a.mass + o.mass;
    float sa = o.mass / sum, sb = a.mass / sum;
    add_velocity(a.velocityChange, d, sa);
    Vec3 nd;
    vec3_negate(nd, d);
    add_velocity(o.velocityChange, nd, sb);
    add_turn(o.angularMomentumChange, nd, rb, sb);
}

void apply_angular_joint(const JointScratch &j)
{
    Segment &a = skeletons[j.skeleton].segments[j.first];
    Segment &o = skeletons[j.skeleton].segments[j.second];
    const JointScratch &s = j;
    const Lanes a0 = lanes_load_field(a.orientation.row[0]), a1 = lanes_load_field(a.orientation.row[1]),
                a2 = lanes_load_behind(a.orientation.row[2]);
    const Lanes b0 = lanes_load_field(o.orientation.row[0]), b1 = lanes_load_field(o.orientation.row[1]),
                b2 = lanes_load_behind(o.orientation.row[2]);
    const SegmentAxes &xa = segment_axes[j.skeleton][j.first];
    const SegmentAxes &xb = segment_axes[j.skeleton][j.second];
    Lanes d = lanes_add_scaled(j.push, lanes_load_behind(a.angularVelocity), -j.damping);
    d = lanes_add_scaled(d, lanes_load_behind(o.angularVelocity), j.damping);
    // Angular-velocity correction turned into angular momentum, axis by axis:
    // (D . row i) * share / inverse inertia i for A's axes and B's, the rows so
    // weighted summed onto zero, A's three first.
    const Lanes fa = lanes_div(
        lanes_scale(lanes_dot3_columns(d, xa.column[0], xa.column[1], xa.column[2]), s.shareFirst), xa.inverseInertia);
    const Lanes fb = lanes_div(
        lanes_scale(lanes_dot3_columns(d, xb.column[0], xb.column[1], xb.column[2]), s.shareSecond), xb.inverseInertia);
    Lanes l = lanes_zero();
    l = lanes_add(l, lanes_mul(a0, lanes_spread<0>(fa)));
    l = lanes_add(l, lanes_mul(a1, lanes_spread<1>(fa)));
    l = lanes_add(l, lanes_mul(a2, lanes_spread<2>(fa)));
    l = lanes_add(l, lanes_mul(b0, lanes_spread<0>(fb)));
    l = lanes_add(l, lanes_mul(b1, lanes_spread<1>(fb)));
    l = lanes_add(l, lanes_mul(b2, lanes_spread<2>(fb)));
    lanes_store(a.angularMomentumChange, lanes_add_scaled(lanes_load(a.angularMomentumChange), l, s.shareFirst));
    lanes_store(o.angularMomentumChange, lanes_add_scaled(lanes_load(o.angularMomentumChange), l, -s.shareSecond));
}

// The angle error along A's axes, times the joint's stiffness.
void prepare_angular_drive(const Bond &b, const BondScratch &s, JointScratch &j)
{
    const Mat3 &ra = first_member(b).orientation;
    Vec3 d;
    vec3_scale(d, ra.row[0], s.angleError[0]);
    vec3_add_scaled(d, d, ra.row[1], s.angleError[1]);
    vec3_add_scaled(d, d, ra.row[2], s.angleError[2]);
    vec3_scale(d, d, b.stiffness);
    j.push = lanes_load(d);
}

void prepare_angle_error(const Bond &b, BondScratch &s)
{
    const Segment &a = first_member(b);
    const Segment &o = skeletons[b.skeleton].segments[b.other];
    Mat3 m;
    for (int r = 0; r < 3; r++)
        m.row[r] = Vec3{vec3_dot(a.orientation.row[r], o.orientation.row[0]),
                        vec3_dot(a.orientation.row[r], o.orientation.row[1]),
                        vec3_dot(a.orientation.row[r], o.orientation.row[2])};
    mat3_mul(m, m, o.jointTarget);
    float ax = std::atan2(m.row[1].z, m.row[2].z);
    float ay = std::atan2(-m.row[0].z, std::sqrt(m.row[0].x * m.row[0].x + m.row[0].y * m.row[0].y));
    float sx = std::sin(ax), cx = std::cos(ax);
    float az = std::atan2(sx * m.row[2].x - cx * m.row[1].x, cx * m.row[1].y - sx * m.row[2].y);
    s.angleError[0] = ax;
    s.angleError[1] = ay;
    s.angleError[2] = az;
}

}  // namespace

void friction_clamp(Vec3 &d, const Vec3 &n, float mu)
{
    Vec3 normal_part, tangent;
    vec3_scale(normal_part, n, vec3_dot(d, n));
    vec3_sub(tangent, d, normal_part);
    float t = vec3_length(tangent);
    if (t <= tiny_length) {
        d = normal_part;
        return;
    }
    float m = vec3_length(normal_part) * mu;
    if (t < m)
        m = t;
    vec3_add_scaled(d, normal_part, tangent, m / t);
}

void bonds_prepare()
{
    for (int i = 0; i < bond_count; i++) {
        const Bond &b = bonds[i];
        bond_tags[i] = BondTag{b.kind, b.iterationMask};
        if (b.kind != BOND_BALL_JOINT && b.kind != BOND_ANGULAR_JOINT)
            continue;
        BondScratch &s = bond_scratch[i];
        float ma = skeletons[b.skeleton].segments[b.segment].mass;
        float mb = skeletons[b.skeleton].segments[b.other].mass;
        s.shareFirst = mb / (ma + mb);
        s.shareSecond = ma / (ma + mb);
        JointScratch &j = joint_scratch[i];
        j.skeleton = (uint8_t)b.skeleton;
        j.first = (uint8_t)b.segment;
        j.second = (uint8_t)b.other;
        j.shareFirst = s.shareFirst;
        j.shareSecond = s.shareSecond;
        j.damping = b.damping;
        if (b.kind == BOND_ANGULAR_JOINT) {
            prepare_angle_error(b, s);
            prepare_angular_drive(b, s, j);
            prepare_segment_axes(b.skeleton, b.segment);
            prepare_segment_axes(b.skeleton, b.other);
        } else {
            prepare_ball_joint(b, j);
        }
    }
}

bool bond_takes_part(int index, int iteration)
{
    int32_t mask = bonds[index].iterationMask;
    return (iteration & mask) == mask;
}

namespace {

// Joints take what bonds_prepare left in their scratch; other kinds read the bond.
inline void apply_one(int index, int kind)
{
    if (kind == BOND_BALL_JOINT) {
        apply_ball_joint(joint_scratch[index]);
        return;
    }
    if (kind == BOND_ANGULAR_JOINT) {
        apply_angular_joint(joint_scratch[index]);
        return;
    }
    const Bond &b = bonds[index];
    switch (kind) {
    case BOND_SKATE:
        apply_skate(b);
        break;
    case BOND_RINK:
        apply_rink(b);
        break;
    case BOND_GRIP:
        apply_grip(b);
        break;
    case BOND_SKATERS: {
        Segment &o = skeletons[b.other].segments[b.otherSegment];
        apply_linear_contact(b, o.velocity, o.mass, o.velocityChange);
        break;
    }
    case BOND_PUCK: {
        Body &o = bodies[b.other];
        apply_linear_contact(b, o.velocity, o.mass, o.velocityChange);
        break;
    }
    case BOND_BODY_FACE:
        apply_body_face(b);
        break;
    default:
        break;
    }
}

}  // namespace

void bond_apply(int index) { apply_one(index, bonds[index].kind); }

void bonds_apply_iteration(int iteration)
{
    for (int i = 0; i < bond_count; i++) {
        const BondTag t = bond_tags[i];
        if ((iteration & t.iterationMask) == t.iterationMask)
            apply_one(i, t.kind);
    }
}

void bonds_age()
{
    int i = 0;
    while (i < bond_count) {
        Bond &b = bonds[i];
        if (b.lifetime < BOND_PERMANENT)
            b.lifetime -= 1;
        if (b.lifetime > 0)
            i++;
        else
            bond_remove(i);
    }
}
