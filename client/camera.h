// The in-game cameras: the eight spectator presets with their free flight,
// zoom and puck tracking, and the orientations the in-game frame hands to the
// scene (preset view, first person, side view).
#pragma once

#include <cstdint>

#include "sim/physics/vec_math.h"

struct CameraPreset {
    Vec3 position;      // metres
    Vec3 velocity;      // free flight, metres per tick
    float yaw;          // view direction (sin yaw, 0, -cos yaw) before pitch
    float pitch;        // positive looks down
    float zoom;         // smoothed, 0 .. 0.875
    float zoomTarget;   // 0 .. 0.875 in steps of 0.125
    int32_t trackPuck;  // 1: turns towards the puck every tick
};

constexpr int CAMERA_PRESET_COUNT = 8;
constexpr float ZOOM_STEP = 0.125f;
constexpr float ZOOM_MAX = 0.875f;

extern CameraPreset camera_presets[CAMERA_PRESET_COUNT];
extern int32_t current_preset;
// The number keys move the spectator camera instead of choosing a side; kept
// between games.
extern int32_t spectator_camera_mode;

// Places presets 0, 1, 2 and 4 to 7 around the rink looking down at it; preset
// 3 keeps whatever it held. Every other field is kept.
void set_camera_presets(float rink_width, float rink_length);

// Per-tick movers of a preset. Puck tracking turns towards `puck`, or towards
// body 0 of the world tables when it is null.
void free_fly_camera(int preset, const Vec3 *puck = nullptr);
void zoom_camera(int preset);
void track_puck(int preset, const Vec3 *puck = nullptr);

// target - current brought into (-pi, pi).
float angle_difference(float target, float current);

// A preset's orientation: turned about the vertical to its yaw, then about its
// own x axis so that a positive pitch looks down (the camera looks along -z).
Mat3 preset_orientation(const CameraPreset &p);
// The frame's camera (camera_position, camera_orientation, camera_fov_scale)
// looks through preset `preset`.
void look_through_preset(int preset);
// The frame's camera behind and above a skater's waist, looking the way it
// faces (`facing`, its waist's z row): following a skater in a replay.
constexpr float FOLLOW_CAMERA_BEHIND = 3.5f;  // metres
constexpr float FOLLOW_CAMERA_HEIGHT = 1.8f;
void camera_behind_skater(const Vec3 &waist, const Vec3 &facing);
// The side view: looking along +x.
Mat3 side_view_orientation();

// The skater's cameras (first person, side view) stay where they show
// something: inside the boards and glass by CAMERA_WALL_MARGIN, and out of the
// other skaters' bodies (each drawn segment's box grown by CAMERA_BODY_MARGIN).
constexpr float CAMERA_WALL_MARGIN = 0.25f;
constexpr float CAMERA_BODY_MARGIN = 0.05f;
constexpr int CAMERA_CLEAR_STEPS = 48;
// From `from` (the skater's head, always allowed) towards `wanted`: the last
// point of the way before the first thing in it, so a camera in a wall or a
// body comes forward to the near side of it. own_skeleton's body is not in
// the way; -1: every drawn skater is.
Vec3 camera_clear_position(const Vec3 &from, const Vec3 &wanted, int own_skeleton);
// Whether a camera at p is inside the rink (by CAMERA_WALL_MARGIN) and out of
// every drawn skater's body but own_skeleton's.
bool camera_point_clear(const Vec3 &p, int own_skeleton);
