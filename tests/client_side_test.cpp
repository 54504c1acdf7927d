// Joined client's side: what it sends, which snapshots it takes, how it
// rebuilds skaters and bodies, and how it stores the event window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/host_role.h"
#include "fixtures/empty_world.h"
#include "join/client_side.h"
#include "net/udp.h"
#include "server/event_window.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "tests/datagram_buffer.h"

namespace {

ClientSide client;
BodyHistory sender_history;

struct Packet : DatagramBuffer<8192> {
    void apply()
    {
        BitReader r = arrived();
        client_handle_datagram(client, r);
    }
    // Only the first `length` bytes arrive.
    void apply_cut(int length)
    {
        bit_writer_flush(w);
        w.length = length;
        apply();
    }
};

class ClientSideTest : public ::testing::Test {
protected:
    SnapshotHeader header;
    SnapshotWorld world;
    SnapshotEvents events;

    void SetUp() override
    {
        empty_joined_world(4);
        client_begin(client, 0x7f000001u, 27585);
        std::memset(&header, 0, sizeof header);
        std::memset(&world, 0, sizeof world);
        std::memset(&events, 0, sizeof events);
        header.matchNumber = 4;
        header.yourSlot = 3;
        world.baselineNumber = -1;
    }
    void TearDown() override { host_role.hosting = false; }

