/*
 * Draws the 2D layer over the game and the overhead map, reading the match state and drawn_world
 * afresh at each call. Small functions decide which text applies and return nullptr for none, and
 * draw_hud lays out what they return. The state kept between frames is the time the period clock
 * last changed and the time the own skater went down. draw_hud notes the period clock before it
 * asks for the warmup line, which depends on that note. The map is separate: it sets up its own
 * view matrix, draws ice, arena and markers in rink coordinates, and restores the matrix
 * afterwards.
 */
#include "client/hud.h"

#include <GL/gl.h>

#include <cmath>

#include "client/camera.h"
#include "client/drawn_view.h"
#include "client/input.h"
#include "client/scene.h"
#include "client/text.h"
#include "client/texture.h"
#include "common/host_role.h"
#include "sim/ai/ai.h"
#include "sim/rules/match.h"
#include "sim/rules/message_feed.h"
#include "sim/physics/rink.h"
#include "sim/physics/tick_loop.h"
#include "sim/physics/world.h"

static const float red[3] = {0.75f, 0, 0};
static const float blue[3] = {0, 0, 0.75f};
static const float grey[3] = {0.75f, 0.75f, 0.75f};

// A team other than 0 or 1, such as the -1 of a player who has not chosen, gets grey.
static const float *team_colour(int team) { return team == 0 ? red : team == 1 ? blue : grey; }

// The clock counts hundredths of a second, and the part below a second is dropped. 7545 is 75
// seconds, giving 1, 1 and 5, drawn as 1:15.
void clock_digits(int32_t clock, int32_t out[3])
{
    const int32_t seconds = clock / 100;
    out[0] = seconds / 60;
    out[1] = (seconds % 60) / 10;
    out[2] = (seconds % 60) % 10;
}

// The label may hold a /i, which the caller fills with *number; labels without one leave it 0. A
// running clock names the current period, a clock at 0 names the break before it. The second
// period past LAST_REGULAR_PERIOD gives number 2, so it reads 2OT.
const char *period_label(int32_t *number)
{
    *number = 0;
    if (period_clock > 0) {
        if (period == 0)
            return "Warmup";
        if (period <= LAST_REGULAR_PERIOD) {
            *number = period;
            return "/i";
        }
        if (period == LAST_REGULAR_PERIOD + 1)
            return "OT";
        *number = period - LAST_REGULAR_PERIOD;
        return "/iOT";
    }
    // Past regular time an unequal score leaves no further break to name, so the label is left
    // out.
    if (period > LAST_REGULAR_PERIOD && score[0] != score[1])
        return nullptr;
    if (period <= 1)
        return "Start";
    *number = period - 1;
    // During a break, period is already the one to come: the break before period 2 reads "Int 1".
    return "Int /i";
}

const char *break_message()
{
    if (period_clock != 0)
        return nullptr;
    if (period == 1)
        return "Game Starting";
    return game_over ? nullptr : "Intermission";
}

// Asks only a player who holds a slot, has no team yet and is not using a spectator camera. The
// slot is range checked first, so -1 for no local player is fine.
bool team_prompt_shown(int local_slot)
{
    return local_slot >= 0 && local_slot < MAX_PLAYER_SLOTS && player_slots[local_slot].inUse &&
           player_slots[local_slot].team == -1 && spectator_camera_mode == 0;
}

const char *host_prompt()
{
    if (!host_role.hosting)
        return nullptr;
    if (period == 0)
        return "Press F1 to start the game";
    if (game_over)
        return "Press F1 to restart the game";
    return nullptr;
}

// When the period clock last changed, and to what.
static int32_t noted_clock = -1;
static uint32_t noted_clock_ms;

// Only a change of value moves the time, so the time tells how long the clock has stood still. The
// starting value of -1 makes the first clock of 0 or more count as a change.
void note_period_clock(int32_t clock, uint32_t now_ms)
{
    if (clock != noted_clock) {
        noted_clock = clock;
        noted_clock_ms = now_ms;
    }
}

const char *warmup_line(uint32_t now_ms, int32_t *seconds)
{
    *seconds = 0;
    if (host_role.hosting || game_mode != GAME_MODE_GAME || period != 0 || period_clock <= 0)
        return nullptr;
    // The unsigned difference stays right when the millisecond count wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms. A warmup clock that has stood still this long is taken as stopped, and no
    // countdown is promised.
    if ((uint32_t)(now_ms - noted_clock_ms) >= WARMUP_CLOCK_STILL_MS)
        return "Waiting for the admin to start";
    *seconds = period_clock / 100;  // as the clock above shows it
    return "Play starts in /i s";
}

