/*
 * Asks a web endpoint over TCP for the address and port of the master list. A lookup resolves the
 * host, connects with a time limit, sends one GET request and parses the first piece received. The
 * blocking path stores the result in the globals itself; the background path runs the same lookup
 * on a detached thread and hands the outcome over through lookup_state, so the globals change in
 * the polling thread. A lookup reads the host name and port from globals, which must not change
 * while it runs.
 */
#include "lobby/master_web.h"

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#ifndef RINK_MASTER_HOST
#define RINK_MASTER_HOST "localhost"
#endif

const char *const master_config_file = "master.txt";
char master_host_name[MASTER_HOST_NAME_SIZE] = RINK_MASTER_HOST;
int32_t master_web_port = 0;
uint32_t master_address = 0;
uint16_t master_port = 0;
MasterWebTiming master_web_timing = MASTER_WEB_DEFAULT_TIMING;

static const char MASTER_REQUEST_PATH[] = "GET /orbanzel/serverinfo.php HTTP/1.1";

int master_config_load(const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    // The 16 spare bytes hold what may follow the longest host: 255 + 6 for ":65535" + 2 for the
    // line end + 1 for the terminator is 264 of 272.
    char line[MASTER_HOST_NAME_SIZE + 16];
    int got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!got)
        return 0;
    int length = (int)strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r' || line[length - 1] == ' ' ||
                          line[length - 1] == '\t'))
        line[--length] = 0;
    char *host = line;
    while (*host == ' ' || *host == '\t')
        ++host;
    int32_t port = 0;
    char *colon = strchr(host, ':');
    if (colon) {
        *colon = 0;
        const char *digits = colon + 1;
        if (*digits == 0)
            return 0;
        for (; *digits; ++digits) {
            if (*digits < '0' || *digits > '9')
                return 0;
            port = port * 10 + (*digits - '0');
            // Checked after each digit, so a long run of digits is refused before port can
            // overflow.
            if (port > 65535)
                return 0;
        }
        // 0 is refused because master_web_port uses it to mean that no port was given.
        if (port == 0)
            return 0;
    }
    int host_length = (int)strlen(host);
    if (host_length == 0 || host_length >= MASTER_HOST_NAME_SIZE)
        return 0;
    // The ends are already trimmed, so this catches blanks inside the name, such as the one left
    // by "host :80".
    for (int i = 0; i < host_length; ++i)
        if (host[i] == ' ' || host[i] == '\t')
            return 0;
    // Both globals are written only after every check has passed. A line without a port also sets
    // the port back to 0.
    memcpy(master_host_name, host, (size_t)host_length + 1);
    master_web_port = port;
    return 1;
}

int master_request_text(char *out, int size, const char *host)
{
    int n = snprintf(out, (size_t)size, "%s\r\nHost:%s\r\n\r\n", MASTER_REQUEST_PATH, host);
    // snprintf returns the length the full text needs, so n >= size means it was cut off and
    // counts as failure.
    return n > 0 && n < size ? n : 0;
}

// ---- answer parsing, never past `length` -------------------------------------------

struct Cursor {
    const char *data;
    int length;
    // Never passes length; at == length means the input is used up, and further reads then yield
    // empty fields or 0.
    int at;
};

static void skip_past_tab(Cursor &c)
{
    while (c.at < c.length && c.data[c.at] != '\t')
        ++c.at;
    if (c.at < c.length)
        ++c.at;
}

// Gives 0 when no digit follows. Growth stops once the value reaches 2^40, so it cannot overflow,
// but the remaining digits are still consumed.
static int64_t read_decimal(Cursor &c)
{
    while (c.at < c.length && c.data[c.at] == ' ')
        ++c.at;
    int64_t value = 0;
    while (c.at < c.length && c.data[c.at] >= '0' && c.data[c.at] <= '9') {
        if (value < INT64_C(1) << 40)
            value = value * 10 + (c.data[c.at] - '0');
        ++c.at;
    }
    return value;
}

int parse_master_answer(const char *data, int length, uint32_t &address, uint16_t &port)
{
    if (length > MASTER_ANSWER_SIZE)
        length = MASTER_ANSWER_SIZE;
    if (length <= 0)
        return 0;
    Cursor c{data, length, 0};
    skip_past_tab(c);
    if (c.at >= c.length)
        return 0;  // no tab: not an answer
    read_decimal(c);
    skip_past_tab(c);
    char text[MASTER_ANSWER_FIELD_SIZE + 1];
    int n = 0;
    // A longer field is cut at 32 characters, which inet_pton then refuses, since a dotted IPv4
    // address has at most 15.
    while (c.at < c.length && c.data[c.at] != '\t' && n < MASTER_ANSWER_FIELD_SIZE)
        text[n++] = c.data[c.at++];
    text[n] = 0;
    skip_past_tab(c);
    int64_t port_value = read_decimal(c);
    in_addr parsed;
    if (inet_pton(AF_INET, text, &parsed) != 1)
        return 0;
    address = ntohl(parsed.s_addr);
    port = (uint16_t)(port_value & 0xffff);
    return 1;
}

// ---- the exchange --------------------------------------------------------------------

