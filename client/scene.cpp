/*
 * Draws the 3D scene's building blocks with fixed-function OpenGL: models, boxes, cylinders and
 * their flat shadows. set_view_3d comes first, setting the viewport and projection and leaving an
 * empty modelview matrix; apply_camera then multiplies the camera into it. The solid shapes add
 * their own transform inside a push and pop, while the shadows work out world positions themselves
 * and need the camera alone in the matrix.
 */
#include "client/scene.h"

#include <GL/gl.h>

#include <cmath>

#include "client/font.h"
#include "client/model.h"
#include "client/texture.h"
#include "client/window.h"

Vec3 camera_position;
Mat3 camera_orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
float camera_fov_scale = 1.25f;
int32_t scene_shows_replay;

SceneAssets scene_assets;

// From skeleton segment to index in body_part_names: segments 3 to 5 give 6, 8 and 10, the first
// arm from bicep to hand. Parts 1, 4 and 5 have no name, and no segment leads to them.
const int32_t segment_part[15] = {0, 2, 3, 6, 8, 10, 7, 9, 11, 12, 14, 16, 13, 15, 17};

const char *const body_part_names[BODY_PARTS] = {
    "waist",    nullptr, "chest", "head",   nullptr,  nullptr, "bicep1", "bicep2", "forearm1",
    "forearm2", "hand1", "hand2", "thigh1", "thigh2", "calf1", "calf2",  "foot1",  "foot2",
};

void viewport_for_ui_rect(int x, int y, int w, int h, int window_width, int window_height, int ui_width, int ui_height,
                          int out[4])
{
    if (ui_width <= 0 || ui_height <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // UI y runs down from the top and GL's runs up from the bottom, hence the flip. With a 1024 by
    // 768 UI in a 2048 by 1536 window, the top left quarter (0, 0, 512, 384) becomes x 0, y 768,
    // width 1024, height 768.
    out[0] = x * window_width / ui_width;
    out[1] = (ui_height - y - h) * window_height / ui_height;
    out[2] = w * window_width / ui_width;
    out[3] = h * window_height / ui_height;
}

void set_view_3d(int x, int y, int w, int h, float near_plane, float far_plane, float fov_scale)
{
    int v[4];
    const WindowPixels pixels = window_pixels();
    viewport_for_ui_rect(x, y, w, h, pixels.width, pixels.height, font().uiWidth, font().uiHeight, v);
    glViewport(v[0], v[1], v[2], v[3]);
    // fov_scale is half the view's width at distance 1, so 1.25 sees about 103 degrees across. The
    // height follows from the UI rectangle's shape, not from the window's pixels.
    const float a = w != 0 ? (float)h / (float)w : 1.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-fov_scale * near_plane, fov_scale * near_plane, -fov_scale * a * near_plane, fov_scale * a * near_plane,
              near_plane, far_plane);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void apply_camera(const Vec3 *position, const Mat3 *orientation)
{
    // The inverse of placing an object: GL applies the last multiplied matrix first, so a point is
    // moved by minus the camera's position and then measured along the camera's axes. Swapping the
    // two steps would turn the world about its origin and not about the camera.
    if (orientation != nullptr) {
        const Vec3 *r = orientation->row;
        // Rows of the matrix are the camera's axes (GL takes columns).
        const GLfloat m[16] = {r[0].x, r[1].x, r[2].x, 0, r[0].y, r[1].y, r[2].y, 0,
                               r[0].z, r[1].z, r[2].z, 0, 0,      0,      0,      1};
        glMultMatrixf(m);
    }
    if (position != nullptr)
        glTranslatef(-position->x, -position->y, -position->z);
}

void apply_object_transform(const Vec3 *position, const Mat3 *orientation)
{
    if (position != nullptr)
        glTranslatef(position->x, position->y, position->z);
    if (orientation != nullptr) {
        const Vec3 *r = orientation->row;
        // Columns of the matrix are the object's axes.
        const GLfloat m[16] = {r[0].x, r[0].y, r[0].z, 0, r[1].x, r[1].y, r[1].z, 0,
                               r[2].x, r[2].y, r[2].z, 0, 0,      0,      0,      1};
        glMultMatrixf(m);
    }
}

void draw_model(int model, int texture_slot, const Vec3 &position, const Mat3 &orientation)
{
    glPushMatrix();
    apply_object_transform(&position, &orientation);
    // A slot out of range draws the model plain white, and a model out of range or without
    // triangles draws nothing. Texturing is switched back on at the end without asking, so it is
    // expected to be on at entry.
    const bool textured = texture_slot >= 0 && texture_slot < MAX_TEXTURES;
    if (textured)
        glBindTexture(GL_TEXTURE_2D, textures[texture_slot].glName);
    else
        glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    if (model >= 0 && model < MAX_MESHES && meshes[model].triangleCount > 0) {
        const Mesh &m = meshes[model];
        const GLsizei stride = m.vertexStride * (GLsizei)sizeof(float);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, m.vertices);
        // Each vertex holds its position in floats 0 to 2 and its texture coordinates in floats 3
        // and 4.
        glTexCoordPointer(2, GL_FLOAT, stride, m.vertices + 3);
        glDrawElements(GL_TRIANGLES, m.triangleCount * 3, GL_UNSIGNED_INT, m.triangles);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glPopMatrix();
    if (!textured)
        glEnable(GL_TEXTURE_2D);
}

// Unit cube corners and the six faces of a box, each wound clockwise from outside.
static const float cube_corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                         {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
static const int box_faces[6][4] = {{3, 2, 1, 0}, {7, 6, 2, 3}, {4, 7, 3, 0}, {5, 4, 0, 1}, {6, 5, 1, 2}, {4, 5, 6, 7}};

void draw_box(const Vec3 &centre, const Mat3 &orientation, float sx, float sy, float sz, float r, float g, float b)
{
    const GLboolean was_textured = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    apply_object_transform(&centre, &orientation);
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; f++) {
        // Faces 2 and 4 are the two ends along the local x axis; they are drawn lighter than the
        // rest.
        const float shade = (f == 2 || f == 4) ? 0.375f : 0.25f;
        glColor3f(r * shade, g * shade, b * shade);
        for (int k = 0; k < 4; k++) {
            const float *c = cube_corners[box_faces[f][k]];
            // Taking 0.5 off puts the middle of the box at its centre, so the sizes are full
            // lengths: sx = 2 runs from -1 to 1.
            glVertex3f((c[0] - 0.5f) * sx, (c[1] - 0.5f) * sy, (c[2] - 0.5f) * sz);
        }
    }
    glEnd();
    glPopMatrix();
    if (was_textured)
        glEnable(GL_TEXTURE_2D);
}

// A local point of a shadow-casting shape, flattened to 1/64 m above the ice.
static void shadow_vertex(const Vec3 &centre, const Mat3 &o, float px, float py, float pz)
{
    // The height can be dropped only after the point is turned into world space, so the transform
    // is done here and not by GL. Callers must not apply the object's transform as well.
    Vec3 p;
    vec3_add_scaled(p, centre, o.row[0], px);
    vec3_add_scaled(p, p, o.row[1], py);
    vec3_add_scaled(p, p, o.row[2], pz);
    glVertex3f(p.x, 0.015625f, p.z);
}

void draw_box_shadow(const Vec3 &centre, const Mat3 &orientation, float sx, float sy, float sz)
{
    const GLboolean was_textured = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
    // The alpha shows only with blending on, which is left to the caller.
    glColor4f(0, 0, 0, 0.25f);
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; f++) {
        for (int k = 0; k < 4; k++) {
            const float *c = cube_corners[box_faces[f][k]];
            // An eighth larger than the box, so a side of 2 casts 2.25.
            shadow_vertex(centre, orientation, (c[0] - 0.5f) * sx * 1.125f, (c[1] - 0.5f) * sy * 1.125f,
                          (c[2] - 0.5f) * sz * 1.125f);
        }
    }
    glEnd();
    if (was_textured)
        glEnable(GL_TEXTURE_2D);
}