    void send_snapshot(int32_t server_tick, int32_t number)
    {
        header.serverTick = server_tick;
        world.snapshotNumber = number;
        Packet p;
        ASSERT_TRUE(write_snapshot(p.w, header, world, sender_history, events));
        p.apply();
    }
};

TEST_F(ClientSideTest, StaleSnapshotsAreDropped)
{
    struct Case {
        int32_t first, second, shown;
    } cases[] = {
        {200, 198, 200},  // arrived out of order: the older one is dropped
        {198, 200, 200},
        {300, 150, 150},  // a restarted server far behind is taken up
        {300, 201, 300},
    };
    for (const Case &c : cases) {
        tick_counter = 0;
        send_snapshot(c.first, 1);
        header.redScore = 1;
        send_snapshot(c.second, 2);
        EXPECT_EQ(tick_counter, c.shown) << c.first << " then " << c.second;
        EXPECT_EQ(score[0], c.shown == c.second ? 1 : 0);
        header.redScore = 0;
        score[0] = 0;
    }
}

TEST_F(ClientSideTest, OtherMatchNumbersAreIgnoredUntilTheReset)
{
    header.matchNumber = 5;
    header.redScore = 3;
    send_snapshot(10, 0);
    EXPECT_EQ(score[0], 0);
    EXPECT_EQ(client.snapshotsApplied, 0);
    Packet notice;
    write_match_notice(notice.w, MatchNotice{5});
    notice.apply();
    EXPECT_EQ(client.announcedMatchNumber, 5);
    client.clientTicks = 9;
    EXPECT_EQ(client_tick_finish(client).matchReset, 1);  // resets to the announced match
    EXPECT_EQ(match_number, 5);
    EXPECT_EQ(client.lastSnapshotNumber, -1);
    EXPECT_EQ(client.clientTicks, 1);
    EXPECT_EQ(client_tick_finish(client).matchReset, 0);  // once
    send_snapshot(10, 0);
    EXPECT_EQ(score[0], 3);
    EXPECT_EQ(host_role.localSlot, 3);
}

// A server only ever counts its match number up, and sends a MatchNotice of
// the match it runs; one of an older match is a datagram that came late (the
// notice of a player's join overtaken by the reset that the first player
// causes). Taking it would reset into the old match and back again, and
// apply the new match's events a second time.
TEST_F(ClientSideTest, LateNoticeOfAnOlderMatchIsIgnored)
{
    const int32_t arrivals[] = {7, 6, 7, 5, 8};
    const int32_t announced[] = {7, 7, 7, 7, 8};
    for (int i = 0; i < 5; ++i) {
        Packet notice;
        write_match_notice(notice.w, MatchNotice{arrivals[i]});
        notice.apply();
        EXPECT_EQ(client.announcedMatchNumber, announced[i]) << "arrival " << i;
        client_follow_match(client);
        EXPECT_EQ(match_number, announced[i]) << "arrival " << i;
    }
    // A new join (the join screen) takes whatever the server announces.
    client_begin(client, 0x7f000001u, 27585);
    Packet notice;
    write_match_notice(notice.w, MatchNotice{2});
    notice.apply();
    EXPECT_EQ(client.announcedMatchNumber, 2);
}

// A notice forged with the server's address and a huge number must not take
// the client out of the server's matches for good: the server, hearing the
// client report another number, repeats its own notice every send tick, and
// that is believed after a few in a row. Only the next number is believed at
// once; a single notice of any other number changes nothing while snapshots
// of the match shown keep coming.
TEST_F(ClientSideTest, ForgedNoticeCannotTakeTheClientOutOfTheServersMatch)
{
    auto notice_of = [](int32_t number) {
        Packet p;
        write_match_notice(p.w, MatchNotice{number});
        p.apply();
        client_follow_match(client);
    };
    notice_of(4);  // joined match 4
    ASSERT_EQ(match_number, 4);
    struct Case {
        const char *what;
        int32_t forged;
        int32_t shownAfterForged;
    } cases[] = {
        {"the largest number", INT32_MAX, 4},
        {"a jump of two", 6, 4},
        {"an older match", 2, 4},
        {"the next match", 5, 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        notice_of(k.forged);
        EXPECT_EQ(match_number, k.shownAfterForged);
        // the server goes on with match 4: snapshots while the client shows
        // it, else its notice on every send tick
        int notices = 0;
        for (int tick = 0; tick < 40 && match_number != 4; tick += 2, ++notices)
            notice_of(4);
        EXPECT_EQ(match_number, 4);
        EXPECT_LE(notices, MATCH_NOTICE_REPEATS);
        send_snapshot(10, 0);
        EXPECT_EQ(client.snapshotsApplied > 0, true);
    }
    // A forger repeating its number between the server's snapshots never
    // gets it believed.
    for (int i = 0; i < 3 * MATCH_NOTICE_REPEATS; ++i) {
        notice_of(1000);
        send_snapshot(12 + 2 * i, 1 + i);
    }
    EXPECT_EQ(match_number, 4);
    // A server that really moved on by more than one (two resets while the
    // client's input was lost) is followed after its notice repeats.
    for (int i = 0; i < MATCH_NOTICE_REPEATS; ++i)
        notice_of(7);
    EXPECT_EQ(match_number, 7);
}

TEST_F(ClientSideTest, SkaterAtRestIsRebuiltAroundItsWaist)
{
    world.skeletons[2].inUse = 1;
    world.skeletons[2].position = vec3(15, 1, 30);
    world.skeletons[2].axisY = vec3(0, 1, 0);
    world.skeletons[2].axisZ = vec3(0, 0, 1);
    send_snapshot(2, 0);
    ASSERT_EQ(skeletons[2].inUse, 1);
    EXPECT_EQ(skeletons[0].inUse, 0);
    for (int s = 1; s < SEGMENTS_PER_SKELETON; ++s) {
        const Segment &seg = skeletons[2].segments[s];
        const Segment &parent = skeletons[2].segments[segment_templates[s].parent];
        Vec3 expected;
        vec3_add(expected, parent.position, segment_templates[s].offset);
        EXPECT_NEAR(seg.position.x, expected.x, 1e-4) << s;
        EXPECT_NEAR(seg.position.y, expected.y, 1e-4) << s;
        EXPECT_NEAR(seg.position.z, expected.z, 1e-4) << s;
        EXPECT_NEAR(seg.orientation.row[1].y, 1.0f, 1e-5) << s;
    }
}

TEST_F(ClientSideTest, SkaterJointAnglesTurnTheSegments)
{
    NetSkeleton net;
    std::memset(&net, 0, sizeof net);
    net.position = vec3(1, 1, 1);
    net.axisY = vec3(0, 1, 0);
    net.axisZ = vec3(0, 0, 1);
    net.netAngles[SEG_CHEST][0] = 0.5f;
    Skeleton k;
    std::memset(&k, 0, sizeof k);
    rebuild_skeleton_pose(k, net);
    const Segment &chest = k.segments[SEG_CHEST];
    // The chest keeps its joint where it was and turns about its x axis.
    Vec3 joint, back;
    vec3_add(joint, net.position, segment_templates[SEG_CHEST].jointAnchor);
    Vec3 arm;
    vec3_sub(arm, segment_templates[SEG_CHEST].offset, segment_templates[SEG_CHEST].jointAnchor);
    mat3_transform(back, arm, chest.orientation);
    vec3_add(back, back, joint);
    EXPECT_NEAR(back.x, chest.position.x, 1e-5);
    EXPECT_NEAR(back.y, chest.position.y, 1e-5);
    EXPECT_NEAR(back.z, chest.position.z, 1e-5);
    EXPECT_NEAR(vec3_dot(chest.orientation.row[1], vec3(0, 1, 0)), std::cos(0.5f), 1e-4);
    EXPECT_NEAR(chest.orientation.row[0].x, 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(chest.netAngles[0], 0.5f);
}

TEST_F(ClientSideTest, BodiesGetPositionsAndAVelocityEstimate)
{
    Body puck;
    std::memset(&puck, 0, sizeof puck);
    puck.inUse = 1;
    puck.kind = BODY_PUCK;
    puck.position = vec3(10, 0.5f, 20);
    mat3_identity(puck.orientation);
    net_body_from_world(world.bodies[0], puck);
    send_snapshot(2, 0);
    ASSERT_EQ(bodies[0].inUse, 1);
    EXPECT_NEAR(bodies[0].position.x, 10.0f, 1e-3);
    EXPECT_FLOAT_EQ(bodies[0].radius, 0.125f);
    EXPECT_FLOAT_EQ(bodies[0].halfThickness, 0.04125f);
    struct Step {
        float dx;
        float velocity;
    } steps[] = {{0.0f, 0.0f}, {0.1f, 0.025f}};
    int number = 1;
    for (const Step &s : steps) {
        client.clientTicks += 4;
        puck.position.x += s.dx;
        net_body_from_world(world.bodies[0], puck);
        send_snapshot(2 + 2 * number, number);
        EXPECT_NEAR(bodies[0].velocity.x, s.velocity, 2e-4);
        ++number;
    }
}

// The server delta-codes against the acknowledged snapshot's bodies: a
// snapshot cut inside its world section left its body history entry partly
// written and must not be acknowledged; one cut only in its events was read
// whole where it matters.
TEST_F(ClientSideTest, OnlyASnapshotWithItsWorldReadWholeIsAcknowledged)
{
    for (int b = 0; b < 6; ++b) {
        Body body;
        std::memset(&body, 0, sizeof body);
        body.inUse = 1;
        body.kind = BODY_PUCK;
        body.position = vec3(10.0f + (float)b, 0.5f, 20);
        mat3_identity(body.orientation);
        net_body_from_world(world.bodies[b], body);
    }
    events.count = 1;
    events.firstEvent = 0;
    events.events[0] = NetEvent{EVENT_TEXT, 0, 0, 0, 0, 0, 0, -1, 11, "hello there"};
    struct Case {
        const char *where;
        int cutBytes;  // bytes missing at the end; -1 half the datagram
        int32_t acked;
    } cases[] = {
        {"whole", 0, 8},
        {"inside the bodies", -1, 7},
        {"inside the events", 3, 8},
    };
    for (const Case &c : cases) {
        client_begin(client, 0x7f000001u, 27585);
        tick_counter = 0;
        send_snapshot(2, 7);
        ASSERT_EQ(client.lastSnapshotNumber, 7);
        header.serverTick = 4;
        world.snapshotNumber = 8;
        Packet p;
        ASSERT_TRUE(write_snapshot(p.w, header, world, sender_history, events));
        const int full = p.size();
        p.apply_cut(c.cutBytes < 0 ? full / 2 : full - c.cutBytes);
        EXPECT_EQ(client.lastSnapshotNumber, c.acked) << c.where;
        uint8_t buffer[512];
        BitWriter w;
        bit_writer_init(w, buffer, sizeof buffer);
        client_write_input(client, w);
        bit_writer_flush(w);
        BitReader r;
        bit_reader_init(r, buffer, w.length);
        int32_t kind;
        ControlInput m;
        std::memset(&m, 0, sizeof m);
        ASSERT_TRUE(read_message_kind(r, kind) && read_control_input(r, m));
        EXPECT_EQ(m.snapshotAck, c.acked) << c.where;
    }
}

TEST_F(ClientSideTest, ControlInputCarriesTheLatestChatLineUntilEchoed)
{
    host_role.localSlot = 1;
    player_slots[1].command.forward = 1.0f;
    uint8_t buffer[512];
    BitWriter w;
    bit_writer_init(w, buffer, sizeof buffer);
    net_write_bytes(w, net_magic, 1, 4);
    client_write_input(client, w);
    bit_writer_flush(w);
    EXPECT_EQ(w.length, 52);

    client_submit_chat(client, "first");
    client_submit_chat(client, "second");  // replaces the first, never sent
    bit_writer_init(w, buffer, sizeof buffer);
    net_write_bytes(w, net_magic, 1, 4);
    client_write_input(client, w);
    bit_writer_flush(w);
    BitReader r;
    bit_reader_init(r, buffer, w.length);
    r.position = 4;
    int32_t kind;
    ASSERT_TRUE(read_message_kind(r, kind));
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    ASSERT_TRUE(read_control_input(r, m));
    EXPECT_FLOAT_EQ(m.command.forward, 1.0f);
    EXPECT_EQ(m.hasChat, 1);
    EXPECT_EQ(m.chatSequence, 2);
    EXPECT_STREQ(m.chatText, "second");
    client.chatEcho = 2;
    bit_writer_init(w, buffer, sizeof buffer);
    net_write_bytes(w, net_magic, 1, 4);
    client_write_input(client, w);
    bit_writer_flush(w);
    EXPECT_EQ(w.length, 52);
}

NetEvent text_event(const char *text)
{
    NetEvent e;
    std::memset(&e, 0, sizeof e);
    e.kind = EVENT_TEXT;
    e.sender = -1;
    e.length = (int32_t)std::strlen(text);
    std::strcpy(e.text, text);
    return e;
}

TEST_F(ClientSideTest, EventWindowNeverMovesTheLogBack)
{
    struct Case {
        int32_t first, count;
        uint16_t expectedCount;
    } cases[] = {
        {0, 5, 5},  // the first window
        {3, 4, 7},  // overlaps what is held: only the new two are added
        {0, 2, 7},  // an old window changes nothing
        {9, 3, 7},  // a gap: not taken
        {7, 15, 22},
    };
    for (const Case &c : cases) {
        SnapshotEvents window;
        window.firstEvent = c.first;
        window.count = c.count;
        for (int i = 0; i < c.count; ++i)
            window.events[i] = text_event(std::to_string(c.first + i).c_str());
        client_store_events(window);
        EXPECT_EQ(event_count, c.expectedCount) << c.first << "+" << c.count;
    }
    for (int i = 0; i < 22; ++i)
        EXPECT_STREQ((const char *)event_log[i].bytes + TEXT_EVENT_TEXT, std::to_string(i).c_str());
}

TEST_F(ClientSideTest, EventWindowAcrossTheWrap)
{
    for (int i = 0; i < 65536 - 6; ++i)
        event_log_append();
    event_read = event_count;
    SnapshotEvents window;
    window.firstEvent = 65536 - 6;
    window.count = 9;
    for (int i = 0; i < 9; ++i)
        window.events[i] = text_event("w");
    client_store_events(window);
    EXPECT_EQ(event_count, 3);
}

TEST_F(ClientSideTest, SnapshotEventsReachTheLog)
{
    host_role.hosting = true;
    log_text_event(-1, "hello");
    log_text_event(-1, "again");
    host_role.hosting = false;
    build_event_window(events, 0);
    event_log_clear();
    send_snapshot(2, 0);
    EXPECT_EQ(event_count, 2);
    EXPECT_STREQ((const char *)event_log[1].bytes + TEXT_EVENT_TEXT, "again");
    // The tick applies them and says from where (the bots print them).
    ClientTickFinish done = client_tick_finish(client);
    EXPECT_EQ(done.firstApplied, 0);
    EXPECT_EQ(event_read, 2);
    send_snapshot(4, 1);  // the same window again changes nothing
    EXPECT_EQ(event_count, 2);
    done = client_tick_finish(client);
    EXPECT_EQ(done.firstApplied, event_count);  // nothing new
}

}  // namespace
