/*
 * Finds game servers by asking a table of addresses in turn and keeping a list of those that
 * answer. The table holds LAN broadcast addresses first, then typed ones and those a master list
 * brings. discovery_step sends at most one info query per interval and asks the master until its
 * list has arrived, while discovery_receive takes the replies and adds or refreshes list entries.
 * Addresses are in host byte order, and times are wrapping millisecond counts compared by unsigned
 * subtraction.
 */
#include "lobby/discovery.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lobby/master_web.h"
#include "net/udp.h"

NetAddress query_addresses[QUERY_ADDRESS_CAPACITY];
int32_t query_address_count = 0;
// The first lan_entry_count entries of query_addresses are the broadcast ones; they survive a
// master reply, which replaces everything after them.
int32_t lan_entry_count = 0;
ServerEntry server_list[SERVER_LIST_CAPACITY];
int32_t server_count = 0;
int32_t master_list_received = 0;
int32_t server_list_changes = 0;
int32_t discovery_position = 0;
int32_t discovery_step_time = 0;

static MasterListReply received_list;

void discovery_reset()
{
    query_address_count = 0;
    lan_entry_count = 0;
    server_count = 0;
    master_list_received = 0;
    discovery_position = 0;
    discovery_step_time = 0;
}

int query_address_add(uint32_t address, uint16_t port)
{
    if (query_address_count >= QUERY_ADDRESS_CAPACITY)
        return 0;
    query_addresses[query_address_count++] = NetAddress{address, port};
    return 1;
}

int add_lan_addresses_from(const uint32_t *addresses, int count, int port)
{
    int added = 0;
    for (int i = 0; i < count && i < LAN_ADDRESS_MAX; ++i)
        added += query_address_add(addresses[i] | 0xffu, (uint16_t)port);
    lan_entry_count = query_address_count;
    return added;
}

int add_lan_addresses(int port)
{
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        return 0;
    // A truncated host name may come back without a terminator.
    name[sizeof name - 1] = 0;
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from returning each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return 0;
    uint32_t local[LAN_ADDRESS_MAX];
    int count = 0;
    for (addrinfo *a = found; a != nullptr && count < LAN_ADDRESS_MAX; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        local[count++] = ntohl(((const sockaddr_in *)a->ai_addr)->sin_addr.s_addr);
    }
    freeaddrinfo(found);
    return add_lan_addresses_from(local, count, port);
}

int add_typed_address(const char *text, int port)
{
    in_addr parsed;
    if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1)
        return 0;
    return query_address_add(ntohl(parsed.s_addr), (uint16_t)port);
}

void send_master_query()
{
    if (master_address == 0)
        return;
    net_begin_packet();
    write_master_query(net_packet);
    net_send(master_address, master_port);
}

void discovery_step(int32_t now_ms)
{
    int32_t elapsed = (int32_t)((uint32_t)now_ms - (uint32_t)discovery_step_time);
    if (elapsed <= DISCOVERY_STEP_MS)
        return;
    discovery_step_time = now_ms;
    if (query_address_count > 0) {
        if (discovery_position < query_address_count) {
            const NetAddress &to = query_addresses[discovery_position];
            net_begin_packet();
            write_info_query(net_packet, InfoQuery{protocol_version, now_ms});
            net_send(to.address, to.port);
        }
        // The position runs on past the last address, so each pass ends with DISCOVERY_PASS_PAUSE
        // steps that send no info query.
        discovery_position += 1;
        // At or past: a list cut back by a master reply must not leave the
        // position stranded beyond the pass.
        if (discovery_position >= query_address_count + DISCOVERY_PASS_PAUSE)
            discovery_position = 0;
    }
    if (!master_list_received)
        send_master_query();
}

int server_list_find(uint32_t address, uint16_t port)
{
    for (int i = 0; i < server_count; ++i)
        if (server_list[i].address == address && server_list[i].port == port)
            return i;
    return -1;
}

