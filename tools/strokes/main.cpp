// Stroke tables: where a stroke of a skater standing still sends a puck, by
// where the puck lies off the stick's pivot when the swing starts. For each
// place (bearing from the pivot's facing, -1.3 to 1.3 rad in steps of 0.1;
// distance from the pivot, 0.6 to 1.6 m in steps of 0.1) a fresh skater
// stands 0.6 s with its stick drawn back to one side (blade raised for the
// first 0.4 s, then down on the ice), the puck is put there at rest, and the
// stick is swung hard to the other side for 0.4 s. Printed per place: the
// launch direction (radians right of the facing) and speed (m/s) at the
// puck's fastest, or "." when it left slower than 4 m/s.
//
//   rink_strokes slap|forehand
//
// slap: drawn back to the right, swung to the left (the AI's slap shot);
// forehand: drawn back to the left, swung to the right.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/host_role.h"
#include "sim/ai/ai.h"
#include "sim/ai/ai_play.h"
#include "sim/physics/world.h"
#include "sim/rules/match.h"
#include "sim/rules/teams.h"
#include "sim/rules/world_tick.h"
#include "sim/skater/skater.h"
#include "sim/physics/rink.h"

namespace {

constexpr int BEARINGS = 27;
constexpr int REACHES = 11;
constexpr float BEARING_FIRST = -1.3f;
constexpr float REACH_FIRST = 0.6f;
constexpr float STEP = 0.1f;
constexpr int WIND_TICKS = 60;
constexpr int WIND_RAISED_TICKS = 40;
constexpr int SWING_WATCH_TICKS = 40;
constexpr float SLOWEST = 4.0f;  // m/s
constexpr float YAW_MOST = 1.5f;
constexpr float TICKS_A_SECOND = 100.0f;  // the world steps this often

void step_world()
{
    team_tick();
    world_step(host_rules_side());
    tick_counter++;
}

// The stroke with the stick drawn back to `side` (1 right, -1 left) at a
// puck `bearing` radians right of the pivot, `reach` metres from it: the
// launch direction and speed.
void measure(float side, float bearing, float reach, float &direction, float &speed)
{
    std::memset(player_slots, 0, sizeof player_slots);
    match_reset(host_rules_side());
    period = 1;
    period_clock = PERIOD_TICKS;
    const int slot = find_free_slot();
    PlayerSlot &p = player_slots[slot];
    p.inUse = 1;
    p.team = 0;
    p.skeleton = -1;
    Mat3 m;
    mat3_identity(m);
    create_skater(slot, vec3(rink_width * 0.5f, SPAWN_HEIGHT, rink_length * 0.6f), m);
    bodies[0].position = vec3(3.0f, 0.05f, 5.0f);  // out of the way
    bodies[0].velocity = vec3(0, 0, 0);
    for (int t = 0; t < WIND_TICKS; t++) {
        std::memset(&p.command, 0, sizeof p.command);
        p.command.stickYaw = side * YAW_MOST;
        p.command.stickPitch = t < WIND_RAISED_TICKS ? STICK_PITCH_MIN : 0.0f;
        step_world();
    }
    const ai_play::View v = ai_play::view_of(p.skeleton);
    Vec3 at = v.pivot;
    vec3_add_scaled(at, at, v.facing, reach * std::cos(bearing));
    vec3_add_scaled(at, at, v.right, reach * std::sin(bearing));
    bodies[0].position = vec3(at.x, 0.05f, at.z);
    bodies[0].velocity = vec3(0, 0, 0);
    bodies[0].angularVelocity = vec3(0, 0, 0);
    speed = 0.0f;
    direction = 0.0f;
    for (int t = 0; t < SWING_WATCH_TICKS; t++) {
        std::memset(&p.command, 0, sizeof p.command);
        p.command.stickYaw = -side * YAW_MOST;
        p.command.stickPitch = STICK_PITCH_MAX;
        step_world();
        const Vec3 pv = ai_play::flat(bodies[0].velocity);
        const float s = vec3_length(pv) * TICKS_A_SECOND;
        if (s > speed) {
            speed = s;
            direction = ai_play::bearing_of_direction(v, ai_play::flat_unit(pv));
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: rink_strokes slap|forehand\n";
    const int status = command_line_words(argc, argv, 1, 1, usage);
    if (status != COMMAND_LINE_GO_ON)
        return status;
    if (std::strcmp(argv[1], "slap") != 0 && std::strcmp(argv[1], "forehand") != 0) {
        std::fputs(usage, stderr);
        return COMMAND_LINE_MISTAKE;
    }
    const float side = std::strcmp(argv[1], "slap") == 0 ? 1.0f : -1.0f;
    build_skater_templates();
    build_stick_shape();
    build_rink();
    host_role.hosting = true;
    team_max_active = 5;
    game_mode = GAME_MODE_GAME;
    std::printf("%s from a stand: launch rad right of the facing / m/s, by distance (rows) and bearing (columns)\n",
                argv[1]);
    std::printf("  m \\ rad");
    for (int b = 0; b < BEARINGS; b++)
        std::printf(" %9.1f", BEARING_FIRST + b * STEP);
    std::printf("\n");
    for (int r = 0; r < REACHES; r++) {
        const float reach = REACH_FIRST + r * STEP;
        std::printf("  %6.1f ", reach);
        for (int b = 0; b < BEARINGS; b++) {
            float direction, speed;
            measure(side, BEARING_FIRST + b * STEP, reach, direction, speed);
            if (speed < SLOWEST)
                std::printf(" %-9s", "    .");
            else
                std::printf(" %5.2f/%-3.0f", direction, speed);
        }
        std::printf("\n");
    }
    return 0;
}
