/*
 * Draws the 3D world with immediate-mode OpenGL, from the arena down to the shadows.
 * draw_whole_scene clears the frame and asks draw_scene for a 1024 x 640 view; draw_scene sets
 * culling, view and camera before it draws the parts. Poses of skaters and bodies come from
 * drawn_world, which must be filled for the frame beforehand, while net nodes, goal bars and puck
 * sizes are read from the simulation's tables. The parts share OpenGL state, above all whether
 * texturing is on, so their order matters.
 */
#include <GL/gl.h>

#include <cmath>

#include "client/drawn_view.h"
#include "client/input.h"
#include "client/scene.h"
#include "client/texture.h"
#include "client/widgets.h"
#include "common/host_role.h"
#include "common/math_constants.h"
#include "sim/physics/nets.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

// Colours of the fixed-colour parts.
static const float stick_wood[3] = {0.6862745f, 0.49019608f, 0.20784314f};
static const float goal_frame_colour[2][3] = {{0, 0, 0.25f}, {0.25f, 0, 0}};
static const float net_line_grey = 0.75f;

// Cosine of 45 degrees, about 0.7071. The blade is tilted by that angle, so lengths along it are
// projected onto the stick's axes with this factor.
static const float c45 = (float)std::cos(QUARTER_PI);

// Vertex of a stick's body frame that carries the blade centre.
constexpr int STICK_BLADE_VERTEX = 15;

// An invalid slot leaves the previously bound texture in place.
static void bind_texture(int slot)
{
    if (slot >= 0 && slot < MAX_TEXTURES)
        glBindTexture(GL_TEXTURE_2D, textures[slot].glName);
}

static void draw_arena()
{
    const Vec3 centre = {rink_width / 2, 0, rink_length / 2};
    // A quarter turn about the vertical: model (mx, my, mz) -> (cx + mz, my, cz - mx).
    const Mat3 turned = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    draw_model(scene_assets.arenaModel, scene_assets.arenaTexture, centre, turned);
    draw_model(scene_assets.roofModel, scene_assets.roofTexture, centre, turned);
}

// A 65 x 65 square at height 0 that shows the texture once. Texturing must already be on.
static void draw_ice()
{
    const float cx = rink_width / 2, cz = rink_length / 2;
    bind_texture(scene_assets.iceTexture);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(cx + 32.5f, 0, cz - 32.5f);
    glTexCoord2f(1, 1);
    glVertex3f(cx + 32.5f, 0, cz + 32.5f);
    glTexCoord2f(1, 0);
    glVertex3f(cx - 32.5f, 0, cz + 32.5f);
    glTexCoord2f(0, 0);
    glVertex3f(cx - 32.5f, 0, cz - 32.5f);
    glEnd();
}

// The local player's own head is hidden from their first-person camera.
static bool head_hidden(int skeleton)
{
    // The head stays visible in a replay, while X is held and when there is no valid local slot.
    if (scene_shows_replay || play_key_held(key_for_letter('x')) || host_role.localSlot < 0 ||
        host_role.localSlot >= MAX_PLAYER_SLOTS)
        return false;
    return player_slots[host_role.localSlot].skeleton == skeleton;
}

static void draw_skaters()
{
    glEnable(GL_TEXTURE_2D);
    for (int k = 0; k < MAX_SKELETONS; k++) {
        if (!drawn_world.skeletonInUse[k])
            continue;
        const int team = drawn_world.skeletonTeam[k] & 1;
        const bool hide_head = head_hidden(k);
        for (int seg = 0; seg < SEGMENTS_PER_SKELETON; seg++) {
            if (seg == SEG_HEAD && hide_head)
                continue;
            const int part = segment_part[seg];
            const DrawnPose &pose = drawn_world.segments[k][seg];
            draw_model(scene_assets.bodyModels[team][part], scene_assets.bodyTextures[team][part], pose.position,
                       pose.orientation);
        }
    }
}