static void pause_ms(int ms)
{
    if (ms <= 0)
        return;
    timespec t{ms / 1000, (long)(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the remaining time back into t, so the loop sleeps only the
    // rest.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static int resolve_web_endpoint(sockaddr_in &out)
{
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(master_host_name, nullptr, &hints, &found) != 0 || found == nullptr)
        return 0;
    // The AF_INET hint makes the result a sockaddr_in, so the copy has the right size. It must
    // happen before the list is freed.
    memcpy(&out, found->ai_addr, sizeof out);
    freeaddrinfo(found);
    int port = master_web_port;
    if (port <= 0) {
        servent *service = getservbyname("http", "tcp");
        port = service ? ntohs((uint16_t)service->s_port) : 80;
    }
    out.sin_port = htons((uint16_t)port);
    return 1;
}

// Leaves the socket non-blocking on success, which is why the send and receive loops in
// exchange_on pause and retry.
static int connect_with_timeout(int fd, const sockaddr_in &to)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return 0;
    if (connect(fd, (const sockaddr *)&to, sizeof to) == 0)
        return 1;
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error is final.
    if (errno != EINPROGRESS)
        return 0;
    pollfd p{fd, POLLIN | POLLOUT, 0};
    int ready;
    do {
        ready = poll(&p, 1, master_web_timing.connectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready != 1)
        return 0;
    // poll also reports a refused connection as ready; only SO_ERROR tells whether the connect
    // succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return 0;
    return 1;
}

// Everything after the socket exists; the caller closes it.
static int exchange_on(int fd, uint32_t &address, uint16_t &port)
{
    sockaddr_in to;
    if (!resolve_web_endpoint(to))
        return 0;
    // Roomy enough for the longest host: 255 characters plus 48 of fixed text.
    char request[MASTER_HOST_NAME_SIZE + 64];
    int request_length = master_request_text(request, sizeof request, master_host_name);
    if (request_length == 0)
        return 0;
    if (!connect_with_timeout(fd, to))
        return 0;

    int sent = 0;
    // The pause comes before each attempt, the first included. With the default timing this is at
    // most 300 * 100 ms = 30 s, and the receive loop has the same limit.
    for (int i = 0; i < master_web_timing.attempts && !sent; ++i) {
        pause_ms(master_web_timing.pauseMs);
        // MSG_NOSIGNAL turns a send on a closed connection into an error instead of a SIGPIPE that
        // would end the process.
        sent = send(fd, request, (size_t)request_length, MSG_NOSIGNAL) > 0;
    }
    if (!sent)
        return 0;

    // Static, so one buffer serves all callers: two exchanges must not run at the same time.
    static char answer[MASTER_ANSWER_SIZE];
    int received = 0;
    for (int i = 0; i < master_web_timing.attempts && received <= 0; ++i) {
        pause_ms(master_web_timing.pauseMs);
        received = (int)recv(fd, answer, sizeof answer, 0);
        if (received == 0)
            return 0;  // closed without an answer
    }
    if (received <= 0)
        return 0;
    return parse_master_answer(answer, received, address, port);
}

// The exchange into `address` and `port`; no shared table is touched.
static int master_web_lookup(uint32_t &address, uint16_t &port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    int ok = exchange_on(fd, address, port);
    close(fd);
    return ok;
}

int master_web_exchange()
{
    // Cleared first, so that a failed exchange leaves the address unknown rather than stale.
    master_address = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!master_web_lookup(address, port))
        return 0;
    master_address = address;
    master_port = port;
    return 1;
}

int fetch_master_address()
{
    // The result is not needed: without a usable file the exchange goes to the host already set.
    master_config_load(master_config_file);
    return master_web_exchange();
}

// The background exchange: RUNNING while its thread works, DONE once it has
// stored its outcome, IDLE after the loop took it.
enum { LOOKUP_IDLE = 0, LOOKUP_RUNNING = 1, LOOKUP_DONE = 2 };
// Guards the three plain variables below: the thread writes them while RUNNING, the loop reads
// them once it sees DONE.
static std::atomic<int> lookup_state{LOOKUP_IDLE};
static uint32_t lookup_address;
static uint16_t lookup_port;
static int lookup_ok;

void master_lookup_start()
{
    // DONE also returns here, so a finished lookup must be taken by master_lookup_poll before
    // another can start.
    if (lookup_state.load() != LOOKUP_IDLE)
        return;
    // Must come before the thread starts, since the thread reads the host name and port.
    master_config_load(master_config_file);
    master_address = 0;
    lookup_state.store(LOOKUP_RUNNING);
    std::thread([]() {
        uint32_t address = 0;
        uint16_t port = 0;
        lookup_ok = master_web_lookup(address, port);
        lookup_address = address;
        lookup_port = port;
        // Has to be the last store: release, paired with the acquire in master_lookup_poll, makes
        // the three results visible to the loop.
        lookup_state.store(LOOKUP_DONE, std::memory_order_release);
    }).detach();
}

int master_lookup_poll()
{
    if (lookup_state.load(std::memory_order_acquire) != LOOKUP_DONE)
        return 0;
    // After a failure master_address keeps the 0 set by master_lookup_start.
    if (lookup_ok) {
        master_address = lookup_address;
        master_port = lookup_port;
    }
    // Only after the results are copied, because IDLE lets a new thread overwrite them.
    lookup_state.store(LOOKUP_IDLE);
    return 1;
}