static void draw_backing(float x, float y, float w, float h)
{
    draw_rect(-1, x, y, w, h, 0, 0, 0, 0, HUD_BACKING_ALPHA);
}

static void draw_clock(float y, float size)
{
    int32_t d[3];
    clock_digits(period_clock, d);
    draw_text("/i:/i/i", 512, y, size, TEXT_CENTRE_X | TEXT_SHADOW, 1, 1, 1, 1, d[0], d[1], d[2]);
}

static void draw_feed()
{
    int lines[FEED_VISIBLE_LINES];
    const int n = feed_visible_lines(lines);
    float y = 368;
    for (int k = 0; k < n; k++) {
        const FeedLine &line = message_feed[lines[k]];
        // The alpha follows the line's remaining timer: at half of FEED_FADE_TICKS the line is
        // half transparent. The text goes in as an argument, so a /i typed in a message is not
        // read as a format code.
        draw_text("/s", 0, y, 20, TEXT_SHADOW, 1, 1, 1, (float)line.timer / FEED_FADE_TICKS, line.text);
        y += 20;
    }
}

static void draw_goal_message()
{
    // goal_count - 1 is the latest entry, and these bounds keep that index inside goal_log.
    if (goal_pause <= 0 || goal_count <= 0 || goal_count > GOAL_LOG_CAPACITY)
        return;
    const GoalLogEntry &goal = goal_log[goal_count - 1];
    const float *c = team_colour(goal.team == 0 ? 0 : 1);
    const int flags = TEXT_CENTRE_X | TEXT_SHADOW;
    draw_text("Goal!", 512, 240, 40, flags, c[0], c[1], c[2], 1);
    // Scorer and assist are checked separately, since either may be missing. The totals come from
    // the player slots, so they are the current ones and not those at the moment of the goal.
    if (goal.scorer >= 0 && goal.scorer < MAX_PLAYER_SLOTS) {
        const PlayerSlot &s = player_slots[goal.scorer];
        draw_text("/s /i", 512, 280, 24, flags, c[0], c[1], c[2], 1, s.name, s.goals);
    }
    if (goal.assist >= 0 && goal.assist < MAX_PLAYER_SLOTS) {
        const PlayerSlot &s = player_slots[goal.assist];
        draw_text("/s /i", 512, 304, 16, flags, c[0], c[1], c[2], 1, s.name, s.assists);
    }
}

static void draw_player_list()
{
    // Counted before any row is drawn, because the backing has to lie under the rows and its
    // height depends on them: three players give 64.
    int used = 0;
    for (const PlayerSlot &s : player_slots)
        used += s.inUse ? 1 : 0;
    if (used > 0)
        draw_backing(0, 0, 244, 20.0f * (float)used + 4);
    int row = 0;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        const PlayerSlot &s = player_slots[i];
        if (!s.inUse)
            continue;
        const float y = 20.0f * (float)row++;
        const float *c = team_colour(s.team);
        draw_rect(-1, 0, y, 240, 20, 0, 0, 0, 0, 0.5f);
        char name[PLAYER_NAME_SIZE];
        // The copy is always ended with a zero, so drawing stops within it even if the slot's name
        // fills its whole array.
        for (int k = 0; k < PLAYER_NAME_SIZE; k++)
            name[k] = s.name[k];
        name[PLAYER_NAME_SIZE - 1] = 0;
        draw_text(name, 0, y, 20, TEXT_SHADOW | TEXT_LITERAL, c[0], c[1], c[2], 1);
        draw_text("G:/i", 160, y, 20, TEXT_SHADOW, c[0], c[1], c[2], 1, s.goals);
        draw_text("A:/i", 200, y, 20, TEXT_SHADOW, c[0], c[1], c[2], 1, s.assists);
    }
}

// ---- getting up ------------------------------------------------------------------

// The own skater lying on the ice this long before the hint shows.
constexpr double GET_UP_HINT_AFTER_MS = 1000.0;

