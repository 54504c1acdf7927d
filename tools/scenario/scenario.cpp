// Scenario runner: builds the rink, places skaters and the puck from a small
// text script, drives their commands tick by tick, runs the world headless and
// writes a CSV trace and a PNG contact sheet of stick figures.
//
//   scenario <script> <trace.csv> [sheet.png]
//
// Script lines (# starts a comment; ticks count from 0):
//   ticks N                       run N world steps
//   puck X Y Z [VX VY VZ]         place the puck (body 0); default off to the side
//   skater X Y Z [YAW_DEG]        add a skater (numbered 0, 1, ... in order);
//                                 yaw turns it about the vertical axis
//   lay K                         lay skater K on its side (turned 90 deg about its forward axis)
//   at T K FIELD VALUE            from tick T on, skater K's command FIELD = VALUE:
//                                 forward turn stickyaw stickpitch twist lookyaw lookpitch
//                                 jump crouch (0 or 1)
//   snap T [T ...]                ticks drawn in the contact sheet (after the tick's step)
//   trace K                       only trace skater K (default: every skater)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/command_line.h"
#include "common/host_role.h"
#include "common/math_constants.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"

// Declared by hand, as there is no header for it, so this line must match the definition in
// scenario_png.cpp. It takes tightly packed rows of width * 3 bytes, top row first, and returns
// false when the file could not be written.
bool write_png(const char *path, int width, int height, const unsigned char *rgb);