static bool still_asked(const ServerEntry &e)
{
    for (int i = 0; i < query_address_count; ++i) {
        const NetAddress &q = query_addresses[i];
        if (q.port != e.port)
            continue;
        if (q.address == e.address || (i < lan_entry_count && q.address == (e.address | 0xffu)))
            return true;
    }
    return false;
}

// Drops servers that are silent although still queried; silence from one no longer asked proves
// nothing, so it stays. Compacts in place and keeps the order, since kept never passes i.
int discovery_forget_silent(int32_t now_ms)
{
    int kept = 0;
    for (int i = 0; i < server_count; ++i) {
        const ServerEntry &e = server_list[i];
        const int32_t silent = (int32_t)((uint32_t)now_ms - (uint32_t)e.heardMs);
        if (silent >= SERVER_FORGET_MS && still_asked(e))
            continue;
        server_list[kept++] = e;
    }
    const int removed = server_count - kept;
    server_count = kept;
    server_list_changes += removed;
    return removed;
}

// Restarts every server's silence count, so none is forgotten until a further SERVER_FORGET_MS has
// passed.
void discovery_heard_all(int32_t now_ms)
{
    for (int i = 0; i < server_count; ++i)
        server_list[i].heardMs = now_ms;
}

static void handle_info_reply(int32_t now_ms)
{
    int found = server_list_find(net_sender_address, net_sender_port);
    InfoReply m;
    memset(&m, 0, sizeof m);
    if (found >= 0) {
        const ServerEntry &e = server_list[found];
        m.version = e.version;
        m.playerCount = e.playerCount;
        m.gameMode = e.gameMode;
        m.teamSize = e.teamSize;
        // Stands in for a query time the read leaves unset, so that the old ping comes out again:
        // at 5000 with a ping of 40 this gives 4960, and 5000 - 4960 is 40.
        m.queryTime = (int32_t)((uint32_t)now_ms - (uint32_t)e.pingMs);
    } else {
        m.queryTime = now_ms;
    }
    read_info_reply(net_datagram, m);
    int32_t ping = (int32_t)((uint32_t)now_ms - (uint32_t)m.queryTime);
    if (found < 0) {
        if (server_count >= SERVER_LIST_CAPACITY)
            return;
        found = server_count++;
        server_list_changes++;
        ServerEntry &e = server_list[found];
        memset(&e, 0, sizeof e);
        e.address = net_sender_address;
        e.port = net_sender_port;
        memcpy(e.serverName, m.serverName, NET_NAME_SIZE);
        e.serverName[NET_NAME_SIZE - 1] = 0;
    }
    ServerEntry &e = server_list[found];
    e.version = m.version;
    e.pingMs = ping;
    e.playerCount = m.playerCount;
    e.gameMode = m.gameMode;
    e.teamSize = m.teamSize;
    e.heardMs = now_ms;
}

static void handle_master_list()
{
    if (master_address == 0 || net_sender_address != master_address)
        return;
    // Cuts the table back to the LAN entries, so a repeated reply replaces the earlier list
    // instead of adding to it.
    query_address_count = lan_entry_count;
    master_list_received = 1;
    read_master_list_reply(net_datagram, received_list);
    for (int i = 0; i < received_list.count; ++i)
        query_address_add(received_list.entries[i].address, received_list.entries[i].port);
}

void discovery_handle_datagram(int32_t now_ms)
{
    int32_t kind = -1;
    if (!read_message_kind(net_datagram, kind))
        return;
    if (kind == MSG_INFO_REPLY)
        handle_info_reply(now_ms);
    else if (kind == MSG_MASTER_LIST)
        handle_master_list();
}

void discovery_receive(int32_t now_ms)
{
    int32_t left = CLIENT_DATAGRAMS_PER_PASS;
    while (net_receive_within(left))
        discovery_handle_datagram(now_ms);
}