// Keeps the time the skater went down in a static, so it needs calling every frame and serves one
// local player. Row 1 of the waist is its up axis, whose y is 1 when upright and near 0 when
// lying. Standing up, or having no drawn skater, clears the timer.
bool get_up_hint_shown(int local_slot, double now_ms)
{
    static double down_since_ms = -1.0;
    const int k = (local_slot >= 0 && local_slot < MAX_PLAYER_SLOTS && player_slots[local_slot].inUse)
                      ? player_slots[local_slot].skeleton
                      : -1;
    if (k < 0 || k >= MAX_SKELETONS || !drawn_world.skeletonInUse[k] ||
        drawn_world.segments[k][SEG_WAIST].orientation.row[1].y >= AI_DOWN_UP_AXIS) {
        down_since_ms = -1.0;
        return false;
    }
    // A start time later than now means the clock went back, so the wait begins again.
    if (down_since_ms < 0.0 || down_since_ms > now_ms)
        down_since_ms = now_ms;
    return now_ms - down_since_ms >= GET_UP_HINT_AFTER_MS;
}

// Says that the own skater is down and which keys bring it up.
static void draw_get_up_hint(int local_slot)
{
    if (!get_up_hint_shown(local_slot, frame_clock_ms()))
        return;
    const int centred = TEXT_CENTRE_X | TEXT_SHADOW;
    draw_rect(-1, 272, 350, 480, 74, 0, 0, 0, 0, 0.5f);
    draw_text("You are down", 512, 354, 32, centred, 1, 0.85f, 0.3f, 1);
    draw_text(GET_UP_HINT, 512, 392, 20, centred, 1, 1, 1, 1);
}

void draw_hud(int local_slot)
{
    const int centred = TEXT_CENTRE_X | TEXT_SHADOW;
    draw_feed();
    draw_get_up_hint(local_slot);
    // Noted on every frame and in each mode, ahead of warmup_line below, so that its measure of a
    // still clock is up to date.
    note_period_clock(period_clock, clock_ms());
    if (game_mode == GAME_MODE_SKILLS) {
        draw_backing(432, 22, 160, 76);
        draw_text("/i", 512, 24, 40, centred, 1, 1, 1, 1, score[0]);
        if (period_clock > 0)
            draw_clock(64, 32);
        else
            draw_text("Time Up", 512, 64, 32, centred, 1, 1, 1, 1);
        const float hint_width = text_width(SKILLS_HINT, 16);
        draw_backing(512 - hint_width / 2 - 6, 100, hint_width + 12, 20);
        draw_text(SKILLS_HINT, 512, 102, 16, centred | TEXT_LITERAL, 1, 1, 1, 1);
    }
    if (game_mode != GAME_MODE_GAME)
        return;
    int32_t seconds = 0;
    const char *warmup = warmup_line(clock_ms(), &seconds);
    // The backing reaches down over the line under the period label, if any.
    const char *prompt = host_prompt();
    // The two lines share one place and cannot both be set: the warmup line is for clients that do
    // not host, the prompt for the host. The 16 leaves 8 on either side of the text.
    const float line_width = warmup != nullptr   ? text_width(warmup, 20) + 16
                             : prompt != nullptr ? text_width(prompt, 24) + 16
                                                 : 0;
    // A text 300 wide gives a backing of 316 starting at x 354. A shorter one keeps 256, enough
    // for the scores at 432 and 592. The height of 94 reaches down to 116, past the prompt, which
    // ends at 112.
    const float backing_width = line_width > 256 ? line_width : 256;
    draw_backing(512 - backing_width / 2, 22, backing_width, line_width > 0 ? 94 : 70);
    draw_text("/i", 432, 24, 40, centred, red[0], red[1], red[2], 1, score[0]);
    draw_text("/i", 592, 24, 40, centred, blue[0], blue[1], blue[2], 1, score[1]);
    if (faceoff_clock > 0)
        draw_text("Faceoff", 512, 240, 40, centred, grey[0], grey[1], grey[2], 1);
    draw_goal_message();
    if (const char *message = break_message())
        draw_text(message, 512, 320, 40, centred, 1, 1, 1, 1);
    if (game_over)
        draw_text("Game Over!", 512, 320, 40, centred, 1, 1, 1, 1);
    draw_clock(24, 40);
    int32_t number = 0;
    if (const char *label = period_label(&number))
        draw_text(label, 512, 64, 24, centred, 1, 1, 1, 1, number);
    if (team_prompt_shown(local_slot)) {
        draw_text("Press 1 for Red", 512, 400, 32, centred, 1, 1, 1, 1);
        draw_text("Press 2 for Blue", 512, 432, 32, centred, 1, 1, 1, 1);
    }
    if (prompt != nullptr)
        draw_text(prompt, 512, 88, 24, centred, 1, 1, 1, 1);
    if (warmup != nullptr)
        draw_text(warmup, 512, 90, 20, centred, 1, 1, 1, 1, seconds);
    // In warmup the list stays up without the key, so players can see who has joined and on which
    // team.
    if (key_held(KEY_TAB) || period == 0)
        draw_player_list();
}

