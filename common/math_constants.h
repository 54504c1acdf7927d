// π and its kin, defined once for every room. The float forms are the float
// nearest π and its exact scalings by powers of two, so each names the very
// value the code has always used; the angle conversions keep the order of
// their operations (times π, then over 180) and so their rounding.
#pragma once

constexpr double PI_DOUBLE = 3.14159265358979323846;
constexpr float PI = (float)PI_DOUBLE;
constexpr float TWO_PI = 2.0f * PI;
constexpr float HALF_PI = 0.5f * PI;
constexpr float QUARTER_PI = 0.25f * PI;

constexpr float degrees_to_radians(float degrees) { return degrees * PI / 180.0f; }
constexpr float radians_to_degrees(float radians) { return radians * 180.0f / PI; }
