// The frame trace names the own skater once it is known and the drawn blade
// of its stick every frame, besides the waists and the puck.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/drawn_view.h"
#include "common/host_role.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"
#include "tests/client/temp_file.h"
#include "net/prediction_wire.h"
#include "tests/file_text.h"

namespace {

// Builds a small world with a puck and two skaters, makes one of them the local player's, writes
// two frames to a trace file and checks its text. The trace is closed before the file is read, so
// that buffered lines are in it. Counting the matches tells a line written once from one written
// every frame.
int count(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

TEST(FrameTrace, NamesTheOwnSkaterOnceAndItsBladeEveryFrame)
{
    world_clear();
    build_rink();
    build_skater_templates();
    build_stick_shape();
    host_role.hosting = true;
    for (PlayerSlot &s : player_slots)
        s.inUse = 0;
    player_slots[0].inUse = 1;
    Mat3 facing;
    mat3_identity(facing);
    create_body(BODY_PUCK, Vec3{15, 0.04f, 26}, 0);
    // The other skater comes first and belongs to no player slot, so a trace that simply named the
    // first skater would fail.
    const int other = create_skater(-1, Vec3{12, 1.0625f, 20}, facing);
    const int own = create_skater(0, Vec3{15, 1.0625f, 28}, facing);
    ASSERT_GE(other, 0);
    ASSERT_EQ(player_slots[0].skeleton, own);
    host_role.localSlot = 0;

    const std::string path = temp_file("frames.txt");
    ASSERT_TRUE(frame_trace_open(path.c_str()));
    drawn_view_begin_game();  // a new game: the own skater is named afresh
    DrawnWorld drawn;
    drawn_world_from_tables(drawn);
    frame_trace_write(10, drawn);
    frame_trace_write(26.7, drawn);
    frame_trace_close();
    drawn_view_end_game();
    // These globals outlive the test, so they are put back for whatever runs next.
    host_role.hosting = false;
    host_role.localSlot = -1;

    const std::string text = read_file_text(path);
    EXPECT_EQ(count(text, " own s"), 1) << text;
    EXPECT_NE(text.find("10.000 own s" + std::to_string(own) + "\n"), std::string::npos) << text;
    EXPECT_EQ(count(text, " blade "), 2) << text;
    // The expected blade is worked out from the tables: the blade centre in the stick's own frame
    // is turned by the stick's orientation, then moved by its position. Nothing has stepped the
    // world since the view was drawn, so the numbers still agree.
    Vec3 blade;
    const Body &stick = bodies[owned_stick(own)];
    mat3_transform(blade, stick_blade_centre, stick.orientation);
    vec3_add(blade, blade, stick.position);
    char line[128];
    std::snprintf(line, sizeof line, "26.700 blade %.6f %.6f %.6f\n", blade.x, blade.y, blade.z);
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

}  // namespace
