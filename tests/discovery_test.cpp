/*
 * Drives server discovery through real UDP sockets on loopback, with peers in the test playing
 * game servers and the master list. The discovery state is global, so the fixture resets it around
 * each test and opens the client socket whose port the peers answer to. A test fills the query
 * addresses, steps or receives with a clock value of its own choosing, and then inspects the
 * global lists. Because that clock is only a number, pings and step intervals come out exact
 * however slow the machine is. The last test needs no socket and writes the server list directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "fixtures/loopback.h"
#include "lobby/discovery.h"
#include "lobby/master_web.h"
#include "net/udp.h"

namespace {

// A UDP socket on a loopback address playing a server or the master list.
struct Peer : LoopbackPeer {
    using LoopbackPeer::LoopbackPeer;
    // Next datagram within a bounded wait; its sender port in `from_port`.
    int receive(uint8_t *buffer, int size, uint16_t *from_port = nullptr, int wait_ms = 2000)
    {
        sockaddr_in from;
        const int got = LoopbackPeer::receive(buffer, size, wait_ms, &from);
        // The sender is only filled in when a datagram came; a wait that runs out gives -1 and
        // leaves `from_port` as it was.
        if (got >= 0 && from_port)
            *from_port = ntohs(from.sin_port);
        return got;
    }
    void send_to(uint16_t to_port, const BitWriter &w)
    {
        LoopbackPeer::send_to(to_port, w.data, (size_t)bit_writer_size(w));
    }
};

struct Packet {
    uint8_t data[1024];
    BitWriter w;
    Packet()
    {
        bit_writer_init(w, data, sizeof data);
        // The four magic bytes lead the datagram, so a test appends the message kind next, at
        // offset 4.
        net_write_bytes(w, "Skar", 1, 4);
    }
};

// Runs discovery_receive until `done` holds or a bounded time passes.
template <typename Done> void receive_until(int32_t now, Done done)
{
    // Up to 2000 tries with 1 ms sleeps. `now` stays the same throughout, so a late delivery does
    // not change a computed ping. Running out of tries is not reported here; the caller's next
    // check has to catch it.
    for (int i = 0; i < 2000 && !done(); ++i) {
        discovery_receive(now);
        if (!done())
            usleep(1000);
    }
}

struct Discovery : ::testing::Test {
    void SetUp() override
    {
        discovery_reset();
        ASSERT_TRUE(net_open_client());
        net_begin_packet();  // the client's port is chosen at its first send
        // The content and the receiver do not matter: this send only makes the system assign the
        // port that net_local_port then reports.
        net_send(NET_LOOPBACK_ADDRESS, 9);
        clientPort = (uint16_t)net_local_port();
    }
    void TearDown() override
    {
        net_close();
        // The master's address is global too; left set, it would make the next test query a peer
        // that is gone.
        master_address = 0;
        master_port = 0;
        discovery_reset();
    }
    uint16_t clientPort = 0;
};

TEST_F(Discovery, LanAddressesEndInBroadcastOctet)
{
    const uint32_t local[] = {0x7f010114u /* 127.1.1.20 */, 0x7f000102u};
    EXPECT_EQ(add_lan_addresses_from(local, 2, 27585), 2);
    ASSERT_EQ(query_address_count, 2);
    EXPECT_EQ(lan_entry_count, 2);
    EXPECT_EQ(query_addresses[0].address, 0x7f0101ffu);
    EXPECT_EQ(query_addresses[0].port, 27585);
    EXPECT_EQ(query_addresses[1].address, 0x7f0001ffu);

    uint32_t many[40];
    for (int i = 0; i < 40; ++i)
        many[i] = 0x7f000000u + (uint32_t)(i << 8);
    discovery_reset();
    EXPECT_EQ(add_lan_addresses_from(many, 40, 1), LAN_ADDRESS_MAX);
}

TEST_F(Discovery, TypedAddressesAndCapacity)
{
    EXPECT_TRUE(add_typed_address("127.0.0.7", 27585));
    // Only a full dotted address is taken: three octets, a host name and null are each refused and
    // add nothing.
    EXPECT_FALSE(add_typed_address("127.0.0", 27585));
    EXPECT_FALSE(add_typed_address("rink.example", 27585));
    EXPECT_FALSE(add_typed_address(nullptr, 27585));
    EXPECT_EQ(query_address_count, 1);
    EXPECT_EQ(query_addresses[0].address, 0x7f000007u);
    // The same pair is added over and over, so this loop ends only because query_address_add keeps
    // duplicates.
    while (query_address_count < QUERY_ADDRESS_CAPACITY)
        query_address_add(1, 1);
    EXPECT_FALSE(add_typed_address("127.0.0.8", 1));
    EXPECT_EQ(query_address_count, QUERY_ADDRESS_CAPACITY);
}

