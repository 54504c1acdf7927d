// Rebuilding a skater's pose from its travelling form, the inverse of
// network_angles: the waist segment whole, then every segment from its
// parent's frame turned by its three joint angles.
//
// Every segment is its parent's frame turned about its own x, then y, then z
// row by the three joint angles, each turn exactly mat3_rotate_about_axis. The
// fast form keeps a frame's three rows in the lanes of three SIMD registers
// (one for the x components, one for y, one for z), so a turn works on all
// three rows at once with the very operations, order and rounding of the plain
// form: the rebuilt skaters are bit for bit the same.

#include "sim/skater/skater.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "sim/physics/world.h"

// Segment 0 travels whole: its centre and two rows of its frame; the first
// row is their cross product.
static void place_waist(Segment &root, const SkeletonPose &pose)
{
    root.position = pose.position;
    root.orientation.row[1] = pose.axisY;
    root.orientation.row[2] = pose.axisZ;
    Vec3 x;
    vec3_cross(x, pose.axisY, pose.axisZ);
    vec3_normalize(root.orientation.row[0], x);
}

#if defined(__SSE2__)

// cos and sin of a joint angle; a zero angle, the most common one, needs no
// call (cos 0 is 1 and sin of a zero is that zero, sign included).
static inline void joint_cos_sin(float angle, float &c, float &s)
{
    if (angle == 0.0f) {
        c = 1.0f;
        s = angle;
        return;
    }
    c = (float)std::cos(angle);
    s = (float)std::sin(angle);
}

// A frame with row i in lane i of x, y and z; lane 3 is zero.
struct FrameLanes {
    __m128 x, y, z;
};

static inline __m128 load_three(const Vec3 &a)
{
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(&a.x)), _mm_load_ss(&a.z));
}

static inline void store_three(Vec3 &out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64 *>(&out.x), v);
    _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}

// Between a frame's rows (x, y, z in lanes 0 to 2) and its lane form.
static inline FrameLanes frame_lanes_from_rows(const __m128 rows[3])
{
    __m128 r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return FrameLanes{r0, r1, r2};
}

static inline void frame_lanes_to_rows(const FrameLanes &f, __m128 rows[3])
{
    __m128 r0 = f.x, r1 = f.y, r2 = f.z, r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    rows[0] = r0;
    rows[1] = r1;
    rows[2] = r2;
}

// mat3_rotate_about_axis(m, m.row[axis], angle) on all three rows at once.
template <int axis> static inline void frame_lanes_turn(FrameLanes &f, float c, float s)
{
    const __m128 kx = _mm_shuffle_ps(f.x, f.x, _MM_SHUFFLE(axis, axis, axis, axis));
    const __m128 ky = _mm_shuffle_ps(f.y, f.y, _MM_SHUFFLE(axis, axis, axis, axis));
    const __m128 kz = _mm_shuffle_ps(f.z, f.z, _MM_SHUFFLE(axis, axis, axis, axis));
    // p = k (k . r)
    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(kx, f.x), _mm_mul_ps(ky, f.y)), _mm_mul_ps(kz, f.z));
    const __m128 px = _mm_mul_ps(kx, d), py = _mm_mul_ps(ky, d), pz = _mm_mul_ps(kz, d);
    // u = r x k
    const __m128 ux = _mm_sub_ps(_mm_mul_ps(f.y, kz), _mm_mul_ps(f.z, ky));
    const __m128 uy = _mm_sub_ps(_mm_mul_ps(f.z, kx), _mm_mul_ps(f.x, kz));
    const __m128 uz = _mm_sub_ps(_mm_mul_ps(f.x, ky), _mm_mul_ps(f.y, kx));
    // w = k x u
    const __m128 wx = _mm_sub_ps(_mm_mul_ps(ky, uz), _mm_mul_ps(kz, uy));
    const __m128 wy = _mm_sub_ps(_mm_mul_ps(kz, ux), _mm_mul_ps(kx, uz));
    const __m128 wz = _mm_sub_ps(_mm_mul_ps(kx, uy), _mm_mul_ps(ky, ux));
    // n = (p + w c) + u s
    const __m128 cv = _mm_set1_ps(c), sv = _mm_set1_ps(s);
    const __m128 nx = _mm_add_ps(_mm_add_ps(px, _mm_mul_ps(wx, cv)), _mm_mul_ps(ux, sv));
    const __m128 ny = _mm_add_ps(_mm_add_ps(py, _mm_mul_ps(wy, cv)), _mm_mul_ps(uy, sv));
    const __m128 nz = _mm_add_ps(_mm_add_ps(pz, _mm_mul_ps(wz, cv)), _mm_mul_ps(uz, sv));
    // vec3_normalize: times the rounded reciprocal of the length; zero stays zero
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
    const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
    f.x = _mm_andnot_ps(zero, _mm_mul_ps(nx, inverse));
    f.y = _mm_andnot_ps(zero, _mm_mul_ps(ny, inverse));
    f.z = _mm_andnot_ps(zero, _mm_mul_ps(nz, inverse));
}

