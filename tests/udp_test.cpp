#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fixtures/loopback.h"
#include "join/client_side.h"
#include "lobby/discovery.h"
#include "net/messages.h"
#include "net/udp.h"

namespace {

// A plain socket on 127.0.0.1 playing the other end.
using Peer = LoopbackPeer;

// Waits (bounded) until the socket has a datagram for net_receive.
int receive_waiting()
{
    for (int i = 0; i < 2000; ++i) {
        int n = net_receive();
        if (n != -1)
            return n;
        usleep(1000);
    }
    return -1;
}

struct Udp : ::testing::Test {
    void TearDown() override { net_close(); }
};

TEST_F(Udp, ServerReceivesOnlyDatagramsWithTheMagic)
{
    ASSERT_TRUE(net_open_server(0));
    int port = net_local_port();
    ASSERT_GT(port, 0);
    Peer peer;
    peer.send_to(port, "Sk", 2);
    peer.send_to(port, "Xkar\x07", 5);
    peer.send_to(port, "Skar\x07", 5);

    EXPECT_EQ(receive_waiting(), 0);  // too short: dropped, ends this receive loop
    EXPECT_EQ(receive_waiting(), 0);  // wrong letters
    EXPECT_EQ(receive_waiting(), 5);
    EXPECT_EQ(net_sender_address, NET_LOOPBACK_ADDRESS);
    EXPECT_EQ(net_sender_port, peer.port);
    EXPECT_EQ(net_datagram.position, 4);
    int32_t kind = 0;
    EXPECT_TRUE(read_message_kind(net_datagram, kind));
    EXPECT_EQ(kind, MSG_LEAVE);
    EXPECT_LE(net_receive(), 0);  // nothing more waiting
}

// Junk from anyone who knows the port: too short, empty, without the magic.
constexpr int JUNK_COUNT = 22;
void send_junk(Peer &from, int port)
{
    from.send_to(port, "Sk", 2);
    from.send_to(port, "", 0);
    for (int i = 0; i < JUNK_COUNT - 2; ++i)
        from.send_to(port, "Xkar\x02\x03\x04", 7);
}

template <typename Write> void send_message(Peer &from, int port, Write write)
{
    uint8_t bytes[256];
    BitWriter w;
    bit_writer_init(w, bytes, sizeof bytes);
    net_write_bytes(w, net_magic, 1, 4);
    write(w);
    bit_writer_flush(w);
    from.send_to(port, bytes, (size_t)w.length);
}

TEST_F(Udp, BoundedPassSkipsDatagramsWithoutTheMagic)
{
    ASSERT_TRUE(net_open_server(0));
    const int port = net_local_port();
    Peer peer;
    send_junk(peer, port);
    send_message(peer, port, [](BitWriter &w) { write_leave(w); });
    usleep(1000);
    int32_t left = JUNK_COUNT;  // the bound is spent on the junk
    EXPECT_FALSE(net_receive_within(left));
    EXPECT_EQ(left, 0);
    left = 5;
    for (int i = 0; i < 2000 && !net_receive_within(left); ++i) {
        left = 5;
        usleep(1000);
    }
    EXPECT_EQ(net_sender_port, peer.port);
    int32_t kind = -1;
    EXPECT_TRUE(read_message_kind(net_datagram, kind));
    EXPECT_EQ(kind, MSG_LEAVE);
    EXPECT_FALSE(net_receive_within(left));  // nothing more waiting
    EXPECT_EQ(left, 0);
}

// The joined client's pass and the join screen's pass go on past junk: the
// server's message behind it is handled in the same pass (before, every pass
// ended at the first datagram without the magic, one junk datagram a tick
// held everything back).
TEST_F(Udp, ClientPassesGoOnPastJunk)
{
    struct Pass {
        const char *name;
        void (*reset)(uint16_t server_port);
        void (*run)();
        bool (*handled)();
        void (*write)(BitWriter &);
    };
    static ClientSide client;
    const Pass passes[] = {
        {"joined client", [](uint16_t p) { client_begin(client, NET_LOOPBACK_ADDRESS, p); },
         [] { client_receive(client); }, [] { return client.noticeReceived != 0; },
         [](BitWriter &w) { write_match_notice(w, MatchNotice{7}); }},
        {"join screen", [](uint16_t) { discovery_reset(); }, [] { discovery_receive(0); },
         [] { return server_count == 1; },
         [](BitWriter &w) {
             write_info_reply(w, InfoReply{protocol_version, 0, 1, 0, 5, "Junk Rink"});
         }},
    };
    for (const Pass &pass : passes) {
        ASSERT_TRUE(net_open_server(0));
        const int port = net_local_port();
        Peer server;
        pass.reset(server.port);
        send_junk(server, port);
        send_message(server, port, pass.write);
        int passes_run = 0;
        for (int i = 0; i < 2000 && !pass.handled(); ++i) {
            pass.run();
            ++passes_run;
            if (!pass.handled())
                usleep(1000);
        }
        EXPECT_TRUE(pass.handled()) << pass.name;
        EXPECT_LT(passes_run, JUNK_COUNT) << pass.name << ": one pass for every junk datagram";
        net_close();
    }
    discovery_reset();
}

TEST_F(Udp, SendClosesAPartlyFilledByte)
{
    ASSERT_TRUE(net_open_client());
    EXPECT_TRUE(net_broadcast_allowed());
    Peer peer;
    net_begin_packet();
    net_write_bits(net_packet, 5, 3);
    EXPECT_EQ(net_send(NET_LOOPBACK_ADDRESS, peer.port), 5);
    uint8_t got[16];
    ASSERT_EQ(peer.receive(got, sizeof got), 5);
    EXPECT_EQ(0, memcmp(got, "Skar\x05", 5));
}

TEST_F(Udp, FailedBindLeavesTheSocketClosedAndSaysSo)
{
    Peer holder;  // already owns the port on 127.0.0.1; INADDR_ANY on it clashes
    testing::internal::CaptureStderr();
    EXPECT_FALSE(net_open_server(holder.port));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(net_socket_open);
    EXPECT_NE(said.find(std::to_string(holder.port)), std::string::npos);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(net_receive(), 0);
    net_begin_packet();
    EXPECT_EQ(net_send(NET_LOOPBACK_ADDRESS, holder.port), 0);
}

// A port the 16-bit field cannot hold (port=70000 in a settings file) binds
// nothing, rather than port 4464.
TEST_F(Udp, PortBeyondSixteenBitsOpensNothingAndSaysSo)
{
    for (int port : {70000, 65536, -1}) {
        SCOPED_TRACE(port);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(net_open_server(port));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not a UDP port"), std::string::npos);
        EXPECT_FALSE(net_socket_open);
    }
}

}  // namespace

