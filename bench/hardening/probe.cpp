// rink_hardening_probe: pokes a rinkserver on 127.0.0.1:PORT the way
// docs/hardening.md measures it (bench/hardening/server.sh runs it).
//   rink_hardening_probe amplify PORT     a source that never acknowledges: a join, then an
//                                         input every 400 ms for 3 s, from 127.0.0.9
//   rink_hardening_probe slots PORT       16 ports of 127.0.0.10 join, then a player from 127.0.0.11
//   rink_hardening_probe admin PORT       the admin joins from 127.0.0.12, 12 wrong passwords come
//                                         from there over three joins, then the admin says the
//                                         right one every 5 s for 40 s (the server's --log tells
//                                         when it worked)
//   rink_hardening_probe up PORT SECONDS  how long until the server answers an InfoQuery
// Everything goes to 127.0.0.1.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fixtures/loopback.h"
#include "net/messages.h"
#include "net/udp.h"
#include "tests/server_datagram.h"

namespace {

int port_to;
double now_s()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}
struct Sock : LoopbackPeer {
    explicit Sock(uint32_t at) : LoopbackPeer(at) {}
    template <typename W> int send(W write)
    {
        uint8_t b[TEST_DATAGRAM_SIZE];
        BitWriter w;
        const int length = write_client_datagram(w, b, (int)sizeof b, write);
        send_to(port_to, b, (size_t)length);
        return length;
    }
    // Bytes of every datagram waiting within wait_ms; the last MatchNotice's number.
    long drain(int wait_ms, int32_t *match = nullptr, int *datagrams = nullptr)
    {
        long bytes = 0;
        uint8_t b[NET_PACKET_SIZE];
        for (;;) {
            const int n = receive(b, (int)sizeof b, wait_ms);
            if (n <= 0)
                break;
            bytes += n;
            if (datagrams)
                ++*datagrams;
            if (match && n >= 9 && b[4] == MSG_MATCH_NOTICE) {
                BitReader r;
                bit_reader_init(r, b, n);
                r.position = 5;
                MatchNotice m;
                if (read_match_notice(r, m))
                    *match = m.matchNumber;
            }
            wait_ms = 0;
        }
        return bytes;
    }
};

int join(Sock &s, const char *name)
{
    JoinRequest j;
    memset(&j, 0, sizeof j);
    j.version = protocol_version;
    strncpy(j.playerName, name, sizeof j.playerName - 1);
    return s.send([&](BitWriter &w) { write_join_request(w, j); });
}

int input(Sock &s, int32_t match, const char *chat = nullptr, int sequence = 0)
{
    ControlInput m;
    memset(&m, 0, sizeof m);
    m.matchNumber = match;
    m.snapshotAck = -1;
    if (chat) {
        m.hasChat = 1;
        m.chatSequence = sequence & 7;
        m.chatLength = (int32_t)strlen(chat);
        memcpy(m.chatText, chat, strlen(chat));
    }
    return s.send([&](BitWriter &w) { write_control_input(w, m); });
}

void usage(FILE *out)
{
    std::fprintf(out, "usage: rink_hardening_probe amplify|slots|admin PORT\n"
                      "       rink_hardening_probe up PORT SECONDS\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && !strcmp(argv[1], "--help")) {
        usage(stdout);
        return 0;
    }
    if (argc < 3 || (!strcmp(argv[1], "up") && argc < 4)) {
        usage(stderr);
        return 2;
    }
    port_to = atoi(argv[2]);
    if (!strcmp(argv[1], "up")) {
        Sock q(0x7f000001u);
        double t0 = now_s();
        while (now_s() - t0 < atof(argv[3])) {
            q.send([](BitWriter &w) { write_info_query(w, InfoQuery{protocol_version, 1}); });
            if (q.drain(100) > 0) {
                printf("up after %.2f s\n", now_s() - t0);
                return 0;
            }
        }
        printf("not up within %s s\n", argv[3]);
        return 1;
    }
    if (!strcmp(argv[1], "amplify")) {
        Sock v(0x7f000009u);
        long sent = join(v, "victim");
        int32_t match = -1;
        long got = v.drain(300, &match);
        int datagrams = 0;
        double t0 = now_s();
        while (now_s() - t0 < 3.0) {
            sent += input(v, match);
            const double next = now_s() + 0.4;
            while (now_s() < next)
                got += v.drain(10, nullptr, &datagrams);
        }
        got += v.drain(200, nullptr, &datagrams);
        printf("amplify: sent %ld bytes, received %ld bytes in %d datagrams: %.1f times\n", sent, got, datagrams,
               (double)got / (double)sent);
        return 0;
    }
    if (!strcmp(argv[1], "slots")) {
        static Sock *many[16];
        int admitted = 0;
        for (int i = 0; i < 16; ++i) {
            many[i] = new Sock(0x7f00000au);
            join(*many[i], "hog");
        }
        for (int i = 0; i < 16; ++i)
            admitted += many[i]->drain(300) > 0;
        Sock real(0x7f00000bu);
        join(real, "real");
        printf("slots: %d of 16 ports of one address admitted; a player elsewhere %s\n", admitted,
               real.drain(500) > 0 ? "admitted" : "gets no answer");
        for (Sock *s : many)
            delete s;
        return 0;
    }
    if (!strcmp(argv[1], "admin")) {
        Sock admin(0x7f00000cu);
        join(admin, "boss");
        int32_t match = -1;
        admin.drain(300, &match);
        int sequence = 0;
        for (int visit = 0; visit < 3; ++visit) {
            Sock guesser(0x7f00000cu);
            join(guesser, "guess");
            int32_t m = -1;
            guesser.drain(300, &m);
            for (int i = 0; i < 4; ++i) {
                input(guesser, m, "/admin wrong", i + 1);
                guesser.drain(50);
            }
            guesser.send([](BitWriter &w) { write_leave(w); });
        }
        // the admin's own connection says the right password now and every 5 s
        double t0 = now_s();
        int said = 0;
        for (;;) {
            input(admin, match, "/admin hunter2", ++sequence);
            ++said;
            admin.drain(100);
            if (now_s() - t0 > 40 || said >= 9)
                break;
            std::this_thread::sleep_for(std::chrono::seconds(5));
            input(admin, match);  // keeps the connection alive
        }
        printf("admin: tries said at 0, 5, ... %d s\n", (said - 1) * 5);
        return 0;
    }
    usage(stderr);
    return 2;
}
