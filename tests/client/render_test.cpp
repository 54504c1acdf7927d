// The drawn scene read back from the frame buffer: ice, goal frames and the
// skaters where they must be. Runs under Xvfb with Mesa's software renderer
// and leaves screenshots in the run directory for a person to look at.
#include <gtest/gtest.h>

#include <vector>

#include <stb_image_write.h>

#include "client/input.h"
#include "client/text.h"
#include "common/host_role.h"
#include "fixtures/client_scene.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 640;

struct Pixel {
    int r, g, b;
};

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        reason = scene_unavailable_reason();
        if (reason.empty() && !open_scene_window(WIDTH, HEIGHT))
            reason = std::string("cannot open a GL window: ") + SDL_GetError();
        opened = reason.empty();
    }
    static void TearDownTestSuite()
    {
        if (opened)
            close_scene_window();
        opened = false;
    }
    void SetUp() override
    {
        if (!reason.empty())
            GTEST_SKIP() << reason;
        build_scene_world(2, 0);
    }

    // Window pixel of a world point under the matrices draw_scene left.
    static bool project(const Vec3 &p, int &px, int &py)
    {
        GLdouble m[16], pr[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        double eye[4], clip[4];
        const double in[4] = {p.x, p.y, p.z, 1};
        for (int r = 0; r < 4; r++)
            eye[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
        for (int r = 0; r < 4; r++)
            clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
        if (clip[3] <= 0)
            return false;
        px = (int)(vp[0] + (clip[0] / clip[3] + 1) / 2 * vp[2]);
        py = (int)(vp[1] + (clip[1] / clip[3] + 1) / 2 * vp[3]);
        return px >= 0 && px < WIDTH && py >= 0 && py < HEIGHT;
    }
    static Pixel read(int px, int py)
    {
        unsigned char rgba[4];
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Pixel{rgba[0], rgba[1], rgba[2]};
    }
    static Pixel at(const Vec3 &p)
    {
        int px = 0, py = 0;
        EXPECT_TRUE(project(p, px, py)) << p.x << "," << p.y << "," << p.z;
        return read(px, py);
    }
    static void screenshot(const char *path)
    {
        std::vector<unsigned char> rgba((size_t)WIDTH * HEIGHT * 4);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        stbi_flip_vertically_on_write(1);
        stbi_write_png(path, WIDTH, HEIGHT, 4, rgba.data(), WIDTH * 4);
        stbi_flip_vertically_on_write(0);
    }

    static std::string reason;
    static bool opened;
};

std::string RenderTest::reason;
bool RenderTest::opened;

const Vec3 centre_ice_camera = {15, 3.5f, 16};

TEST_F(RenderTest, IceGoalFrameAndSkatersAppearWhereTheyMust)
{
    set_rink_camera(centre_ice_camera, false, 0.35f);
    draw_frame(1.0f);

    // Clean ice between the skaters and the goal: bright and nearly white.
    const Pixel ice = at(Vec3{11, 0, 12.5f});
    EXPECT_GT(ice.r, 170);
    EXPECT_GT(ice.g, 170);
    EXPECT_GT(ice.b, 170);

    // Goal 0's posts in their dark blue.
    for (float x : {16.2f, 13.8f}) {
        const Pixel post = at(Vec3{x, 0.6f, 4});
        EXPECT_LE(post.r, 6) << x;
        EXPECT_LE(post.g, 6) << x;
        EXPECT_NEAR(post.b, 64, 6) << x;
    }

    // Around the Red skater's chest the jersey is red, around the Blue one's blue
    // (numbers and letters on the jerseys take a few pixels).
    int red_px = 0, red_py = 0, blue_px = 0, blue_py = 0;
    ASSERT_TRUE(project(skeletons[0].segments[SEG_CHEST].position, red_px, red_py));
    ASSERT_TRUE(project(skeletons[1].segments[SEG_CHEST].position, blue_px, blue_py));
    int red_count = 0, blue_count = 0, reddish_blue = 0;
    for (int dy = -4; dy <= 4; dy++) {
        for (int dx = -4; dx <= 4; dx++) {
            const Pixel r = read(red_px + dx, red_py + dy), b = read(blue_px + dx, blue_py + dy);
            red_count += r.r > r.g + 60 && r.r > r.b + 60;
            blue_count += b.b > b.r + 60 && b.b > b.g + 20;
            reddish_blue += b.r > b.b + 60;
        }
    }
    EXPECT_GE(red_count, 27) << "of 81 pixels around the Red chest";
    EXPECT_GE(blue_count, 27) << "of 81 pixels around the Blue chest";
    EXPECT_EQ(reddish_blue, 0);
    // Ice beside the Red skater, at chest height, is not covered by them.
    const Pixel beside = at(Vec3{skeletons[0].segments[SEG_CHEST].position.x - 2, 0, 9});
    EXPECT_GT(beside.b, 170);
    screenshot("render_test_goal0.png");
}

TEST_F(RenderTest, FarGoalFrameIsDarkRed)
{
    set_rink_camera(Vec3{15, 3.5f, 45}, true, 0.35f);
    draw_frame(1.0f);
    for (float x : {16.2f, 13.8f}) {
        const Pixel post = at(Vec3{x, 0.6f, 57});
        EXPECT_NEAR(post.r, 64, 6) << x;
        EXPECT_LE(post.g, 6) << x;
        EXPECT_LE(post.b, 6) << x;
    }
}

TEST_F(RenderTest, OwnHeadHiddenFromFirstPersonUnlessSideViewKeyHeld)
{
    player_slots[0].inUse = 1;
    player_slots[0].skeleton = 0;
    host_role.localSlot = 0;
    set_rink_camera(centre_ice_camera, false, 0.35f);
    const Vec3 head = skeletons[0].segments[SEG_HEAD].position;

    draw_frame(1.0f);
    const Pixel hidden = at(head);
    key_state[key_for_letter('x')] = 1;
    draw_frame(1.0f);
    const Pixel shown = at(head);
    key_state[key_for_letter('x')] = 0;
    host_role.localSlot = -1;
    draw_frame(1.0f);
    const Pixel spectating = at(head);
    player_slots[0] = PlayerSlot{};

    EXPECT_NE(hidden.r * 65536 + hidden.g * 256 + hidden.b, shown.r * 65536 + shown.g * 256 + shown.b);
    EXPECT_EQ(shown.r, spectating.r);
    EXPECT_EQ(shown.g, spectating.g);
    EXPECT_EQ(shown.b, spectating.b);
}

TEST_F(RenderTest, JoinedClientPlacesTheBladePointFromTheStickTransform)
{
    int stick = -1;
    for (int i = 0; i < MAX_BODIES; i++)
        if (bodies[i].inUse && bodies[i].kind == BODY_STICK)
            stick = i;
    ASSERT_GE(stick, 0);
    Body &b = bodies[stick];
    Vec3 offset, expected;
    mat3_transform(offset, stick_blade_centre, b.orientation);
    vec3_add(expected, b.position, offset);

    b.vertices[15] = Vec3{1, 2, 3};
    host_role.hosting = true;
    draw_frame(1.0f);
    EXPECT_EQ(b.vertices[15].x, 1.0f);  // a simulating client leaves it to the simulation

    host_role.hosting = false;
    draw_frame(1.0f);
    EXPECT_FLOAT_EQ(b.vertices[15].x, expected.x);
    EXPECT_FLOAT_EQ(b.vertices[15].y, expected.y);
    EXPECT_FLOAT_EQ(b.vertices[15].z, expected.z);
    host_role.hosting = true;
}

TEST_F(RenderTest, OverviewScreenshotWithHud)
{
    build_scene_world(10, 60);
    // From high above one corner at the goal 0 end, looking up the rink.
    set_look_at_camera(Vec3{24, 9, 1.5f}, Vec3{14, 0, 20});
    draw_frame(1.0f);
    begin_2d();
    draw_text("Red /i  Blue /i", 512, 8, 24, TEXT_CENTRE_X | TEXT_SHADOW, 1, 1, 1, 1, 2, 1);
    draw_text("/s", 1016, 8, 20, TEXT_RIGHT | TEXT_SHADOW, 1, 1, 1, 1, "Period 1  4:59");
    screenshot("render_test_overview.png");
    SUCCEED();
}

}  // namespace

