// A window with a GL context, the game's assets and a small world, for the
// rendering test and the scene benchmark. Both run from the run directory,
// where the asset generator writes its files.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/drawn_view.h"
#include "client/font.h"
#include "client/scene.h"
#include "client/texture.h"
#include "client/window.h"
#include "sim/match.h"
#include "sim/rigid_body.h"
#include "sim/rink.h"
#include "sim/skater.h"
#include "sim/world.h"
#include "sim/world_step.h"

// Why the scene cannot be drawn here, or "" when it can.
inline std::string scene_unavailable_reason()
{
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == 0)
        return "no DISPLAY: run under xvfb-run (ctest does)";
    const char *files[] = {"texture/font01.png",          "data/model/rink0.bgeo",
                           "data/model/ice0.png",         "data/model/puck0.bgeo",
                           "data/model/player1/chest.bgeo", "data/model/player2/chest.png"};
    for (const char *f : files) {
        FILE *file = std::fopen(f, "rb");
        if (file == nullptr)
            return std::string("generated asset missing: ") + f +
                   " (build the rink_assets target; run from build/run)";
        std::fclose(file);
    }
    return "";
}

// Opens a width x height window and loads the font and every scene asset.
inline bool open_scene_window(int width, int height)
{
    probe_byte_order();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0)
        return false;
    window_state.width = width;
    window_state.height = height;
    window_state.colour_depth = 32;
    window_state.depth_bits = 24;
    window_state.stencil_bits = 8;
    window_state.fullscreen = 0;
    if (!open_window())
        return false;
    SDL_GL_SetSwapInterval(0);
    generate_texture_names();
    current_font = 0;
    init_font(0);
    load_font(FONT_TEXTURE_SLOT, "texture/font01.png");
    load_texture(CURSOR_TEXTURE_SLOT, "texture/mouse01.png", 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                 GL_LINEAR, GL_LINEAR);
    load_scene_assets(1);
    return true;
}

// The window system stays initialised: the GL driver is then never unloaded,
// so what it keeps until exit is still attributed to it.
inline void close_scene_window()
{
    close_window();
}

// An orientation facing along the rink: +z when toward_far_goal, else -z.
inline Mat3 facing(bool toward_far_goal)
{
    if (toward_far_goal)
        return Mat3{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    return Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// A skater standing on the ice at (x, z), of the given team.
inline int place_skater(float x, float z, int team, bool toward_far_goal)
{
    // Waist height: the foot centres hang 1 m below the waist, feet 0.0625 half-high.
    const int s = create_skater(-1, Vec3{x, 1.0625f, z}, facing(toward_far_goal));
    if (s >= 0)
        skeletons[s].team = team;
    return s;
}

// The rink, `skaters` skaters alternating Red and Blue around centre ice (the
// first two facing each other near goal 0), and the puck between the first two.
inline void build_scene_world(int skaters, int settle_ticks)
{
    world_reset();
    build_rink();
    build_skater_templates();
    build_stick_shape();
    hosting_flag = 1;
    local_slot = -1;
    for (int i = 0; i < skaters; i++) {
        const int team = i & 1;
        const float x = 13.0f + 4.0f * (float)team + (float)(i / 2 % 4) * 0.5f;
        const float z = 9.0f + (float)(i / 2) * 3.0f;
        place_skater(x, z, team, team == 0);
    }
    create_body(BODY_PUCK, Vec3{15, 0.04125f, 9.5f}, 0);
    for (int t = 0; t < settle_ticks; t++)
        world_step();
}

// A camera at `position` looking along the rink (+z or -z), pitched down by `pitch`.
inline void set_rink_camera(const Vec3 &position, bool toward_far_goal, float pitch)
{
    const float s = std::sin(pitch), c = std::cos(pitch);
    const float dir = toward_far_goal ? 1.0f : -1.0f;
    camera_position = position;
    // Rows: right, up, and the backward axis (the camera looks along -z).
    camera_orientation.row[0] = Vec3{-dir, 0, 0};
    camera_orientation.row[1] = Vec3{0, c, dir * s};
    camera_orientation.row[2] = Vec3{0, s, -dir * c};
}

// A camera at `position` looking at `target`, upright.
inline void set_look_at_camera(const Vec3 &position, const Vec3 &target)
{
    Vec3 back, right, up, cross;
    vec3_sub(back, position, target);
    vec3_normalize(back, back);
    const Vec3 world_up = {0, 1, 0};
    vec3_cross(cross, world_up, back);
    vec3_normalize(right, cross);
    vec3_cross(up, back, right);
    camera_position = position;
    camera_orientation.row[0] = right;
    camera_orientation.row[1] = up;
    camera_orientation.row[2] = back;
}

// The frame the in-game frame draws: clear, then the scene.
inline void draw_frame(float fov_scale)
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawn_world_from_tables(drawn_world);
    draw_scene(0, 0, 1024, 640, fov_scale);
}
