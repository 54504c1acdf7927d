/*
 * Checks the wire form of the network messages by writing each one into a buffer, comparing raw
 * bytes and sizes, and reading it back through the matching reader. Datagram carries that trip for
 * most tests: the writers fill its buffer, then reader() flushes it, consumes the kind byte and
 * hands over a reader at the first field. Snapshots are read in a fixed order of header, world and
 * events, because each part starts at the bit where the previous one ended. The snapshot tests
 * also keep a server and a client body history, since a delta snapshot can only be decoded against
 * bodies stored from an earlier one. Other tests send truncated, malformed or pseudo-random bytes
 * to pin down what a reader leaves in its output when it fails.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "net/codecs.h"
#include "net/messages.h"
#include "tests/datagram_buffer.h"

namespace {

// A datagram as the transport builds it: magic first, unwritten bytes 0xcd.
struct Datagram : DatagramBuffer<8192> {
    // reader() returns a reference to this member, so the Datagram must outlive the use of it, and
    // a second call to reader() restarts the same reader.
    BitReader r;
    Datagram() : DatagramBuffer(0xcd) {}
    int size() const { return bit_writer_size(w); }
    // Reader positioned behind the kind byte; `cut` drops trailing bytes.
    BitReader &reader(int expected_kind, int cut = 0)
    {
        // Flushed before w.length is used, because bits still pending in an unfinished last byte
        // are not counted there; `cut` is then taken off whole bytes.
        bit_writer_flush(w);
        r = arrived(w.length - cut);
        // Starts at -1 so that a read which stores nothing cannot pass for the expected kind.
        int32_t kind = -1;
        // EXPECT rather than ASSERT: the fatal form returns without a value and does not compile
        // in a function that returns something.
        EXPECT_TRUE(read_message_kind(r, kind));
        EXPECT_EQ(kind, expected_kind);
        return r;
    }
};

// The top byte is widened to unsigned before the shift by 24, since a value of 0x80 or more would
// overflow a signed int. Bytes ff ff ff ff give -1.
int32_t le32(const uint8_t *p) { return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }

TEST(Messages, SmallMessageSizes)
{
    // Sizes include the 4 magic bytes and the kind byte, so a bare message such as MSG_LEAVE is 5.
    // An info query adds a version byte and a 4-byte time: 5 + 1 + 4 = 10. A join request adds a
    // version byte and a 32-byte name field: 5 + 1 + 32 = 38.
    const struct {
        int kind;
        int size;
    } cases[] = {{MSG_INFO_QUERY, 10}, {MSG_INFO_REPLY, 44},      {MSG_JOIN_REQUEST, 38}, {MSG_MATCH_NOTICE, 9},
                 {MSG_LEAVE, 5},       {MSG_MASTER_HEARTBEAT, 5}, {MSG_MASTER_LIST, 5}};
    for (auto c : cases) {
        Datagram d;
        switch (c.kind) {
        case MSG_INFO_QUERY:
            write_info_query(d.w, InfoQuery{62, 1});
            break;
        case MSG_INFO_REPLY:
            write_info_reply(d.w, InfoReply{62, 1, 2, 0, 5, "x"});
            break;
        case MSG_JOIN_REQUEST:
            write_join_request(d.w, JoinRequest{62, "y"});
            break;
        case MSG_MATCH_NOTICE:
            write_match_notice(d.w, MatchNotice{3});
            break;
        case MSG_LEAVE:
            write_leave(d.w);
            break;
        case MSG_MASTER_HEARTBEAT:
            write_master_heartbeat(d.w);
            break;
        // The query is a bare kind byte and shares its kind with the reply, which goes on with a
        // count and entries.
        case MSG_MASTER_LIST:
            write_master_query(d.w);
            break;
        }
        EXPECT_EQ(d.size(), c.size) << "kind " << c.kind;
        EXPECT_EQ(d.bytes[4], c.kind);
        EXPECT_EQ(0, memcmp(d.bytes, "Skar", 4));
    }
}

TEST(Messages, InfoReplyLayout)
{
    Datagram d;
    InfoReply m{62, 0x11223344, 7, 2, 4, "Rink One"};
    write_info_reply(d.w, m);
    // The time is sent low byte first. The last byte packs two fields: team size 4 in the high
    // half and game mode 2 in the low half give 0x42.
    const uint8_t head[] = {'S', 'k', 'a', 'r', 1, 62, 0x44, 0x33, 0x22, 0x11, 7, 0x42};
    EXPECT_EQ(0, memcmp(d.bytes, head, sizeof head));
    EXPECT_STREQ((const char *)d.bytes + 12, "Rink One");
    // The name field has a fixed 32 bytes, 12 to 43, and its unused tail must be written as zeros;
    // bytes the writer skipped would still hold 0xcd.
    for (int i = 12 + 8; i < 44; ++i)
        EXPECT_EQ(d.bytes[i], 0) << i;

    InfoReply back;
    memset(&back, 0, sizeof back);
    EXPECT_TRUE(read_info_reply(d.reader(MSG_INFO_REPLY), back));
    EXPECT_EQ(back.queryTime, m.queryTime);
    EXPECT_EQ(back.playerCount, 7);
    EXPECT_EQ(back.gameMode, 2);
    EXPECT_EQ(back.teamSize, 4);
    EXPECT_STREQ(back.serverName, "Rink One");
}

TEST(Messages, ReceivedNamesAreCutTo31Characters)
{
    Datagram d;
    write_join_request(d.w, JoinRequest{62, ""});
    // The name starts at byte 6, behind magic, kind and version. Overwriting all 32 bytes leaves
    // no zero in the field, so the terminator has to come from the reader.
    memset(d.bytes + 6, 'A', 32);  // a peer that sends no terminator
    // Left uninitialised, so the length check below depends on the reader storing the terminator
    // itself.
    JoinRequest back;
    EXPECT_TRUE(read_join_request(d.reader(MSG_JOIN_REQUEST), back));
    EXPECT_EQ(back.version, 62);
    EXPECT_EQ(strlen(back.playerName), 31u);

    // Our own writer never sends more than 31 characters either.
    Datagram e;
    JoinRequest forty;
    forty.version = 62;
    memset(forty.playerName, 'B', sizeof forty.playerName);  // unterminated
    write_join_request(e.w, forty);
    // Byte 37 is the last of the name field. It must be zero although the source array holds 'B'
    // in every position.
    EXPECT_EQ(e.bytes[6 + 31], 0);
}

TEST(Messages, ControlInputLayoutWithoutChat)
{
    Datagram d;
    ControlInput m;
    memset(&m, 0, sizeof m);
    m.matchNumber = 9;
    m.command.stickTwist = 1.0f;
    m.command.stickPitch = -2.0f;
    m.command.lookYaw = 0.5f;
    m.command.lookPitch = 0.25f;
    m.command.buttons = 0x41;
    m.snapshotAck = -1;
    m.eventAck = 0xabcd;
    write_control_input(d.w, m);
    ASSERT_EQ(d.size(), 52);
    EXPECT_EQ(d.bytes[4], 4);
    EXPECT_EQ(le32(d.bytes + 5), 9);
    float f;
    // Copied out with memcpy because offset 9 is not aligned for a float.
    memcpy(&f, d.bytes + 9, 4);
    EXPECT_EQ(f, 1.0f);
    memcpy(&f, d.bytes + 29, 4);
    EXPECT_EQ(f, -2.0f);
    memcpy(&f, d.bytes + 33, 4);
    EXPECT_EQ(f, 0.5f);
    memcpy(&f, d.bytes + 37, 4);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(le32(d.bytes + 41), 0x41);
    // The snapshot acknowledgement is a full signed 32-bit value, so -1 survives, while the event
    // acknowledgement after it takes only two bytes, low byte first.
    EXPECT_EQ(le32(d.bytes + 45), -1);
    EXPECT_EQ(d.bytes[49], 0xcd);
    EXPECT_EQ(d.bytes[50], 0xab);
    // With no chat, the flag byte that would open the chat part is zero and ends the datagram at
    // 52 bytes.
    EXPECT_EQ(d.bytes[51], 0);
}

TEST(Messages, ControlInputChatRoundTrip)
{
    Datagram d;
    ControlInput m;
    memset(&m, 0, sizeof m);
    m.hasChat = 1;
    m.chatSequence = 5;
    strcpy(m.chatText, "hello rink");
    m.chatLength = 10;
    write_control_input(d.w, m);
    EXPECT_EQ(d.size(), 53 + 10);
    // Bit 0 is the chat flag, bits 1 to 3 the sequence and bits 4 to 7 the low four bits of the
    // length: 1 + 10 + 160 = 171. The rest of the length runs into the next byte, which is why the
    // size is 53 plus the text.
    EXPECT_EQ(d.bytes[51], 1 | 5 << 1 | (10 & 0xf) << 4);

    ControlInput back;
    // Filled with 0x55 so that a field the reader fails to store, or a missing text terminator,
    // shows up in the comparisons.
    memset(&back, 0x55, sizeof back);
    EXPECT_TRUE(read_control_input(d.reader(MSG_CONTROL_INPUT), back));
    EXPECT_EQ(back.chatComplete, 1);
    EXPECT_EQ(back.chatSequence, 5);
    EXPECT_EQ(back.chatLength, 10);
    EXPECT_STREQ(back.chatText, "hello rink");
}

TEST(Messages, CutChatLineIsNeverComplete)
{
    ControlInput m;
    memset(&m, 0, sizeof m);
    m.hasChat = 1;
    m.chatSequence = 2;
    strcpy(m.chatText, "/admin secret");
    m.chatLength = 13;
    // The whole datagram is 53 + 13 = 66 bytes. A cut of 1 loses the last character, 13 loses the
    // whole text, and 14 also reaches into the chat length.
    for (int cut = 1; cut <= 14; ++cut) {
        Datagram d;
        write_control_input(d.w, m);
        ControlInput back;
        memset(&back, 0, sizeof back);
        // Old text and an old sequence stand in the output beforehand. A cut line must empty the
        // text, so the earlier command cannot be taken for the new one, and must leave the
        // sequence at 7, so the new line does not count as received.
        strcpy(back.chatText, "/admin old");
        back.chatSequence = 7;
        EXPECT_FALSE(read_control_input(d.reader(MSG_CONTROL_INPUT, cut), back));
        EXPECT_EQ(back.chatComplete, 0) << cut;
        EXPECT_EQ(back.chatSequence, 7) << cut;
        EXPECT_EQ(back.chatText[0], 0) << cut;
    }
}

TEST(Messages, CutControlInputKeepsUnreadFields)
{
    ControlInput m;
    memset(&m, 0, sizeof m);
    m.matchNumber = 4;
    m.command.stickTwist = 0.5f;
    m.command.buttons = 3;
    Datagram d;
    write_control_input(d.w, m);
    ControlInput back;
    memset(&back, 0, sizeof back);
    back.command.buttons = 77;
    // A cut of 11 leaves 41 bytes, which ends exactly before the buttons. The fields in front are
    // stored, and the buttons keep the caller's 77 instead of the 3 that was sent.
    EXPECT_FALSE(read_control_input(d.reader(MSG_CONTROL_INPUT, 52 - 41), back));
    EXPECT_EQ(back.matchNumber, 4);
    EXPECT_EQ(back.command.stickTwist, 0.5f);
    EXPECT_EQ(back.command.buttons, 77);
}

// ---- snapshots ----------------------------------------------------------------------------

struct SnapshotFixture : ::testing::Test {
    SnapshotHeader header;
    SnapshotWorld world;
    SnapshotEvents events;
    // Static members outlive the fixture object that gtest makes for each test, so SetUp has to
    // clear them or bodies from one test would serve as baselines in the next.
    static BodyHistory serverHistory, clientHistory;
    void SetUp() override
    {
        memset(&header, 0, sizeof header);
        memset(&world, 0, sizeof world);
        memset(&events, 0, sizeof events);
        memset(&serverHistory, 0, sizeof serverHistory);
        memset(&clientHistory, 0, sizeof clientHistory);
        header.matchNumber = 3;
        header.serverTick = 1234;
        header.gameMode = 2;
        header.redScore = 4;
        header.blueScore = 1;
        header.periodClock = 29999;
        header.goalPause = 0;
        header.faceoffClock = 7;
        header.period = 2;
        header.chatEcho = 6;
        header.yourSlot = 3;
        // -1 means no baseline, so bodies are sent in full. The zero left by memset would be a
        // snapshot number.
        world.baselineNumber = -1;
    }
    // Stores the body in its network form, already quantised. That is what lets the round-trip
    // tests compare bodies with memcmp instead of a tolerance.
    void set_body(int b, int kind, float x, float y, float z)
    {
        Body body;
        memset(&body, 0, sizeof body);
        body.inUse = 1;
        body.kind = kind;
        body.position = Vec3{x, y, z};
        mat3_identity(body.orientation);
        net_body_from_world(world.bodies[b], body);
    }
    // The server keeps every snapshot's bodies.
    void remember() { memcpy(serverHistory.entries[world.snapshotNumber & 255], world.bodies, sizeof world.bodies); }
};
BodyHistory SnapshotFixture::serverHistory;
BodyHistory SnapshotFixture::clientHistory;

TEST_F(SnapshotFixture, HeaderPutsSnapshotNumberAtByte24)
{
    world.snapshotNumber = 0x01020304;
    world.baselineNumber = -1;
    Datagram d;
    ASSERT_TRUE(write_snapshot(d.w, header, world, serverHistory, events));
    EXPECT_EQ(le32(d.bytes + 5), 3);
    EXPECT_EQ(le32(d.bytes + 9), 1234);
    // The snapshot number sits at a fixed byte offset: 5 bytes of magic and kind, then 19 bytes of
    // header.
    EXPECT_EQ(le32(d.bytes + 24), 0x01020304);
    EXPECT_EQ(le32(d.bytes + 28), -1);
    // Empty world: 16 + 32 flag bits, then 4 + 16 event bits.
    EXPECT_EQ(d.size(), 32 + (48 + 20 + 7) / 8);

    SnapshotHeader h;
    memset(&h, 0, sizeof h);
    BitReader &r = d.reader(MSG_SNAPSHOT);
    EXPECT_TRUE(read_snapshot_header(r, h));
    // A bytewise comparison covers padding too, which works because both structs were zeroed
    // before their fields were set.
    EXPECT_EQ(0, memcmp(&h, &header, sizeof h));
    // The position counts from the start of the datagram, magic included. The header has to end on
    // a byte boundary for the snapshot number to start at byte 24.
    EXPECT_EQ(r.position, 24);
    EXPECT_EQ(r.bit, 0);
}

TEST_F(SnapshotFixture, YourSlotBeyondTheSlotTableReadsAsNone)
{
    header.yourSlot = 200;
    Datagram d;
    write_snapshot(d.w, header, world, serverHistory, events);
    // Not initialised, so the -1 expected below must be stored by the reader; a slot of 200 may
    // not simply be skipped.
    SnapshotHeader h;
    EXPECT_TRUE(read_snapshot_header(d.reader(MSG_SNAPSHOT), h));
    EXPECT_EQ(h.yourSlot, -1);
}

TEST_F(SnapshotFixture, BitCostsOfSkeletonsAndBodies)
{
    NetBody body;
    memset(&body, 0, sizeof body);
    body.inUse = 1;
    body.position[0] = 5000;
    EXPECT_EQ(net_body_cost(body, nullptr), 126);
    // A body compared with an identical baseline still costs 28 bits, against 126 when sent
    // without one.
    EXPECT_EQ(net_body_cost(body, &body), 28);

    Datagram a, b;
    write_snapshot(a.w, header, world, serverHistory, events);
    world.skeletons[0].inUse = 1;
    write_snapshot(b.w, header, world, serverHistory, events);
    // Counts exact bits, not rounded bytes. A free skeleton already costs its one flag bit, so
    // putting it in use adds 813 - 1.
    EXPECT_EQ((b.w.length * 8 + b.w.bit) - (a.w.length * 8 + a.w.bit), 813 - 1);
}

TEST_F(SnapshotFixture, BodyPositionsAreQuantisedAndClamped)
{
    EXPECT_EQ(quantise_body_position(-0.3f), 0);
    // Positions travel in steps of 1/1024 m and stop at 131071, which is 2^17 - 1 or just under
    // 128 m; 200 m would be 204800 and is clamped.
    EXPECT_EQ(quantise_body_position(200.0f), 131071);
    EXPECT_EQ(quantise_body_position(1.0f), 1024);
    // NaN needs a defined result because converting it to an integer is undefined behaviour.
    EXPECT_EQ(quantise_body_position(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(SnapshotFixture, WorldRoundTripRawThenDelta)
{
    NetSkeleton &sk = world.skeletons[2];
    sk.inUse = 1;
    sk.position = Vec3{15.0f, 1.25f, 32.5f};
    sk.axisY = Vec3{0, 1, 0};
    sk.axisZ = Vec3{0, 0, 1};
    for (int seg = 1; seg < SEGMENTS_PER_SKELETON; ++seg)
        for (int k = 0; k < 3; ++k)
            sk.netAngles[seg][k] = 0.01f * seg - 0.02f * k;
    set_body(0, BODY_PUCK, 15.0f, 0.04f, 30.5f);
    set_body(5, BODY_STICK, 16.0f, 1.0f, 31.0f);

    world.snapshotNumber = 10;
    // Entry 10 of the server history is the baseline that snapshot 11 is encoded against, so it
    // has to hold these bodies before the second write.
    remember();
    Datagram first;
    write_snapshot(first.w, header, world, serverHistory, events);

    SnapshotWorld got;
    memset(&got, 0, sizeof got);
    SnapshotHeader h;
    BitReader &r1 = first.reader(MSG_SNAPSHOT);
    ASSERT_TRUE(read_snapshot_header(r1, h));
    // Besides filling `got`, this stores the decoded bodies in the client's history under number
    // 10. Decoding the second snapshot depends on that entry matching the server's.
    ASSERT_TRUE(read_snapshot_world(r1, got, clientHistory));
    ASSERT_TRUE(read_snapshot_events(r1, events));
    EXPECT_EQ(got.snapshotNumber, 10);
    EXPECT_EQ(0, memcmp(got.bodies, world.bodies, sizeof got.bodies));
    EXPECT_EQ(0, memcmp(clientHistory.entries[10], world.bodies, sizeof world.bodies));
    EXPECT_EQ(got.skeletons[2].inUse, 1);
    EXPECT_NEAR(got.skeletons[2].position.z, 32.5f, 1e-6f);
    // Segment 14 was given 0.01 * 14 = 0.14. The tolerance is wider than for the position because
    // the angles lose precision on the wire.
    EXPECT_NEAR(got.skeletons[2].netAngles[14][0], 0.14f, 2e-4f);
    EXPECT_EQ(got.skeletons[1].inUse, 0);

    // The next snapshot against baseline 10: the puck moved a little, the stick not at all.
    set_body(0, BODY_PUCK, 15.01f, 0.04f, 30.5f);
    world.snapshotNumber = 11;
    world.baselineNumber = 10;
    remember();
    Datagram second;
    write_snapshot(second.w, header, world, serverHistory, events);
    EXPECT_LT(second.size(), first.size());

    BitReader &r2 = second.reader(MSG_SNAPSHOT);
    ASSERT_TRUE(read_snapshot_header(r2, h));
    ASSERT_TRUE(read_snapshot_world(r2, got, clientHistory));
    EXPECT_EQ(0, memcmp(got.bodies, world.bodies, sizeof got.bodies));
    EXPECT_EQ(0, memcmp(clientHistory.entries[11], world.bodies, sizeof world.bodies));

    Body puck;
    memset(&puck, 0, sizeof puck);
    net_body_to_world(puck, got.bodies[0]);
    // Quantising may move a position by up to one step, 1/1024 m.
    EXPECT_NEAR(puck.position.x, 15.01f, 1.0f / 1024);
    EXPECT_NEAR(puck.orientation.row[0].x, 1.0f, 1e-5f);
    // set_body left the radius and thickness at zero, so these values can only come from the
    // body's kind during the conversion back.
    EXPECT_EQ(puck.radius, 0.125f);
    EXPECT_EQ(puck.halfThickness, 0.04125f);
}

TEST_F(SnapshotFixture, UnknownBodyKindMarksTheBodyFree)
{
    set_body(1, BODY_STICK, 1, 1, 1);
    // Set after the conversion, so the writer sends a kind the reader does not know.
    world.bodies[1].kind = 3;
    world.snapshotNumber = 1;
    Datagram d;
    write_snapshot(d.w, header, world, serverHistory, events);
    SnapshotWorld got;
    memset(&got, 0, sizeof got);
    SnapshotHeader h;
    BitReader &r = d.reader(MSG_SNAPSHOT);
    read_snapshot_header(r, h);
    // One unknown body does not fail the snapshot. It is marked free in the history as well, so a
    // later delta against snapshot 1 finds the same state.
    ASSERT_TRUE(read_snapshot_world(r, got, clientHistory));
    EXPECT_EQ(got.bodies[1].inUse, 0);
    EXPECT_EQ(clientHistory.entries[1][1].inUse, 0);
}

NetEvent slot_event(int slot, int team, const char *name)
{
    NetEvent e;
    memset(&e, 0, sizeof e);
    e.kind = EVENT_SLOT;
    e.slot = slot;
    e.inUse = 1;
    e.team = team;
    e.skeleton = -1;
    // One byte less than the buffer is copied into a zeroed struct, so the text stays terminated
    // for a name of any length.
    strncpy(e.text, name, sizeof e.text - 1);
    return e;
}

NetEvent text_event(int sender, const char *text)
{
    NetEvent e;
    memset(&e, 0, sizeof e);
    e.kind = EVENT_TEXT;
    e.sender = sender;
    // The length is that of the whole string, even where the copy below is cut to the buffer.
    e.length = (int32_t)strlen(text);
    strncpy(e.text, text, sizeof e.text - 1);
    return e;
}

TEST_F(SnapshotFixture, EventCostsAndRoundTrip)
{
    char long_text[64];
    memset(long_text, 'a' + 128 - 128, 63);
    long_text[63] = 0;
    long_text[10] = (char)0xe1;  // above 127: arrives with its top bit cleared
    NetEvent text = text_event(-1, long_text);
    // Kind, sender and length take 6 bits each, and 63 characters at 7 bits make 441.
    EXPECT_EQ(net_event_cost(text), 6 + 6 + 6 + 441);

    NetEvent goal;
    memset(&goal, 0, sizeof goal);
    goal.kind = EVENT_GOAL;
    goal.team = 1;
    goal.scorer = 4;
    goal.assister = -1;

    events.count = 3;
    // Near the top of the 16-bit field the number travels in, to show that the large value comes
    // back unsigned.
    events.firstEvent = 65530;
    events.events[0] = slot_event(7, -1, "A rather long player name, cut here");
    events.events[1] = goal;
    events.events[2] = text;
    Datagram d;
    write_snapshot(d.w, header, world, serverHistory, events);

    SnapshotEvents got;
    memset(&got, 0, sizeof got);
    SnapshotHeader h;
    SnapshotWorld w;
    BitReader &r = d.reader(MSG_SNAPSHOT);
    read_snapshot_header(r, h);
    read_snapshot_world(r, w, clientHistory);
    ASSERT_TRUE(read_snapshot_events(r, got));
    ASSERT_EQ(got.count, 3);
    EXPECT_EQ(got.firstEvent, 65530);
    EXPECT_EQ(got.events[0].slot, 7);
    EXPECT_EQ(got.events[0].team, -1);
    EXPECT_EQ(got.events[0].skeleton, -1);
    // The name has 35 characters and fits the event's text buffer, so the cut to 31 happens on the
    // way through the datagram.
    EXPECT_EQ(strlen(got.events[0].text), 31u);
    EXPECT_EQ(0, strncmp(got.events[0].text, "A rather long player name, cut here", 31));
    EXPECT_EQ(got.events[1].team, 1);
    EXPECT_EQ(got.events[1].scorer, 4);
    EXPECT_EQ(got.events[1].assister, -1);
    EXPECT_EQ(got.events[2].sender, -1);
    EXPECT_EQ(got.events[2].length, 63);
    // Seven bits per character remove the top bit: 0xe1 becomes 0x61.
    EXPECT_EQ(got.events[2].text[10], 0x61);
    EXPECT_EQ(got.events[2].text[63], 0);
}

// Every kind of event costs exactly the bits writing it takes, a text event's
// length cut to the 63 characters that travel and an unknown kind travelling
// alone, so the budgets that add costs up match the datagrams.
TEST_F(SnapshotFixture, EventCostIsTheBitsWritten)
{
    NetEvent goal;
    memset(&goal, 0, sizeof goal);
    goal.kind = EVENT_GOAL;
    goal.team = 0;
    goal.scorer = 3;
    goal.assister = 5;
    NetEvent over_long = text_event(2, "short");
    // The length claims more than the field can carry. The cost must use 63, giving 18 + 441 bits,
    // and not 80.
    over_long.length = 80;
    NetEvent unknown;
    memset(&unknown, 0, sizeof unknown);
    unknown.kind = 9;
    const NetEvent cases[] = {slot_event(7, 1, "Anna"),     goal,      text_event(-1, ""),
                              text_event(4, "hello there"), over_long, unknown};
    // Measures before any flush, because rounding up to whole bytes would hide differences of a
    // few bits.
    auto bits_of = [&](const SnapshotEvents &e) {
        Datagram d;
        EXPECT_TRUE(write_snapshot(d.w, header, world, serverHistory, e));
        return d.w.length * 8 + d.w.bit;
    };
    events.count = 0;
    // The event count and first event number are sent even with no events, so subtracting this
    // leaves just the bits of the single event.
    const int empty = bits_of(events);
    for (const NetEvent &e : cases) {
        events.count = 1;
        events.events[0] = e;
        EXPECT_EQ(bits_of(events) - empty, net_event_cost(e)) << "kind " << e.kind << ", length " << e.length;
    }
}

// Builds an event section by hand so malformed values can be sent.
struct RawEvents {
    Datagram d;
    explicit RawEvents(int count)
    {
        // The section opens with a 4-bit count and the 16-bit number of the first event, the same
        // widths write_snapshot uses.
        net_write_bits(d.w, (uint32_t)count, 4);
        net_write_bits(d.w, 100, 16);
    }
    SnapshotEvents read(int &ok)
    {
        SnapshotEvents got;
        memset(&got, 0, sizeof got);
        // A leftover count that the reader must replace even when it fails; otherwise a caller
        // would walk events that were never decoded.
        got.count = 9;
        bit_writer_flush(d.w);
        BitReader r;
        bit_reader_init(r, d.bytes, d.w.length);
        // Skips the magic. There is no kind byte here, so the event section begins right behind
        // it.
        r.position = 4;
        ok = read_snapshot_events(r, got);
        return got;
    }
};

TEST_F(SnapshotFixture, EventSectionStopsAtTheFirstBadEvent)
{
    // Each row is an event kind and the first field after it. A 6-bit field can hold numbers past
    // the slot table, and the 2-bit team field can hold 2; a width of 0 writes no field.
    const struct {
        const char *what;
        uint32_t kind, a, awidth;
    } bad[] = {
        {"unknown kind", 9, 0, 0},
        {"slot beyond the table", EVENT_SLOT, 40, 6},
        {"goal for team 2", EVENT_GOAL, 2, 2},
        {"text from slot 50", EVENT_TEXT, 50, 6},
    };
    for (auto b : bad) {
        // Announces three events, so the reader stops because of the bad value and not because the
        // count is used up.
        RawEvents raw(3);
        NetEvent good = text_event(2, "hi");
        NetEvent after = text_event(3, "later");
        // one good event, then the bad one with plenty of bits behind it
        SnapshotEvents one;
        memset(&one, 0, sizeof one);
        net_write_bits(raw.d.w, EVENT_TEXT, 6);
        write_index_bits(raw.d.w, good.sender, 6);
        net_write_bits(raw.d.w, 2, 6);
        net_write_bits(raw.d.w, 'h', 7);
        net_write_bits(raw.d.w, 'i', 7);
        net_write_bits(raw.d.w, b.kind, 6);
        if (b.awidth)
            net_write_bits(raw.d.w, b.a, (int)b.awidth);
        // The 400 extra bits rule out running off the end of the data as the cause of the failure.
        for (int i = 0; i < 40; ++i)
            net_write_bits(raw.d.w, 0x3ff, 10);
        (void)after;
        int ok = 1;
        SnapshotEvents got = raw.read(ok);
        EXPECT_FALSE(ok) << b.what;
        EXPECT_EQ(got.count, 1) << b.what;
        EXPECT_STREQ(got.events[0].text, "hi") << b.what;
    }
}

TEST_F(SnapshotFixture, CutEventSectionCountsOnlyWholeEvents)
{
    events.count = 2;
    events.events[0] = slot_event(1, 0, "one");
    events.events[1] = slot_event(2, 1, "two");
    Datagram d;
    write_snapshot(d.w, header, world, serverHistory, events);
    SnapshotEvents got;
    SnapshotHeader h;
    SnapshotWorld w;
    // Three bytes are 24 bits, of which at most 7 are padding, so at least 17 bits of the second
    // event are missing while the first stays whole.
    BitReader &r = d.reader(MSG_SNAPSHOT, 3);
    read_snapshot_header(r, h);
    read_snapshot_world(r, w, clientHistory);
    EXPECT_FALSE(read_snapshot_events(r, got));
    EXPECT_EQ(got.count, 1);
    EXPECT_STREQ(got.events[0].text, "one");
}

// ---- master list ------------------------------------------------------------------------

TEST(MasterList, ReplyLayout)
{
    static MasterListReply m, back;
    m.count = 2;
    m.entries[0] = NetAddress{0xc0a80102u, 27585};
    m.entries[1] = NetAddress{0x7f000001u, 1};
    Datagram d;
    write_master_list_reply(d.w, m);
    EXPECT_EQ(d.size(), 5 + 4 + 12);
    // Address and port both go out low byte first: port 27585 is 0x6bc1 and is sent as c1 6b. Each
    // entry takes 6 bytes, hence 12 for two.
    const uint8_t entry0[] = {2, 1, 168, 192, 0xc1, 0x6b};
    EXPECT_EQ(le32(d.bytes + 5), 2);
    EXPECT_EQ(0, memcmp(d.bytes + 9, entry0, 6));
    EXPECT_TRUE(read_master_list_reply(d.reader(MSG_MASTER_LIST), back));
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back.entries[1].address, 0x7f000001u);
    EXPECT_EQ(back.entries[1].port, 1);
}

TEST(MasterList, CountsOutOfRangeAreIgnoredAndCutRepliesKeepWholeEntries)
{
    // A count of 8192 is already out of range, as is a negative one, and gives an empty list. With
    // valid counts the cut matters: losing 1 to 6 bytes costs the last 6-byte entry, and the
    // seventh byte breaks the one before it.
    static MasterListReply back;
    const struct {
        int32_t count;
        int entries_sent;
        int cut;
        int expected;
    } cases[] = {{9000, 9000, 0, 0}, {8192, 8192, 0, 0}, {-1, 3, 0, 0}, {3, 3, 1, 2},
                 {3, 3, 4, 2},       {3, 3, 6, 2},       {3, 3, 7, 1},  {3, 3, 0, 3}};
    for (auto c : cases) {
        // Large enough for the longest case, 9 + 9000 * 6 = 54009 bytes; static so that it does
        // not take up stack.
        static uint8_t big[70000];
        BitWriter w;
        bit_writer_init(w, big, sizeof big);
        net_write_bytes(w, "Skar", 1, 4);
        uint8_t kind = MSG_MASTER_LIST;
        net_write_bytes(w, &kind, 1, 1);
        net_write_int32(w, c.count);
        for (int i = 0; i < c.entries_sent; ++i) {
            net_write_uint32(w, 0x7f000001u + (uint32_t)i);
            net_write_uint16(w, (uint16_t)(1000 + i));
        }
        BitReader r;
        bit_reader_init(r, big, w.length - c.cut);
        r.position = 5;
        // A stale count that has to be overwritten in every case, including those where the
        // received count is refused.
        back.count = 77;
        read_master_list_reply(r, back);
        EXPECT_EQ(back.count, c.expected) << c.count << " cut " << c.cut;
    }
}

}  // namespace

namespace {

TEST(EventLogForm, EventsSurviveTheTripThroughALogEntry)
{
    NetEvent cases[3];
    memset(cases, 0, sizeof cases);
    cases[0].kind = EVENT_SLOT;
    cases[0].slot = 5;
    cases[0].inUse = 1;
    cases[0].team = 1;
    cases[0].skeleton = 3;
    strcpy(cases[0].text, "Skater Five");
    cases[0].length = 11;
    cases[1].kind = EVENT_GOAL;
    cases[1].team = 0;
    cases[1].scorer = 2;
    cases[1].assister = -1;
    // Fields that do not belong to an event's kind are -1, because that is what net_event_from_log
    // gives back and the comparison covers the whole struct.
    cases[1].slot = cases[1].skeleton = cases[1].sender = -1;
    cases[2].kind = EVENT_TEXT;
    cases[2].sender = -1;
    strcpy(cases[2].text, "Skater Five Joined");
    cases[2].length = 18;
    cases[2].slot = cases[2].team = cases[2].skeleton = cases[2].scorer = cases[2].assister = -1;
    cases[0].scorer = cases[0].assister = cases[0].sender = -1;
    for (const NetEvent &e : cases) {
        EventEntry entry;
        net_event_to_log(entry, e);
        EXPECT_EQ(event_get_int(entry, EVENT_KIND), e.kind);
        NetEvent back;
        net_event_from_log(back, entry);
        // `back` starts uninitialised, so this also requires the conversion to set every byte,
        // including the text behind its terminator.
        EXPECT_EQ(0, memcmp(&back, &e, sizeof e)) << "kind " << e.kind;
    }
}

}  // namespace

namespace {

TEST(Messages, UnknownGameModeIsNotStored)
{
    Datagram info;
    // Mode 9 fits the 4 bits on the wire but is not one of the modes 0 to 2.
    write_info_reply(info.w, InfoReply{62, 0, 1, 9, 5, "odd"});
    InfoReply reply;
    memset(&reply, 0, sizeof reply);
    // The reader succeeds and keeps the mode already in the output, so a caller must put a valid
    // one there before reading.
    reply.gameMode = 1;
    EXPECT_TRUE(read_info_reply(info.reader(MSG_INFO_REPLY), reply));
    EXPECT_EQ(reply.gameMode, 1);
    EXPECT_STREQ(reply.serverName, "odd");

    static BodyHistory history;
    SnapshotHeader header;
    SnapshotWorld world;
    SnapshotEvents events;
    memset(&header, 0, sizeof header);
    memset(&world, 0, sizeof world);
    memset(&events, 0, sizeof events);
    header.gameMode = 15;
    world.baselineNumber = -1;
    Datagram snap;
    write_snapshot(snap.w, header, world, history, events);
    SnapshotHeader got;
    memset(&got, 0, sizeof got);
    got.gameMode = 2;
    EXPECT_TRUE(read_snapshot_header(snap.reader(MSG_SNAPSHOT), got));
    EXPECT_EQ(got.gameMode, 2);
}

}  // namespace

namespace {

// Whatever arrives, what the readers store is safe to index with.
TEST(Messages, RandomDatagramsOnlyYieldValuesWithinTheirTables)
{
    static uint8_t data[2048];
    static BodyHistory history;
    static MasterListReply list;
    // A fixed seed makes every run produce the same datagrams, so a failing round can be repeated.
    uint32_t seed = 99;
    for (int round = 0; round < 3000; ++round) {
        // The shift by 21 keeps the top 11 bits, giving lengths from 0 to 2047, so empty and very
        // short datagrams occur as well.
        int length = (int)((seed = seed * 1664525u + 1013904223u) >> 21) % (int)sizeof data;
        for (int i = 0; i < length; ++i)
            data[i] = (uint8_t)((seed = seed * 1664525u + 1013904223u) >> 24);
        BitReader r;

        bit_reader_init(r, data, length);
        SnapshotHeader h;
        // Zeroed because a failed read leaves later fields untouched; the ranges below hold only
        // if the starting values were valid.
        memset(&h, 0, sizeof h);
        SnapshotWorld w;
        memset(&w, 0, sizeof w);
        SnapshotEvents e;
        memset(&e, 0, sizeof e);
        // Return values are ignored on purpose: the output must stay within range even after a
        // read has failed and the next one carries on.
        read_snapshot_header(r, h);
        // The history is kept between rounds, so a random baseline number may refer to bodies
        // decoded from earlier random data.
        read_snapshot_world(r, w, history);
        read_snapshot_events(r, e);
        EXPECT_TRUE(h.yourSlot >= -1 && h.yourSlot < MAX_PLAYER_SLOTS);
        EXPECT_TRUE(h.gameMode >= 0 && h.gameMode < 3);
        for (const NetBody &b : w.bodies)
            EXPECT_TRUE(!b.inUse || (b.kind >= 0 && b.kind <= BODY_VENDING_MACHINE));
        // Fatal, because the loop below indexes the events with this count.
        ASSERT_TRUE(e.count >= 0 && e.count <= MAX_EVENTS_PER_SNAPSHOT);
        for (int i = 0; i < e.count; ++i) {
            const NetEvent &ev = e.events[i];
            ASSERT_TRUE(ev.kind >= EVENT_SLOT && ev.kind <= EVENT_TEXT);
            EXPECT_TRUE(ev.slot >= -1 && ev.slot < MAX_PLAYER_SLOTS);
            EXPECT_TRUE(ev.team >= -1 && ev.team <= 1);
            EXPECT_TRUE(ev.skeleton >= -1 && ev.skeleton < MAX_SKELETONS);
            EXPECT_TRUE(ev.scorer >= -1 && ev.scorer < MAX_PLAYER_SLOTS);
            EXPECT_TRUE(ev.assister >= -1 && ev.assister < MAX_PLAYER_SLOTS);
            EXPECT_TRUE(ev.sender >= -1 && ev.sender < MAX_PLAYER_SLOTS);
            // strnlen gives the full size when there is no terminator, so a smaller result proves
            // that there is one.
            EXPECT_LT(strnlen(ev.text, sizeof ev.text), sizeof ev.text);
        }

        // The reads above moved the reader, so each message type starts again at the first byte of
        // the same data.
        bit_reader_init(r, data, length);
        ControlInput c;
        memset(&c, 0, sizeof c);
        read_control_input(r, c);
        EXPECT_LT(strnlen(c.chatText, sizeof c.chatText), sizeof c.chatText);

        bit_reader_init(r, data, length);
        InfoReply info;
        memset(&info, 0, sizeof info);
        read_info_reply(r, info);
        EXPECT_LT(strnlen(info.serverName, sizeof info.serverName), sizeof info.serverName);

        bit_reader_init(r, data, length);
        // The list carries over from round to round, so its count must also be in range after a
        // datagram too short to hold one.
        read_master_list_reply(r, list);
        EXPECT_TRUE(list.count >= 0 && list.count < MASTER_LIST_CAPACITY);
    }
}

}  // namespace