TEST_F(Discovery, MasterReplyReplacesEverythingButTheLanEntries)
{
    Peer master;
    master_address = master.address;
    master_port = master.port;
    // Interfaces on loopback networks, so the "broadcasts" of the steps
    // below stay on this machine.
    const uint32_t local[] = {0x7f000101u /* 127.0.1.1 */, 0x7f000201u /* 127.0.2.1 */};
    add_lan_addresses_from(local, 2, 27585);
    add_typed_address("127.0.0.9", 27585);

    // Until a reply arrives every step also asks the master.
    discovery_step(100);
    uint8_t got[64];
    uint16_t from = 0;
    // The query is just the magic and one kind byte. It must leave from the client's own port,
    // since the reply is sent back there.
    ASSERT_EQ(master.receive(got, sizeof got, &from), 5);
    EXPECT_EQ(0, memcmp(got, "Skar\x21", 5));
    EXPECT_EQ(from, clientPort);

    Packet reply;
    static MasterListReply list;
    list.count = 3;
    for (int i = 0; i < 3; ++i)
        list.entries[i] = NetAddress{0x7f000010u + (uint32_t)i, (uint16_t)(5000 + i)};
    write_master_list_reply(reply.w, list);
    master.send_to(clientPort, reply.w);
    receive_until(200, [] { return master_list_received != 0; });

    ASSERT_EQ(query_address_count, 5);
    EXPECT_EQ(query_addresses[0].address, 0x7f0001ffu);
    EXPECT_EQ(query_addresses[1].address, 0x7f0002ffu);
    EXPECT_EQ(query_addresses[2].address, 0x7f000010u);
    EXPECT_EQ(query_addresses[4].port, 5002);

    discovery_step(300);  // no further master query
    // Nothing is expected, so the short wait has to run out in full.
    EXPECT_EQ(master.receive(got, sizeof got, nullptr, 50), -1);
}

TEST_F(Discovery, MasterRepliesFromOtherAddressesAndOversizedCountsAreIgnored)
{
    Peer master;
    Peer stranger(0x7f000002u);  // 127.0.0.2
    master_address = master.address;
    master_port = master.port;
    add_typed_address("127.0.0.9", 27585);

    Packet reply;
    static MasterListReply list;
    list.count = 1;
    list.entries[0] = NetAddress{0x7f000030u, 1};
    write_master_list_reply(reply.w, list);
    stranger.send_to(clientPort, reply.w);
    // A dropped reply leaves no condition to poll for, so give the datagram time to arrive before
    // the single receive.
    usleep(20000);
    discovery_receive(0);
    EXPECT_EQ(master_list_received, 0);
    EXPECT_EQ(query_address_count, 1);

    Packet huge;
    uint8_t kind = MSG_MASTER_LIST;
    net_write_bytes(huge.w, &kind, 1, 1);
    // Claims 9000 entries with only ten words behind it. Such a reply from the real master still
    // counts as received, so the typed address goes and no entry takes its place.
    net_write_int32(huge.w, 9000);
    for (int i = 0; i < 10; ++i)
        net_write_uint32(huge.w, 0x7f000001u);
    master.send_to(clientPort, huge.w);
    receive_until(0, [] { return master_list_received != 0; });
    EXPECT_EQ(master_list_received, 1);
    EXPECT_EQ(query_address_count, 0);  // cut back to the (empty) LAN part, nothing appended
}

TEST_F(Discovery, InfoRepliesFillTheServerListAndKeepTheFirstName)
{
    Peer server;
    Packet first, second;
    // The second value is the time the reply echoes; the ping is the receive time minus it, 1040 -
    // 1000 = 40 here and 1520 - 1500 = 20 for the second.
    write_info_reply(first.w, InfoReply{62, 1000, 3, 0, 5, "Blue Line Arena"});
    write_info_reply(second.w, InfoReply{62, 1500, 4, 2, 3, "Renamed"});
    server.send_to(clientPort, first.w);
    receive_until(1040, [] { return server_count == 1; });
    ASSERT_EQ(server_count, 1);
    EXPECT_EQ(server_list[0].port, server.port);
    EXPECT_EQ(server_list[0].pingMs, 40);
    EXPECT_STREQ(server_list[0].serverName, "Blue Line Arena");

    server.send_to(clientPort, second.w);
    // server_count is already 1, so the wait has to watch a field that only the second reply
    // changes. The same address and port update the entry instead of adding one.
    receive_until(1520, [] { return server_list[0].playerCount == 4; });
    EXPECT_EQ(server_count, 1);
    EXPECT_EQ(server_list[0].pingMs, 20);
    EXPECT_EQ(server_list[0].playerCount, 4);
    EXPECT_EQ(server_list[0].gameMode, 2);
    EXPECT_EQ(server_list[0].teamSize, 3);
    EXPECT_STREQ(server_list[0].serverName, "Blue Line Arena");
}

