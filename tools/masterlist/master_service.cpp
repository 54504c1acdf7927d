#include "tools/masterlist/master_service.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/bit_stream.h"
#include "net/messages.h"
#include "net/udp.h"

ListedServer listed_servers[MASTER_SERVER_CAPACITY];
int32_t listed_server_count = 0;

// A check sent to a heartbeat's sender: whether a game server answers there.
struct PendingCheck {
    uint32_t address;  // host order; port 0 = unused entry
    uint16_t port;
    int32_t queryTime;  // what the InfoReply must carry
    int64_t sentMs;
    int32_t answered;  // kept until MASTER_CHECK_REPEAT_MS after sending, for the count of its address
};

// One address in the round of checks: the ports whose heartbeats wait for
// their check, and the checks sent to it that still count against it. In use
// while a port waits or until busyUntilMs.
struct CheckAddress {
    uint32_t address;  // host order
    int32_t waitingCount;
    uint16_t waiting[MASTER_WAITING_PER_ADDRESS];  // oldest first
    int32_t beats;                                 // heartbeats taken since its last check was sent
    int16_t sent[MASTER_CHECKS_PER_ADDRESS];       // places in pending_checks; -1 none
    int64_t busyUntilMs;                           // the last of its sent checks counts until then
};

// List replies given to one address in one second.
struct QueryCount {
    uint32_t address;
    int64_t second;
    int32_t count;
};

// Counts of one second in all.
struct SecondCount {
    int64_t second;
    int32_t count;
};

struct WebConnection {
    int fd;
    uint32_t address;  // host order
    int32_t received;
    int64_t openedMs;
    char request[MASTER_WEB_REQUEST_SIZE];
};

static MasterServiceConfig service_config;
static int web_socket = -1;
static int udp_socket = -1;
static WebConnection web_connections[MASTER_WEB_CONNECTION_CAPACITY];
static int web_connection_count = 0;
static uint8_t datagram[NET_PACKET_SIZE];
static uint8_t reply[NET_PACKET_SIZE];
static MasterListReply list_reply;
static QueryCount query_counts[MASTER_QUERY_TABLE_SIZE];
static SecondCount replies_sent;
static SecondCount checks_sent;
static uint64_t check_secret;  // drawn from the system at open
static uint64_t check_counter;
static PendingCheck pending_checks[MASTER_CHECK_CAPACITY];
static CheckAddress check_addresses[MASTER_CHECK_ADDRESS_CAPACITY];
static int check_turn;  // the place in check_addresses looked at first for the next check

int64_t master_clock_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int set_non_blocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

static int bound_port(int fd)
{
    sockaddr_in a;
    socklen_t size = sizeof a;
    if (fd < 0 || getsockname(fd, (sockaddr *)&a, &size) != 0)
        return 0;
    return ntohs(a.sin_port);
}