namespace {

// The test programs' guard: nothing leaves for an address beyond loopback,
// broadcasts included, and a server socket listens on loopback alone.
TEST_F(Udp, TestProgramsSendOnlyToLoopback)
{
    ASSERT_TRUE(net_loopback_only);
    // The refusals are checked with no socket open, so that even a broken
    // guard could not send anything off this machine.
    net_close();
    const int32_t refused_before = net_refused_sends;
    const uint32_t elsewhere[] = {0x0a0000ffu /* 10.0.0.255 */, 0xc0a80101u /* 192.168.1.1 */, 0xffffffffu, 0x08080808u,
                                  0x80000001u /* 128.0.0.1 */};
    for (uint32_t address : elsewhere) {
        net_begin_packet();
        EXPECT_EQ(net_send(address, 27585), 0) << std::hex << address;
    }
    EXPECT_EQ(net_refused_sends - refused_before, 5);
    net_refused_sends = refused_before;  // counted on purpose; the program's check stays clean

    ASSERT_TRUE(net_open_client());
    Peer peer;
    net_begin_packet();
    EXPECT_EQ(net_send(0x7f0000ffu /* 127.0.0.255 */, peer.port), 4);
    EXPECT_EQ(net_send(NET_LOOPBACK_ADDRESS, peer.port), 4);
    uint8_t got[16];
    EXPECT_EQ(peer.receive(got, sizeof got), 4);

    ASSERT_TRUE(net_open_server(0));
    sockaddr_in local;
    socklen_t size = sizeof local;
    // The socket is private to net/; find it through a second bind on the same port.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000002u);  // 127.0.0.2: free while the server holds 127.0.0.1 only
    local.sin_port = htons((uint16_t)net_local_port());
    EXPECT_EQ(bind(probe, (sockaddr *)&local, size), 0);
    close(probe);
}

}  // namespace