TEST_F(Discovery, EachAddressOncePerPassWithTenQuietSteps)
{
    Peer a, b;
    query_address_add(a.address, a.port);
    query_address_add(b.address, b.port);
    int32_t now = 1000;
    int steps = 0;
    // A step needs the clock to move by more than 10 ms.
    discovery_step(now);
    // Exactly 10 ms is not enough, so this step does nothing and the position stays at 1.
    discovery_step(now + 10);
    EXPECT_EQ(discovery_position, 1);
    // Counting the first step, this makes one step for each of the two addresses plus the pause,
    // which brings the position back to 0. The step after it asks `a` a second time, hence 2
    // queries against 1.
    for (steps = 1; steps < 2 + DISCOVERY_PASS_PAUSE; ++steps)
        discovery_step(now += 11);
    EXPECT_EQ(discovery_position, 0);
    discovery_step(now += 11);
    uint8_t got[64];
    int a_count = 0, b_count = 0;
    while (a.receive(got, sizeof got, nullptr, 50) == 10) {
        EXPECT_EQ(got[4], MSG_INFO_QUERY);
        EXPECT_EQ(got[5], 62);
        ++a_count;
    }
    while (b.receive(got, sizeof got, nullptr, 50) == 10)
        ++b_count;
    EXPECT_EQ(a_count, 2);
    EXPECT_EQ(b_count, 1);
}

TEST_F(Discovery, CycleRestartsWhenTheListShrinksBelowItsPosition)
{
    for (int i = 0; i < 30; ++i)
        query_address_add(NET_LOOPBACK_ADDRESS, 9);
    // Beyond the 30 addresses, as in the quiet steps after a pass. With the list cut to 2 the
    // position is already past the end of the new pass, so a check for reaching that end exactly
    // would miss it.
    discovery_position = 35;
    query_address_count = 2;  // a master reply cut the list back
    discovery_step(1000);
    EXPECT_EQ(discovery_position, 0);
}

}  // namespace

namespace {

// A listed server that stops answering leaves the list once it has been
// silent for SERVER_FORGET_MS while still asked; one no longer asked stays.
// Every server added or removed counts as a change of the list.
TEST(DiscoveryForgetting, ServersSilentWhileAskedLeaveTheList)
{
    // Loopback networks stand for the LAN and the wider world: nothing here
    // may name an address beyond this machine.
    const uint32_t lan_server = 0x7f010107u, typed = 0x7f0a0007u, dropped = 0x7f0a0008u, master_given = 0x7f0a0009u;
    struct Entry {
        const char *what;
        uint32_t address;
        int32_t heardAgoMs;
        bool stays;
    };
    const Entry entries[] = {
        {"on the LAN, answering", lan_server, 100, true},
        {"typed, silent", typed, SERVER_FORGET_MS, false},
        {"typed, just under the limit", master_given, SERVER_FORGET_MS - 1, true},
        {"no longer asked, silent", dropped, 60000, true},
        {"on the LAN, silent", lan_server + 1, SERVER_FORGET_MS + 1, false},
    };
    // No fixture here, so the global lists are cleared by hand, before and after.
    discovery_reset();
    const uint32_t lan[] = {0x7f010102u};
    add_lan_addresses_from(lan, 1, 27585);  // asks 127.1.1.255
    query_address_add(typed, 27585);
    query_address_add(master_given, 27585);
    const int32_t now = 100000;
    for (const Entry &e : entries) {
        ServerEntry &s = server_list[server_count++];
        s = ServerEntry{};
        s.address = e.address;
        s.port = 27585;
        s.heardMs = now - e.heardAgoMs;
    }
    // Compared as a difference, since earlier tests may have moved the counter.
    const int32_t changes = server_list_changes;
    EXPECT_EQ(discovery_forget_silent(now), 2);
    EXPECT_EQ(server_list_changes, changes + 2);
    int kept = 0;
    for (const Entry &e : entries) {
        EXPECT_EQ(server_list_find(e.address, 27585) >= 0, e.stays) << e.what;
        kept += e.stays ? 1 : 0;
    }
    EXPECT_EQ(server_count, kept);
    EXPECT_EQ(server_list[0].address, lan_server) << "the order is kept";

    // Without this the server that was 1 ms under the limit would be far over it at the later time
    // and would be removed.
    discovery_heard_all(now + 60000);  // a game went by: the silence counts from now
    EXPECT_EQ(discovery_forget_silent(now + 60000), 0);
    discovery_reset();
}

}  // namespace
