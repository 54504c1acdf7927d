// Finding servers on the join screen: the master list, the local network's
// broadcast addresses and typed addresses are queried in turn with InfoQuery;
// the replies fill the server list.
#pragma once

#include <cstdint>

#include "net/messages.h"

constexpr int QUERY_ADDRESS_CAPACITY = 9216;
constexpr int SERVER_LIST_CAPACITY = 8192;
constexpr int LAN_ADDRESS_MAX = 16;        // local addresses taken from the host name
constexpr int DISCOVERY_PASS_PAUSE = 10;   // steps between two passes over the list
constexpr int32_t DISCOVERY_STEP_MS = 10;  // a step needs the clock to advance by more than this

struct ServerEntry {
    uint32_t address;  // host order
    uint16_t port;
    int32_t version;
    char serverName[NET_NAME_SIZE];
    int32_t playerCount;
    int32_t pingMs;
    int32_t gameMode;
    int32_t teamSize;
    int32_t heardMs;  // clock of its last reply
};

// Addresses to query; the first lan_entry_count came from the local network.
extern NetAddress query_addresses[QUERY_ADDRESS_CAPACITY];
extern int32_t query_address_count;
extern int32_t lan_entry_count;

extern ServerEntry server_list[SERVER_LIST_CAPACITY];
extern int32_t server_count;

// Counts every server added to or removed from the list (never reset), so a
// screen can tell that the list changed since it last looked.
extern int32_t server_list_changes;
// A listed server still asked (its address, or its network's broadcast
// address, is in the query list) that has not answered for this long leaves
// the list. One no longer asked (a typed address the master list replaced)
// stays, as it was last heard.
constexpr int32_t SERVER_FORGET_MS = 5000;

extern int32_t master_list_received;
extern int32_t discovery_position;   // cycle position: 0 .. count + 9
extern int32_t discovery_step_time;  // clock of the last step

// Empties both lists and the cycle (the join screen opens).
void discovery_reset();
// Appends one address; 0 when the list is full.
int query_address_add(uint32_t address, uint16_t port);
// Each local IPv4 address of this host with its last octet set to 255, on
// `port`; lan_entry_count becomes the list's count. Returns the number added.
int add_lan_addresses(int port);
// The same from a given list of local addresses (host order, at most 16 used).
int add_lan_addresses_from(const uint32_t *addresses, int count, int port);
// A dotted IPv4 address typed by the player; 0 when it does not parse.
int add_typed_address(const char *text, int port);

// A MasterList query to the master list when its address is known.
void send_master_query();
// One step of the query cycle at millisecond clock `now_ms`.
void discovery_step(int32_t now_ms);
// Removes the servers that stopped answering (above); returns how many left.
int discovery_forget_silent(int32_t now_ms);
// Counts every listed server as heard at now_ms (the queries paused, for a game).
void discovery_heard_all(int32_t now_ms);
// The list index of the server at address and port, or -1.
int server_list_find(uint32_t address, uint16_t port);
// Handles every waiting InfoReply and MasterList reply.
void discovery_receive(int32_t now_ms);
// Handles the datagram in net_datagram from net_sender_address / net_sender_port
// (what discovery_receive does with each one).
void discovery_handle_datagram(int32_t now_ms);
