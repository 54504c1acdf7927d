// rink_flood: garbage at a game server from many loopback source addresses,
// for the load tests. Only loopback destinations are accepted.
//
//   rink_flood -p PORT [-r DATAGRAMS_PER_SECOND] [-t SECONDS] [-s SOURCES] [-seed N]
//   rink_flood -p PORT -measure QUERIES
//
// Sources are 127.1.x.y (x.y counting from 0.1). The mix: random bytes, the
// magic with a random kind and a cut random body, and InfoQuery datagrams.
// With -measure, QUERIES InfoQuery datagrams go out from one source over one
// second and the replies are counted: it prints the bytes the server sent per
// byte it received from that unverified sender.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "fixtures/loopback.h"

namespace {

constexpr int MAX_SOURCES = 1024;

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int open_from(uint32_t local)
{
    uint16_t port;
    return loopback_open(port, local, true);
}

int make_info_query(uint8_t *out, int32_t time)
{
    std::memcpy(out, "Skar", 4);
    out[4] = 0;   // InfoQuery
    out[5] = 62;  // version
    std::memcpy(out + 6, &time, 4);
    return 10;
}

int measure(int port, int queries)
{
    int s = open_from(0x7f010001u);
    if (s < 0) {
        std::perror("rink_flood: socket");
        return 1;
    }
    const sockaddr_in to = loopback_address((uint16_t)port);
    long in_bytes = 0, out_bytes = 0, replies = 0;
    const int64_t start = now_ms();
    int sent = 0;
    uint8_t buffer[65536];
    while (now_ms() - start < 1500) {
        const int64_t elapsed = now_ms() - start;
        while (sent < queries && sent * 1000 < queries * (elapsed + 1)) {
            int n = make_info_query(buffer, sent);
            if (sendto(s, buffer, (size_t)n, 0, (const sockaddr *)&to, sizeof to) == n) {
                in_bytes += n;
                sent++;
            } else {
                break;
            }
        }
        ssize_t got;
        while ((got = recv(s, buffer, sizeof buffer, 0)) > 0) {
            out_bytes += got;
            replies++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(s);
    std::printf("queries %d bytes_in %ld replies %ld bytes_out %ld amplification %.3f per_reply %.1f\n", sent, in_bytes,
                replies, out_bytes, in_bytes ? (double)out_bytes / (double)in_bytes : 0.0,
                replies ? (double)out_bytes / (double)replies / 10.0 : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    int port = 27585, rate = 20000, seconds = 10, sources = 256, measure_queries = 0;
    unsigned seed = 1;
    int seed_number = 1;
    const CommandLineOption options[] = {
        {"-p", nullptr, OPTION_INT, &port, "PORT", "the server's port on 127.0.0.1"},
        {"-r", nullptr, OPTION_INT, &rate, "N", "queries a second"},
        {"-t", nullptr, OPTION_INT, &seconds, "SECONDS", "how long"},
        {"-s", nullptr, OPTION_INT, &sources, "N", "source addresses"},
        {"-seed", nullptr, OPTION_INT, &seed_number, "N", "the random sequence"},
        {"-measure", nullptr, OPTION_INT, &measure_queries, "N", "send N queries one at a time and count the replies"},
    };
    const int status = command_line_options(argc, argv, "usage: rink_flood [OPTION VALUE]...", options,
                                            (int)(sizeof options / sizeof options[0]));
    if (status != COMMAND_LINE_GO_ON)
        return status;
    seed = (unsigned)seed_number;
    if (port <= 0 || port > 65535 || seconds < 1 || seconds > 600 || rate < 1 || rate > 200000) {
        std::fprintf(stderr, "rink_flood: bad arguments\n");
        return 2;
    }
    if (measure_queries > 0)
        return measure(port, measure_queries);
    if (sources < 1)
        sources = 1;
    if (sources > MAX_SOURCES)
        sources = MAX_SOURCES;
    std::vector<int> sockets;
    for (int i = 0; i < sources; i++) {
        int s = open_from(0x7f010000u + 1u + (uint32_t)i);
        if (s >= 0)
            sockets.push_back(s);
    }
    if (sockets.empty()) {
        std::fprintf(stderr, "rink_flood: no source socket\n");
        return 1;
    }
    const sockaddr_in to = loopback_address((uint16_t)port);
    std::mt19937 random(seed);
    uint8_t buffer[2048];
    long sent = 0, refused = 0;
    const int64_t start = now_ms();
    const int64_t end = start + (int64_t)seconds * 1000;
    while (now_ms() < end) {
        const long due = (long)((now_ms() - start + 1) * (int64_t)rate / 1000);
        while (sent + refused < due) {
            int length;
            const unsigned pick = random() % 10;
            if (pick < 4) {  // random bytes
                length = 1 + (int)(random() % 600);
                for (int k = 0; k < length; k++)
                    buffer[k] = (uint8_t)random();
            } else if (pick < 8) {  // the magic, any kind, a cut body
                std::memcpy(buffer, "Skar", 4);
                buffer[4] = (uint8_t)(random() % 40);
                length = 5 + (int)(random() % 120);
                for (int k = 5; k < length; k++)
                    buffer[k] = (uint8_t)random();
            } else {
                length = make_info_query(buffer, (int32_t)random());
            }
            const int s = sockets[(size_t)(random() % sockets.size())];
            // Answers are never read: they wait in the sockets' queues, which
            // simply drop what does not fit.
            if (sendto(s, buffer, (size_t)length, 0, (const sockaddr *)&to, sizeof to) == length)
                sent++;
            else
                refused++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int s : sockets)
        close(s);
    std::printf("flood sent %ld refused %ld seconds %d sources %zu rate %ld\n", sent, refused, seconds, sockets.size(),
                sent / seconds);
    return 0;
}
