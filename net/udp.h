// The game's one UDP socket: non-blocking IPv4, with one outgoing packet under
// construction and the last received datagram.
//
// Every datagram of the game begins with the four bytes "Skar". Addresses and
// ports are in host byte order at this interface.
#pragma once

#include <cstdint>

#include "net/bit_stream.h"

constexpr int NET_PACKET_SIZE = 65536;
constexpr uint32_t NET_LOOPBACK_ADDRESS = 0x7f000001u;  // 127.0.0.1
extern const uint8_t net_magic[4];                      // "Skar"

// Socket library start and stop (nothing to do on POSIX systems; kept so both
// programs start and stop the network at one place).
int net_startup();
void net_shutdown();

// The outgoing packet (net_begin_packet .. net_send) and the incoming datagram
// (valid until the next net_receive; read position just behind the magic).
extern BitWriter net_packet;
extern BitReader net_datagram;
extern uint32_t net_sender_address;
extern uint16_t net_sender_port;
extern int32_t net_socket_open;

// Test programs send only to this machine: while net_loopback_only is set,
// net_send sends nothing to an address outside 127.0.0.0/8 (it counts the
// datagram in net_refused_sends instead) and net_open_server binds the
// loopback interface alone. The test programs' main sets it; the games and
// tools leave it clear.
extern int32_t net_loopback_only;
extern int32_t net_refused_sends;
constexpr int net_address_is_loopback(uint32_t address) { return (address >> 24) == 127u; }

// Binds every local interface on `port` (0: a port the system picks; only the
// loopback interface under net_loopback_only). On failure the socket stays
// closed, one line goes to stderr and 0 is returned.
int net_open_server(int port);
// Receive queue asked for on the server socket (a small datagram takes about
// 1 KB of it in the kernel, so this holds several ticks of a heavy flood).
constexpr int SERVER_RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;
// Unbound (the system picks the port at the first send); broadcast allowed.
int net_open_client();
void net_close();
// The bound local port, 0 when closed.
int net_local_port();

// Length of the next waiting datagram, or 0 or less when there is none. A
// datagram shorter than 4 bytes or without the magic is consumed and reported
// as 0.
int net_receive();
// A receive pass of a bounded number of datagrams: the next waiting datagram
// with the magic among at most `left` more (counted down; a datagram without
// the magic is skipped and counts too, so junk neither ends the pass nor
// makes it endless). 1 when one lies in net_datagram; 0 when nothing waits
// (left becomes 0) or the bound is spent.
int net_receive_within(int32_t &left);
// Datagrams a joined client's tick or a join screen's frame handles at most.
constexpr int32_t CLIENT_DATAGRAMS_PER_PASS = 512;
// Takes one datagram exactly as net_receive takes it from the socket: copied
// into the incoming buffer (at most NET_PACKET_SIZE bytes), dropped (0) when it
// is shorter than 4 bytes or lacks the magic, otherwise the read position is
// set just behind the magic and the sender is recorded. Returns the length.
// Lets tests and fuzz targets feed datagrams without a socket.
int net_accept_datagram(const uint8_t *data, int length, uint32_t address, uint16_t port);
// Clears the outgoing packet and writes the magic.
void net_begin_packet();
// Closes a partly filled last byte and sends the packet. Errors are ignored;
// nothing happens while the socket is closed (or for a refused address, see
// net_loopback_only). Returns the bytes sent or 0.
int net_send(uint32_t address, uint16_t port);

// Whether the open socket may send to broadcast addresses.
bool net_broadcast_allowed();