namespace {

constexpr int MAX_SCRIPT_SKATERS = 16;
constexpr int MAX_EVENTS = 4096;
constexpr int MAX_SNAPS = 24;

// One change of one command field at one tick. The field name holds 15 characters and the closing
// zero, the width the parser's %15s reads.
struct Event {
    int tick;
    int skater;
    char field[16];
    float value;
};

// The initial values are what a script gets when it leaves a line out. The skater arrays hold
// values only below skaterCount.
struct Script {
    int ticks = 100;
    bool puckGiven = false;
    Vec3 puck{5, 0.05f, 5};
    Vec3 puckVelocity{0, 0, 0};
    int skaterCount = 0;
    Vec3 skaterPos[MAX_SCRIPT_SKATERS];
    float skaterYaw[MAX_SCRIPT_SKATERS];
    bool skaterLaid[MAX_SCRIPT_SKATERS];
    std::vector<Event> events;
    std::vector<int> snaps;
    int traceOnly = -1;
};

// Returns false only when the file cannot be opened; a line it cannot use does not stop the
// reading.
bool read_script(const char *path, Script &sc)
{
    FILE *f = std::fopen(path, "r");
    if (!f)
        return false;
    char line[512];
    int n = 0;
    while (std::fgets(line, sizeof line, f)) {
        n++;
        // Cut before the first word is read, so a line holding only a comment has no word and is
        // skipped.
        char *hash = std::strchr(line, '#');
        if (hash)
            *hash = 0;
        char word[32] = {0};
        if (std::sscanf(line, "%31s", word) != 1)
            continue;
        // Steps over the leading blanks and the command word, so that rest holds just the
        // arguments: for "  puck 1 2 3" it is " 1 2 3".
        const char *rest = line + std::strspn(line, " \t");
        rest += std::strlen(word);
        if (!std::strcmp(word, "ticks")) {
            std::sscanf(rest, "%d", &sc.ticks);
        } else if (!std::strcmp(word, "puck")) {
            Vec3 &p = sc.puck;
            Vec3 &v = sc.puckVelocity;
            // sscanf leaves the values it does not find alone, so a puck line with three numbers
            // keeps the velocity from before, zero unless an earlier puck line set it.
            std::sscanf(rest, "%f %f %f %f %f %f", &p.x, &p.y, &p.z, &v.x, &v.y, &v.z);
            sc.puckGiven = true;
        } else if (!std::strcmp(word, "skater")) {
            if (sc.skaterCount >= MAX_SCRIPT_SKATERS)
                continue;
            const int k = sc.skaterCount++;
            Vec3 &p = sc.skaterPos[k];
            // Set before the scan because the yaw may be left out.
            sc.skaterYaw[k] = 0;
            sc.skaterLaid[k] = false;
            std::sscanf(rest, "%f %f %f %f", &p.x, &p.y, &p.z, &sc.skaterYaw[k]);
        } else if (!std::strcmp(word, "lay")) {
            int k = -1;
            // Checked against the skaters read so far, so a lay line must come after the line of
            // its skater.
            if (std::sscanf(rest, "%d", &k) == 1 && k >= 0 && k < sc.skaterCount)
                sc.skaterLaid[k] = true;
        } else if (!std::strcmp(word, "at")) {
            Event e{};
            // Neither the skater number nor the field name is checked here: the tick loop passes
            // over unknown skaters, and apply_event reports unknown fields when their tick comes.
            // An event beyond MAX_EVENTS gets the same message as a malformed one.
            if (std::sscanf(rest, "%d %d %15s %f", &e.tick, &e.skater, e.field, &e.value) == 4 &&
                sc.events.size() < MAX_EVENTS)
                sc.events.push_back(e);
            else
                std::fprintf(stderr, "line %d: bad 'at'\n", n);
        } else if (!std::strcmp(word, "snap")) {
            int t, used = 0;
            const char *p = rest;
            // %n stores how many characters were used, leading blanks included, and does not add
            // to sscanf's result. For " 10 20" each round uses 3 characters, and the third finds
            // no number and ends the loop.
            while (sc.snaps.size() < MAX_SNAPS && std::sscanf(p, "%d%n", &t, &used) == 1) {
                sc.snaps.push_back(t);
                p += used;
            }
        } else if (!std::strcmp(word, "trace")) {
            std::sscanf(rest, "%d", &sc.traceOnly);
        } else {
            std::fprintf(stderr, "line %d: unknown command '%s'\n", n, word);
        }
    }
    std::fclose(f);
    return true;
}

// Changes one field and leaves the others, so a value stays in force until a later event sets it
// again. Jump and crouch are single bits of buttons, set or cleared without touching the other
// bits.
void apply_event(const Event &e, Command &c)
{
    const char *f = e.field;
    if (!std::strcmp(f, "forward"))
        c.forward = e.value;
    else if (!std::strcmp(f, "turn"))
        c.turn = e.value;
    else if (!std::strcmp(f, "stickyaw"))
        c.stickYaw = e.value;
    else if (!std::strcmp(f, "stickpitch"))
        c.stickPitch = e.value;
    else if (!std::strcmp(f, "twist"))
        c.stickTwist = e.value;
    else if (!std::strcmp(f, "lookyaw"))
        c.lookYaw = e.value;
    else if (!std::strcmp(f, "lookpitch"))
        c.lookPitch = e.value;
    else if (!std::strcmp(f, "jump"))
        c.buttons = e.value != 0 ? (c.buttons | BUTTON_JUMP) : (c.buttons & ~BUTTON_JUMP);
    else if (!std::strcmp(f, "crouch"))
        c.buttons = e.value != 0 ? (c.buttons | BUTTON_CROUCH) : (c.buttons & ~BUTTON_CROUCH);
    else
        std::fprintf(stderr, "unknown field '%s'\n", f);
}

// The command copy that the team handling does every tick.
// ---- contact sheet -------------------------------------------------------------
constexpr int PANEL = 240;   // pixels per view
// With 240 pixels to a panel, a view spans 3 m each way.
constexpr float SCALE = 80;  // pixels per metre

// A picture of three bytes per pixel, rows from the top down. put drops points outside the
// picture, so callers may draw past its edges without checking.
struct Image {
    int width, height;
    std::vector<unsigned char> rgb;
    void put(int x, int y, const unsigned char c[3])
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        std::memcpy(&rgb[(size_t)(y * width + x) * 3], c, 3);
    }
    void line(float x0, float y0, float x1, float y1, const unsigned char c[3])
    {
        // One step more than the longer side leaves no gaps and keeps the divisor above zero when
        // both ends are the same point. From (0, 0) to (10, 4) it takes 11 steps and puts 12
        // points.
        const int steps = (int)std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0)) + 1;
        for (int i = 0; i <= steps; i++) {
            const float t = (float)i / steps;
            put((int)std::lround(x0 + (x1 - x0) * t), (int)std::lround(y0 + (y1 - y0) * t), c);
        }
    }
};

// What the sheet needs of one tick, copied out because the bodies have moved on by the time the
// sheet is drawn after the run. centre is the point both views are centred on, though the side
// view uses only its z.
struct Frame {
    int tick;
    int skaters;
    Vec3 seg[MAX_SCRIPT_SKATERS][SEGMENTS_PER_SKELETON];
    Vec3 stickTop[MAX_SCRIPT_SKATERS], blade[MAX_SCRIPT_SKATERS];
    Vec3 puck;
    Vec3 centre;
};