// As mat3_transform: (v.x row0 + v.y row1) + v.z row2.
static inline __m128 rows_transform(const Vec3 &v, const __m128 rows[3])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[0], _mm_set1_ps(v.x)), _mm_mul_ps(rows[1], _mm_set1_ps(v.y))),
                      _mm_mul_ps(rows[2], _mm_set1_ps(v.z)));
}

// A few skaters are rebuilt side by side, segment by segment: each turn waits
// for the square root and division of the one before, so the processor works
// on the other skaters' chains meanwhile. Each skater's segments stay in
// registers and a local table until they are written out.
constexpr int POSE_GROUP_SIZE = 4;

struct PoseLanes {
    FrameLanes frame[SEGMENTS_PER_SKELETON];
    __m128 rows[SEGMENTS_PER_SKELETON][3];
    __m128 position[SEGMENTS_PER_SKELETON];
    float cosSin[SEGMENTS_PER_SKELETON][3][2];
};

static void rebuild_pose_group(Skeleton *const *skeletons_out, const SkeletonPose *const *nets, int count)
{
    PoseLanes lanes[POSE_GROUP_SIZE];
    for (int q = 0; q < count; ++q) {
        Skeleton &skeleton = *skeletons_out[q];
        const SkeletonPose &net = *nets[q];
        PoseLanes &l = lanes[q];
        Segment &root = skeleton.segments[SEG_WAIST];
        place_waist(root, net);
        for (int k = 0; k < 3; ++k)
            l.rows[SEG_WAIST][k] = load_three(root.orientation.row[k]);
        l.frame[SEG_WAIST] = frame_lanes_from_rows(l.rows[SEG_WAIST]);
        l.position[SEG_WAIST] = load_three(root.position);
        // The turns' cosines and sines first: they do not depend on one another.
        for (int s = 1; s < SEGMENTS_PER_SKELETON; ++s)
            for (int k = 0; k < 3; ++k)
                joint_cos_sin(net.netAngles[s][k], l.cosSin[s][k][0], l.cosSin[s][k][1]);
    }
    for (int s = 1; s < SEGMENTS_PER_SKELETON; ++s) {
        const SegmentTemplate &t = segment_templates[s];
        int p = t.parent;
        if (p < 0 || p >= s)
            p = SEG_WAIST;  // parents always come first
        Vec3 local;
        vec3_sub(local, t.offset, t.jointAnchor);
        // Turn by turn across the group, so the chains of the group's skaters
        // lie close together in the instruction stream.
        for (int q = 0; q < count; ++q)
            lanes[q].frame[s] = lanes[q].frame[p];
        for (int q = 0; q < count; ++q)
            frame_lanes_turn<0>(lanes[q].frame[s], lanes[q].cosSin[s][0][0], lanes[q].cosSin[s][0][1]);
        for (int q = 0; q < count; ++q)
            frame_lanes_turn<1>(lanes[q].frame[s], lanes[q].cosSin[s][1][0], lanes[q].cosSin[s][1][1]);
        for (int q = 0; q < count; ++q)
            frame_lanes_turn<2>(lanes[q].frame[s], lanes[q].cosSin[s][2][0], lanes[q].cosSin[s][2][1]);
        for (int q = 0; q < count; ++q) {
            PoseLanes &l = lanes[q];
            const __m128 joint = _mm_add_ps(l.position[p], rows_transform(t.jointAnchor, l.rows[p]));
            frame_lanes_to_rows(l.frame[s], l.rows[s]);
            l.position[s] = _mm_add_ps(joint, rows_transform(local, l.rows[s]));
        }
    }
    for (int q = 0; q < count; ++q) {
        Skeleton &skeleton = *skeletons_out[q];
        const SkeletonPose &net = *nets[q];
        const PoseLanes &l = lanes[q];
        for (int s = 1; s < SEGMENTS_PER_SKELETON; ++s) {
            Segment &seg = skeleton.segments[s];
            store_three(seg.position, l.position[s]);
            for (int k = 0; k < 3; ++k) {
                store_three(seg.orientation.row[k], l.rows[s][k]);
                seg.netAngles[k] = net.netAngles[s][k];
            }
        }
    }
}