// ---- the overhead map ----------------------------------------------------------

// A frame whose row 1 is the unit direction d, the other rows completed by
// cross products with the vertical (or with x when d is nearly vertical).
static Mat3 frame_along(const Vec3 &d)
{
    // A cross product with a parallel vector is zero and could not be normalized, so the helper
    // axis changes once d is steeper than about 45 degrees. d itself must have unit length, as it
    // goes into row 1 unchanged.
    const Vec3 u = std::fabs(d.y) < 0.707f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    Mat3 m;
    Vec3 c;
    vec3_cross(c, u, d);
    vec3_normalize(m.row[0], c);
    m.row[1] = d;
    vec3_cross(c, m.row[0], d);
    vec3_normalize(m.row[2], c);
    return m;
}

static void draw_skater_markers(int local_slot)
{
    // Stays -1 without a local slot, which matches no skeleton, so all skaters are then drawn in
    // the darker shade.
    const int own = (local_slot >= 0 && local_slot < MAX_PLAYER_SLOTS) ? player_slots[local_slot].skeleton : -1;
    Mat3 identity;
    mat3_identity(identity);
    for (int k = 0; k < MAX_SKELETONS; k++) {
        if (!drawn_world.skeletonInUse[k])
            continue;
        const float shade = k == own ? 1.0f : 0.5f;
        if (drawn_world.skeletonTeam[k] == 0)
            glColor3f(shade, 0, 0);
        else
            glColor3f(0, 0, shade);
        const DrawnPose &waist = drawn_world.segments[k][SEG_WAIST];
        // With the identity frame the cylinder's axis is vertical, so from above it shows as a
        // disc. The second cylinder lies along the reverse of the waist's row 2 and shows which
        // way the skater is turned.
        draw_cylinder(waist.position, identity, 1, 0.5f);
        Vec3 d, centre;
        vec3_negate(d, waist.orientation.row[2]);
        vec3_normalize(d, d);
        vec3_add_scaled(centre, waist.position, d, 0.75f);
        draw_cylinder(centre, frame_along(d), 0.5f, 1.5f);
    }
}

static void draw_puck_and_post_markers()
{
    Mat3 identity;
    mat3_identity(identity);
    glColor3f(0, 0, 0);
    for (int i = 0; i < MAX_BODIES; i++) {
        const Vec3 &p = drawn_world.bodies[i].position;
        // The height is dropped so that a puck in the air is marked at its place on the ice.
        if (drawn_world.bodyInUse[i] && drawn_world.bodyKind[i] == BODY_PUCK)
            draw_cylinder(Vec3{p.x, 0, p.z}, identity, 0.5f, 0.5f);
    }
    // Only the first four bars are marked, the first two blue and the next two red. Their ends are
    // indexes into goal_points, so both are checked before use.
    for (int i = 0; i < 4 && i < goal_bar_count; i++) {
        const GoalBar &bar = goal_bars[i];
        if (bar.first < 0 || bar.first >= MAX_GOAL_POINTS || bar.second < 0 || bar.second >= MAX_GOAL_POINTS)
            continue;
        if (i < 2)
            glColor3f(0, 0, 0.75f);
        else
            glColor3f(0.75f, 0, 0);
        const Vec3 &a = goal_points[bar.first];
        Vec3 d, s, centre;
        vec3_sub(d, goal_points[bar.second], a);
        // A bar whose ends coincide has no direction, and dividing by its length would fail.
        const float length = vec3_length(d);
        if (length <= 0)
            continue;
        vec3_scale(s, d, 1 / length);
        vec3_add_scaled(centre, a, d, 0.5f);
        // Drawn at four times the real radius, since a bar at true size would hardly show at the
        // map's scale.
        draw_cylinder(centre, frame_along(s), 4 * bar.radius, length / 2);
    }
}