static void draw_nets()
{
    glDisable(GL_TEXTURE_2D);
    glLineWidth(4);
    glColor3f(net_line_grey, net_line_grey, net_line_grey);
    glBegin(GL_LINES);
    for (int g = 0; g < GOAL_NET_COUNT; g++) {
        const GoalNet &net = goal_nets[g];
        for (int i = 0; i < net.linkCount && i < NET_MAX_LINKS; i++) {
            const int a = net.links[i].nodeA, b = net.links[i].nodeB;
            // A link to a node outside the net, or a net larger than its node array, is skipped so
            // that no position is read out of bounds.
            if (a < 0 || a >= net.nodeCount || b < 0 || b >= net.nodeCount || net.nodeCount > NET_MAX_NODES)
                continue;
            const Vec3 &pa = net.nodes[a].position, &pb = net.nodes[b].position;
            glVertex3f(pa.x, pa.y, pa.z);
            glVertex3f(pb.x, pb.y, pb.z);
        }
    }
    // OpenGL rejects glLineWidth between glBegin and glEnd, so the width is restored only after
    // the batch ends.
    glEnd();
    glLineWidth(1);
}

// The blade's frame: the stick's frame turned about its own x axis by -45 degrees.
static Mat3 blade_frame(const DrawnPose &b)
{
    Mat3 frame = b.orientation;
    mat3_rotate_about_axis(frame, frame.row[0], -QUARTER_PI);
    return frame;
}

static void draw_stick(int index, const DrawnPose &b)
{
    const Mat3 &o = b.orientation;
    Vec3 shaft;
    // With c45 at 0.7071 the shaft's centre moves 0.141 along row 2 and 0.05 back along row 1, and
    // its last size is 1.75 - 0.354 = 1.396.
    vec3_add_scaled(shaft, b.position, o.row[2], 0.2f * c45);
    vec3_add_scaled(shaft, shaft, o.row[1], -0.05f);
    draw_box(shaft, o, 0.03125f, 0.05f, 1.75f - 0.5f * c45, stick_wood[0], stick_wood[1], stick_wood[2]);
    const Mat3 frame = blade_frame(b);
    Body &body = bodies[index];
    // A copy, so moving the drawn blade below does not touch the table. A live hosted game uses
    // the simulated vertex as it is.
    Vec3 blade = body.vertices[STICK_BLADE_VERTEX];
    if (!host_role.hosting || scene_shows_replay) {
        // A joined client does not simulate: the body's blade point follows its
        // received transform (as it always has), the drawn blade the drawn one.
        // A replay draws every blade from its drawn pose.
        Vec3 offset;
        if (!host_role.hosting) {
            mat3_transform(offset, stick_blade_centre, body.orientation);
            vec3_add(body.vertices[STICK_BLADE_VERTEX], body.position, offset);
        }
        mat3_transform(offset, stick_blade_centre, o);
        vec3_add(blade, b.position, offset);
    }
    draw_box(blade, frame, 0.046875f, 0.25f, 0.5f, stick_wood[0], stick_wood[1], stick_wood[2]);
}

static void draw_bodies()
{
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < MAX_BODIES; i++) {
        if (!drawn_world.bodyInUse[i])
            continue;
        const DrawnPose &b = drawn_world.bodies[i];
        const int kind = drawn_world.bodyKind[i];
        if (kind == BODY_VENDING_MACHINE) {
            Vec3 base;
            // The models' origin lies 0.9375 below the body's centre along the machine's own up
            // axis, so they stay in place on the body when it tips over.
            vec3_add_scaled(base, b.position, b.orientation.row[1], -0.9375f);
            for (int p = 0; p < VENDING_PARTS; p++)
                draw_model(scene_assets.vendingModels[p], scene_assets.vendingTextures[p], base, b.orientation);
            for (int p = 0; p < VENDING_OPTIONS; p++)
                draw_model(scene_assets.optionModels[p], scene_assets.optionTextures[p], base, b.orientation);
            glDisable(GL_TEXTURE_2D);
        } else if (kind == BODY_STICK) {
            draw_stick(i, b);
        } else if (kind == BODY_PUCK) {
            glEnable(GL_TEXTURE_2D);
            draw_model(scene_assets.puckModel, scene_assets.puckTexture, b.position, b.orientation);
            glDisable(GL_TEXTURE_2D);
        }
    }
}

