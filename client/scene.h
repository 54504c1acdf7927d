// The 3D scene: the arena, the ice, the skaters built from their body-part
// models, sticks, pucks, the vending machine, goal frames, nets and shadows,
// drawn with fixed-function GL from the camera the in-game frame sets.
// Polygons are wound clockwise as seen from outside; back faces are culled.
#pragma once

#include <cstdint>

#include "sim/physics/vec_math.h"

// ---- camera (set every frame by the in-game frame) ---------------------------
extern Vec3 camera_position;
extern Mat3 camera_orientation;  // rows: the camera's axes; it looks along -z
extern float camera_fov_scale;   // horizontal half-width of the view at distance 1
// The drawn world is earlier play shown again (a goal replay), not the world
// tables: the local player's own head is drawn like every other, and sticks'
// blades follow their drawn poses.
extern int32_t scene_shows_replay;

// ---- the models and textures of the scene ----------------------------------
constexpr int BODY_PARTS = 18;  // parts 1, 4 and 5 are not used
constexpr int VENDING_PARTS = 2;
constexpr int VENDING_OPTIONS = 6;

struct SceneAssets {
    int32_t arenaModel, arenaTexture;
    int32_t roofModel, roofTexture;
    int32_t iceTexture;
    int32_t vendingModels[VENDING_PARTS], vendingTextures[VENDING_PARTS];
    int32_t optionModels[VENDING_OPTIONS], optionTextures[VENDING_OPTIONS];
    int32_t puckModel, puckTexture;
    int32_t bodyModels[2][BODY_PARTS];  // by team, then body part
    int32_t bodyTextures[2][BODY_PARTS];
};

extern SceneAssets scene_assets;

// The body part each of a skeleton's 15 segments is drawn with.
extern const int32_t segment_part[15];
// File stems of the body parts, by part number (nullptr for unused parts).
extern const char *const body_part_names[BODY_PARTS];

// Hands out model indices from 0 and texture slots from first_texture_slot,
// empties the model table, and loads every model and texture of the scene in
// the loading order (arena, roof, ice, vending machine, options, puck, the
// body-part models of both teams, then their textures). Returns the next free
// texture slot.
int load_scene_assets(int first_texture_slot);

// ---- drawing operations ------------------------------------------------------
// The GL viewport of a rectangle of UI space (integer arithmetic, truncating).
void viewport_for_ui_rect(int x, int y, int w, int h, int window_width, int window_height, int ui_width, int ui_height,
                          int out[4]);
void set_view_3d(int x, int y, int w, int h, float near_plane, float far_plane, float fov_scale);
// Either pointer may be null and is then skipped.
void apply_camera(const Vec3 *position, const Mat3 *orientation);
void apply_object_transform(const Vec3 *position, const Mat3 *orientation);
// Texture slot -1 draws the model untextured.
void draw_model(int model, int texture_slot, const Vec3 &position, const Mat3 &orientation);
void draw_box(const Vec3 &centre, const Mat3 &orientation, float sx, float sy, float sz, float r, float g, float b);
void draw_box_shadow(const Vec3 &centre, const Mat3 &orientation, float sx, float sy, float sz);
// A closed cylinder along the frame's y axis.
void draw_cylinder(const Vec3 &centre, const Mat3 &orientation, float radius, float half_length);
void draw_cylinder_shadow(const Vec3 &centre, const Mat3 &orientation, float radius, float half_length);
// One frame of the world (GL state on entry: depth test on with less-or-equal,
// colour and depth cleared).
void draw_scene(float x, float y, float w, float h, float fov_scale);
// A frame's 3D part over the whole UI space from the camera: depth test on,
// colour and depth cleared to black, then draw_scene.
void draw_whole_scene();