// Uses a flat matrix of its own, in which rink x runs right and rink z down. The text size is in
// rink units: with rink_length 60 and a map size of 300, the 4 becomes 20 on screen. Each name is
// drawn first in black, slightly offset, so the white copy stays readable over the ice.
static void draw_map_names(float x, float y, float size)
{
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(x, y, 0);
    glScalef(size / rink_length, size / rink_length, 1);
    glTranslatef(-rink_width / 2, -rink_length / 2, 0);
    for (int k = 0; k < MAX_SKELETONS; k++) {
        const int slot = drawn_world.skeletonSlot[k];
        if (!drawn_world.skeletonInUse[k] || slot < 0 || slot >= MAX_PLAYER_SLOTS)
            continue;
        const Vec3 &p = drawn_world.segments[k][SEG_WAIST].position;
        const char *name = player_slots[slot].name;
        draw_text(name, p.x + 0.25f, p.z + 0.25f, 4, TEXT_CENTRE_X | TEXT_LITERAL, 0, 0, 0, 1);
        draw_text(name, p.x, p.z, 4, TEXT_CENTRE_X | TEXT_LITERAL, 1, 1, 1, 1);
    }
    glPopMatrix();
}

// The ice inside the boards, textured as in the scene (whose ice square spans
// 65 m around centre ice), so the markers stand out on it.
static void draw_map_ice()
{
    if (scene_assets.iceTexture < 0 || scene_assets.iceTexture >= MAX_TEXTURES)
        return;
    const float x0 = rink_width / 2 - 32.5f, z0 = rink_length / 2 - 32.5f;
    // Texture coordinates run along z first and then x. Centre ice lands at 0.5, 0.5, and a rink
    // smaller than 65 m uses just the middle of the texture.
    auto corner = [&](float x, float z) {
        glTexCoord2f((z - z0) / 65, (x - x0) / 65);
        glVertex3f(x, 0, z);
    };
    // Bound before glBegin, because OpenGL does not allow a texture to be bound between glBegin
    // and glEnd.
    glBindTexture(GL_TEXTURE_2D, textures[scene_assets.iceTexture].glName);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    corner(rink_width, 0);
    corner(rink_width, rink_length);
    corner(0, rink_length);
    corner(0, 0);
    glEnd();
}

// x and y are the screen position of the map's centre, and size is the length of the rink on
// screen. The early return also protects the division by rink_length.
void draw_overhead_map(int local_slot, float x, float y, float size)
{
    if (rink_length <= 0)
        return;
    const float scale = size / rink_length;
    const bool blue_side = local_slot >= 0 && local_slot < MAX_PLAYER_SLOTS && player_slots[local_slot].inUse &&
                           player_slots[local_slot].team == 1;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(x, y, 0);
    glScalef(scale, scale, scale);
    // Seen from above: rink x to the right, rink z down the screen, up towards
    // the viewer. A Blue player sees it turned half round.
    const float s = blue_side ? -1.0f : 1.0f;
    // OpenGL reads this by columns, so a rink point (1, 2, 3) becomes (1, 3, -2), or (-1, -3, -2)
    // for Blue. The translation after it acts on points first, moving centre ice to the origin so
    // that the turn is about the middle of the map.
    const GLfloat view[16] = {s, 0, 0, 0, 0, 0, -1, 0, 0, s, 0, 0, 0, 0, 0, 1};
    glMultMatrixf(view);
    glTranslatef(-rink_width / 2, 0, -rink_length / 2);

    draw_map_ice();
    const Mat3 turned = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    draw_model(scene_assets.arenaModel, scene_assets.arenaTexture, Vec3{rink_width / 2, 0, rink_length / 2}, turned);
    // The markers have only a plain colour, and a texture left on would tint them. It is switched
    // on again for whatever is drawn next.
    glDisable(GL_TEXTURE_2D);
    draw_skater_markers(local_slot);
    draw_puck_and_post_markers();
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();
    // Drawn after the matrix is restored, since the names are laid out on the flat screen and not
    // in the map's tilted view.
    if (spectator_camera_mode)
        draw_map_names(x, y, size);
}
