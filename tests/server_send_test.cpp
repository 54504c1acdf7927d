// The server's replies and send pass over a real loopback socket: the info
// reply, MatchNotice before snapshots, budgets, baselines and the heartbeat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/host_role.h"
#include "common/settings.h"
#include "fixtures/loopback.h"
#include "lobby/master_web.h"
#include "net/udp.h"
#include "server/game_tick.h"
#include "server/server_side.h"
#include "server/server_start.h"
#include "sim/ai/ai.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "tests/server_datagram.h"

namespace {

// A plain UDP socket on 127.0.0.1 that plays a client.
struct Peer : LoopbackPeer {
    uint8_t bytes[NET_PACKET_SIZE];
    int length = 0;

    Peer()
    {
        timeval wait = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    // Next datagram's message kind, -1 when none arrived within a second.
    int receive_kind(BitReader &r)
    {
        ssize_t n = recv(fd, bytes, sizeof bytes, 0);
        if (n < 5)
            return -1;
        length = (int)n;
        bit_reader_init(r, bytes, length);
        r.position = 4;
        int32_t kind = -1;
        read_message_kind(r, kind);
        return kind;
    }
    bool nothing_waiting()
    {
        ssize_t n = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n >= 0)
            length = (int)n;
        return n < 0;
    }
    // Hands a message to the server as if it came from this peer.
    template <typename Write> void say(Write write) { deliver_datagram(NET_LOOPBACK_ADDRESS, port, write); }
};

class ServerSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        load_settings("no-such-config.txt");
        host_role.hosting = true;
        host_role.dedicated = true;
        host_role.playerLimit = PLAYER_LIMIT_DEDICATED;
        team_max_active = 4;
        game_mode = GAME_MODE_GAME;
        match_number = 7;
        tick_counter = 0;
        std::memset(player_slots, 0, sizeof player_slots);
        std::memset(bodies, 0, sizeof bodies);
        std::memset(skeletons, 0, sizeof skeletons);
        event_log_clear();
        server_clear();
        master_address = 0;
        ASSERT_TRUE(net_open_server(0));
    }
    void TearDown() override
    {
        net_close();
        master_address = 0;
    }
    void join(Peer &peer, const char *name)
    {
        JoinRequest j;
        std::memset(&j, 0, sizeof j);
        j.version = protocol_version;
        std::strcpy(j.playerName, name);
        peer.say([&](BitWriter &w) { write_join_request(w, j); });
    }
    void report(Peer &peer, int32_t match, int32_t snapshot_ack, int32_t event_ack)
    {
        ControlInput m;
        std::memset(&m, 0, sizeof m);
        m.matchNumber = match;
        m.snapshotAck = snapshot_ack;
        m.eventAck = event_ack;
        peer.say([&](BitWriter &w) { write_control_input(w, m); });
    }
};

TEST_F(ServerSend, InfoReplyTellsNameCountsAndEchoesTheTime)
{
    std::strcpy(host_role.serverName, "Pond");
    Peer a, b;
    join(a, "first");
    server_receive();  // counts the slots in use
    b.say([](BitWriter &w) { write_info_query(w, InfoQuery{3, 123456}); });
    BitReader r;
    ASSERT_EQ(b.receive_kind(r), MSG_INFO_REPLY);
    EXPECT_EQ(b.length, 44);
    InfoReply reply;
    ASSERT_TRUE(read_info_reply(r, reply));
    EXPECT_EQ(reply.version, protocol_version);
    EXPECT_EQ(reply.queryTime, 123456);
    EXPECT_EQ(reply.playerCount, 1);
    EXPECT_EQ(reply.gameMode, GAME_MODE_GAME);
    EXPECT_EQ(reply.teamSize, 4);
    EXPECT_STREQ(reply.serverName, "Pond");
}

TEST_F(ServerSend, MatchNoticeFirstThenSnapshots)
{
    Peer a;
    join(a, "newcomer");
    server_refresh_budgets();
    server_send();
    BitReader r;
    ASSERT_EQ(a.receive_kind(r), MSG_MATCH_NOTICE);
    MatchNotice notice{0};
    ASSERT_TRUE(read_match_notice(r, notice));
    EXPECT_EQ(notice.matchNumber, 7);
    EXPECT_EQ(a.length, 9);

    report(a, 7, -1, 0);
    for (int i = 0; i < 3; ++i)
        server_refresh_budgets();
    server_send();
    ASSERT_EQ(a.receive_kind(r), MSG_SNAPSHOT);
    SnapshotHeader h;
    ASSERT_TRUE(read_snapshot_header(r, h));
    EXPECT_EQ(h.matchNumber, 7);
    EXPECT_EQ(h.yourSlot, 0);
    static SnapshotWorld world;
    static BodyHistory history;
    ASSERT_TRUE(read_snapshot_world(r, world, history));
    EXPECT_EQ(world.snapshotNumber, snapshot_number_for(connections[0], 1));  // the second of the server's count
    EXPECT_EQ(world.baselineNumber, -1);
    SnapshotEvents events;
    ASSERT_TRUE(read_snapshot_events(r, events));
    EXPECT_EQ(events.firstEvent, 0);
    EXPECT_EQ(events.count, 2);  // the slot event and " Joined"
    EXPECT_EQ(events.events[0].kind, EVENT_SLOT);
    EXPECT_STREQ(events.events[0].text, "newcomer");
}