// Side view (z across, y up) in panel column 0, top view (x across, z down) in column 1.
void draw_frame(Image &img, const Frame &f, int row)
{
    const unsigned char grid[3] = {200, 220, 235};
    const unsigned char body[3] = {20, 20, 120};
    const unsigned char stick[3] = {150, 80, 20};
    const unsigned char puck[3] = {0, 0, 0};
    const unsigned char ice[3] = {90, 160, 220};
    const int oy = row * PANEL;
    for (int view = 0; view < 2; view++) {
        const int ox = view * PANEL;
        auto map = [&](const Vec3 &p, float &x, float &y) {
            if (view == 0) {
                x = ox + PANEL / 2 + (p.z - f.centre.z) * SCALE;
                y = oy + PANEL - 20 - p.y * SCALE;
            } else {
                x = ox + PANEL / 2 + (p.x - f.centre.x) * SCALE;
                y = oy + PANEL / 2 + (p.z - f.centre.z) * SCALE;
            }
        };
        for (int i = 0; i < PANEL; i += 40) {
            img.line(ox + i, oy, ox + i, oy + PANEL - 1, grid);
            img.line(ox, oy + i, ox + PANEL - 1, oy + i, grid);
        }
        if (view == 0)
            img.line(ox, oy + PANEL - 20, ox + PANEL - 1, oy + PANEL - 20, ice);
        for (int k = 0; k < f.skaters; k++) {
            // Each segment from 1 on is joined to its parent's position; segment 0 shows only as
            // the end of lines from segments that name it as parent.
            for (int i = 1; i < SEGMENTS_PER_SKELETON; i++) {
                float x0, y0, x1, y1;
                map(f.seg[k][segment_templates[i].parent], x0, y0);
                map(f.seg[k][i], x1, y1);
                img.line(x0, y0, x1, y1, body);
            }
            float x0, y0, x1, y1;
            map(f.stickTop[k], x0, y0);
            map(f.blade[k], x1, y1);
            img.line(x0, y0, x1, y1, stick);
        }
        float px, py;
        map(f.puck, px, py);
        // Five rows of five pixels make the puck a small square of fixed size, not drawn to scale.
        for (int d = -2; d <= 2; d++) {
            img.line(px - 2, py + d, px + 2, py + d, puck);
        }
        // A tick mark per hundred ticks along the panel's top edge.
        const unsigned char mark[3] = {200, 40, 40};
        // Tick 250 gets two marks. The limit of 40 keeps the last one at pixel 199, inside the
        // panel.
        for (int i = 0; i < f.tick / 100 && i < 40; i++)
            img.line(ox + 4 + i * 5, oy + 3, ox + 4 + i * 5, oy + 8, mark);
        img.line(ox + PANEL - 1, oy, ox + PANEL - 1, oy + PANEL - 1, puck);
    }
    img.line(0, oy + PANEL - 1, 2 * PANEL - 1, oy + PANEL - 1, puck);
}

}  // namespace

