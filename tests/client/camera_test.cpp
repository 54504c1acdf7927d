// Spectator cameras: presets, angle wrapping, puck tracking, zoom and free
// flight, driven with injected keys, wheel and mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "client/camera.h"
#include "client/drawn_view.h"
#include "client/input.h"
#include "common/math_constants.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"
#include "sim/skater/skater.h"

namespace {

struct CameraTicks : ::testing::Test {
    void SetUp() override
    {
        std::memset(key_state, 0, sizeof(key_state));
        mouse = Mouse{};
        for (CameraPreset &p : camera_presets)
            p = CameraPreset{};
        bodies[0] = Body{};
    }
    void TearDown() override { SetUp(); }
};

TEST(AngleDifference, BringsTheDifferenceIntoHalfTurn)
{
    struct Case {
        float target, current, expected;
    };
    const Case cases[] = {
        {0.5f, 0.25f, 0.25f},         {-0.5f, 0.25f, -0.75f},
        {3.0f, -3.0f, 6.0f - 2 * PI},                          // the short way across the half turn
        {-3.0f, 3.0f, 2 * PI - 6.0f}, {PI / 2, -PI / 2, -PI},  // exactly half a turn: current - target < pi
    };
    for (const Case &c : cases)
        EXPECT_NEAR(angle_difference(c.target, c.current), c.expected, 1e-5f) << c.target << " from " << c.current;
}

TEST_F(CameraTicks, PresetsAroundTheRinkAndPresetThreeUntouched)
{
    camera_presets[3].position = Vec3{1, 2, 3};
    camera_presets[0].zoom = 0.5f;
    set_camera_presets(30, 61);
    EXPECT_FLOAT_EQ(camera_presets[0].position.x, 22.5f);
    EXPECT_FLOAT_EQ(camera_presets[0].position.z, 60.5f);
    EXPECT_FLOAT_EQ(camera_presets[1].position.x, 30.25f);
    EXPECT_FLOAT_EQ(camera_presets[1].position.y, 4.5f);
    EXPECT_FLOAT_EQ(camera_presets[1].position.z, 30.5f);
    EXPECT_FLOAT_EQ(camera_presets[2].position.z, 0.5f);
    EXPECT_FLOAT_EQ(camera_presets[7].position.x, 30.25f);
    EXPECT_FLOAT_EQ(camera_presets[3].position.x, 1);
    EXPECT_FLOAT_EQ(camera_presets[3].yaw, 0);
    EXPECT_FLOAT_EQ(camera_presets[5].yaw, -HALF_PI);
    EXPECT_FLOAT_EQ(camera_presets[5].pitch, QUARTER_PI);
    EXPECT_FLOAT_EQ(camera_presets[0].zoom, 0.5f);
}

TEST_F(CameraTicks, PresetOrientationLooksAlongYawAndDownWithPitch)
{
    CameraPreset p{};
    p.yaw = -HALF_PI;  // towards -x
    p.pitch = QUARTER_PI;
    const Mat3 m = preset_orientation(p);
    // The camera looks along -z of its frame.
    EXPECT_NEAR(-m.row[2].x, -std::cos(QUARTER_PI), 1e-5f);
    EXPECT_NEAR(-m.row[2].y, -std::sin(QUARTER_PI), 1e-5f);
    EXPECT_NEAR(-m.row[2].z, 0, 1e-5f);
    Vec3 c;
    vec3_cross(c, m.row[0], m.row[1]);  // right-handed
    EXPECT_NEAR(c.x, m.row[2].x, 1e-5f);
    EXPECT_NEAR(c.y, m.row[2].y, 1e-5f);
    const Mat3 side = side_view_orientation();
    EXPECT_FLOAT_EQ(-side.row[2].x, 1);  // looks towards +x
    vec3_cross(c, side.row[0], side.row[1]);
    EXPECT_FLOAT_EQ(c.x, side.row[2].x);
}

TEST_F(CameraTicks, TrackPuckStraightBelowEasesPitchOutsideDeadZone)
{
    CameraPreset &p = camera_presets[0];
    p.position = Vec3{10, 5, 10};
    bodies[0].position = Vec3{10, 0, 10};
    p.pitch = 0;
    track_puck(0);
    const float dead = 0.19634954f;
    EXPECT_NEAR(p.pitch, (PI / 2 - dead) / 16, 1e-4f);
    p.pitch = PI / 2 - dead / 2;  // inside the dead zone: no move
    track_puck(0);
    EXPECT_NEAR(p.pitch, PI / 2 - dead / 2, 1e-6f);
}

TEST_F(CameraTicks, TrackPuckKeepsYawWithinHalfTurn)
{
    CameraPreset &p = camera_presets[2];
    p.position = Vec3{0, 0, 0};
    bodies[0].position = Vec3{-0.1f, 0, 1};  // behind, a little to -x: target near -pi
    p.yaw = 3.1f;
    for (int i = 0; i < 200; i++) {
        track_puck(2);
        ASSERT_LE(p.yaw, PI);
        ASSERT_GE(p.yaw, -PI);
    }
}

TEST_F(CameraTicks, WheelZoomsInEighthsUpToSevenEighths)
{
    CameraPreset &p = camera_presets[4];
    mouse.wheelUp = 9;
    zoom_camera(4);
    EXPECT_FLOAT_EQ(p.zoomTarget, ZOOM_MAX);
    EXPECT_FLOAT_EQ(p.zoom, ZOOM_MAX / 64);
    EXPECT_EQ(mouse.wheelUp, 0);
    mouse.wheelDown = 2;
    zoom_camera(4);
    EXPECT_FLOAT_EQ(p.zoomTarget, 0.625f);
    mouse.wheelDown = 10;
    zoom_camera(4);
    EXPECT_FLOAT_EQ(p.zoomTarget, 0);
}

TEST_F(CameraTicks, FreeFlightAcceleratesAlongYawAndCoasts)
{
    CameraPreset &p = camera_presets[4];
    p.yaw = 0;  // W flies towards -z
    key_state[key_for_letter('w')] = 1;
    free_fly_camera(4);
    EXPECT_FLOAT_EQ(p.position.z, -1.0f / 256);
    EXPECT_FLOAT_EQ(p.velocity.z, -0.9375f / 256);
    key_state[key_for_letter('w')] = 0;
    key_state[KEY_LEFT_SHIFT] = 1;
    key_state[key_for_letter('q')] = 1;
    free_fly_camera(4);
    EXPECT_FLOAT_EQ(p.velocity.y, 0.9375f * 4 / 256);
    mouse.right = 1;
    mouse.dx = 32;
    free_fly_camera(4);
    EXPECT_FLOAT_EQ(p.yaw, 0.1f);
}

}  // namespace