TEST_F(ServerSend, BaselineIsTheAcknowledgedSnapshot)
{
    Peer a;
    join(a, "p");
    BitReader r;
    static SnapshotWorld world;
    static BodyHistory history;
    SnapshotHeader h;
    struct Case {
        int ackBehind;  // -1: no ack
        int32_t expectedBaselineBehind;
    } cases[] = {{-1, -1}, {1, 1}, {191, 191}, {192, -1}};
    for (const Case &c : cases) {
        // Run the counter so that `ackBehind` snapshots exist.
        while (server_snapshot_number < 200)
            server_send();
        while (!a.nothing_waiting()) {
        }
        int32_t next = server_snapshot_number + 1;
        // numbers as this client is sent them
        report(a, 7, c.ackBehind < 0 ? -1 : snapshot_number_for(connections[0], next - c.ackBehind), 0);
        connections[0].sendDebt = 0;
        server_send();
        ASSERT_EQ(a.receive_kind(r), MSG_SNAPSHOT);
        ASSERT_TRUE(read_snapshot_header(r, h));
        ASSERT_TRUE(read_snapshot_world(r, world, history));
        EXPECT_EQ(world.baselineNumber, c.expectedBaselineBehind < 0
                                            ? -1
                                            : snapshot_number_for(connections[0], next - c.expectedBaselineBehind))
            << c.ackBehind;
        server_clear();
        join(a, "p");
    }
}

TEST_F(ServerSend, BudgetHoldsBackSnapshots)
{
    // One client and 2000 bytes a second: 20 bytes a tick.
    settings.servermaxbytespersecond = 2000;
    Peer a;
    join(a, "p");
    report(a, 7, -1, 0);
    int sent = 0, size = 0;
    for (int tick = 0; tick < 200; ++tick) {
        server_refresh_budgets();
        if ((tick & 1) == 0)
            server_send();
        while (!a.nothing_waiting()) {
            ++sent;
            size = a.length;
            report(a, 7, -1, 2);  // keeps the event window empty
        }
    }
    ASSERT_GT(size, 20);
    EXPECT_EQ(connections[0].byteBudget, 2000);
    // Two seconds allow 4000 bytes.
    EXPECT_LE(sent * size, 4000 + 2 * size);
    EXPECT_GE(sent * size, 4000 - 2 * size);
}

TEST_F(ServerSend, HeartbeatEvery1024Ticks)
{
    Peer master;
    master_address = NET_LOOPBACK_ADDRESS;
    master_port = master.port;
    BitReader r;
    for (int32_t tick : {0, 1024, 2048}) {
        tick_counter = tick;
        server_refresh_budgets();
        EXPECT_EQ(master.receive_kind(r), MSG_MASTER_HEARTBEAT) << tick;
        EXPECT_EQ(master.length, 5);
    }
    for (int32_t tick : {1, 1023, 1025}) {
        tick_counter = tick;
        server_refresh_budgets();
    }
    EXPECT_TRUE(master.nothing_waiting());
    master_address = 0;
    tick_counter = 0;
    server_refresh_budgets();
    EXPECT_TRUE(master.nothing_waiting());
}

TEST_F(ServerSend, ResetRestartsAcknowledgementsAndTheSnapshotCounter)
{
    Peer a;
    join(a, "p");
    report(a, 7, 40, 12);
    connections[0].proven = 1;  // it has shown that it receives
    server_send();
    match_number = 8;  // a match reset elsewhere
    connections[0].sendDebt = 0;
    server_send();
    EXPECT_EQ(connections[0].eventAck, 0);
    EXPECT_EQ(connections[0].snapshotAck, -1);
    EXPECT_EQ(server_snapshot_number, 0);
    BitReader r;
    EXPECT_EQ(a.receive_kind(r), MSG_SNAPSHOT);
    EXPECT_EQ(a.receive_kind(r), MSG_MATCH_NOTICE);  // it has not followed yet
}

