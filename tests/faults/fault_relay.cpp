// rink_fault_relay: a loopback relay between players and a server that holds
// every datagram for a seeded random delay, for the network-fault tests.
//
//   rink_fault_relay -listen PORT -server PORT [-delay MS] [-jitter MS]
//                    [-reorder PERCENT] [-seed N] [-t SECONDS]
//
// Players send to 127.0.0.1:PORT. Each player (address and port) gets an
// upstream socket of its own on 127.0.0.1, so the server at 127.0.0.1:SERVER
// sees as many clients as there are players. Every datagram, either way, is
// held for DELAY +- JITTER ms (uniform), in order within its direction and
// player; a REORDER percentage of them is held 40 to 120 ms longer and lets
// later ones pass. Only loopback addresses are ever used.
//
// Runs for SECONDS (default 60) and then prints
//   relay up U down D reordered R held_max H delay_mean_ms M drawn_mean_ms W
// M is the mean time datagrams were really held (from reading to sending; a
// busy machine only lengthens it), W the mean of the drawn delays before the
// order within a player and direction and any reordering hold add to them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/command_line.h"

namespace {

constexpr int RELAY_PLAYER_CAPACITY = 32;
constexpr int RELAY_HELD_CAPACITY = 4096;
constexpr int RELAY_DATAGRAM_SIZE = 2048;
constexpr uint32_t LOOPBACK = 0x7f000001u;

struct RelayPlayer {
    uint32_t address;  // host order
    uint16_t port;
    int upstream;        // socket toward the server
    int64_t lastDue[2];  // latest due time in order, per direction (0 up, 1 down)
};

struct HeldDatagram {
    int32_t inUse;
    int32_t player;
    int32_t direction;  // 0 toward the server, 1 toward the player
    int64_t due;        // microseconds
    int64_t order;      // arrival number: equal due times leave in arrival order
    int64_t arrived;    // microseconds
    int32_t length;
    uint8_t bytes[RELAY_DATAGRAM_SIZE];
};

RelayPlayer players[RELAY_PLAYER_CAPACITY];
int player_count = 0;
HeldDatagram held[RELAY_HELD_CAPACITY];
int held_count = 0;
uint64_t random_state = 1;

int listen_socket = -1;
uint16_t server_port = 0;
int64_t delay_us = 0, jitter_us = 0;
int reorder_percent = 0;
long forwarded[2] = {0, 0};
long reordered = 0;
int64_t arrivals = 0;
int held_max = 0;
double delay_sum_us = 0;  // held, reading to sending
double drawn_sum_us = 0;

int64_t now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// splitmix64: a small seeded generator, the same numbers for the same seed.
uint64_t next_random()
{
    uint64_t z = (random_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

int64_t random_between(int64_t low, int64_t high)
{
    if (high <= low)
        return low;
    return low + (int64_t)(next_random() % (uint64_t)(high - low + 1));
}

int open_loopback_socket(uint16_t port)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(LOOPBACK);
    a.sin_port = htons(port);
    int size = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (bind(s, (const sockaddr *)&a, sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

int find_player(uint32_t address, uint16_t port)
{
    for (int i = 0; i < player_count; ++i) {
        if (players[i].address == address && players[i].port == port)
            return i;
    }
    if (player_count == RELAY_PLAYER_CAPACITY)
        return -1;
    int s = open_loopback_socket(0);
    if (s < 0)
        return -1;
    RelayPlayer &p = players[player_count];
    p.address = address;
    p.port = port;
    p.upstream = s;
    p.lastDue[0] = p.lastDue[1] = 0;
    return player_count++;
}

void hold(int player, int direction, const uint8_t *bytes, int length)
{
    if (length <= 0 || length > RELAY_DATAGRAM_SIZE || held_count == RELAY_HELD_CAPACITY)
        return;
    int slot = 0;
    while (held[slot].inUse)
        ++slot;
    HeldDatagram &h = held[slot];
    const int64_t now = now_us();
    const int64_t drawn = random_between(delay_us - jitter_us, delay_us + jitter_us);
    drawn_sum_us += (double)drawn;
    int64_t due = now + drawn;
    if (due < now)
        due = now;
    RelayPlayer &p = players[player];
    if (reorder_percent > 0 && (int)(next_random() % 100) < reorder_percent) {
        due += random_between(40000, 120000);  // later ones overtake it
        reordered += 1;
    } else {
        if (due < p.lastDue[direction])
            due = p.lastDue[direction];
        p.lastDue[direction] = due;
    }
    h.inUse = 1;
    h.player = player;
    h.direction = direction;
    h.due = due;
    h.order = arrivals++;
    h.arrived = now;
    h.length = length;
    std::memcpy(h.bytes, bytes, (size_t)length);
    held_count += 1;
    if (held_count > held_max)
        held_max = held_count;
}

void send_to(int s, uint32_t address, uint16_t port, const uint8_t *bytes, int length)
{
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    sendto(s, bytes, (size_t)length, 0, (const sockaddr *)&to, sizeof to);
}

// Sends every held datagram that is due, earliest first; returns the time
// of the next one (or now + 5 ms when none is held).
int64_t release_due()
{
    for (;;) {
        const int64_t now = now_us();
        int earliest = -1;
        for (int i = 0; i < RELAY_HELD_CAPACITY && held_count > 0; ++i) {
            if (!held[i].inUse)
                continue;
            if (earliest == -1 || held[i].due < held[earliest].due ||
                (held[i].due == held[earliest].due && held[i].order < held[earliest].order))
                earliest = i;
        }
        if (earliest == -1)
            return now + 5000;
        HeldDatagram &h = held[earliest];
        if (h.due > now)
            return h.due;
        const RelayPlayer &p = players[h.player];
        if (h.direction == 0)
            send_to(p.upstream, LOOPBACK, server_port, h.bytes, h.length);
        else
            send_to(listen_socket, p.address, p.port, h.bytes, h.length);
        forwarded[h.direction] += 1;
        delay_sum_us += (double)(now - h.arrived);
        h.inUse = 0;
        held_count -= 1;
    }
}

uint8_t datagram[RELAY_DATAGRAM_SIZE];

void receive_from(int s, int player_of_upstream)
{
    for (;;) {
        sockaddr_in from;
        socklen_t size = sizeof from;
        ssize_t n = recvfrom(s, datagram, sizeof datagram, MSG_DONTWAIT, (sockaddr *)&from, &size);
        if (n <= 0)
            return;
        const uint32_t address = ntohl(from.sin_addr.s_addr);
        const uint16_t port = ntohs(from.sin_port);
        if ((address >> 24) != 127)
            continue;  // loopback only
        if (player_of_upstream >= 0) {
            if (port != server_port)
                continue;
            hold(player_of_upstream, 1, datagram, (int)n);
        } else {
            int p = find_player(address, port);
            if (p >= 0)
                hold(p, 0, datagram, (int)n);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    int listen_port = 0, seconds = 60;
    long delay_ms = 0, jitter_ms = 0, seed = 1;
    int server = 0;
    const CommandLineOption options[] = {
        {"-listen", nullptr, OPTION_INT, &listen_port, "PORT", "the players' side, on 127.0.0.1"},
        {"-server", nullptr, OPTION_INT, &server, "PORT", "the server's port on 127.0.0.1"},
        {"-delay", nullptr, OPTION_LONG, &delay_ms, "MS", "each datagram's delay"},
        {"-jitter", nullptr, OPTION_LONG, &jitter_ms, "MS", "up to this much more or less (at most the delay)"},
        {"-reorder", nullptr, OPTION_INT, &reorder_percent, "PERCENT", "datagrams let past the one before"},
        {"-seed", nullptr, OPTION_LONG, &seed, "N", "the random sequence"},
        {"-t", nullptr, OPTION_INT, &seconds, "SECONDS", "how long"},
    };
    const int status = command_line_options(argc, argv, "usage: rink_fault_relay [OPTION VALUE]...", options,
                                            (int)(sizeof options / sizeof options[0]));
    if (status != COMMAND_LINE_GO_ON)
        return status;
    server_port = (uint16_t)server;
    if (listen_port <= 0 || listen_port > 65535 || server_port == 0 || delay_ms < 0 || jitter_ms < 0 ||
        jitter_ms > delay_ms || reorder_percent < 0 || reorder_percent > 100 || seconds < 1) {
        std::fprintf(stderr, "rink_fault_relay: bad arguments\n");
        return 2;
    }
    delay_us = delay_ms * 1000;
    jitter_us = jitter_ms * 1000;
    random_state = (uint64_t)seed;
    listen_socket = open_loopback_socket((uint16_t)listen_port);
    if (listen_socket < 0) {
        std::fprintf(stderr, "rink_fault_relay: cannot bind 127.0.0.1:%d\n", listen_port);
        return 1;
    }
    const int64_t end = now_us() + (int64_t)seconds * 1000000;
    pollfd fds[RELAY_PLAYER_CAPACITY + 1];
    while (now_us() < end) {
        const int64_t next = release_due();
        int64_t wait_ms = (next - now_us() + 999) / 1000;
        if (wait_ms < 0)
            wait_ms = 0;
        if (wait_ms > 5)
            wait_ms = 5;
        fds[0].fd = listen_socket;
        fds[0].events = POLLIN;
        for (int i = 0; i < player_count; ++i) {
            fds[i + 1].fd = players[i].upstream;
            fds[i + 1].events = POLLIN;
        }
        poll(fds, (nfds_t)(player_count + 1), (int)wait_ms);
        receive_from(listen_socket, -1);
        for (int i = 0; i < player_count; ++i)
            receive_from(players[i].upstream, i);
    }
    const long sent = forwarded[0] + forwarded[1];
    const long drawn = sent + held_count;
    std::printf("relay up %ld down %ld reordered %ld held_max %d delay_mean_ms %.1f drawn_mean_ms %.1f players %d\n",
                forwarded[0], forwarded[1], reordered, held_max, sent > 0 ? delay_sum_us / 1000.0 / (double)sent : 0.0,
                drawn > 0 ? drawn_sum_us / 1000.0 / (double)drawn : 0.0, player_count);
    for (int i = 0; i < player_count; ++i)
        close(players[i].upstream);
    close(listen_socket);
    return 0;
}
