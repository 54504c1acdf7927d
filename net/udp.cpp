#include "net/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

const uint8_t net_magic[4] = {'S', 'k', 'a', 'r'};

static uint8_t packet_buffer[NET_PACKET_SIZE];
static uint8_t datagram_buffer[NET_PACKET_SIZE];
static int socket_handle = -1;

BitWriter net_packet = {packet_buffer, NET_PACKET_SIZE, 0, 0};
BitReader net_datagram = {datagram_buffer, 0, 0, 0};
uint32_t net_sender_address = 0;
uint16_t net_sender_port = 0;
int32_t net_socket_open = 0;
int32_t net_loopback_only = 0;
int32_t net_refused_sends = 0;

int net_startup() { return 1; }
void net_shutdown() {}

static int make_socket()
{
    net_close();
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(s);
        return -1;
    }
    return s;
}

int net_open_server(int port)
{
    if (port < 0 || port > 65535) {
        // A port from a settings file the 16-bit field cannot hold: binding
        // it would take some other port.
        fprintf(stderr, "network: %d is not a UDP port; running without network\n", port);
        return 0;
    }
    int s = make_socket();
    if (s < 0) {
        fprintf(stderr, "network: cannot create the UDP socket: %s\n", strerror(errno));
        return 0;
    }
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(net_loopback_only ? NET_LOOPBACK_ADDRESS : INADDR_ANY);
    local.sin_port = htons((uint16_t)port);
    if (bind(s, (const sockaddr *)&local, sizeof local) != 0) {
        fprintf(stderr, "network: cannot bind UDP port %d: %s; running without network\n", port, strerror(errno));
        close(s);
        return 0;
    }
    // Room for a few ticks of datagrams beyond the default, so a burst of
    // junk from strangers does not crowd the players' input out of the queue
    // between two receive passes. The forced size needs the privilege to
    // exceed the system's limit; without it the plain request gets what the
    // limit allows.
    int bytes = SERVER_RECEIVE_BUFFER_BYTES;
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    socket_handle = s;
    net_socket_open = 1;
    return 1;
}

int net_open_client()
{
    int s = make_socket();
    if (s < 0)
        return 0;
    // Local-network discovery sends to broadcast addresses.
    int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    socket_handle = s;
    net_socket_open = 1;
    return 1;
}

void net_close()
{
    if (socket_handle >= 0)
        close(socket_handle);
    socket_handle = -1;
    net_socket_open = 0;
}

int net_local_port()
{
    if (!net_socket_open)
        return 0;
    sockaddr_in local;
    socklen_t size = sizeof local;
    if (getsockname(socket_handle, (sockaddr *)&local, &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// The datagram already lies in datagram_buffer with n bytes.
static int accept_received(int n, uint32_t address, uint16_t port)
{
    bit_reader_init(net_datagram, datagram_buffer, 0);
    if (n < 4 || memcmp(datagram_buffer, net_magic, 4) != 0)
        return 0;
    bit_reader_init(net_datagram, datagram_buffer, n);
    net_datagram.position = 4;
    net_sender_address = address;
    net_sender_port = port;
    return n;
}

int net_receive()
{
    if (!net_socket_open)
        return 0;
    sockaddr_in from;
    socklen_t size = sizeof from;
    ssize_t n = recvfrom(socket_handle, datagram_buffer, sizeof datagram_buffer, 0, (sockaddr *)&from, &size);
    if (n <= 0)
        return (int)n;
    return accept_received((int)n, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
}

int net_receive_within(int32_t &left)
{
    while (left > 0 && net_socket_open) {
        --left;
        int length = net_receive();
        if (length > 0)
            return 1;
        if (length < 0)
            break;  // nothing waiting
    }
    left = 0;
    return 0;
}

int net_accept_datagram(const uint8_t *data, int length, uint32_t address, uint16_t port)
{
    if (length < 0)
        length = 0;
    if (length > NET_PACKET_SIZE)
        length = NET_PACKET_SIZE;
    if (length > 0 && data != datagram_buffer)
        memmove(datagram_buffer, data, (size_t)length);
    return accept_received(length, address, port);
}

void net_begin_packet()
{
    bit_writer_init(net_packet, packet_buffer, NET_PACKET_SIZE);
    net_write_bytes(net_packet, net_magic, 1, 4);
}

int net_send(uint32_t address, uint16_t port)
{
    bit_writer_flush(net_packet);
    // Refused before anything else, so a refusal is counted whether or not
    // a socket is open.
    if (net_loopback_only && !net_address_is_loopback(address)) {
        ++net_refused_sends;
        return 0;
    }
    if (!net_socket_open)
        return 0;
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    ssize_t n = sendto(socket_handle, packet_buffer, (size_t)net_packet.length, 0, (const sockaddr *)&to, sizeof to);
    return n > 0 ? (int)n : 0;
}

bool net_broadcast_allowed()
{
    if (!net_socket_open)
        return false;
    int value = 0;
    socklen_t size = sizeof value;
    if (getsockopt(socket_handle, SOL_SOCKET, SO_BROADCAST, &value, &size) != 0)
        return false;
    return value != 0;
}