// A forged source address must not draw more than the forger sends: a JoinRequest
// alone earns the MatchNotices of the next send ticks, a connection that stops
// talking stops receiving, and one that speaks again is answered again.
TEST_F(ServerSend, SilentSendersStopReceiving)
{
    Peer a;
    // Runs whole ticks; `talk` reports on every second tick. Returns datagrams
    // received and adds their bytes to `bytes`.
    auto run = [&](int ticks, bool talk, int &bytes) {
        int received = 0;
        for (int tick = 0; tick < ticks; ++tick) {
            server_receive();
            if (talk && (tick & 1) == 0)
                report(a, 7, -1, 2);
            server_refresh_budgets();
            if ((tick & 1) == 0)
                server_send();
            while (!a.nothing_waiting()) {
                ++received;
                bytes += a.length;
            }
        }
        return received;
    };
    join(a, "forged");
    int bytes = 0;
    int received = run(1100, false, bytes);
    EXPECT_GE(received, 1);  // the acceptance still goes out
    EXPECT_LT(bytes, 38);    // less than the 38-byte JoinRequest drew it
    ASSERT_EQ(connection_count, 1);

    // A playing client hears back on every send tick...
    bytes = 0;
    EXPECT_GE(run(200, true, bytes), 95);
    // ...until it falls silent, and again once it talks.
    bytes = 0;
    EXPECT_LE(run(1000, false, bytes), SEND_SILENCE_TICKS / 2 + 1);
    ASSERT_EQ(connection_count, 1);
    bytes = 0;
    EXPECT_GE(run(20, true, bytes), 9);
}

// A source that never shows it receives (its address forged, so it never
// sees what is sent there) draws at most a few times the bytes it sends, with
// ten computer players on the ice making big snapshots, however it guesses
// the acknowledgement; a client that acknowledges what it receives is fed in
// full from its first snapshot on.
TEST_F(ServerSend, ASourceThatNeverShowsItReceivesDrawsFewTimesItsBytes)
{
    struct Case {
        const char *what;
        int ack;  // 0: none (-1), 1: the server's own latest number, 2: the number it was sent
        bool fedInFull;
    } cases[] = {
        {"never acknowledges", 0, false},
        {"acknowledges the server's own numbers", 1, false},
        {"acknowledges what it receives", 2, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        server_start_game(ServerStart{1, 5, GAME_MODE_GAME, 10, nullptr});
        for (int tick = 0; tick < 200; ++tick)
            server_tick();  // the computer players take the ice
        ASSERT_GE(ai_count_team(0, true) + ai_count_team(1, true), 10);
        Peer a;
        JoinRequest j;
        std::memset(&j, 0, sizeof j);
        j.version = protocol_version;
        std::strcpy(j.playerName, "victim");
        auto write_join = [&](BitWriter &w) { write_join_request(w, j); };
        a.say(write_join);
        long sent = client_datagram_size(write_join), received = 0;
        int snapshots = 0;
        int32_t last_number = -1;
        // Three seconds; an input every tenth tick (the forger's renewals)
        // or, for the real client, every second tick.
        const int every = k.fedInFull ? 2 : 10;
        for (int tick = 0; tick < 300; ++tick) {
            if (tick % every == 0) {
                ControlInput m;
                std::memset(&m, 0, sizeof m);
                m.matchNumber = match_number;
                m.snapshotAck = k.ack == 0 ? -1 : (k.ack == 1 ? server_snapshot_number : last_number);
                auto write_input = [&](BitWriter &w) { write_control_input(w, m); };
                a.say(write_input);
                sent += client_datagram_size(write_input);
            }
            server_tick();
            while (!a.nothing_waiting()) {
                received += a.length;
                BitReader r;
                bit_reader_init(r, a.bytes, a.length);
                r.position = 4;
                int32_t kind = -1;
                SnapshotHeader h;
                if (read_message_kind(r, kind) && kind == MSG_SNAPSHOT && read_snapshot_header(r, h) &&
                    net_read_int32(r, last_number))
                    ++snapshots;
            }
        }
        std::printf("[ figures  ] %s: %ld bytes sent, %ld received (%.1f times), %d snapshots\n", k.what, sent,
                    received, (double)received / (double)sent, snapshots);
        if (k.fedInFull) {
            EXPECT_GE(snapshots, 130);  // every send tick but the first few
        } else {
            EXPECT_LE(received, (long)UNPROVEN_SEND_FACTOR * sent);
        }
        ai_bots_wanted = -1;
        std::memset(ai_players, 0, sizeof ai_players);
        std::memset(player_slots, 0, sizeof player_slots);
        server_clear();
    }
}

}  // namespace
