/*
 * Moves the spectator presets and works out where the frame's camera stands and looks. The movers
 * change a preset's stored position, angles and zoom a little per call; nothing shows until
 * look_through_preset copies the preset into the frame's camera. camera_behind_skater sets that
 * camera directly, without changing a preset. The clearance functions only test or shorten a path
 * against the rink and the drawn skaters, leaving it to the caller to use the result.
 */
#include "client/camera.h"

#include <cmath>

#include "client/drawn_view.h"
#include "client/input.h"
#include "client/scene.h"
#include "client/widgets.h"
#include "common/math_constants.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"
#include "sim/skater/skater.h"

CameraPreset camera_presets[CAMERA_PRESET_COUNT];
int32_t current_preset = 1;
int32_t spectator_camera_mode;

void set_camera_presets(float w, float l)
{
    const Vec3 end_low = {0.75f * w, 2.5f, l - 0.5f};
    const Vec3 side = {w + 0.25f, 4.5f, l / 2};
    const Vec3 end_high = {0.75f * w, 2.5f, 0.5f};
    // The empty fourth entry only keeps the indices aligned; the loop skips it, so preset 3 is not
    // moved to the origin.
    const Vec3 positions[CAMERA_PRESET_COUNT] = {end_low, side, end_high, {}, side, side, side, side};
    for (int p = 0; p < CAMERA_PRESET_COUNT; p++) {
        if (p == 3)
            continue;
        camera_presets[p].position = positions[p];
        // With the view direction (sin yaw, 0, -cos yaw), this looks along -x, in from the high-x
        // side where the positions lie, and the pitch tips it 45 degrees down.
        camera_presets[p].yaw = -HALF_PI;
        camera_presets[p].pitch = QUARTER_PI;
    }
}

float angle_difference(float target, float current)
{
    // Adds one turn to whichever angle is behind, so the short way round is taken: target -3 and
    // current 3 give 3.283 - 3 = 0.283, not -6. One turn is enough only while both angles lie
    // within -PI to PI.
    const float t = (current - target >= PI) ? target + TWO_PI : target;
    const float c = (t - current >= PI) ? current + TWO_PI : current;
    return t - c;
}

void zoom_camera(int preset)
{
    CameraPreset &p = camera_presets[preset];
    p.zoomTarget += ZOOM_STEP * (float)mouse.wheelUp;
    p.zoomTarget -= ZOOM_STEP * (float)mouse.wheelDown;
    // The wheel counts are consumed here, so each notch moves the target once however many ticks
    // follow.
    mouse.wheelUp = 0;
    mouse.wheelDown = 0;
    if (p.zoomTarget < 0)
        p.zoomTarget = 0;
    if (p.zoomTarget > ZOOM_MAX)
        p.zoomTarget = ZOOM_MAX;
    // Closes a 64th of the gap per call, so the zoom glides to its target instead of jumping.
    p.zoom += (p.zoomTarget - p.zoom) / 64;
}

// Eases an angle towards its target outside a dead zone.
static void ease_angle(float &current, float target, float dead_zone)
{
    float e = angle_difference(target, current);
    // The dead zone is taken off the error, so motion starts from nothing at its edge: an error of
    // 0.3 with a zone of 0.1 turns by 0.2 / 16 = 0.0125.
    if (e < -dead_zone)
        e += dead_zone;
    else if (e > dead_zone)
        e -= dead_zone;
    else
        e = 0;
    current += e / 16;
}

void track_puck(int preset, const Vec3 *puck)
{
    CameraPreset &p = camera_presets[preset];
    Vec3 v;
    vec3_sub(v, puck != nullptr ? *puck : bodies[0].position, p.position);
    // Inverts the view direction: a puck straight along -z gives yaw 0, and one below the camera
    // gives a positive pitch.
    const float yaw_target = std::atan2(v.x, -v.z);
    const float pitch_target = std::atan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z));
    // Shrinks as the view narrows, to an eighth at full zoom, so that a zoomed camera holds the
    // puck closer to the centre.
    const float dead_zone = (1 - p.zoom) * 0.19634954f;
    ease_angle(p.yaw, yaw_target, dead_zone);
    ease_angle(p.pitch, pitch_target, dead_zone);
    // Brings yaw back into the range that angle_difference needs.
    if (p.yaw < -PI)
        p.yaw += TWO_PI;
    if (p.yaw > PI)
        p.yaw -= TWO_PI;
}

void free_fly_camera(int preset, const Vec3 *puck)
{
    CameraPreset &p = camera_presets[preset];
    float a = 0.125f / 32;
    // Shift and Ctrl combine: 4 times an eighth is half the normal acceleration.
    if (play_key_held(KEY_LEFT_SHIFT))
        a *= 4;
    if (play_key_held(KEY_LEFT_CTRL))
        a *= 0.125f;
    // Only yaw enters, so W and S fly level even when the camera looks down.
    const float s = std::sin(p.yaw), c = std::cos(p.yaw);
    if (play_key_held(key_for_letter('w'))) {
        p.velocity.x += a * s;
        p.velocity.z -= a * c;
    }
    if (play_key_held(key_for_letter('s'))) {
        p.velocity.x -= a * s;
        p.velocity.z += a * c;
    }
    if (play_key_held(key_for_letter('a'))) {
        p.velocity.x -= a * c;
        p.velocity.z -= a * s;
    }
    if (play_key_held(key_for_letter('d'))) {
        p.velocity.x += a * c;
        p.velocity.z += a * s;
    }
    if (play_key_held(key_for_letter('q')))
        p.velocity.y += a;
    if (play_key_held(key_for_letter('z')))
        p.velocity.y -= a;
    vec3_add(p.position, p.position, p.velocity);
    // Damping limits the speed: a held key settles where the loss of a sixteenth equals the gain,
    // at 16 * a, or 0.0625 metres per tick without modifiers.
    vec3_scale(p.velocity, p.velocity, 0.9375f);
    if (mouse.right) {
        // Mouse turning slows with zoom, so a movement shifts the picture by a similar amount at
        // any zoom.
        const float k = 1 - p.zoom;
        p.yaw += (float)mouse.dx * k / 320;
        p.pitch += (float)mouse.dy * k / 320;
    }
    if (mouse.left || p.trackPuck == 1)
        track_puck(preset, puck);
    zoom_camera(preset);
}

