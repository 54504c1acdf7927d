#include "tools/masterlist/master_service.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/bit_stream.h"
#include "net/messages.h"
#include "net/udp.h"

ListedServer listed_servers[MASTER_SERVER_CAPACITY];
int32_t listed_server_count = 0;

struct WebConnection {
    int fd;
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

int64_t master_clock_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int set_non_blocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

static int bound_port(int fd) {
    sockaddr_in a;
    socklen_t size = sizeof a;
    if (fd < 0 || getsockname(fd, (sockaddr *)&a, &size) != 0) return 0;
    return ntohs(a.sin_port);
}

static int open_socket(int type, uint32_t address, int port) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    int yes = 1;
    if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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

int master_service_open(const MasterServiceConfig &config) {
    master_service_close();
    service_config = config;
    web_socket = open_socket(SOCK_STREAM, config.bindAddress, config.webPort);
    udp_socket = web_socket < 0 ? -1 : open_socket(SOCK_DGRAM, config.bindAddress, config.udpPort);
    if (udp_socket < 0) {
        master_service_close();
        return 0;
    }
    listed_server_count = 0;
    return 1;
}

void master_service_close() {
    for (int i = 0; i < web_connection_count; ++i) close(web_connections[i].fd);
    web_connection_count = 0;
    if (web_socket >= 0) close(web_socket);
    if (udp_socket >= 0) close(udp_socket);
    web_socket = udp_socket = -1;
}

int master_service_web_port() { return bound_port(web_socket); }
int master_service_udp_port() { return bound_port(udp_socket); }

int master_answer_body(char *out, int size, uint32_t address, int port) {
    char dotted[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = htonl(address);
    if (!inet_ntop(AF_INET, &a, dotted, sizeof dotted)) return 0;
    // tab, a number, tab, address, tab, port, tab, then eight texts each
    // followed by a tab (not used by the game).
    int n = snprintf(out, (size_t)size, "\t%d\t%s\t%d\trinkmaster\t%d\t-\t-\t-\t-\t-\t-\t", listed_server_count,
                     dotted, port, listed_server_count);
    return n > 0 && n < size ? n : 0;
}

// ---- web side --------------------------------------------------------------------------

static void drop_web_connection(int i) {
    close(web_connections[i].fd);
    web_connections[i] = web_connections[--web_connection_count];
}

static void answer_web_request(WebConnection &c) {
    static const char wanted[] = "GET /orbanzel/serverinfo.php ";
    char response[512];
    int length;
    if (strncmp(c.request, wanted, sizeof wanted - 1) == 0) {
        uint32_t announced = service_config.announcedAddress;
        if (announced == 0) {
            sockaddr_in local;
            socklen_t size = sizeof local;
            if (getsockname(c.fd, (sockaddr *)&local, &size) == 0) announced = ntohl(local.sin_addr.s_addr);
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
    if (length > 0 && length < (int)sizeof response) send(c.fd, response, (size_t)length, MSG_NOSIGNAL);
}

static void web_pass(int64_t now_ms) {
    while (web_connection_count < MASTER_WEB_CONNECTION_CAPACITY) {
        int fd = accept(web_socket, nullptr, nullptr);
        if (fd < 0) break;
        if (!set_non_blocking(fd)) {
            close(fd);
            continue;
        }
        WebConnection &c = web_connections[web_connection_count++];
        c.fd = fd;
        c.received = 0;
        c.openedMs = now_ms;
        c.request[0] = 0;
    }
    for (int i = 0; i < web_connection_count;) {
        WebConnection &c = web_connections[i];
        ssize_t got = recv(c.fd, c.request + c.received, (size_t)(MASTER_WEB_REQUEST_SIZE - 1 - c.received), 0);
        if (got > 0) {
            c.received += (int32_t)got;
            c.request[c.received] = 0;
        }
        int complete = strstr(c.request, "\r\n\r\n") != nullptr || c.received >= MASTER_WEB_REQUEST_SIZE - 1;
        if (complete) {
            answer_web_request(c);
            drop_web_connection(i);
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                   now_ms - c.openedMs > MASTER_WEB_REQUEST_TIMEOUT_MS) {
            drop_web_connection(i);
        } else {
            ++i;
        }
    }
}

// ---- list side ------------------------------------------------------------------------

static void record_heartbeat(uint32_t address, uint16_t port, int64_t now_ms) {
    if (port == 0) return;
    for (int i = 0; i < listed_server_count; ++i)
        if (listed_servers[i].address == address && listed_servers[i].port == port) {
            listed_servers[i].lastHeartbeatMs = now_ms;
            return;
        }
    if (listed_server_count >= MASTER_SERVER_CAPACITY) return;
    listed_servers[listed_server_count++] = ListedServer{address, port, now_ms};
}

static void answer_list_query(const sockaddr_in &to) {
    list_reply.count = listed_server_count;
    for (int i = 0; i < listed_server_count; ++i)
        list_reply.entries[i] = NetAddress{listed_servers[i].address, listed_servers[i].port};
    BitWriter w;
    bit_writer_init(w, reply, sizeof reply);
    net_write_bytes(w, net_magic, 1, 4);
    if (!write_master_list_reply(w, list_reply)) return;
    sendto(udp_socket, reply, (size_t)bit_writer_size(w), 0, (const sockaddr *)&to, sizeof to);
}

static void udp_pass(int64_t now_ms) {
    for (int budget = 0; budget < 4096; ++budget) {
        sockaddr_in from;
        socklen_t size = sizeof from;
        ssize_t n = recvfrom(udp_socket, datagram, sizeof datagram, 0, (sockaddr *)&from, &size);
        if (n < 0) break;
        if (n < 5 || memcmp(datagram, net_magic, 4) != 0) continue;
        if (datagram[4] == MSG_MASTER_HEARTBEAT)
            record_heartbeat(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), now_ms);
        else if (datagram[4] == MSG_MASTER_LIST)
            answer_list_query(from);
    }
}

static void forget_silent(int64_t now_ms) {
    for (int i = 0; i < listed_server_count;) {
        if (now_ms - listed_servers[i].lastHeartbeatMs > service_config.forgetAfterMs)
            listed_servers[i] = listed_servers[--listed_server_count];
        else
            ++i;
    }
}

void master_service_poll(int64_t now_ms, int wait_ms) {
    if (web_socket < 0 || udp_socket < 0) return;
    pollfd fds[2 + MASTER_WEB_CONNECTION_CAPACITY];
    int count = 0;
    fds[count++] = pollfd{web_socket, POLLIN, 0};
    fds[count++] = pollfd{udp_socket, POLLIN, 0};
    for (int i = 0; i < web_connection_count; ++i) fds[count++] = pollfd{web_connections[i].fd, POLLIN, 0};
    poll(fds, (nfds_t)count, wait_ms < 0 ? 0 : wait_ms);
    web_pass(now_ms);
    udp_pass(now_ms);
    forget_silent(now_ms);
}
