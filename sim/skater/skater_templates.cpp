// The skater's segment template, filled once at start.
#include <cmath>

#include "common/math_constants.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

// Indexed by segment number. arm_posture reads offsets and anchors from here, so
// build_skater_templates has to run first.
SegmentTemplate segment_templates[SEGMENT_TEMPLATE_COUNT];

namespace {

// Added once to each full side, not to each half: a half extent of 0.25 gives 2 * 0.25 + 0.0625 =
// 0.5625.
constexpr float INERTIA_PAD = 0.0625f;

// Row i fills segment_templates[i], so the rows must keep the order of the segment numbers.
struct TemplateRow {
    int parent;
    Vec3 offset;
    // Measured like offset from the parent's centre, so offset - jointAnchor leads from the joint
    // to the segment's own centre: for the chest, 0.375 - 0.125 = 0.25 up.
    Vec3 jointAnchor;
    Vec3 halfExtents;
    float mass;
};

// Trunk, head and side 1 (the stick side, -x); side 2 is mirrored from these.
const TemplateRow kTemplateRows[SEGMENT_TEMPLATE_COUNT] = {
    {SEG_WAIST, {0, 0, 0}, {0, 0, 0}, {0.25f, 0.125f, 0.09375f}, 21},
    {SEG_WAIST, {0, 0.375f, 0}, {0, 0.125f, 0.0625f}, {0.25f, 0.25f, 0.09375f}, 21},
    {SEG_CHEST, {0, 0.375f, 0}, {0, 0.1875f, 0.0625f}, {0.125f, 0.125f, 0.125f}, 8},
    {SEG_CHEST, {-0.1875f, -0.0625f, 0}, {-0.1875f, 0.1875f, 0}, {0.0625f, 0.25f, 0.0625f}, 3},
    {SEG_BICEP1, {0, -0.5f, 0}, {0, -0.25f, 0}, {0.046875f, 0.25f, 0.046875f}, 2.5f},
    {SEG_FOREARM1, {0, -0.25f, 0}, {0, -0.25f, 0}, {0.046875f, 0.046875f, 0.046875f}, 1.5f},
    {SEG_CHEST, {}, {}, {}, 0},     // bicep2: mirror of bicep1
    {SEG_BICEP2, {}, {}, {}, 0},    // forearm2
    {SEG_FOREARM2, {}, {}, {}, 0},  // hand2
    {SEG_WAIST, {-0.125f, -0.25f, 0}, {-0.125f, 0, 0}, {0.09375f, 0.25f, 0.09375f}, 12},
    {SEG_THIGH1, {0, -0.5f, 0}, {0, -0.25f, 0}, {0.09375f, 0.25f, 0.09375f}, 7},
    {SEG_CALF1, {0, -0.25f, 0}, {0, -0.25f, 0}, {0.09375f, 0.0625f, 0.1875f}, 3},
    {SEG_WAIST, {}, {}, {}, 0},   // thigh2: mirror of thigh1
    {SEG_THIGH2, {}, {}, {}, 0},  // calf2
    {SEG_CALF2, {}, {}, {}, 0},   // foot2
};

Vec3 mirrored(const Vec3 &v) { return Vec3{-v.x, v.y, v.z}; }

}  // namespace

void build_skater_templates()
{
    for (int i = 0; i < SEGMENT_TEMPLATE_COUNT; i++) {
        const TemplateRow &row = kTemplateRows[i];
        SegmentTemplate &t = segment_templates[i];
        // The mirror pass leaves parent alone, so the otherwise empty side 2 rows must name the
        // right one.
        t.parent = row.parent;
        t.offset = row.offset;
        t.jointAnchor = row.jointAnchor;
        t.inertiaPad = INERTIA_PAD;
        t.halfExtents = row.halfExtents;
        t.mass = row.mass;
    }
    // Side 2 mirrors side 1: offsets and anchors across x, everything else copied.
    const int mirror_pairs[][2] = {{SEG_BICEP2, SEG_BICEP1}, {SEG_FOREARM2, SEG_FOREARM1}, {SEG_HAND2, SEG_HAND1},
                                   {SEG_THIGH2, SEG_THIGH1}, {SEG_CALF2, SEG_CALF1},       {SEG_FOOT2, SEG_FOOT1}};
    // Has to run after the copy and before the inertia loop, which would otherwise see the zero
    // extents of the side 2 rows.
    for (const auto &pair : mirror_pairs) {
        SegmentTemplate &t = segment_templates[pair[0]];
        const SegmentTemplate &from = segment_templates[pair[1]];
        t.offset = mirrored(from.offset);
        t.jointAnchor = mirrored(from.jointAnchor);
        t.inertiaPad = from.inertiaPad;
        t.halfExtents = from.halfExtents;
        t.mass = from.mass;
    }
    // Box inertia per unit mass from the padded full extents.
    for (SegmentTemplate &t : segment_templates) {
        const float ex = 2.0f * t.halfExtents.x + t.inertiaPad;
        const float ey = 2.0f * t.halfExtents.y + t.inertiaPad;
        const float ez = 2.0f * t.halfExtents.z + t.inertiaPad;
        // Each axis takes 12 over the summed squares of the other two sides, with mass left out.
        // Half extents of 0.125 give sides of 0.3125 and 12 / 0.1953125 = 61.44.
        t.inverseInertia = Vec3{12.0f / (ey * ey + ez * ez), 12.0f / (ex * ex + ez * ez), 12.0f / (ex * ex + ey * ey)};
    }
}
