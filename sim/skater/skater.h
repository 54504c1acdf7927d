// Skaters: the articulated body template, creating and
// removing skaters, and the per-tick skater step that turns each owner's
// command into skating, posture and contacts.
//
// A skater is one Skeleton of fifteen segments (see SegmentIndex in world.h)
// joined by fourteen joints, each a ball joint (BOND_BALL_JOINT) plus an
// angular joint (BOND_ANGULAR_JOINT), and one stick Body that the two hands hold.
#pragma once

#include <cstdint>

#include "sim/physics/stick_shape.h"
#include "sim/physics/vec_math.h"
#include "sim/physics/world.h"

// One segment of the skater template.
struct SegmentTemplate {
    int32_t parent;       // parent segment (the waist names itself)
    Vec3 offset;          // rest position relative to the parent's centre
    Vec3 jointAnchor;     // joint with the parent, relative to the parent's centre
    float inertiaPad;     // only enters the inertia computation
    Vec3 halfExtents;     // half sizes of the segment's box
    float mass;           // kilograms
    Vec3 inverseInertia;  // per unit mass, about the segment's own axes
};

constexpr int SEGMENT_TEMPLATE_COUNT = 15;
extern SegmentTemplate segment_templates[SEGMENT_TEMPLATE_COUNT];

// Skater stance heights (leg-length factors) and the stance step per tick.
constexpr float STANCE_AT_CREATION = 1.5f;
constexpr float STANCE_STANDING = 1.0f;  // the stance an upright skater settles to

// Fill the template tables; once at program start.
void build_skater_templates();

int find_free_skeleton();
// A skeleton in its rest pose with its 28 permanent joint bonds; -1 when the
// table is full. Must be called between world steps.
int create_skeleton(const Vec3 &position, const Mat3 &orientation);
// A skeleton plus its stick, linked to the slot (slot may be -1).
int create_skater(int slot, const Vec3 &position, const Mat3 &orientation);
// Frees the skeleton, retires its joints (aged out by the next bond ageing)
// and removes its stick. Out-of-range indices and free records are ignored.
void remove_skeleton(int index);

// One tick of every skater in use: integrates the segments, makes this tick's
// contact bonds and turns each owner's command into motion.
void skater_step();

// Parts of the skater step, named for tests and tools.
void leg_posture(int s);
void look_posture(int s);
void network_angles(int s);
void skater_contacts(int a);

// Centre of mass of a skeleton's fifteen segments.
Vec3 skeleton_centre_of_mass(int s);

// ---- a skater's travelling form ---------------------------------------------
// The waist segment whole (its centre and two rows of its frame), every other
// segment by its three joint angles as network_angles leaves them.
struct SkeletonPose {
    int32_t inUse;
    Vec3 position;                              // segment 0 centre
    Vec3 axisY;                                 // segment 0 orientation row 1
    Vec3 axisZ;                                 // segment 0 orientation row 2
    float netAngles[SEGMENTS_PER_SKELETON][3];  // segments 1..14; entry 0 unused
};

// The inverse of network_angles: rebuilds a skater from its travelling form,
// segment 0 whole, then every segment from its parent's frame turned by its
// three joint angles.
void rebuild_skeleton_pose(Skeleton &skeleton, const SkeletonPose &pose);
// rebuild_skeleton_pose for every skeleton in use among the first count,
// skeletons[k] from poses[k].
void rebuild_skeleton_poses(const SkeletonPose *poses, int count);