static void draw_goal_frames()
{
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (int i = 0; i < goal_bar_count && i < MAX_GOAL_BARS; i++) {
        const GoalBar &bar = goal_bars[i];
        if (bar.first < 0 || bar.first >= MAX_GOAL_POINTS || bar.second < 0 || bar.second >= MAX_GOAL_POINTS)
            continue;
        // Bars 0, 1 and 4 to 7 belong to goal 0, the others to goal 1: bar 5 gets the dark blue,
        // bar 3 the dark red.
        const int goal = (i < 2 || (i >= 4 && i < 8)) ? 0 : 1;
        glColor3fv(goal_frame_colour[goal]);
        const Vec3 &a = goal_points[bar.first];
        Vec3 d, s, u, centre;
        vec3_sub(d, goal_points[bar.second], a);
        vec3_normalize(s, d);
        // The helper axis must not be parallel to the bar, or the cross product below would
        // vanish. An upright post has s.y = 1 and takes (1, 0, 0); a level bar has s.y = 0 and
        // takes (0, 1, 0).
        u = std::fabs(s.y) < 0.707f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        Mat3 frame;
        Vec3 cross;
        vec3_cross(cross, u, s);
        vec3_normalize(frame.row[0], cross);
        frame.row[1] = s;
        vec3_cross(cross, frame.row[0], s);
        vec3_normalize(frame.row[2], cross);
        vec3_add_scaled(centre, a, d, 0.5f);
        draw_cylinder(centre, frame, bar.radius, vec3_length(d) / 2);
    }
}

static void draw_shadows()
{
    // Blending mixes the shadows with what is already in the frame buffer, so they come after the
    // surfaces they darken.
    glEnable(GL_BLEND);
    for (int i = 0; i < MAX_BODIES; i++) {
        if (!drawn_world.bodyInUse[i])
            continue;
        const DrawnPose &b = drawn_world.bodies[i];
        if (drawn_world.bodyKind[i] == BODY_STICK) {
            Vec3 centre;
            vec3_add_scaled(centre, b.position, b.orientation.row[2], 0.375f * c45 - 0.875f);
            vec3_add_scaled(centre, centre, b.orientation.row[1], 0.375f * c45 - 0.1f);
            draw_box_shadow(centre, blade_frame(b), 0.03125f, 0.07f, 0.4f);
        } else if (drawn_world.bodyKind[i] == BODY_PUCK) {
            draw_cylinder_shadow(b.position, b.orientation, bodies[i].radius, bodies[i].halfThickness);
        }
    }
}

void draw_scene(float x, float y, float w, float h, float fov_scale)
{
    // Back faces are dropped and clockwise faces count as front, so geometry added to the scene
    // needs clockwise winding to be seen.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    set_view_3d((int)x, (int)y, (int)w, (int)h, 0.015625f, 1024, fov_scale);
    apply_camera(&camera_position, &camera_orientation);
    glEnable(GL_TEXTURE_2D);
    draw_arena();
    draw_ice();
    draw_skaters();
    draw_nets();
    draw_bodies();
    draw_goal_frames();
    draw_shadows();
    // Nets and goal frames switch texturing off; the caller gets it back on.
    glEnable(GL_TEXTURE_2D);
}

void draw_whole_scene()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // glClear leaves the depth buffer alone while depth writes are masked, so the mask is opened
    // first.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_scene(0, 0, 1024, 640, camera_fov_scale);
}
