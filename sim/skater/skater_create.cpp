// Creating and removing skaters: the skeleton in its rest pose with its joint
// bonds, and the stick that its hands hold.
#include <cmath>
#include <cstring>

#include "common/math_constants.h"
#include "sim/physics/bonds.h"
#include "sim/physics/rigid_body.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

namespace {

constexpr float ARM_JOINT_STIFFNESS = 0.0625f;
// Half the arms' stiffness, used for the spine, neck and legs.
constexpr float BODY_JOINT_STIFFNESS = 0.03125f;
constexpr float ANGULAR_JOINT_DAMPING = 0.25f;

// Radius of the sphere that stands for a segment in contacts with skaters, pucks and vending
// machines. The default covers the waist, head, thighs and biceps.
float segment_radius(int i)
{
    switch (i) {
    case SEG_CHEST:
        return 0.3125f;
    case SEG_FOREARM1:
    case SEG_HAND1:
    case SEG_FOREARM2:
    case SEG_HAND2:
    case SEG_CALF1:
    case SEG_FOOT1:
    case SEG_CALF2:
    case SEG_FOOT2:
        return 0.0625f;
    default:
        return 0.125f;
    }
}

// A joint between parent p and child c: a ball joint and an angular joint.
void add_joint(int s, int p, int c)
{
    // The template entry belongs to the child and describes its joint with the parent.
    const SegmentTemplate &t = segment_templates[c];
    int b = bond_add();
    if (b >= 0) {
        Bond &ball = bonds[b];
        ball.kind = BOND_BALL_JOINT;
        ball.lifetime = BOND_PERMANENT;
        ball.skeleton = s;
        ball.segment = p;
        ball.other = c;
        ball.anchorA = t.jointAnchor;
        // The same joint point seen from the child's centre: a child 0.5 from its parent with the
        // joint at 0.25 gets -0.25.
        vec3_sub(ball.anchorB, t.jointAnchor, t.offset);
    }
    b = bond_add();
    if (b >= 0) {
        Bond &angular = bonds[b];
        angular.kind = BOND_ANGULAR_JOINT;
        // Permanent bonds outlast the tick; remove_skeleton ends them by setting the lifetime to
        // zero.
        angular.lifetime = BOND_PERMANENT;
        angular.skeleton = s;
        angular.segment = p;
        angular.other = c;
        // The range test relies on both arms' segments lying together in the index order. A
        // shoulder counts as an arm joint, since its child is the bicep.
        angular.stiffness = (c >= SEG_BICEP1 && c <= SEG_HAND2) ? ARM_JOINT_STIFFNESS : BODY_JOINT_STIFFNESS;
        angular.damping = ANGULAR_JOINT_DAMPING;
    }
}

}  // namespace

int find_free_skeleton()
{
    for (int i = 0; i < MAX_SKELETONS; i++)
        if (!skeletons[i].inUse)
            return i;
    return -1;
}

int create_skeleton(const Vec3 &position, const Mat3 &orientation)
{
    // The search comes before any write, so a full table returns -1 with nothing changed.
    const int s = find_free_skeleton();
    if (s < 0)
        return -1;
    Skeleton &sk = skeletons[s];
    // Clears what the record's last user left, such as command, lean and previous buttons; the
    // non-zero defaults must follow it.
    std::memset(&sk, 0, sizeof sk);
    sk.inUse = 1;
    sk.slot = -1;
    sk.team = -1;
    sk.lifetime = SKELETON_LIFETIME;
    sk.stanceHeight = STANCE_AT_CREATION;

    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
        // Rest offset: the template offsets summed up the chain to the root.
        Vec3 rest{0, 0, 0};
        // A foot adds up its own, the calf's and the thigh's offsets; the waist runs no round and
        // stays at zero.
        for (int j = i; j != SEG_WAIST; j = segment_templates[j].parent)
            vec3_add(rest, rest, segment_templates[j].offset);
        Segment &seg = sk.segments[i];
        mat3_transform(seg.position, rest, orientation);
        vec3_add(seg.position, seg.position, position);
        // All segments start with the same orientation, which agrees with the identity joint
        // targets, so the joints begin unbent.
        seg.orientation = orientation;
        seg.radius = segment_radius(i);
        seg.mass = segment_templates[i].mass;
        seg.inverseInertia = segment_templates[i].inverseInertia;
        mat3_identity(seg.jointTarget);
    }

    // The pairs have to match the parents in segment_templates, whose anchors are relative to that
    // parent. Two joints here, six for the legs and six for the arms make 14, or 28 bonds.
    add_joint(s, SEG_WAIST, SEG_CHEST);
    add_joint(s, SEG_CHEST, SEG_HEAD);
    for (int k = 0; k < 2; k++) {
        add_joint(s, SEG_WAIST, SEG_THIGH1 + 3 * k);
        add_joint(s, SEG_THIGH1 + 3 * k, SEG_CALF1 + 3 * k);
        add_joint(s, SEG_CALF1 + 3 * k, SEG_FOOT1 + 3 * k);
    }
    for (int k = 0; k < 2; k++) {
        add_joint(s, SEG_CHEST, SEG_BICEP1 + 3 * k);
        add_joint(s, SEG_BICEP1 + 3 * k, SEG_FOREARM1 + 3 * k);
        add_joint(s, SEG_FOREARM1 + 3 * k, SEG_HAND1 + 3 * k);
    }
    return s;
}

int create_skater(int slot, const Vec3 &position, const Mat3 &orientation)
{
    const int s = create_skeleton(position, orientation);
    if (s < 0)
        return -1;
    Skeleton &sk = skeletons[s];
    sk.slot = slot;
    // Guards the table access: a slot of -1 gives a skater without a player, whose team stays -1.
    if (slot >= 0 && slot < MAX_PLAYER_SLOTS) {
        player_slots[slot].skeleton = s;
        sk.team = player_slots[slot].team;
    }

    // The stick starts beside the waist, turned across the skater and tilted.
    Vec3 at;
    vec3_add_scaled(at, position, orientation.row[0], 0.25f);
    const int b = create_body(BODY_STICK, at, 0);
    // Without a free body the skater is still returned, just with no stick.
    if (b >= 0) {
        Body &stick = bodies[b];
        stick.orientation = orientation;
        // The second turn uses the row 0 that this one has already moved, so the two can't be
        // swapped.
        mat3_rotate_about_axis(stick.orientation, stick.orientation.row[1], HALF_PI);
        mat3_rotate_about_axis(stick.orientation, stick.orientation.row[0], -QUARTER_PI);
        // remove_skeleton finds the stick through this index.
        stick.ownerSkeleton = s;
        stick.ownerSlot = slot;
    }
    return s;
}

void remove_skeleton(int index)
{
    // Makes a second removal of the same skater do nothing.
    if (index < 0 || index >= MAX_SKELETONS || !skeletons[index].inUse)
        return;
    skeletons[index].inUse = 0;
    // Joints are marked as expired instead of being taken out, so the bond table isn't reordered
    // during the loop.
    for (int i = 0; i < bond_count; i++) {
        Bond &b = bonds[i];
        if ((b.kind == BOND_BALL_JOINT || b.kind == BOND_ANGULAR_JOINT) && b.skeleton == index)
            b.lifetime = 0;
    }
    // Removes whatever bodies the skater owns, found by owner rather than by kind.
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].ownerSkeleton == index)
            remove_body(i);
}
