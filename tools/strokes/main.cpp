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
//   rink_strokes slap|forehand|face|push
//
// slap: drawn back to the right, swung to the left (the AI's slap shot);
// forehand: drawn back to the left, swung to the right.
// face: where the blade's face turns (its normal, radians right of the
// facing) and where the blade lies off the waist, by stick yaw and twist.
// push: the face held square (yaw and twist from the face table), the puck
// put ahead of it, and the skater skating off and letting go: where the
// puck goes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/command_line.h"
#include "common/host_role.h"
#include "sim/ai/ai.h"
#include "sim/ai/ai_play.h"
#include "sim/physics/tick_loop.h"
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
constexpr int HOLD_TICKS = 100;   // face and push: the stick held this long first
constexpr int LET_GO_TICKS = 30;  // push: braking with the blade down this long
constexpr int LET_GO_WATCH = 50;  // and the puck looked at this long after the let-go
constexpr float MOVED = 0.3f;     // the puck moving this fast (m/s) has been met

void step_world()
{
    team_tick();
    world_step(host_rules_side());
    tick_counter++;
}

// A fresh world with one standing skater in slot 0 and the puck out of the
// way; its slot.
int fresh_skater()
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
    return slot;
}

// Holds the stick at `yaw` and `twist`, blade on the ice, for `ticks`.
void hold_stick(PlayerSlot &p, float yaw, float twist, int ticks)
{
    for (int t = 0; t < ticks; t++) {
        std::memset(&p.command, 0, sizeof p.command);
        p.command.stickYaw = yaw;
        p.command.stickTwist = twist;
        step_world();
    }
}

// The puck at rest on the ice at `at`.
void put_puck_at_rest(const Vec3 &at)
{
    bodies[0].position = vec3(at.x, 0.05f, at.z);
    bodies[0].velocity = vec3(0, 0, 0);
    bodies[0].angularVelocity = vec3(0, 0, 0);
}

// The stroke with the stick drawn back to `side` (1 right, -1 left) at a
// puck `bearing` radians right of the pivot, `reach` metres from it: the
// launch direction and speed.
void measure(float side, float bearing, float reach, float &direction, float &speed)
{
    PlayerSlot &p = player_slots[fresh_skater()];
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
    put_puck_at_rest(at);
    speed = 0.0f;
    direction = 0.0f;
    for (int t = 0; t < SWING_WATCH_TICKS; t++) {
        std::memset(&p.command, 0, sizeof p.command);
        p.command.stickYaw = -side * YAW_MOST;
        p.command.stickPitch = STICK_PITCH_MAX;
        step_world();
        const Vec3 pv = ai_play::flat(bodies[0].velocity);
        const float s = vec3_length(pv) * ticks_per_second;
        if (s > speed) {
            speed = s;
            direction = ai_play::bearing_of_direction(v, ai_play::flat_unit(pv));
        }
    }
}

// The blade's face from a stand: the stick held at each yaw and twist for a
// second. Printed: the face's normal (radians right of the facing; the
// blade's two faces point opposite ways) and how level it is (1: upright
// face), and where the blade centre lies off the waist.
void face_table()
{
    std::printf("yaw twist | normal (rad right) level | blade ahead, right of the waist (m)\n");
    for (int y = 0; y <= 12; y++)
        for (int w = 0; w <= 8; w++) {
            const float yaw = -YAW_MOST + y * 0.25f, twist = -1.0f + w * 0.25f;
            const int slot = fresh_skater();
            hold_stick(player_slots[slot], yaw, twist, HOLD_TICKS);
            const ai_play::View v = ai_play::view_of(player_slots[slot].skeleton);
            for (const Body &b : bodies) {
                if (!b.inUse || b.kind != BODY_STICK || b.ownerSlot != slot)
                    continue;
                const Vec3 normal = ai_play::flat(b.orientation.row[0]);
                Vec3 blade, off;
                ai_play::blade_of(slot, blade);
                vec3_sub(off, blade, ai_play::flat(v.pos));
                std::printf("%5.2f %5.2f | %6.2f %5.2f | %5.2f %5.2f\n", yaw, twist,
                            ai_play::bearing_of_direction(v, ai_play::flat_unit(normal)), vec3_length(normal),
                            vec3_dot(off, v.facing), vec3_dot(off, v.right));
            }
        }
}