int main(int argc, char **argv)
{
    const int status = command_line_words(argc, argv, 2, 3, "usage: scenario script trace.csv [sheet.png]\n");
    if (status != COMMAND_LINE_GO_ON)
        return status;
    Script sc;
    if (!read_script(argv[1], sc)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    FILE *csv = std::fopen(argv[2], "w");
    if (!csv) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    // The templates, the stick shape and the rink are built before any body or skater is created.
    build_skater_templates();
    build_stick_shape();
    build_rink();
    // Created ahead of the skaters so that the puck is body 0; the code below still goes by the
    // returned index.
    const int puck = create_body(BODY_PUCK, sc.puck, 0);
    bodies[puck].velocity = sc.puckVelocity;
    int slots[MAX_SCRIPT_SKATERS];
    for (int k = 0; k < sc.skaterCount; k++) {
        Mat3 m;
        mat3_identity(m);
        // The yaw comes first and the laying second, about the forward axis as already turned, so
        // a laid skater tips onto its side whichever way it faces.
        mat3_rotate_about_axis(m, m.row[1], degrees_to_radians(sc.skaterYaw[k]));
        if (sc.skaterLaid[k])
            mat3_rotate_about_axis(m, m.row[2], HALF_PI);
        // Script numbers and player slots are the same here; the lookup through slots keeps the
        // loops below from relying on it.
        slots[k] = k;
        player_slots[k].inUse = 1;
        player_slots[k].team = 0;
        player_slots[k].skeleton = -1;
        create_skater(k, sc.skaterPos[k], m);
    }

    // The 20 names must stay in the order of the values printed in the tick loop. waist_up is the
    // vertical part of the waist's up axis: 1 when upright, about 0 when lying on the side.
    std::fprintf(csv, "tick,skater,waist_x,waist_y,waist_z,head_x,head_y,head_z,speed,heading_deg,"
                      "blade_x,blade_y,blade_z,puck_x,puck_y,puck_z,puck_speed,waist_up,foot1_y,foot2_y\n");
    std::vector<Frame> frames;
    for (int t = 0; t < sc.ticks; t++) {
        // The whole list is searched each tick, so at lines may stand in any order. When two set
        // the same field of a skater at the same tick, the later line wins.
        for (const Event &e : sc.events)
            if (e.tick == t && e.skater >= 0 && e.skater < sc.skaterCount)
                apply_event(e, player_slots[slots[e.skater]].command);
        // Done for each skater even without an event, and before the step, so that the step works
        // from this tick's commands.
        for (int k = 0; k < sc.skaterCount; k++)
            copy_command(player_slots[slots[k]]);
        // Rows and frames are taken after the step, so those of tick 0 already show the world one
        // step on.
        world_step(host_rules_side());
        tick_counter++;

        const Body &pk = bodies[puck];
        for (int k = 0; k < sc.skaterCount; k++) {
            if (sc.traceOnly >= 0 && k != sc.traceOnly)
                continue;
            const int s = player_slots[slots[k]].skeleton;
            const Skeleton &sk = skeletons[s];
            const Segment &w = sk.segments[SEG_WAIST];
            const Segment &h = sk.segments[SEG_HEAD];
            // Only the movement along the ice counts here, while puck_speed includes the vertical
            // part. Both are in metres per tick: at 100 ticks a second, 0.05 means 5 m/s.
            const float speed = std::sqrt(w.velocity.x * w.velocity.x + w.velocity.z * w.velocity.z);
            const Vec3 &z = w.orientation.row[2];
            // The direction opposite to the waist's third axis, 0 along +z and 90 along +x: an
            // axis of (-1, 0, 0) gives 90. A skater with no yaw has the axis (0, 0, 1) and so sits
            // at the seam, where the value may jump between 180 and -180.
            const float heading = radians_to_degrees(std::atan2(-z.x, -z.z));
            Vec3 blade{0, 0, 0};
            // The stick is a body of its own, found by the skeleton that owns it; with no such
            // body the blade columns stay 0.
            for (const Body &b : bodies)
                if (b.inUse && b.kind == BODY_STICK && b.ownerSkeleton == s)
                    blade = b.vertices[stick_blade_vertex];
            std::fprintf(
                csv,
                "%d,%d,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.5f,%.2f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.5f,%.4f,%.4f,%.4f\n", t,
                k, w.position.x, w.position.y, w.position.z, h.position.x, h.position.y, h.position.z, speed, heading,
                blade.x, blade.y, blade.z, pk.position.x, pk.position.y, pk.position.z, vec3_length(pk.velocity),
                w.orientation.row[1].y, sk.segments[SEG_FOOT1].position.y, sk.segments[SEG_FOOT2].position.y);
        }
        // Frames are stored as their ticks come round, so the sheet runs in tick order whatever
        // the order in the script, and a tick listed twice gets two rows.
        for (int snap : sc.snaps) {
            if (snap != t)
                continue;
            Frame f{};
            f.tick = t;
            f.skaters = sc.skaterCount;
            f.puck = pk.position;
            Vec3 sum{0, 0, 0};
            for (int k = 0; k < sc.skaterCount; k++) {
                const int s = player_slots[slots[k]].skeleton;
                for (int i = 0; i < SEGMENTS_PER_SKELETON; i++)
                    f.seg[k][i] = skeletons[s].segments[i].position;
                for (const Body &b : bodies)
                    if (b.inUse && b.kind == BODY_STICK && b.ownerSkeleton == s) {
                        f.stickTop[k] = b.vertices[0];
                        f.blade[k] = b.vertices[stick_blade_vertex];
                    }
                vec3_add(sum, sum, f.seg[k][SEG_WAIST]);
            }
            // The views follow the mean of the skaters' waists; without skaters that would divide
            // by zero, so the puck is the centre.
            if (sc.skaterCount > 0)
                vec3_scale(f.centre, sum, 1.0f / sc.skaterCount);
            else
                f.centre = f.puck;
            frames.push_back(f);
        }
    }
    // Closed before the sheet is drawn, so a failure to write the picture does not hold back the
    // trace.
    std::fclose(csv);

    // Snap ticks at or past the script's tick count give no frame, and without frames the picture
    // would have no height, so no file is written.
    if (argc > 3 && !frames.empty()) {
        Image img;
        img.width = 2 * PANEL;
        img.height = (int)frames.size() * PANEL;
        // 255 in each byte starts the sheet white. Three frames make 480 by 720 pixels, 1036800
        // bytes.
        img.rgb.assign((size_t)img.width * img.height * 3, 255);
        for (size_t i = 0; i < frames.size(); i++)
            draw_frame(img, frames[i], (int)i);
        if (!write_png(argv[3], img.width, img.height, img.rgb.data())) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