namespace {

// The skater's cameras come forward to the near side of the boards and of
// other skaters' bodies; nothing in the way leaves them where they were put.
struct CameraInTheWay : ::testing::Test {
    void SetUp() override
    {
        build_rink();
        std::memset(&drawn_world, 0, sizeof(drawn_world));
    }
    void TearDown() override { std::memset(&drawn_world, 0, sizeof(drawn_world)); }
    // Skater k drawn standing with every segment at `at` (boxes unturned).
    void stand_skater(int k, const Vec3 &at)
    {
        drawn_world.skeletonInUse[k] = 1;
        for (int s = 0; s < SEGMENTS_PER_SKELETON; s++) {
            drawn_world.segments[k][s].position = at;
            mat3_identity(drawn_world.segments[k][s].orientation);
        }
    }
};

TEST_F(CameraInTheWay, StopsShortOfTheGlassAndOfOtherBodies)
{
    build_skater_templates();
    const float W = rink_width, L = rink_length;
    const Vec3 head = {1.0f, 1.8f, L / 2};  // a skater by the boards at x = 0
    struct Case {
        const char *what;
        Vec3 from, wanted;
        int other;  // another skater standing at `otherAt`, -1 none
        Vec3 otherAt;
        float mostX;  // the camera's x may be at most this (side views go towards -x)
        float leastX;
    };
    const Case cases[] = {
        {"side view against the boards", head, {head.x - 3, head.y, head.z}, -1, {}, head.x, CAMERA_WALL_MARGIN},
        {"side view in open ice", {W / 2, 1.8f, L / 2}, {W / 2 - 3, 1.8f, L / 2}, -1, {}, W / 2 - 3, W / 2 - 3},
        {"another skater between",
         {W / 2, 1.8f, L / 2},
         {W / 2 - 3, 1.8f, L / 2},
         3,
         {W / 2 - 1.5f, 1.8f, L / 2},
         W / 2,
         W / 2 - 1.5f},
        {"into a corner", {2.0f, 1.8f, 2.0f}, {-1.0f, 1.8f, 2.0f}, -1, {}, 2.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&drawn_world, 0, sizeof(drawn_world));
        stand_skater(0, c.from);  // the camera's own skater is never in the way
        if (c.other >= 0)
            stand_skater(c.other, c.otherAt);
        const Vec3 p = camera_clear_position(c.from, c.wanted, 0);
        EXPECT_LE(p.x, c.mostX);
        EXPECT_GE(p.x, c.leastX);
        EXPECT_TRUE(camera_point_clear(p, 0) || (p.x == c.from.x && p.z == c.from.z));
        EXPECT_FLOAT_EQ(p.y, c.from.y);
    }
}

}  // namespace