// A push with the face square, as the computer players pass: the stick held
// a second at each yaw and twist, the puck put at rest `run` metres ahead of
// the blade centre and `aside` to its right, then the skater skates off
// along its facing for `push` ticks, brakes with the blade still down for
// LET_GO_TICKS and raises it. Printed: the skater's speed when the blade met
// the puck, and where the puck slides half a second after the let-go
// (radians right of the facing) and how fast.
void push_table()
{
    struct Hold {
        float yaw, twist;
    } holds[] = {{-0.75f, 1.0f}, {-1.0f, 0.75f}, {-0.5f, 1.0f}, {0.0f, 0.0f}};
    std::printf("yaw twist push run aside | met at m/s | puck: rad right, m/s\n");
    for (const Hold &h : holds)
        for (int push : {100, 150, 200})
            for (float run : {0.12f, 0.6f, 1.5f})
                for (float aside : {-0.3f, -0.2f, -0.1f, 0.0f, 0.1f}) {
                    const int slot = fresh_skater();
                    PlayerSlot &p = player_slots[slot];
                    hold_stick(p, h.yaw, h.twist, HOLD_TICKS);
                    const ai_play::View v = ai_play::view_of(p.skeleton);
                    Vec3 blade, at;
                    ai_play::blade_of(slot, blade);
                    vec3_add_scaled(at, blade, v.facing, run);
                    vec3_add_scaled(at, at, v.right, aside);
                    put_puck_at_rest(at);
                    float met = -1.0f;
                    for (int t = 0; t < push + LET_GO_WATCH; t++) {
                        const ai_play::View now = ai_play::view_of(p.skeleton);
                        if (met < 0.0f && vec3_length(ai_play::flat(bodies[0].velocity)) * ticks_per_second > MOVED)
                            met = vec3_dot(now.vel, v.facing) * ticks_per_second;
                        std::memset(&p.command, 0, sizeof p.command);
                        p.command.stickYaw = h.yaw;
                        p.command.stickTwist = h.twist;
                        p.command.stickPitch = t < push + LET_GO_TICKS ? 0.0f : STICK_PITCH_MIN;
                        p.command.forward = t < push ? 1.0f : -1.0f;
                        step_world();
                    }
                    const Vec3 pv = ai_play::flat(bodies[0].velocity);
                    std::printf("%5.2f %5.2f %4d %4.2f %5.2f | %5.2f | %6.2f %5.2f\n", h.yaw, h.twist, push, run, aside,
                                met, ai_play::bearing_of_direction(v, ai_play::flat_unit(pv)),
                                vec3_length(pv) * ticks_per_second);
                }
}

}  // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: rink_strokes slap|forehand|face|push\n";
    const int status = command_line_words(argc, argv, 1, 1, usage);
    if (status != COMMAND_LINE_GO_ON)
        return status;
    const char *what = argv[1];
    if (std::strcmp(what, "slap") != 0 && std::strcmp(what, "forehand") != 0 && std::strcmp(what, "face") != 0 &&
        std::strcmp(what, "push") != 0) {
        std::fputs(usage, stderr);
        return COMMAND_LINE_MISTAKE;
    }
    build_skater_templates();
    build_stick_shape();
    build_rink();
    host_role.hosting = true;
    team_max_active = 5;
    game_mode = GAME_MODE_GAME;
    if (std::strcmp(what, "face") == 0) {
        face_table();
        return 0;
    }
    if (std::strcmp(what, "push") == 0) {
        push_table();
        return 0;
    }
    const float side = std::strcmp(what, "slap") == 0 ? 1.0f : -1.0f;
    std::printf("%s from a stand: launch rad right of the facing / m/s, by distance (rows) and bearing (columns)\n",
                what);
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
