#include "sim/skater/stick_play.h"

#include <cmath>

#include "common/math_constants.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

namespace {

// Blade 1.4375 m out along the stick from a point ahead of the waist on side 1.
constexpr float BLADE_REACH = 1.4375f;

// Turns a frame about its own row n by theta.
void turn_own(Mat3 &m, int n, float theta) { mat3_rotate_about_axis(m, m.row[n], theta); }

Vec3 apply_rows(const Mat3 &m, const Vec3 &v)
{
    Vec3 out;
    mat3_transform(out, v, m);
    return out;
}

}  // namespace

void stick_filters(int s)
{
    Skeleton &sk = skeletons[s];
    // Aim: a second-order follower whose rate change is capped.
    const float ey = sk.command.stickYaw - sk.stickAim[0];
    const float ep = sk.command.stickPitch - sk.stickAim[1];
    float dy = ey / 16.0f - sk.stickAimRate[0] * 0.5f;
    float dp = ep / 16.0f - sk.stickAimRate[1] * 0.5f;
    const float len = std::sqrt(dy * dy + dp * dp);
    if (len > STICK_AIM_RATE_STEP) {
        const float f = STICK_AIM_RATE_STEP / len;
        dy *= f;
        dp *= f;
    }
    sk.stickAimRate[0] += dy;
    sk.stickAimRate[1] += dp;
    sk.stickAim[0] += sk.stickAimRate[0];
    sk.stickAim[1] += sk.stickAimRate[1];

    // Twist: a rate-limited follower.
    const float twist = sk.command.stickTwist;
    if (sk.stickTwistSmoothed < twist - STICK_TWIST_STEP)
        sk.stickTwistSmoothed += STICK_TWIST_STEP;
    else if (sk.stickTwistSmoothed > twist + STICK_TWIST_STEP)
        sk.stickTwistSmoothed -= STICK_TWIST_STEP;
    else
        sk.stickTwistSmoothed = twist;
}

StickTarget stick_target(int s)
{
    const Skeleton &sk = skeletons[s];
    const Segment &waist = sk.segments[SEG_WAIST];
    const Mat3 &w = waist.orientation;
    const float yaw = sk.stickAim[0];
    const float pitch = sk.stickAim[1];
    StickTarget t;

    // Start ahead of the waist, out on the stick side, a little above it.
    Vec3 p = waist.position;
    vec3_add_scaled(p, p, w.row[0], -0.375f);
    vec3_add_scaled(p, p, w.row[1], 0.25f);
    vec3_add_scaled(p, p, w.row[2], -0.375f);

    Mat3 f = w;
    turn_own(f, 1, yaw);
    turn_own(f, 0, QUARTER_PI);
    turn_own(f, 0, pitch);
    vec3_add_scaled(p, p, f.row[2], -BLADE_REACH);

    // Keep the blade from reaching through the ice under a low skater.
    Vec3 rel;
    vec3_sub(rel, p, waist.position);
    const float h = vec3_dot(rel, w.row[1]);
    if (h < -BLADE_LOWEST_UNDER_WAIST)
        vec3_add_scaled(p, p, w.row[1], -BLADE_LOWEST_UNDER_WAIST - h);
    t.bladeTarget = p;

    if (pitch > 0) {
        mat3_rotate_about_axis(f, w.row[1], pitch * HALF_PI);
        turn_own(f, 0, -pitch);
    }
    turn_own(f, 2, -sk.stickTwistSmoothed);

    vec3_add_scaled(p, p, f.row[1], -stick_blade_centre.y);
    vec3_add_scaled(p, p, f.row[2], -stick_blade_centre.z);
    t.origin = p;
    t.frame = f;
    vec3_add_scaled(t.grip[0], p, f.row[2], 0.5f);
    vec3_add_scaled(t.grip[1], p, f.row[2], 0.125f);
    return t;
}

void arm_posture(int s, int arm)
{
    Skeleton &sk = skeletons[s];
    const int bicep = arm == 0 ? SEG_BICEP1 : SEG_BICEP2;
    const int forearm = bicep + 1;
    const int hand = bicep + 2;
    const StickTarget t = stick_target(s);

    // Shoulder: waist centre -> chest joint -> chest centre -> bicep joint.
    const Segment &waist = sk.segments[SEG_WAIST];
    const Segment &chest = sk.segments[SEG_CHEST];
    const SegmentTemplate &ct = segment_templates[SEG_CHEST];
    Vec3 chest_from_joint;
    vec3_sub(chest_from_joint, ct.offset, ct.jointAnchor);
    Vec3 sh = waist.position;
    vec3_add(sh, sh, apply_rows(waist.orientation, ct.jointAnchor));
    vec3_add(sh, sh, apply_rows(chest.orientation, chest_from_joint));
    vec3_add(sh, sh, apply_rows(chest.orientation, segment_templates[bicep].jointAnchor));

    // Two-bone arm of 0.5 m bones reaching for the grip, in the chest's frame.
    Vec3 d;
    vec3_sub(d, t.grip[arm], sh);
    const float x = vec3_dot(d, chest.orientation.row[0]);
    const float y = vec3_dot(d, chest.orientation.row[1]);
    const float z = vec3_dot(d, chest.orientation.row[2]);
    const float yaw = std::atan2(x, -z);
    const float pitch = std::atan2(-std::sqrt(x * x + z * z), -y);
    float l = vec3_length(d);
    if (l > 1.0f)
        l = 1.0f;
    const float kappa = std::acos(l);

    Mat3 &bj = sk.segments[bicep].jointTarget;
    mat3_identity(bj);
    turn_own(bj, 1, yaw);
    turn_own(bj, 0, pitch + kappa);
    Mat3 &fj = sk.segments[forearm].jointTarget;
    mat3_identity(fj);
    turn_own(fj, 0, -2.0f * kappa);

    // The hand undoes the chain above it, then holds the stick at the aim.
    Mat3 ct_t, bj_t, fj_t;
    mat3_transpose(ct_t, sk.segments[SEG_CHEST].jointTarget);
    mat3_transpose(bj_t, bj);
    mat3_transpose(fj_t, fj);
    Mat3 &hj = sk.segments[hand].jointTarget;
    mat3_mul(hj, ct_t, bj_t);
    mat3_mul(hj, hj, fj_t);
    const float aim_yaw = sk.stickAim[0];
    const float aim_pitch = sk.stickAim[1];
    turn_own(hj, 1, aim_yaw);
    if (aim_pitch > 0)
        turn_own(hj, 1, aim_pitch * PI);
    turn_own(hj, 0, QUARTER_PI);
    if (aim_pitch < 0)
        turn_own(hj, 0, aim_pitch);
    turn_own(hj, 2, -sk.stickTwistSmoothed);
}
