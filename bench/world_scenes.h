// Fixed, seeded physics scenes shared by the world-step benchmarks, the
// instruction counter and the determinism test: skaters with their sticks, the
// puck, both goal nets and optionally the vending machine, driven by scripted
// commands that depend only on the tick and the skater.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/math_constants.h"
#include "sim/face_contacts.h"
#include "sim/nets.h"
#include "sim/rigid_body.h"
#include "sim/rink.h"
#include "sim/rink_contacts.h"
#include "sim/skater.h"
#include "sim/world.h"
#include "sim/world_step.h"

enum SceneMotion {
    SCENE_IDLE = 0,     // every command zero: the skaters stand
    SCENE_SKATING = 1,  // skating, turning, stick and look movement, crouches and jumps
};

// Same sequence on every platform (no library generator involved).
inline uint32_t scene_random(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A value in [-1, 1] in steps of 1/128.
inline float scene_random_unit(uint32_t &state) { return (float)((int)(scene_random(state) % 257u) - 128) / 128.0f; }

inline void scene_clear()
{
    std::memset(bonds, 0, sizeof bonds);
    std::memset(bond_scratch, 0, sizeof bond_scratch);
    bond_count = 0;
    bond_count_at_step_start = 0;
    std::memset(skeletons, 0, sizeof skeletons);
    std::memset(bodies, 0, sizeof bodies);
    std::memset(player_slots, 0, sizeof player_slots);
    std::memset(puck_touches, 0, sizeof puck_touches);
    puck_touch_head = puck_touch_tail = 0;
    goal_reports[0] = goal_reports[1] = 0;
    build_skater_templates();
    build_stick_shape();
    build_rink();
}

// Skaters in rows of eight around centre ice, facing alternately up and down
// the rink, close enough that neighbours' bodies meet now and then; the puck
// dropped onto the head of the fourth skater of the second row, the vending
// machine just in front of the first row. Skaters beyond the body table's room for sticks
// skate without one.
inline void scene_build(int skaters, bool vending_machine)
{
    scene_clear();
    create_body(BODY_PUCK, Vec3{14.125f, 2.5f, 30.5f}, 0);
    if (vending_machine)
        create_body(BODY_VENDING_MACHINE, Vec3{15.0f, 1.625f, 26.75f}, 0);
    const float row_length = 8;
    for (int k = 0; k < skaters; k++) {
        Mat3 m;
        mat3_identity(m);
        mat3_rotate_about_axis(m, m.row[1], (k / 8) % 2 ? PI : 0.0f);
        const float x = 15.0f + 1.75f * ((float)(k % 8) - (row_length - 1) / 2);
        const float z = 28.0f + 2.5f * (float)(k / 8) - (skaters > 32 ? 8.0f : 0.0f);
        const int slot = k < MAX_PLAYER_SLOTS ? k : -1;
        if (slot >= 0) {
            player_slots[slot].inUse = 1;
            player_slots[slot].team = k % 2;
            player_slots[slot].skeleton = -1;
        }
        create_skater(slot, Vec3{x, 1.25f, z}, m);
    }
}

// Writes tick t's commands into every skater. Skating commands change every
// 40 ticks and are drawn from a generator seeded by skater and period.
inline void scene_commands(int tick, SceneMotion motion)
{
    for (int s = 0; s < MAX_SKELETONS; s++) {
        Skeleton &sk = skeletons[s];
        if (!sk.inUse)
            continue;
        std::memset(sk.control, 0, sizeof sk.control);
        sk.buttons = 0;
        if (motion == SCENE_IDLE)
            continue;
        const int period = tick / 40;
        uint32_t state = 0x9e3779b9u ^ (uint32_t)(s * 7919 + period * 104729 + 1);
        for (int k = 0; k < 3; k++)
            scene_random(state);
        const uint32_t choice = scene_random(state);
        sk.control[CONTROL_FORWARD] = (choice % 4u == 0u) ? -1.0f : 1.0f;
        sk.control[CONTROL_TURN] = (float)((int)((choice >> 2) % 3u) - 1);
        sk.control[CONTROL_STICK_TWIST] = scene_random_unit(state);
        sk.control[CONTROL_STICK_YAW] = 1.5f * scene_random_unit(state);
        sk.control[CONTROL_STICK_PITCH] = 0.6f * scene_random_unit(state) - 0.3f;
        sk.control[CONTROL_LOOK_YAW] = 2.0f * scene_random_unit(state);
        sk.control[CONTROL_LOOK_PITCH] = scene_random_unit(state);
        const int phase = tick % 40;
        if ((choice >> 4) % 5u == 0u && phase < 20)
            sk.buttons |= BUTTON_CROUCH;
        if ((choice >> 7) % 7u == 0u && phase == 30)
            sk.buttons |= BUTTON_JUMP;
        if ((choice >> 10) % 3u == 0u)
            sk.buttons |= BUTTON_TOE_TURN;
    }
}

// One scripted tick: the commands, then the world step.
inline void scene_tick(int tick, SceneMotion motion)
{
    scene_commands(tick, motion);
    world_step();
}

// 64-bit FNV-1a over raw bytes.
inline uint64_t scene_hash_bytes(uint64_t h, const void *data, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Hash of the whole simulated state, bit for bit, chained onto h: every
// skeleton in use and every body record, the live bonds, both nets, the puck
// touches and goal reports.
inline uint64_t scene_world_hash(uint64_t h = 0xcbf29ce484222325ull)
{
    h = scene_hash_bytes(h, &bond_count, sizeof bond_count);
    h = scene_hash_bytes(h, bonds, sizeof(Bond) * (size_t)bond_count);
    for (int s = 0; s < MAX_SKELETONS; s++)
        if (skeletons[s].inUse) {
            h = scene_hash_bytes(h, &s, sizeof s);
            h = scene_hash_bytes(h, &skeletons[s], sizeof(Skeleton));
        }
    h = scene_hash_bytes(h, bodies, sizeof bodies);
    h = scene_hash_bytes(h, goal_nets, sizeof goal_nets);
    h = scene_hash_bytes(h, puck_touches, sizeof puck_touches);
    h = scene_hash_bytes(h, &puck_touch_head, sizeof puck_touch_head);
    h = scene_hash_bytes(h, &puck_touch_tail, sizeof puck_touch_tail);
    h = scene_hash_bytes(h, goal_reports, sizeof goal_reports);
    return h;
}
