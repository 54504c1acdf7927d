#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/host_role.h"
#include "common/math_constants.h"
#include "server/server_side.h"
#include "sim/ai/ai.h"
#include "sim/ai/ai_play.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"
#include "tools/aimatch/ai_match.h"

namespace {

struct AiTest : ::testing::Test {
    void SetUp() override
    {
        build_skater_templates();
        build_stick_shape();
        build_rink();
        std::memset(player_slots, 0, sizeof player_slots);
        std::memset(ai_players, 0, sizeof ai_players);
        ai_bots_wanted = -1;
        host_role.hosting = true;
        host_role.dedicated = false;
        team_max_active = 5;
        game_mode = GAME_MODE_GAME;
        match_reset(host_rules_side());
        // in play: first period, puck free
        period = 1;
        period_clock = PERIOD_TICKS;
        faceoff_clock = 0;
        goal_pause = 0;
    }
    void TearDown() override
    {
        std::memset(ai_players, 0, sizeof ai_players);
        ai_bots_wanted = -1;
        host_role.hosting = false;
        host_role.dedicated = false;
        match_reset(host_rules_side());
    }
    // An AI player of `team` on the ice at (x, z), its facing (-z at 0)
    // turned `heading` radians toward +x.
    static int place(int team, float x, float z, float heading)
    {
        int slot = ai_add(team);
        if (slot < 0) {
            ADD_FAILURE() << "no free slot";
            return 0;
        }
        player_slots[slot].team = team;
        Mat3 m;
        mat3_identity(m);
        mat3_rotate_about_axis(m, vec3(0, 1, 0), heading);
        create_skater(slot, vec3(x, SPAWN_HEIGHT, z), m);
        return slot;
    }
    static void put_puck(float x, float z)
    {
        bodies[0].position = vec3(x, 0.05f, z);
        bodies[0].velocity = vec3(0, 0, 0);
    }
    // A fresh rink in play (first period, puck free) with no players.
    static void fresh_play()
    {
        std::memset(player_slots, 0, sizeof player_slots);
        match_reset(host_rules_side());
        period = 1;
        period_clock = PERIOD_TICKS;
        std::memset(ai_players, 0, sizeof ai_players);
        ai_tick();  // forgets the calls of the people of the case before
    }
    // Whole ticks of play: the AI's commands, the teams, the world.
    static void play_ticks(int n)
    {
        for (int t = 0; t < n; t++) {
            ai_tick();
            team_tick();
            world_step(host_rules_side());
            tick_counter++;
        }
    }
    // A fresh rink with Blue's goalie (playing at `level`) side on in front
    // of goal 0 (and two Blue skaters far off, so the first is in goal),
    // played for 2 s with the puck held at (x, z); the goalie's slot.
    static int settled_goalie(float x, float z, int level = AI_LEVEL_NORMAL)
    {
        fresh_play();
        ai_new_level[1] = level;
        const int goalie = place(1, 15.0f, 5.0f, -HALF_PI);
        ai_new_level[1] = AI_LEVEL_NORMAL;
        place(1, 10.0f, 30.0f, 0.0f);
        place(1, 20.0f, 30.0f, 0.0f);
        for (int t = 0; t < 200; t++) {
            put_puck(x, z);
            play_ticks(1);
        }
        return goalie;
    }
    static Command command_of(int slot)
    {
        Command c;
        ai_command(slot, ai_role(slot), c);
        return c;
    }
};

// Facing -z (toward goal 0, which Red attacks): +x is to the right.
TEST_F(AiTest, SkaterGoesForAFreePuck)
{
    struct Case {
        const char *what;
        float dx, dz;
        float turnSign;
    } cases[] = {
        {"ahead", 0.0f, -6.0f, 0.0f},
        {"ahead right", 4.0f, -5.0f, 1.0f},
        {"ahead left", -4.0f, -5.0f, -1.0f},
        {"behind right", 2.0f, 6.0f, 1.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_play();
        int slot = place(0, 15.0f, 35.0f, 0.0f);
        put_puck(15.0f + k.dx, 35.0f + k.dz);
        Command c = command_of(slot);
        EXPECT_EQ(ai_role(slot), AI_ROLE_SKATER);
        if (k.turnSign > 0) {
            EXPECT_GT(c.turn, 0.5f);
        } else if (k.turnSign < 0) {
            EXPECT_LT(c.turn, -0.5f);
        }
        if (k.dz < 0) {
            EXPECT_EQ(c.forward, 1.0f);  // skates at it
        }
        EXPECT_GE(c.stickPitch, 0.0f);  // blade low, not raised
        if (k.dx != 0.0f) {
            EXPECT_EQ(c.stickYaw > 0, k.dx > 0);  // stick toward the puck's side
        }
    }
}

TEST_F(AiTest, SkaterWithThePuckAndALineToGoalShoots)
{
    // Red attacks goal 0 (mouth at (15, 4)). Near the goal a skater with the
    // puck holds its stick drawn back to the right and comes in a little to
    // the right of the shot's line with the puck on its right; a hard swing
    // to the left then sends the puck off 0.2 to 1.1 rad left of the facing,
    // the further left the slower it skates. Standing and lined up so (facing
    // 0.5 rad right of the goal, the puck 0.9 rad right of the pivot, 1.2 m
    // out) it swings at once; facing as a skater at 4 m/s would (0.4 rad right),
    // facing away, or with the stick not yet drawn back, it goes on lining up,
    // the stick drawn back.
    struct Case {
        const char *what;
        float heading;
        float pivotBearing;
        float yaw;
        bool shoots;
    } cases[] = {
        {"lined up, stick drawn back", 0.5f, 0.9f, 1.5f, true},
        {"lined up, stick still ahead", 0.5f, 0.9f, 0.0f, false},
        {"lined up as a skater at 4 m/s would be", 0.4f, 0.9f, 1.5f, false},
        {"facing away", PI, 0.9f, 1.5f, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_play();
        const float x = 15.0f, z = 14.0f;
        int slot = place(0, x, z, k.heading);
        // facing (sin h, -cos h); right of it (cos h, sin h)
        const float fx = std::sin(k.heading), fz = -std::cos(k.heading);
        const float rx = -fz, rz = fx;
        const float pivx = x + 0.375f * fx - 0.375f * rx, pivz = z + 0.375f * fz - 0.375f * rz;
        const float d = 1.2f, along = d * std::cos(k.pivotBearing), aside = d * std::sin(k.pivotBearing);
        put_puck(pivx + along * fx + aside * rx, pivz + along * fz + aside * rz);
        skeletons[player_slots[slot].skeleton].stickAim[0] = k.yaw;
        Command c = command_of(slot);
        if (!k.shoots) {
            EXPECT_EQ(ai_players[slot].stickPhase, AI_STICK_CARRY);
            EXPECT_EQ(c.stickYaw, 1.5f);  // drawn back to the right
            continue;
        }
        // the blade sweeps across to the left, pressed to the ice
        EXPECT_EQ(ai_players[slot].stickPhase, AI_STICK_SWING);
        EXPECT_EQ(c.stickYaw, -1.5f);
        EXPECT_GT(c.stickPitch, 0.0f);
        for (int t = 0; t < 15; t++)
            c = command_of(slot);
        EXPECT_EQ(ai_players[slot].stickPhase, AI_STICK_SWING);
        EXPECT_EQ(c.stickYaw, -1.5f);
    }
    // far from the goal a skater with the puck carries it instead
    fresh_play();
    int far = place(0, 11.0f, 40.0f, 0.0f);
    put_puck(10.6f, 38.6f);
    Command c = command_of(far);
    EXPECT_EQ(ai_players[far].stickPhase, AI_STICK_CARRY);
    EXPECT_NE(c.forward, 0.0f);
}

// Where the blade of a slot's stick lies on the ice.
Vec3 blade_of_slot(int slot)
{
    for (const Body &b : bodies)
        if (b.inUse && b.kind == BODY_STICK && b.ownerSlot == slot) {
            Vec3 p;
            mat3_transform(p, stick_blade_centre, b.orientation);
            vec3_add(p, p, b.position);
            return vec3(p.x, 0.0f, p.z);
        }
    ADD_FAILURE() << "no stick";
    return vec3(0, 0, 0);
}

// How far the blade is from the puck's way to the goal line of goal 0 (the
// line from the puck to the goal's middle, or along its velocity).
float off_the_way(const Vec3 &blade, const Vec3 &puck, const Vec3 &vel)
{
    Vec3 d = vec3(vel.x, 0.0f, vel.z);
    if (vec3_length(d) == 0.0f)
        d = vec3(15.0f - puck.x, 0.0f, 4.0f - puck.z);
    vec3_normalize(d, d);
    const Vec3 r = vec3(blade.x - puck.x, 0.0f, blade.z - puck.z);
    return std::fabs(r.x * d.z - r.z * d.x);
}

TEST_F(AiTest, GoalieKeepsBetweenPuckAndGoal)
{
    // Blue defends goal 0 (mouth z = 4, posts at x = 13.8 and 16.2). Three
    // Blue players: the lowest slot keeps goal. It stands side on (facing -x,
    // its stick side out toward the play) and skates along the goal line to
    // keep its blade on the ice across the puck's way to the goal, as far
    // out as its level lets it: hard's reaches the posts, normal's keeps
    // within 0.25 m of the goal's middle (below).
    struct Case {
        const char *what;
        float px, pz;
    } cases[] = {
        {"puck straight out", 15.0f, 16.0f},
        {"puck out wide on -x", 6.0f, 12.0f},
        {"puck out wide on +x", 24.0f, 12.0f},
        {"puck close in on +x", 18.0f, 8.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const int goalie = settled_goalie(k.px, k.pz, AI_LEVEL_HARD);
        ASSERT_EQ(ai_role(goalie), AI_ROLE_GOALIE);
        const Vec3 blade = blade_of_slot(goalie);
        EXPECT_LT(off_the_way(blade, vec3(k.px, 0.0f, k.pz), vec3(0, 0, 0)), 0.3f);
        EXPECT_GT(blade.z, 4.5f);  // in front of the goal line
        EXPECT_FALSE(ai_skater_down(player_slots[goalie].skeleton));
    }
    // Shots at 8 m/s from 6 to 10 m out, the goalie settled first with the
    // puck lying there: the blade goes to where the puck will pass, at the
    // near post or across at the far one, and the shot does not go in.
    struct Shot {
        const char *what;
        float px, pz, aimX;
    } shots[] = {
        {"straight, at the +x post", 15.0f, 14.0f, 16.0f},
        {"straight, at the -x post", 15.0f, 14.0f, 14.0f},
        {"from -x, across at the far post", 9.0f, 12.0f, 16.0f},
        {"from +x, across at the far post", 21.0f, 12.0f, 14.0f},
        {"from -x, at the near post", 12.0f, 10.0f, 14.5f},
        {"from +x, at the near post", 18.0f, 10.0f, 15.5f},
    };
    for (const Shot &k : shots) {
        SCOPED_TRACE(k.what);
        const int goalie = settled_goalie(k.px, k.pz, AI_LEVEL_HARD);
        Vec3 d = vec3(k.aimX - k.px, 0.0f, 4.0f - k.pz);
        vec3_normalize(d, d);
        bodies[0].velocity = vec3(d.x * 0.08f, 0.0f, d.z * 0.08f);
        play_ticks(200);
        EXPECT_EQ(match_state.score[0] + match_state.score[1], 0);
        const Vec3 &p = bodies[0].position;
        EXPECT_FALSE(p.z < 4.0f && std::fabs(p.x - 15.0f) < 1.2f);  // not in the net
        EXPECT_FALSE(ai_skater_down(player_slots[goalie].skeleton));
    }
    // Normal's goalie: its blade across the way of a puck straight out, but
    // for a puck out wide no further from the goal's middle than its reach
    // (and the blade's half length), leaving the far side of the mouth open.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const int goalie = settled_goalie(k.px, k.pz);
        const Vec3 blade = blade_of_slot(goalie);
        EXPECT_LT(std::fabs(blade.x - 15.0f), 0.25f + 0.3f);
        if (k.px == 15.0f) {
            EXPECT_LT(off_the_way(blade, vec3(k.px, 0.0f, k.pz), vec3(0, 0, 0)), 0.3f);
        }
        EXPECT_GT(blade.z, 4.5f);
    }
    // Pushed out of its crease, it skates back between the puck and the goal.
    fresh_play();
    int goalie = place(1, 15.0f, 9.0f, 0.0f);  // 4 m out, facing its own goal
    place(1, 10.0f, 30.0f, 0.0f);
    place(1, 20.0f, 30.0f, 0.0f);
    put_puck(15.0f, 20.0f);
    Command c = command_of(goalie);
    EXPECT_EQ(c.forward, 1.0f);
    EXPECT_NEAR(c.turn, 0.0f, 0.2f);
    // Near its goal line it never drives toward the net, whichever way it
    // faces, and brakes a drift back into it.
    struct Near {
        const char *what;
        float heading, driftZ;
    } nears[] = {
        {"facing out", PI, 0.0f},
        {"facing out, drifting back", PI, -0.02f},
        {"facing the net", 0.0f, 0.0f},
        {"facing the net, drifting in", 0.0f, -0.02f},
    };
    for (const Near &k : nears) {
        SCOPED_TRACE(k.what);
        fresh_play();
        goalie = place(1, 15.0f, 5.2f, k.heading);  // 1.2 m out of goal 0
        place(1, 10.0f, 30.0f, 0.0f);
        place(1, 20.0f, 30.0f, 0.0f);
        for (Segment &g : skeletons[player_slots[goalie].skeleton].segments)
            g.velocity = vec3(0.0f, 0.0f, k.driftZ);
        put_puck(15.0f, 20.0f);
        c = command_of(goalie);
        const float out_sign = k.heading == 0.0f ? -1.0f : 1.0f;  // forward drives it out (+1) or in
        EXPECT_GE(c.forward * out_sign, 0.0f);
        if (k.driftZ != 0.0f) {
            EXPECT_EQ(c.forward * out_sign, 1.0f);  // braking the drift
        }
    }
}

// Off its feet it gets up in rounds of 180 ticks: crouching for 120 (the
// lift that rights a skater on its front or back), then standing up from the
// crouch; from the second round the stick sweeps from side to side and one
// lying on its side also turns and pushes to roll over. Once down it keeps at
// it until nearly upright again.
TEST_F(AiTest, SkaterOffItsFeetGetsUp)
{
    struct Step {
        int tick;
        bool crouch;
        bool swept;
    };
    const Step steps[] = {{1, true, false},    {120, true, false}, {121, false, false},
                          {180, false, false}, {181, true, true},  {361, true, true}};
    struct Case {
        const char *what;
        float up;
        float roll;  // +1 tipped onto its right side, -1 onto its left
        bool down;
        float turnLater;  // from the second round, lying low: 0 none
    } cases[] = {
        {"upright", 1.0f, 1.0f, false, 0.0f},
        {"leaning", 0.6f, 1.0f, true, 0.0f},
        {"on its right side", 0.2f, 1.0f, true, -1.0f},
        {"on its left side", 0.2f, -1.0f, true, 1.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::memset(ai_players, 0, sizeof ai_players);
        std::memset(player_slots, 0, sizeof player_slots);
        std::memset(skeletons, 0, sizeof skeletons);
        int slot = place(0, 15.0f, 35.0f, 0.0f);
        put_puck(15.0f, 45.0f);
        Mat3 &w = skeletons[player_slots[slot].skeleton].segments[SEG_WAIST].orientation;
        mat3_identity(w);
        mat3_rotate_about_axis(w, vec3(0, 0, 1), k.roll * std::acos(k.up));
        if (k.up < 0.5f) {
            EXPECT_EQ(w.row[0].y<0.0f, k.roll> 0.0f);  // the right axis points down on its right side
        }
        if (!k.down) {
            EXPECT_EQ(command_of(slot).buttons & BUTTON_CROUCH, 0);
            continue;
        }
        int tick = 0;
        for (const Step &st : steps) {
            SCOPED_TRACE(st.tick);
            Command c;
            while (tick < st.tick) {
                c = command_of(slot);
                tick++;
            }
            EXPECT_EQ((c.buttons & BUTTON_CROUCH) != 0, st.crouch);
            EXPECT_EQ(c.stickPitch > 0.0f, st.swept);
            // turning away from the side it lies on (left, -1, when on its
            // right side) and pushing backward
            const bool rolls = k.turnLater != 0.0f && st.swept;
            EXPECT_EQ(c.turn, rolls ? k.turnLater : 0.0f);
            EXPECT_EQ(c.forward, rolls ? -1.0f : 0.0f);
        }
        // nearly up again it still gets up; upright it plays on
        mat3_identity(w);
        mat3_rotate_about_axis(w, vec3(0, 0, 1), std::acos(0.85f));
        EXPECT_GT(command_of(slot).stickPitch, 0.0f);
        mat3_identity(w);
        EXPECT_EQ(command_of(slot).buttons & BUTTON_CROUCH, 0);
        EXPECT_EQ(ai_players[slot].downTicks, 0);
    }
}

TEST_F(AiTest, ObeysTheMatch)
{
    // spectating in a Game: presses its team's join button when the spawn is clear
    int red = ai_add(0), blue = ai_add(1);
    Command c = command_of(red);
    EXPECT_EQ(c.buttons, BUTTON_JOIN_RED);
    c = command_of(blue);
    EXPECT_EQ(c.buttons, BUTTON_JOIN_BLUE);
    // a second Red player waits for the first to be on the ice
    int red2 = ai_add(0);
    EXPECT_EQ(command_of(red2).buttons, 0);
    // during a goal pause nobody chases the puck lying next to it
    match_reset(host_rules_side());
    std::memset(ai_players, 0, sizeof ai_players);
    period = 1;
    period_clock = PERIOD_TICKS;
    int s = place(0, 15.0f, 20.0f, 0.0f);
    put_puck(15.0f, 18.0f);
    goal_pause = 500;
    c = command_of(s);
    EXPECT_EQ(c.stickYaw, 0.0f);         // no play at the puck
    EXPECT_GT(std::fabs(c.turn), 0.5f);  // turns back toward its face-off spot behind it
    goal_pause = 0;
    // lying on the ice it crouches to get up
    Skeleton &k = skeletons[player_slots[s].skeleton];
    mat3_rotate_about_axis(k.segments[SEG_WAIST].orientation, vec3(0, 0, 1), PI * 0.5f);
    c = command_of(s);
    EXPECT_TRUE(ai_skater_down(player_slots[s].skeleton));
    EXPECT_EQ(c.buttons, BUTTON_CROUCH);
}

// The dedicated server's bots: quotas, people taking their places, /bots.
TEST_F(AiTest, ServerKeepsBotsAndPeopleDisplaceThem)
{
    host_role.dedicated = true;
    ai_bots_wanted = 10;
    ai_tick();
    EXPECT_EQ(ai_count_team(0, true), 5);
    EXPECT_EQ(ai_count_team(1, true), 5);
    EXPECT_EQ(count_slots_in_use(), 0);  // bots are nobody's place
    // the bots join their teams over the next ticks, one at a time a team
    for (int t = 0; t < 300; t++) {
        ai_tick();
        team_tick();
        world_step(host_rules_side());
        match_tick(host_rules_side());
    }
    int on_red = 0;
    for (const PlayerSlot &p : player_slots)
        on_red += p.inUse && p.team == 0 && p.skeleton != -1;
    EXPECT_GE(on_red, 2);
    // a person asks to join the full Red team: a Red bot gives way
    int human = find_free_slot();
    ASSERT_NE(human, -1);
    PlayerSlot &p = player_slots[human];
    p.inUse = 1;
    p.team = -1;
    p.skeleton = -1;
    std::strcpy(p.name, "Person");
    p.command.buttons = BUTTON_JOIN_RED;
    ai_tick();
    team_tick();
    EXPECT_EQ(p.team, 0);
    EXPECT_EQ(ai_count_team(0, true), 4);
    EXPECT_EQ(ai_count_team(1, true), 5);
    EXPECT_EQ(count_slots_in_use(), 1);
    for (int t = 0; t < 50; t++) {
        ai_tick();
        team_tick();
    }
    EXPECT_EQ(ai_count_team(0, true), 4);  // and stays out
    // "/bots 0" from an admin empties the ice of bots
    p.admin = 1;
    server_handle_chat(human, "/bots 0");
    ai_tick();
    EXPECT_EQ(ai_count_team(-1, true) + ai_count_team(0, true) + ai_count_team(1, true), 0);
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (i != human) {
            EXPECT_EQ(player_slots[i].inUse, 0);
        }
    }
    // "/bots 3": two Red (one beside the person), one Blue; the person leaves, the Red bots stay
    server_handle_chat(human, "/bots 3");
    ai_tick();
    EXPECT_EQ(ai_count_team(0, true), 2);
    EXPECT_EQ(ai_count_team(1, true), 1);
    p.inUse = 0;
    ai_tick();
    EXPECT_EQ(ai_count_team(0, true), 2);
    // a bot's name says what it is, and joining was logged like anyone's
    bool named = false;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (ai_players[i].active)
            named = named || std::strncmp(player_slots[i].name, "Bot ", 4) == 0;
    EXPECT_TRUE(named);
}

// The slot that touched the puck last, or -1.
int last_toucher()
{
    const int32_t head = puck_touch_head & (PUCK_TOUCH_CAPACITY - 1);
    const int32_t tail = puck_touch_tail & (PUCK_TOUCH_CAPACITY - 1);
    return head == tail ? -1 : puck_touches[(head - 1) & (PUCK_TOUCH_CAPACITY - 1)];
}

// A person (no computer player) of `team` standing at (x, z) facing -z.
int place_person(int team, float x, float z)
{
    const int slot = find_free_slot();
    if (slot < 0) {
        ADD_FAILURE() << "no free slot";
        return 0;
    }
    PlayerSlot &p = player_slots[slot];
    std::memset(&p, 0, sizeof p);
    p.inUse = 1;
    p.team = team;
    p.skeleton = -1;
    Mat3 m;
    mat3_identity(m);
    create_skater(slot, vec3(x, SPAWN_HEIGHT, z), m);
    return slot;
}

// A Red computer player with the puck on its blade in the neutral zone
// (facing goal 0, 35 m from it) and a person of Red: it takes the puck to
// the person when they call and the lane is open, or unasked when the person
// is open and nearer the goal; not to a person behind it, nor through an
// opponent. The decision is made on the tick after the call is heard.
TEST_F(AiTest, TeamMatePassesToAPersonWhoCallsOrIsBetterPlaced)
{
    struct Case {
        const char *what;
        float x, z;  // the person
        bool calls;
        bool blocker;  // a Blue person standing halfway along the lane
        bool passes;
    } cases[] = {
        {"calls, open, ahead to the left", 7.0f, 30.0f, true, false, true},
        {"calls, open, to the right", 23.0f, 36.0f, true, false, true},
        {"calls, beside and behind", 10.0f, 45.0f, true, false, true},
        {"quiet, open and nearer the goal", 20.0f, 25.0f, false, false, true},
        {"quiet, level with it", 23.0f, 36.0f, false, false, false},
        {"quiet, behind", 15.0f, 50.0f, false, false, false},
        {"calls, an opponent in the lane", 7.0f, 30.0f, true, true, false},
        {"calls from too far", 15.0f, 4.5f + 0.0f, true, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_play();
        const int carrier = place(0, 15.0f, 40.0f, 0.0f);
        const int person = place_person(0, k.x, k.z);
        if (k.blocker)
            place_person(1, (14.6f + k.x) * 0.5f, (38.6f + k.z) * 0.5f);
        put_puck(14.6f, 38.6f);
        player_slots[person].command.buttons = k.calls ? BUTTON_CALL_PUCK : 0;
        play_ticks(1);
        EXPECT_EQ(ai_puck_called(person), k.calls);
        EXPECT_EQ(ai_players[carrier].passingTo, k.passes ? person + 1 : 0);
        // the call holds a while after the key is let go
        player_slots[person].command.buttons = 0;
        play_ticks(100);
        EXPECT_EQ(ai_puck_called(person), k.calls);
    }
}

// A person of Red (standing at (15, 40) facing Red's attacking end) with the
// puck within reach: a Red computer player about it leaves it alone wherever
// it starts (ahead facing the person, nearer the puck than the person with
// the puck in front of the person or behind it where nothing stands between,
// behind and skating past to its place ahead, whether the person calls or
// not); a Blue one comes for it.
TEST_F(AiTest, TeamMatesLeaveThePuckToAPersonWhoHasIt)
{
    struct Case {
        const char *what;
        int team;
        float x, z, heading;  // the computer player
        float puckX, puckZ;
        bool calls;
        bool touches;
    } cases[] = {
        {"team-mate ahead, 3 m from the puck", 0, 15.0f, 35.5f, PI, 14.6f, 38.6f, false, false},
        {"team-mate beside the puck, nearer it", 0, 13.7f, 37.9f, 0.0f, 14.6f, 38.6f, false, false},
        {"team-mate nearer a puck behind the person", 0, 13.6f, 42.6f, 0.0f, 14.6f, 41.4f, false, false},
        {"team-mate behind, skating past", 0, 13.5f, 45.0f, 0.0f, 14.6f, 38.6f, false, false},
        {"team-mate ahead, the person calling", 0, 15.0f, 35.5f, PI, 14.6f, 38.6f, true, false},
        {"opponent ahead, 3 m from the puck", 1, 15.0f, 35.5f, PI, 14.6f, 38.6f, false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_play();
        const int person = place_person(0, 15.0f, 40.0f);
        const int bot = place(k.team, k.x, k.z, k.heading);
        put_puck(k.puckX, k.puckZ);
        bool touched = false;
        for (int t = 0; t < 300; t++) {
            player_slots[person].command.buttons = k.calls ? BUTTON_CALL_PUCK : 0;
            play_ticks(1);
            touched = touched || last_toucher() == bot;
        }
        EXPECT_EQ(touched, k.touches);
    }
}

// A Red computer player standing with the puck on its blade (facing goal 0,
// 35 m from it), Red's goalie and another Red skater far off, nobody on
// Blue, and a Red person standing still 7 to 14 m away calling for the puck
// the whole time: wherever the person stands round the carrier, the pass
// reaches them within PASS_ARRIVES ticks: the person's stick touches the
// puck, or the puck, last touched by the carrier, comes within the reach of
// the person's stick slowly enough to keep (a person reaching for it has it;
// a stick held still is missed by a few centimetres as often as not, since a
// standing blade seen end on is 5 cm wide). Coming round onto the line
// behind the puck takes most of the time (measured: 10.2 to 13.7 s).
TEST_F(AiTest, APassReachesAPersonStandingStillWhoCalls)
{
    constexpr int PASS_ARRIVES = 1600;
    struct Case {
        const char *what;
        float x, z;  // the person
    } cases[] = {
        {"ahead", 15.0f, 28.0f},
        {"ahead to the left", 7.0f, 30.0f},
        {"ahead to the right", 24.0f, 31.0f},
        {"far ahead", 15.0f, 25.0f},
        {"to the left", 6.0f, 39.0f},
        {"to the right", 23.0f, 38.0f},
        {"behind to the left", 9.0f, 48.0f},
        {"behind to the right", 22.0f, 47.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_play();
        place(0, 15.0f, 57.0f, 0.0f);  // in goal: the team's lowest computer slot
        const int carrier = place(0, 15.0f, 40.0f, 0.0f);
        place(0, 26.0f, 55.0f, 0.0f);
        const int person = place_person(0, k.x, k.z);
        put_puck(14.6f, 38.6f);
        int arrived = PASS_ARRIVES + 1;
        int others = 0;  // touches by anyone but the carrier and the person
        for (int t = 1; t <= PASS_ARRIVES && arrived > PASS_ARRIVES; t++) {
            player_slots[person].command.buttons = BUTTON_CALL_PUCK;
            play_ticks(1);
            const int by = last_toucher();
            if (by == person || (by == carrier && ai_puck_within_reach(player_slots[person].skeleton)))
                arrived = t;
            if (by >= 0 && by != carrier && by != person)
                others++;
        }
        EXPECT_LE(arrived, PASS_ARRIVES);
        EXPECT_EQ(others, 0);
    }
}

// The levels: easy skates slower and sees the puck late; hard skates as
// normal does.
TEST_F(AiTest, LevelsSetHowFastTheySkateAndHowLateTheySeeThePuck)
{
    float top[AI_LEVEL_COUNT] = {};
    for (int level = 0; level < AI_LEVEL_COUNT; level++) {
        fresh_play();
        ai_new_level[0] = level;
        const int slot = place(0, 15.0f, 50.0f, 0.0f);
        ai_new_level[0] = AI_LEVEL_NORMAL;
        EXPECT_EQ(ai_players[slot].level, level);
        for (int t = 0; t < 500; t++) {
            put_puck(15.0f, 8.0f);  // far ahead: it skates straight at it
            play_ticks(1);
            const Vec3 &v = skeletons[player_slots[slot].skeleton].segments[SEG_WAIST].velocity;
            top[level] = std::fmax(top[level], std::sqrt(v.x * v.x + v.z * v.z));
        }
    }
    EXPECT_LT(top[AI_LEVEL_EASY], top[AI_LEVEL_NORMAL] * 0.85f);
    EXPECT_NEAR(top[AI_LEVEL_HARD], top[AI_LEVEL_NORMAL], 0.002f);
    // the puck jumps from its right to its left: normal's command changes
    // at once, easy's stays what it was (it sees the puck where it was)
    for (int level : {AI_LEVEL_NORMAL, AI_LEVEL_EASY}) {
        SCOPED_TRACE(ai_level_names[level]);
        fresh_play();
        ai_new_level[0] = level;
        const int slot = place(0, 15.0f, 40.0f, 0.0f);
        ai_new_level[0] = AI_LEVEL_NORMAL;
        for (int t = 0; t < 20; t++) {
            put_puck(22.0f, 34.0f);
            play_ticks(1);
        }
        const Command before = command_of(slot);
        put_puck(8.0f, 34.0f);
        const Command after = command_of(slot);
        EXPECT_EQ(after.turn == before.turn && after.forward == before.forward, level == AI_LEVEL_EASY);
    }
}

bool command_is_finite(const Command &c)
{
    const float fields[] = {c.stickTwist, c.turn,       c.unusedAxis, c.forward,
                            c.stickYaw,   c.stickPitch, c.lookYaw,    c.lookPitch};
    for (float f : fields)
        if (!std::isfinite(f))
            return false;
    return true;
}

// The slap launch table is indexed by where the puck lies and the skater's
// speed: values out of the table, huge or not numbers at all, give no launch.
TEST(AiGuards, SlapLaunchTableTakesNoIndexFromAHugeOrNonFiniteValue)
{
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char *what;
        float p, reach, speed;
    } cases[] = {
        {"speed NaN", 0.5f, 1.0f, nan},       {"speed +inf", 0.5f, 1.0f, inf},
        {"speed -inf", 0.5f, 1.0f, -inf},     {"bearing NaN", nan, 1.0f, 0.02f},
        {"bearing +inf", inf, 1.0f, 0.02f},   {"bearing -inf", -inf, 1.0f, 0.02f},
        {"bearing huge", 1e30f, 1.0f, 0.02f}, {"bearing huge negative", -1e30f, 1.0f, 0.02f},
        {"reach NaN", 0.5f, nan, 0.02f},      {"reach +inf", 0.5f, inf, 0.02f},
        {"reach huge", 0.5f, 3e9f, 0.02f},    {"reach huge negative", 0.5f, -3e9f, 0.02f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ai_play::slap_launch(k.p, k.reach, k.speed), ai_play::NO_SLAP_LAUNCH);
    }
    // inside the table a launch is still found
    EXPECT_NE(ai_play::slap_launch(0.5f, 1.0f, 0.02f), ai_play::NO_SLAP_LAUNCH);
    // a turn of an infinity or NaN ends (the turn stays no number)
    EXPECT_FALSE(std::isfinite(ai_play::wrap(inf)));
    EXPECT_FALSE(std::isfinite(ai_play::wrap(-inf)));
    EXPECT_TRUE(std::isnan(ai_play::wrap(nan)));
}

// A goalie standing further behind its goal line than it holds its blade out,
// with the puck lying exactly on that line: the line from the puck to the
// goal's middle has no depth to divide by, and the blade stays where it is.
TEST_F(AiTest, GoalieBehindItsLineWithThePuckOnItHoldsAFiniteStick)
{
    fresh_play();
    const Vec3 mouth = ai_play::goal_mouth(0);  // Blue keeps goal 0, out along +z
    const int goalie = place(1, mouth.x, mouth.z - 0.7f, -HALF_PI);
    place(1, 10.0f, 30.0f, 0.0f);
    place(1, 20.0f, 30.0f, 0.0f);
    put_puck(mouth.x, mouth.z);  // on the line, straight in front: 0 by 0
    ASSERT_EQ(ai_role(goalie), AI_ROLE_GOALIE);
    const Command c = command_of(goalie);
    EXPECT_TRUE(command_is_finite(c)) << "stick yaw " << c.stickYaw;
}

// Not-a-number and infinities in everything the computer players read (the
// puck, and every segment of every skater) never reach a command or a
// skater's controls: the player keeps its last good command.
TEST_F(AiTest, NonFiniteInputsNeverReachACommand)
{
    const float nan = std::nanf(""), inf = INFINITY;
    struct Input {
        const char *what;
        void (*spoil)(float value);
    } inputs[] = {
        {"puck position x", [](float f) { bodies[0].position.x = f; }},
        {"puck position z", [](float f) { bodies[0].position.z = f; }},
        {"puck velocity x", [](float f) { bodies[0].velocity.x = f; }},
        {"puck velocity z", [](float f) { bodies[0].velocity.z = f; }},
        {"segment positions",
         [](float f) {
             for (Skeleton &k : skeletons)
                 for (Segment &g : k.segments)
                     g.position.x = f;
         }},
        {"segment velocities",
         [](float f) {
             for (Skeleton &k : skeletons)
                 for (Segment &g : k.segments)
                     g.velocity.z = f;
         }},
        {"segment orientations",
         [](float f) {
             for (Skeleton &k : skeletons)
                 for (Segment &g : k.segments)
                     g.orientation.row[2].x = f;
         }},
        {"segment spins",
         [](float f) {
             for (Skeleton &k : skeletons)
                 for (Segment &g : k.segments)
                     g.angularVelocity.y = f;
         }},
    };
    const float values[] = {nan, inf, -inf};
    for (const Input &in : inputs) {
        for (float value : values) {
            SCOPED_TRACE(in.what);
            SCOPED_TRACE(value);
            // a goalie, a skater wound up for a slap shot beside the puck, one far off
            const int goalie = settled_goalie(15.0f, 12.0f);
            const int shooter = place(0, 15.0f, 13.2f, 0.0f);
            ai_players[shooter].stickPhase = AI_STICK_WINDUP;
            put_puck(15.3f, 12.0f);
            play_ticks(1);
            in.spoil(value);
            ai_tick();
            for (int slot : {goalie, shooter}) {
                EXPECT_TRUE(command_is_finite(player_slots[slot].command)) << "slot " << slot;
            }
            team_tick();
            for (const Skeleton &k : skeletons) {
                if (!k.inUse)
                    continue;
                EXPECT_TRUE(command_is_finite(k.command));
            }
        }
    }
}

TEST_F(AiTest, NothingChangesWithoutAiPlayers)
{
    // no AI slot and no quota: the tick leaves every command alone
    player_slots[3].inUse = 1;
    player_slots[3].team = -1;
    player_slots[3].command.buttons = BUTTON_JOIN_BLUE;
    player_slots[3].command.forward = 0.5f;
    ai_tick();
    EXPECT_EQ(player_slots[3].command.buttons, BUTTON_JOIN_BLUE);
    EXPECT_EQ(player_slots[3].command.forward, 0.5f);
    EXPECT_EQ(ai_count_team(0, true) + ai_count_team(1, true), 0);
}

}  // namespace

namespace {

// Whole seeded matches of AI players, in ticks, through the match runner.
struct AiMatchTest : ::testing::Test {
    void SetUp() override { ai_match_prepare(); }
    void TearDown() override
    {
        ai_match_red_only = 0;
        ai_match_goals_to_stop = 0;
        ai_match_person = AI_MATCH_NO_PERSON;
        std::memset(ai_players, 0, sizeof ai_players);
        std::memset(player_slots, 0, sizeof player_slots);
        host_role.hosting = false;
        match_reset(host_rules_side());
    }
};

TEST_F(AiMatchTest, ASeededMatchScores)
{
    // one AI skater against an empty rink: it takes the puck from the
    // face-off, carries it toward goal 0 and slaps it in (seed 2 scores after
    // some 3,100 ticks)
    ai_match_red_only = 1;
    ai_match_goals_to_stop = 1;
    AiMatchFigures a = ai_match_play(2, 1, 0, 20000);
    EXPECT_GE(a.goals[0], 1);
    EXPECT_EQ(a.goals[1], 0);
    EXPECT_EQ(a.longestDown, 0);
}

TEST_F(AiMatchTest, FiveASideTakeTheIceAndKeepOnTheirFeet)
{
    // two full teams through warm-up, the face-off and the first half minute
    AiMatchFigures f = ai_match_play(7, 5, 0, 2000);
    int on_ice = 0;
    for (const PlayerSlot &p : player_slots)
        on_ice += p.inUse && p.skeleton != -1;
    EXPECT_EQ(on_ice, 10);
    EXPECT_EQ(period, 1);
    EXPECT_LT(f.longestDown, 500);  // nobody down 5 s at a time
}

// A scripted person on Red beside four computer players through the
// warm-up, the face-off and the first half minute of play: nobody appears on
// it or runs it over, and its team-mates never take the puck off it.
TEST_F(AiMatchTest, APersonOnRedIsNeitherSpawnedIntoNorRobbed)
{
    for (int32_t person : {AI_MATCH_PASSIVE, AI_MATCH_CALLER}) {
        SCOPED_TRACE(person);
        ai_match_person = person;
        AiMatchFigures f = ai_match_play(7, 5, 0, 3000);
        int on_ice[2] = {0, 0};
        for (const PlayerSlot &p : player_slots)
            if (p.inUse && p.skeleton != -1 && (p.team == 0 || p.team == 1))
                on_ice[p.team]++;
        EXPECT_EQ(on_ice[0], 5);
        EXPECT_EQ(on_ice[1], 5);
        EXPECT_FALSE(ai_players[0].active);
        EXPECT_GT(f.personTicks, 2500);
        EXPECT_EQ(f.personDowns, 0);
        EXPECT_EQ(f.personSpawnDowns, 0);
        EXPECT_EQ(f.stolenFromPerson, 0);
    }
}

}  // namespace
