/*
 * Turns the buttons held in the player slots into skaters on the ice. For each slot team_tick
 * settles the side first, then either looks for a clear spot and creates a skater or passes the
 * slot's command to the one it has. A slot's skeleton index, -1 for none, ties the two tables
 * together, and joins and departures are reported through the event log.
 */
#include "sim/rules/teams.h"

#include <cmath>
#include <cstring>

#include "common/math_constants.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

int find_free_slot()
{
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (!player_slots[i].inUse)
            return i;
    return -1;
}

PlayerSlot &claim_slot(int slot)
{
    PlayerSlot &p = player_slots[slot];
    std::memset(&p, 0, sizeof p);
    p.inUse = 1;
    p.unusedMarker = -1;
    // After the zero fill these two would read as skeleton 0 and team Red, so both need an
    // explicit -1.
    p.skeleton = -1;
    p.team = -1;
    return p;
}

namespace {

// Spots tried in turn when a skater would appear within SPAWN_CLEARANCE of
// another: metres across the rink and back toward the own end from the
// team's spawn point, 3 m apart so that each is clear of the ones before.
constexpr int SPAWN_SPOTS = 15;
constexpr float spawn_spot_across[SPAWN_SPOTS] = {0, -3, 3, 0, -3, 3, -6, 6, -6, 6, 0, -3, 3, -6, 6};
constexpr float spawn_spot_back[SPAWN_SPOTS] = {0, 0, 0, 3, 3, 3, 0, 0, 3, 3, 6, 6, 6, 6, 6};

float flat_gap(const Vec3 &a, const Vec3 &b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

Vec3 team_spawn_point(int team)
{
    Vec3 pos = vec3(rink_width * 0.5f, SPAWN_HEIGHT, rink_length * 0.5f);
    pos.z += team == 0 ? SPAWN_OFFSET : -SPAWN_OFFSET;
    return pos;
}

bool spot_clear(const Vec3 &pos, int ignore_skeleton, SkaterFilter counts)
{
    for (int k = 0; k < MAX_SKELETONS; k++)
        if (k != ignore_skeleton && skeletons[k].inUse && (counts == nullptr || counts(k)) &&
            flat_gap(skeletons[k].segments[SEG_WAIST].position, pos) < SPAWN_CLEARANCE)
            return false;
    return true;
}

bool clear_spot_near(const Vec3 &want, float back_sign, int ignore_skeleton, Vec3 &out, SkaterFilter counts)
{
    for (int i = 0; i < SPAWN_SPOTS; i++) {
        Vec3 p = want;
        p.x += spawn_spot_across[i];
        // Entry 3 (0 across, 3 back) puts Red 5 m above centre z and Blue, whose back_sign is -1,
        // 5 m below it.
        p.z += back_sign * spawn_spot_back[i];
        if (spot_clear(p, ignore_skeleton, counts)) {
            out = p;
            return true;
        }
    }
    return false;
}

// The team's spawn point, or the first clear spot near it; no clear spot
// (or no free skeleton): try again next tick.
static void spawn_skater(int slot)
{
    PlayerSlot &s = player_slots[slot];
    Mat3 facing;
    mat3_identity(facing);
    // Unrotated, a skater faces low z, which suits Red on the high-z half; Blue needs the half
    // turn.
    if (s.team != 0)
        mat3_rotate_about_axis(facing, vec3(0, 1, 0), PI);
    Vec3 pos;
    if (!clear_spot_near(team_spawn_point(s.team), s.team == 0 ? 1.0f : -1.0f, -1, pos))
        return;
    // team_tick does not log the choice of a side itself, so a join is logged only once the skater
    // exists.
    if (create_skater(slot, pos, facing) != -1)
        log_slot_event(slot);
}

void slot_leave(int slot)
{
    PlayerSlot &p = player_slots[slot];
    if (p.skeleton != -1) {
        remove_skeleton(p.skeleton);
        p.skeleton = -1;
    }
    // Cleared before logging, because log_slot_event is given only the slot number; the name stays
    // in the record for the text below.
    p.inUse = 0;
    log_slot_event(slot);
    // Room for up to PLAYER_NAME_SIZE - 1 name bytes, the 7 of " Exited" and the closing 0.
    char line[PLAYER_NAME_SIZE + 8];
    std::memcpy(line, p.name, PLAYER_NAME_SIZE);
    line[PLAYER_NAME_SIZE - 1] = 0;
    std::strcat(line, " Exited");
    log_text_event(-1, line);
}

void copy_command(const PlayerSlot &s)
{
    if (s.skeleton < 0 || s.skeleton >= MAX_SKELETONS)
        return;
    skeletons[s.skeleton].command = s.command;
}

static void store_clamped(float &field, float value, float low, float high)
{
    // NaN fails both comparisons below and would otherwise be stored unchanged.
    if (!std::isfinite(value))
        return;
    field = value < low ? low : (value > high ? high : value);
}

void command_store_checked(Command &held, const Command &fresh)
{
    store_clamped(held.stickTwist, fresh.stickTwist, -1.0f, 1.0f);
    store_clamped(held.turn, fresh.turn, -1.0f, 1.0f);
    // With both limits 0, any finite input stores 0.
    store_clamped(held.unusedAxis, fresh.unusedAxis, 0.0f, 0.0f);
    store_clamped(held.forward, fresh.forward, -1.0f, 1.0f);
    store_clamped(held.stickYaw, fresh.stickYaw, -STICK_YAW_LIMIT, STICK_YAW_LIMIT);
    store_clamped(held.stickPitch, fresh.stickPitch, STICK_PITCH_MIN, STICK_PITCH_MAX);
    store_clamped(held.lookYaw, fresh.lookYaw, -LOOK_YAW_HELD_LIMIT, LOOK_YAW_HELD_LIMIT);
    store_clamped(held.lookPitch, fresh.lookPitch, -LOOK_PITCH_LIMIT, LOOK_PITCH_LIMIT);
    held.buttons = fresh.buttons;
}

void team_tick()
{
    // Counted once per tick and raised as players join, so several joining together cannot pass
    // team_max_active. A player who turns to spectating is not subtracted, so that place opens on
    // the next tick.
    int count[2] = {0, 0};
    for (const PlayerSlot &s : player_slots)
        if (s.inUse && (s.team == 0 || s.team == 1))
            count[s.team]++;

    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        PlayerSlot &s = player_slots[i];
        if (!s.inUse)
            continue;
        int buttons = s.command.buttons;
        if (s.team == -1) {
            if (game_mode != GAME_MODE_GAME) {
                s.team = 0;
                count[0]++;
            } else {
                if ((buttons & BUTTON_JOIN_RED) && count[0] < team_max_active) {
                    s.team = 0;
                    count[0]++;
                }
                // holding both buttons ends on Blue
                if ((buttons & BUTTON_JOIN_BLUE) && count[1] < team_max_active) {
                    // Gives back the Red place taken just above. If Blue is full this branch is
                    // not reached and the player stays Red.
                    if (s.team == 0)
                        count[0]--;
                    s.team = 1;
                    count[1]++;
                }
            }
        } else if (buttons & BUTTON_SPECTATE) {
            s.team = -1;
            if (s.skeleton != -1) {
                remove_skeleton(s.skeleton);
                s.skeleton = -1;
                log_slot_event(i);
            }
        }
        // Tested after the side is settled, so a player who has just joined can spawn in the same
        // tick; copy_command follows from the next one.
        if (s.skeleton == -1) {
            if (s.team == 0 || s.team == 1)
                spawn_skater(i);
        } else {
            copy_command(s);
        }
    }
}