namespace {

// Quads of the 2D pass survive the clockwise culling the 3D pass leaves on.
TEST_F(RenderTest, TwoDimensionalQuadsSurviveFaceCulling)
{
    set_rink_camera(centre_ice_camera, false, 0.35f);
    draw_frame(1.0f);
    begin_2d();
    static GLfloat feedback[4096];
    glFeedbackBuffer(4096, GL_2D, feedback);
    glRenderMode(GL_FEEDBACK);
    draw_text("AB", 100, 200, 40, TEXT_SHADOW, 1, 1, 1, 1);
    draw_rect(-1, 10, 10, 50, 20, 0, 1, 0, 0, 1);
    draw_rect(CURSOR_TEXTURE_SLOT, 10, 40, 50, 20, 0, 1, 1, 1, 1);
    draw_gradient_rect(10, 70, 50, 20, 0, 0, 0, 1, 1);
    const int used = glRenderMode(GL_RENDER);
    // Polygons that came through (the renderer may split each quad in two):
    // 4 glyphs (2 of them shadow) and 3 rectangles.
    int polygons = 0;
    float first_x = -1, first_y = -1;
    for (int i = 0; i < used;) {
        if (feedback[i] == GL_POLYGON_TOKEN) {
            const int n = (int)feedback[i + 1];
            if (polygons == 0) {
                first_x = feedback[i + 2];
                first_y = feedback[i + 3];
            }
            polygons++;
            i += 2 + 2 * n;
        } else {
            i++;
        }
    }
    glRenderMode(GL_FEEDBACK);
    draw_text("A", 100, 200, 40, 0, 1, 1, 1, 1);
    const int one_glyph = glRenderMode(GL_RENDER);
    // The same quad wound the other way round is culled.
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_QUADS);
    glVertex2f(10, 30);
    glVertex2f(60, 30);
    glVertex2f(60, 10);
    glVertex2f(10, 10);
    glEnd();
    EXPECT_EQ(glRenderMode(GL_RENDER), 0);
    ASSERT_GT(one_glyph, 0);
    const int per_quad = feedback[1] == 4 ? 1 : 2;
    EXPECT_EQ(polygons, (4 + 3) * per_quad);
    // The first shadow glyph starts at its top-left corner, one unit right and down
    // (window y grows upwards).
    EXPECT_NEAR(first_x, 101, 0.01);
    EXPECT_NEAR(first_y, 640 - 201, 0.01);
}

}  // namespace