constexpr int CYLINDER_STEPS = 32;
constexpr float CYLINDER_STEP = 0.19634954f;  // pi / 16

// The side quads and the two caps of a cylinder, through a vertex emitter.
template <typename Emit> static void cylinder_vertices(float r, float h, Emit emit)
{
    // The axis is the local y, from -h to h. Passing the vertices through emit lets the solid and
    // its shadow share one outline.
    glBegin(GL_QUADS);
    for (int i = 0; i < CYLINDER_STEPS; i++) {
        const float t0 = i * CYLINDER_STEP, t1 = t0 + CYLINDER_STEP;
        emit(r * std::sin(t0), -h, r * std::cos(t0));
        emit(r * std::sin(t0), h, r * std::cos(t0));
        emit(r * std::sin(t1), h, r * std::cos(t1));
        emit(r * std::sin(t1), -h, r * std::cos(t1));
    }
    glEnd();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < CYLINDER_STEPS; i++) {
        // The upper cap steps backwards round the circle and the lower one forwards, so that both
        // are wound clockwise seen from outside, like the sides.
        const float t0 = i * CYLINDER_STEP, t1 = t0 - CYLINDER_STEP;
        emit(0, h, 0);
        emit(r * std::sin(t0), h, r * std::cos(t0));
        emit(r * std::sin(t1), h, r * std::cos(t1));
    }
    for (int i = 0; i < CYLINDER_STEPS; i++) {
        const float t0 = i * CYLINDER_STEP, t1 = t0 + CYLINDER_STEP;
        emit(0, -h, 0);
        emit(r * std::sin(t0), -h, r * std::cos(t0));
        emit(r * std::sin(t1), -h, r * std::cos(t1));
    }
    glEnd();
}

void draw_cylinder(const Vec3 &centre, const Mat3 &orientation, float radius, float half_length)
{
    const GLboolean was_textured = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    apply_object_transform(&centre, &orientation);
    // No colour is set here, so the cylinder takes the current one.
    cylinder_vertices(radius, half_length, [](float x, float y, float z) { glVertex3f(x, y, z); });
    glPopMatrix();
    if (was_textured)
        glEnable(GL_TEXTURE_2D);
}

void draw_cylinder_shadow(const Vec3 &centre, const Mat3 &orientation, float radius, float half_length)
{
    const GLboolean was_textured = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 0.25f);
    cylinder_vertices(radius * 1.125f, half_length,
                      [&](float x, float y, float z) { shadow_vertex(centre, orientation, x, y, z); });
    if (was_textured)
        glEnable(GL_TEXTURE_2D);
}
