/*
 * Computes the stick's collision points and blade centre in its own frame: one side is laid out,
 * mirrored, and the blade's points averaged. The results are globals, so build_stick_shape must
 * run before they are read.
 */
#include "sim/physics/stick_shape.h"

#include <cmath>

#include "common/math_constants.h"

Vec3 stick_points[STICK_POINT_COUNT];
Vec3 stick_blade_centre;

const int stick_corner_points[STICK_BLADE_POINT_COUNT] = {1, 2, 3, 4, 7, 8, 9, 10};

void build_stick_shape()
{
    // The blade frame: the stick frame turned 45 degrees about its x axis.
    const float c = (float)std::cos(PI_DOUBLE / 4.0);
    const Vec3 b1{0, c, c};
    const Vec3 b2{0, -c, c};
    const Vec3 v{-0.0234375f, -0.05f, 0.5f * c - 0.875f};

    stick_points[0] = Vec3{-0.0234375f, 0, 0.875f};
    // Steps of 0.25 along b1 and 0.5 along b2 make the blade's rectangle, points 1 to 4.
    vec3_add_scaled(stick_points[1], v, b1, 0.125f);
    vec3_add_scaled(stick_points[2], stick_points[1], b2, -0.5f);
    vec3_add_scaled(stick_points[3], v, b1, -0.125f);
    vec3_add_scaled(stick_points[3], stick_points[3], b2, -0.5f);
    vec3_add_scaled(stick_points[4], v, b1, -0.125f);
    stick_points[5] = Vec3{-0.0234375f, -0.1f, 0.875f};
    // Points 6-11 mirror 0-5 across the stick's x = 0 plane.
    for (int i = 0; i < STICK_POINT_COUNT / 2; i++) {
        const Vec3 &p = stick_points[i];
        stick_points[STICK_POINT_COUNT / 2 + i] = Vec3{-p.x, p.y, p.z};
    }

    // Mirrored pairs cancel in x, so the centre lies in the plane x = 0.
    Vec3 sum{0, 0, 0};
    for (int i : stick_corner_points)
        vec3_add(sum, sum, stick_points[i]);
    vec3_scale(stick_blade_centre, sum, 1.0f / STICK_BLADE_POINT_COUNT);
}