// The rows are the camera's right, up and backward axes in world space; yaw 0 and pitch 0 give the
// identity.
Mat3 preset_orientation(const CameraPreset &p)
{
    const float sy = std::sin(p.yaw), cy = std::cos(p.yaw);
    const float sp = std::sin(p.pitch), cp = std::cos(p.pitch);
    Mat3 m;
    m.row[0] = Vec3{cy, 0, sy};
    m.row[1] = Vec3{sp * sy, cp, -sp * cy};
    m.row[2] = Vec3{-sy * cp, sp, cy * cp};
    return m;
}

void look_through_preset(int preset)
{
    const CameraPreset &p = camera_presets[preset];
    camera_position = p.position;
    camera_orientation = preset_orientation(p);
    camera_fov_scale = 1 - p.zoom;
}

Mat3 side_view_orientation()
{
    Mat3 m;
    m.row[0] = Vec3{0, 0, 1};
    m.row[1] = Vec3{0, 1, 0};
    m.row[2] = Vec3{-1, 0, 0};
    return m;
}

static bool inside_rink(const Vec3 &p)
{
    for (int i = 0; i < rink_corner_count && i < MAX_RINK_CORNERS; i++) {
        const RinkCorner &c = rink_corners[i];
        const float dx = p.x - c.centre.x, dz = p.z - c.centre.z;
        // The signs of `quadrant` pick out the quarter where the boards curve. Elsewhere the arc
        // says nothing and the planes below decide.
        if (dx * c.quadrant.x > 0 && dz * c.quadrant.z > 0) {
            const float reach = c.radius - CAMERA_WALL_MARGIN;
            if (reach <= 0 || dx * dx + dz * dz > reach * reach)
                return false;
        }
    }
    for (int i = 0; i < rink_plane_count && i < MAX_RINK_PLANES; i++) {
        const RinkPlane &plane = rink_planes[i];
        Vec3 d;
        vec3_sub(d, p, plane.point);
        // Plane normals point into the rink, so this is the distance inside the wall; a point
        // behind it comes out negative.
        if (vec3_dot(d, plane.normal) < CAMERA_WALL_MARGIN)
            return false;
    }
    return true;
}

static bool inside_segment(const Vec3 &p, const DrawnPose &pose, const Vec3 &half)
{
    Vec3 d;
    vec3_sub(d, p, pose.position);
    const float reach[3] = {half.x + CAMERA_BODY_MARGIN, half.y + CAMERA_BODY_MARGIN, half.z + CAMERA_BODY_MARGIN};
    // Projects the offset onto the segment's own axes, so a turned box is tested as if it were
    // upright.
    for (int axis = 0; axis < 3; axis++)
        if (std::fabs(vec3_dot(d, pose.orientation.row[axis])) > reach[axis])
            return false;
    return true;
}

bool camera_point_clear(const Vec3 &p, int own_skeleton)
{
    if (!inside_rink(p))
        return false;
    for (int k = 0; k < MAX_SKELETONS; k++) {
        if (k == own_skeleton || !drawn_world.skeletonInUse[k])
            continue;
        for (int s = 0; s < SEGMENTS_PER_SKELETON && s < SEGMENT_TEMPLATE_COUNT; s++)
            if (inside_segment(p, drawn_world.segments[k][s], segment_templates[s].halfExtents))
                return false;
    }
    return true;
}

Vec3 camera_clear_position(const Vec3 &from, const Vec3 &wanted, int own_skeleton)
{
    Vec3 way, best = from;
    vec3_sub(way, wanted, from);
    for (int step = 1; step <= CAMERA_CLEAR_STEPS; step++) {
        // Stops at the first blocked step, even if the way clears again beyond it, and never tests
        // `from` itself. A 2.4 metre way is walked in 5 cm steps, less than the 10 cm the body
        // margin adds across a box.
        Vec3 p;
        vec3_add_scaled(p, from, way, (float)step / (float)CAMERA_CLEAR_STEPS);
        if (!camera_point_clear(p, own_skeleton))
            break;
        best = p;
    }
    return best;
}

void camera_behind_skater(const Vec3 &waist, const Vec3 &facing)
{
    // A copy, so that following a skater leaves preset 0 as the spectator placed it.
    CameraPreset p = camera_presets[0];
    // `facing` points backward out of the waist: for (0, 0, 1) the camera stands at greater z and
    // yaw 0 looks along -z, over the skater.
    p.yaw = std::atan2(-facing.x, facing.z);
    p.pitch = 0.35f;
    p.position = vec3(waist.x + facing.x * FOLLOW_CAMERA_BEHIND, waist.y + FOLLOW_CAMERA_HEIGHT,
                      waist.z + facing.z * FOLLOW_CAMERA_BEHIND);
    camera_position = p.position;
    camera_orientation = preset_orientation(p);
    camera_fov_scale = 1.0f;
}