void rebuild_skeleton_pose(Skeleton &skeleton, const SkeletonPose &net)
{
    Skeleton *one = &skeleton;
    const SkeletonPose *one_net = &net;
    rebuild_pose_group(&one, &one_net, 1);
}

// Every skeleton in use, a group at a time.
void rebuild_skeleton_poses(const SkeletonPose *poses, int pose_count)
{
    Skeleton *group[POSE_GROUP_SIZE];
    const SkeletonPose *group_nets[POSE_GROUP_SIZE];
    int count = 0;
    for (int k = 0; k < pose_count; ++k) {
        if (!skeletons[k].inUse)
            continue;
        group[count] = &skeletons[k];
        group_nets[count] = &poses[k];
        if (++count == POSE_GROUP_SIZE) {
            rebuild_pose_group(group, group_nets, count);
            count = 0;
        }
    }
    if (count > 0)
        rebuild_pose_group(group, group_nets, count);
}

#else

void rebuild_skeleton_pose(Skeleton &skeleton, const SkeletonPose &net)
{
    place_waist(skeleton.segments[SEG_WAIST], net);
    for (int s = 1; s < SEGMENTS_PER_SKELETON; ++s) {
        const SegmentTemplate &t = segment_templates[s];
        int p = t.parent;
        if (p < 0 || p >= s)
            p = SEG_WAIST;  // parents always come first
        const Segment &parent = skeleton.segments[p];
        Segment &seg = skeleton.segments[s];
        Vec3 anchor;
        mat3_transform(anchor, t.jointAnchor, parent.orientation);
        vec3_add(seg.position, parent.position, anchor);
        seg.orientation = parent.orientation;
        for (int k = 0; k < 3; ++k) {
            seg.netAngles[k] = net.netAngles[s][k];
            Vec3 axis = seg.orientation.row[k];
            mat3_rotate_about_axis(seg.orientation, axis, net.netAngles[s][k]);
        }
        Vec3 local, arm;
        vec3_sub(local, t.offset, t.jointAnchor);
        mat3_transform(arm, local, seg.orientation);
        vec3_add(seg.position, seg.position, arm);
    }
}

void rebuild_skeleton_poses(const SkeletonPose *poses, int pose_count)
{
    for (int k = 0; k < pose_count; ++k)
        if (skeletons[k].inUse)
            rebuild_skeleton_pose(skeletons[k], poses[k]);
}

#endif