static int open_socket(int type, uint32_t address, int port)
{
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    int yes = 1;
    if (type == SOCK_STREAM)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons((uint16_t)port);
    if (bind(fd, (const sockaddr *)&a, sizeof a) != 0 || !set_non_blocking(fd) ||
        (type == SOCK_STREAM && listen(fd, 16) != 0)) {
        fprintf(stderr, "rinkmaster: cannot open %s port %d: %s\n", type == SOCK_STREAM ? "TCP" : "UDP", port,
                strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

static void clear_check_address(CheckAddress &a, uint32_t address)
{
    a.address = address;
    a.waitingCount = 0;
    a.beats = 0;
    for (int16_t &place : a.sent)
        place = -1;
    a.busyUntilMs = INT64_MIN;
}

int master_service_open(const MasterServiceConfig &config)
{
    master_service_close();
    service_config = config;
    web_socket = open_socket(SOCK_STREAM, config.bindAddress, config.webPort);
    udp_socket = web_socket < 0 ? -1 : open_socket(SOCK_DGRAM, config.bindAddress, config.udpPort);
    if (udp_socket < 0) {
        master_service_close();
        return 0;
    }
    listed_server_count = 0;
    memset(pending_checks, 0, sizeof pending_checks);
    for (CheckAddress &a : check_addresses)
        clear_check_address(a, 0);
    check_turn = 0;
    memset(query_counts, 0, sizeof query_counts);
    replies_sent = SecondCount{-1, 0};
    checks_sent = SecondCount{-1, 0};
    if (getrandom(&check_secret, sizeof check_secret, 0) != (ssize_t)sizeof check_secret)
        check_secret = (uint64_t)master_clock_ms() * 0x9e3779b97f4a7c15ull ^ (uint64_t)getpid();
    check_counter = 0;
    return 1;
}

void master_service_close()
{
    for (int i = 0; i < web_connection_count; ++i)
        close(web_connections[i].fd);
    web_connection_count = 0;
    if (web_socket >= 0)
        close(web_socket);
    if (udp_socket >= 0)
        close(udp_socket);
    web_socket = udp_socket = -1;
}

int master_service_web_port() { return bound_port(web_socket); }
int master_service_udp_port() { return bound_port(udp_socket); }

int master_answer_body(char *out, int size, uint32_t address, int port)
{
    char dotted[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = htonl(address);
    if (!inet_ntop(AF_INET, &a, dotted, sizeof dotted))
        return 0;
    // tab, a number, tab, address, tab, port, tab, then eight texts each
    // followed by a tab (not used by the game).
    int n = snprintf(out, (size_t)size, "\t%d\t%s\t%d\trinkmaster\t%d\t-\t-\t-\t-\t-\t-\t", listed_server_count, dotted,
                     port, listed_server_count);
    return n > 0 && n < size ? n : 0;
}

// ---- web side --------------------------------------------------------------------------

static void drop_web_connection(int i)
{
    close(web_connections[i].fd);
    web_connections[i] = web_connections[--web_connection_count];
}

static void answer_web_request(WebConnection &c)
{
    static const char wanted[] = "GET /orbanzel/serverinfo.php ";
    char response[512];
    int length;
    if (strncmp(c.request, wanted, sizeof wanted - 1) == 0) {
        uint32_t announced = service_config.announcedAddress;
        if (announced == 0) {
            sockaddr_in local;
            socklen_t size = sizeof local;
            if (getsockname(c.fd, (sockaddr *)&local, &size) == 0)
                announced = ntohl(local.sin_addr.s_addr);
        }
        char body[256];
        int body_length = master_answer_body(body, sizeof body, announced, master_service_udp_port());
        length = snprintf(response, sizeof response,
                          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                          "Connection: close\r\n\r\n%s",
                          body_length, body);
    } else {
        length = snprintf(response, sizeof response,
                          "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // The game parses only the first piece it receives: one send.
    if (length > 0 && length < (int)sizeof response)
        send(c.fd, response, (size_t)length, MSG_NOSIGNAL);
}

int master_web_connections() { return web_connection_count; }

// The connection held longest, of the address when it is not 0.
static int oldest_web_connection(uint32_t address)
{
    int oldest = -1;
    for (int i = 0; i < web_connection_count; ++i) {
        const WebConnection &c = web_connections[i];
        if ((address == 0 || c.address == address) && (oldest == -1 || c.openedMs < web_connections[oldest].openedMs))
            oldest = i;
    }
    return oldest;
}

// Every waiting connection is taken (so the listening socket never stays
// ready); one too many of its address, or in all, pushes out the oldest.
static void accept_web_connections(int64_t now_ms)
{
    for (int accepted = 0; accepted < MASTER_WEB_ACCEPTS_PER_PASS; ++accepted) {
        sockaddr_in from;
        socklen_t size = sizeof from;
        int fd = accept(web_socket, (sockaddr *)&from, &size);
        if (fd < 0)
            break;
        if (!set_non_blocking(fd)) {
            close(fd);
            continue;
        }
        const uint32_t address = ntohl(from.sin_addr.s_addr);
        int of_address = 0;
        for (int i = 0; i < web_connection_count; ++i)
            of_address += web_connections[i].address == address;
        if (of_address >= MASTER_WEB_PER_ADDRESS)
            drop_web_connection(oldest_web_connection(address));
        else if (web_connection_count >= MASTER_WEB_CONNECTION_CAPACITY)
            drop_web_connection(oldest_web_connection(0));
        WebConnection &c = web_connections[web_connection_count++];
        c.fd = fd;
        c.address = address;
        c.received = 0;
        c.openedMs = now_ms;
        c.request[0] = 0;
    }
}

static void web_pass(int64_t now_ms)
{
    accept_web_connections(now_ms);
    for (int i = 0; i < web_connection_count;) {
        WebConnection &c = web_connections[i];
        ssize_t got = recv(c.fd, c.request + c.received, (size_t)(MASTER_WEB_REQUEST_SIZE - 1 - c.received), 0);
        if (got > 0) {
            c.received += (int32_t)got;
            c.request[c.received] = 0;
        }
        int complete = strstr(c.request, "\r\n\r\n") != nullptr || c.received >= MASTER_WEB_REQUEST_SIZE - 1;
        const int64_t age = now_ms - c.openedMs;
        const int no_first_line = strstr(c.request, "\r\n") == nullptr && age > MASTER_WEB_FIRST_LINE_MS;
        if (complete) {
            answer_web_request(c);
            drop_web_connection(i);
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || no_first_line ||
                   age > MASTER_WEB_REQUEST_TIMEOUT_MS) {
            drop_web_connection(i);
        } else {
            ++i;
        }
    }
}

// ---- list side ------------------------------------------------------------------------

// Lists a server that answered its check, or refreshes its entry.
static void record_verified(uint32_t address, uint16_t port, int64_t now_ms)
{
    if (port == 0)
        return;
    for (int i = 0; i < listed_server_count; ++i)
        if (listed_servers[i].address == address && listed_servers[i].port == port) {
            listed_servers[i].lastHeartbeatMs = now_ms;
            return;
        }
    int of_address = 0;
    for (int i = 0; i < listed_server_count; ++i)
        of_address += listed_servers[i].address == address;
    if (listed_server_count >= MASTER_SERVER_CAPACITY || of_address >= MASTER_SERVERS_PER_ADDRESS)
        return;
    listed_servers[listed_server_count++] = ListedServer{address, port, now_ms};
}

// Whether the count of the second of now_ms has reached its limit.
static int second_count_full(SecondCount &c, int64_t now_ms, int32_t limit)
{
    const int64_t second = now_ms / 1000;
    if (c.second != second)
        c = SecondCount{second, 0};
    return c.count >= limit;
}

// Whether one more of something counted per second may happen at now_ms; counts it if so.
static int second_count_take(SecondCount &c, int64_t now_ms, int32_t limit)
{
    if (second_count_full(c, now_ms, limit))
        return 0;
    c.count += 1;
    return 1;
}

// An unpredictable queryTime: the secret and a counter through a 64-bit mixer.
static int32_t next_query_time()
{
    uint64_t z = check_secret + 0x9e3779b97f4a7c15ull * ++check_counter;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (int32_t)(uint32_t)(z ^ (z >> 31));
}

static void send_datagram(const BitWriter &w, uint32_t address, uint16_t port)
{
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    sendto(udp_socket, w.data, (size_t)bit_writer_size(w), 0, (const sockaddr *)&to, sizeof to);
}

// Whether a sent check still counts against its address: sent within
// MASTER_CHECK_REPEAT_MS, or still awaiting its reply.
static int check_counts(const PendingCheck &c, int64_t now_ms)
{
    const int64_t age = now_ms - c.sentMs;
    return c.port != 0 && (age < MASTER_CHECK_REPEAT_MS || (!c.answered && age <= MASTER_CHECK_TIMEOUT_MS));
}

// The check of the address's that sent[k] names, if it still counts.
static const PendingCheck *counted_check(const CheckAddress &a, int k, int64_t now_ms)
{
    if (a.sent[k] < 0)
        return nullptr;
    const PendingCheck &c = pending_checks[a.sent[k]];
    return c.address == a.address && check_counts(c, now_ms) ? &c : nullptr;
}

static int counted_checks(const CheckAddress &a, int64_t now_ms)
{
    int n = 0;
    for (int k = 0; k < MASTER_CHECKS_PER_ADDRESS; ++k)
        n += counted_check(a, k, now_ms) != nullptr;
    return n;
}

// The round's entry of the address. A new address takes a free entry, else
// the one of an address with nothing waiting whose checks stop counting
// first, else the one of the address that sent the most heartbeats (more
// than one) since its last check; nullptr when there is none to take.
static CheckAddress *check_address_entry(uint32_t address, int64_t now_ms)
{
    CheckAddress *free_entry = nullptr, *idle = nullptr, *busiest = nullptr;
    for (CheckAddress &a : check_addresses) {
        if (a.waitingCount == 0 && now_ms > a.busyUntilMs) {
            if (free_entry == nullptr)
                free_entry = &a;
        } else if (a.address == address) {
            return &a;
        } else if (a.waitingCount == 0) {
            if (idle == nullptr || a.busyUntilMs < idle->busyUntilMs)
                idle = &a;
        } else if (a.beats > 1 && (busiest == nullptr || a.beats > busiest->beats)) {
            busiest = &a;
        }
    }
    CheckAddress *room = free_entry != nullptr ? free_entry : idle != nullptr ? idle : busiest;
    if (room != nullptr)
        clear_check_address(*room, address);
    return room;
}

// A heartbeat: its port waits for its check in the round of its address,
// unless that port was sent a check within MASTER_CHECK_REPEAT_MS that is not
// answered yet.
static void take_heartbeat(uint32_t address, uint16_t port, int64_t now_ms)
{
    if (port == 0)
        return;
    CheckAddress *a = check_address_entry(address, now_ms);
    if (a == nullptr)
        return;
    a->beats += a->beats < INT32_MAX;
    for (int k = 0; k < MASTER_CHECKS_PER_ADDRESS; ++k) {
        const PendingCheck *c = counted_check(*a, k, now_ms);
        if (c != nullptr && c->port == port && !c->answered && now_ms - c->sentMs < MASTER_CHECK_REPEAT_MS)
            return;
    }
    for (int i = 0; i < a->waitingCount; ++i)
        if (a->waiting[i] == port)
            return;
    if (a->waitingCount < MASTER_WAITING_PER_ADDRESS)
        a->waiting[a->waitingCount++] = port;
}

// Sends the check of the address's oldest waiting port.
static void send_check(CheckAddress &a, int64_t now_ms)
{
    int place = -1;
    for (int i = 0; i < MASTER_CHECK_CAPACITY && place < 0; ++i)
        if (!check_counts(pending_checks[i], now_ms))
            place = i;
    if (place < 0)
        return;  // cannot happen: far fewer checks count at once than the table holds
    const uint16_t port = a.waiting[0];
    a.waitingCount -= 1;
    memmove(a.waiting, a.waiting + 1, sizeof a.waiting[0] * (size_t)a.waitingCount);
    a.beats = 0;
    // The new check goes where one that no longer counts was named (the
    // place it reuses may be named there too: that name goes).
    int k_free = -1;
    for (int k = 0; k < MASTER_CHECKS_PER_ADDRESS; ++k) {
        if (a.sent[k] == place)
            a.sent[k] = -1;
        if (k_free < 0 && counted_check(a, k, now_ms) == nullptr)
            k_free = k;
    }
    a.sent[k_free] = (int16_t)place;
    a.busyUntilMs = now_ms + MASTER_CHECK_TIMEOUT_MS;
    PendingCheck &c = pending_checks[place];
    c = PendingCheck{a.address, port, next_query_time(), now_ms, 0};
    BitWriter w;
    bit_writer_init(w, reply, sizeof reply);
    net_write_bytes(w, net_magic, 1, 4);
    if (write_info_query(w, InfoQuery{protocol_version, c.queryTime}))
        send_datagram(w, a.address, port);
}

// Hands out the checks of the second round the table of addresses, from
// where the last one went: the next address with a port waiting that is
// under its MASTER_CHECKS_PER_ADDRESS gets one, so every such address is
// checked once before any is checked again.
static void send_checks(int64_t now_ms)
{
    while (!second_count_full(checks_sent, now_ms, MASTER_CHECKS_PER_SECOND)) {
        int next = -1;
        for (int k = 0; k < MASTER_CHECK_ADDRESS_CAPACITY && next < 0; ++k) {
            const int i = (check_turn + k) % MASTER_CHECK_ADDRESS_CAPACITY;
            const CheckAddress &a = check_addresses[i];
            if (a.waitingCount > 0 && counted_checks(a, now_ms) < MASTER_CHECKS_PER_ADDRESS)
                next = i;
        }
        if (next < 0)
            return;
        check_turn = (next + 1) % MASTER_CHECK_ADDRESS_CAPACITY;
        second_count_take(checks_sent, now_ms, MASTER_CHECKS_PER_SECOND);
        send_check(check_addresses[next], now_ms);
    }
}

// An InfoReply: lists its sender when it answers a check from that address
// and port with the check's queryTime.
static void take_info_reply(uint32_t address, uint16_t port, int length, int64_t now_ms)
{
    BitReader r;
    bit_reader_init(r, datagram, length);
    r.position = 5;
    InfoReply m;
    memset(&m, 0, sizeof m);
    if (!read_info_reply(r, m))
        return;
    for (PendingCheck &c : pending_checks) {
        if (c.port == 0 || c.port != port || c.address != address || c.answered || m.queryTime != c.queryTime ||
            now_ms - c.sentMs > MASTER_CHECK_TIMEOUT_MS)
            continue;
        c.answered = 1;
        record_verified(address, port, now_ms);
        return;
    }
}

// The reply count of the address in this second: its own entry near its
// place, else a free one there (an entry counting this second for another
// address is never taken); nullptr when there is none.
static QueryCount *query_count_entry(uint32_t address, int64_t second)
{
    static_assert((MASTER_QUERY_TABLE_SIZE & (MASTER_QUERY_TABLE_SIZE - 1)) == 0, "a power of two");
    const uint64_t mixed = ((uint64_t)address ^ (check_secret >> 32)) * (check_secret | 1u);
    const uint32_t home = (uint32_t)(mixed >> 40);
    QueryCount *free_entry = nullptr;
    for (int k = 0; k < MASTER_QUERY_PROBES; ++k) {
        QueryCount &q = query_counts[(home + (uint32_t)k) & (MASTER_QUERY_TABLE_SIZE - 1)];
        const int counting = q.second == second && q.count > 0;
        if (counting && q.address == address)
            return &q;
        if (!counting && free_entry == nullptr)
            free_entry = &q;
    }
    if (free_entry != nullptr)
        *free_entry = QueryCount{address, second, 0};
    return free_entry;
}

// Whether a list query from the address may be answered at now_ms.
static int list_query_allowed(uint32_t address, int64_t now_ms)
{
    QueryCount *q = query_count_entry(address, now_ms / 1000);
    if (q == nullptr || q->count >= MASTER_QUERIES_PER_ADDRESS)
        return 0;
    if (!second_count_take(replies_sent, now_ms, MASTER_REPLIES_PER_SECOND))
        return 0;
    q->count += 1;
    return 1;
}

static void answer_list_query(uint32_t address, uint16_t port)
{
    list_reply.count = listed_server_count;
    for (int i = 0; i < listed_server_count; ++i)
        list_reply.entries[i] = NetAddress{listed_servers[i].address, listed_servers[i].port};
    BitWriter w;
    bit_writer_init(w, reply, sizeof reply);
    net_write_bytes(w, net_magic, 1, 4);
    if (write_master_list_reply(w, list_reply))
        send_datagram(w, address, port);
}

static void udp_pass(int64_t now_ms)
{
    for (int budget = 0; budget < 4096; ++budget) {
        sockaddr_in from;
        socklen_t size = sizeof from;
        ssize_t n = recvfrom(udp_socket, datagram, sizeof datagram, 0, (sockaddr *)&from, &size);
        if (n < 0)
            break;
        if (n < 5 || memcmp(datagram, net_magic, 4) != 0)
            continue;
        const uint32_t address = ntohl(from.sin_addr.s_addr);
        const uint16_t port = ntohs(from.sin_port);
        if (datagram[4] == MSG_MASTER_HEARTBEAT)
            take_heartbeat(address, port, now_ms);
        else if (datagram[4] == MSG_INFO_REPLY)
            take_info_reply(address, port, (int)n, now_ms);
        else if (datagram[4] == MSG_MASTER_LIST && list_query_allowed(address, now_ms))
            answer_list_query(address, port);
    }
}

static void forget_silent(int64_t now_ms)
{
    for (int i = 0; i < listed_server_count;) {
        if (now_ms - listed_servers[i].lastHeartbeatMs > service_config.forgetAfterMs)
            listed_servers[i] = listed_servers[--listed_server_count];
        else
            ++i;
    }
}

int master_service_poll(int64_t now_ms, int wait_ms)
{
    if (web_socket < 0 || udp_socket < 0)
        return 0;
    pollfd fds[2 + MASTER_WEB_CONNECTION_CAPACITY];
    int count = 0;
    fds[count++] = pollfd{web_socket, POLLIN, 0};
    fds[count++] = pollfd{udp_socket, POLLIN, 0};
    for (int i = 0; i < web_connection_count; ++i)
        fds[count++] = pollfd{web_connections[i].fd, POLLIN, 0};
    const int ready = poll(fds, (nfds_t)count, wait_ms < 0 ? 0 : wait_ms);
    web_pass(now_ms);
    udp_pass(now_ms);
    send_checks(now_ms);
    forget_silent(now_ms);
    return ready < 0 ? 0 : ready;
}
