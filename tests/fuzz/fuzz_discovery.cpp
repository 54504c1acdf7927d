// The join screen's side of discovery: InfoReply and MasterList replies from the
// master list and from two servers, steps of the query cycle, and the master
// list service's web answer. Checks that the lists stay within their tables,
// that replies from anyone but the master list never touch the query list, that
// the local-network entries survive every master reply, and that a web answer
// that does not parse changes nothing.
#include <cstring>

#include "lobby/discovery.h"
#include "lobby/master_web.h"
#include "net/udp.h"
#include "sim/rules/match.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint32_t MASTER = 0x7f000010u;
constexpr uint16_t MASTER_PORT = 27900;
constexpr uint32_t SERVER_ADDRESSES[2] = {0x7f000020u, 0x7f000021u};
constexpr uint16_t SERVER_PORT = 27585;
constexpr uint32_t LAN[2] = {0x7f010114u, 0x7f000005u};  // loopback networks: nothing leaves the machine

enum Tag { FROM_MASTER = 0, FROM_SERVER_A = 1, FROM_SERVER_B = 2, WEB_ANSWER = 3 };

void check_lists()
{
    FUZZ_CHECK(server_count >= 0 && server_count <= SERVER_LIST_CAPACITY);
    FUZZ_CHECK(query_address_count >= 0 && query_address_count <= QUERY_ADDRESS_CAPACITY);
    FUZZ_CHECK(lan_entry_count == 2 && query_address_count >= lan_entry_count);
    for (int i = 0; i < lan_entry_count; i++)
        FUZZ_CHECK(query_addresses[i].address == (LAN[i] | 0xffu) && query_addresses[i].port == SERVER_PORT);
    FUZZ_CHECK(discovery_position >= 0 && discovery_position < query_address_count + DISCOVERY_PASS_PAUSE);
    for (int i = 0; i < server_count; i++) {
        const ServerEntry &e = server_list[i];
        FUZZ_CHECK(fuzz_terminated(e.serverName, sizeof e.serverName));
        FUZZ_CHECK(e.gameMode >= 0 && e.gameMode < GAME_MODE_COUNT);
        for (int j = 0; j < i; j++)
            FUZZ_CHECK(server_list[j].address != e.address || server_list[j].port != e.port);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    net_close();            // nothing leaves the process: steps build packets but send nothing
    net_loopback_only = 1;  // were a socket open, nothing would leave this machine
    discovery_reset();
    add_lan_addresses_from(LAN, 2, SERVER_PORT);
    master_address = MASTER;
    master_port = MASTER_PORT;
    int32_t clock = 1000;

    FuzzCursor cursor{data, size, 0};
    FuzzRecord record;
    while (fuzz_next_record(cursor, record)) {
        clock += DISCOVERY_STEP_MS + 1 + (record.tag >> 2);
        const int tag = record.tag & 3;
        if (tag == WEB_ANSWER) {
            uint32_t address = 0x01020304u;
            uint16_t port = 4321;
            if (!parse_master_answer((const char *)record.data, record.length, address, port))
                FUZZ_CHECK(address == 0x01020304u && port == 4321);
            continue;
        }
        const uint32_t from = tag == FROM_MASTER ? MASTER : SERVER_ADDRESSES[tag - 1];
        const uint16_t from_port = tag == FROM_MASTER ? MASTER_PORT : SERVER_PORT;
        const int before = query_address_count;
        const int received_before = master_list_received;
        if (net_accept_datagram(record.data, record.length, from, from_port) > 0)
            discovery_handle_datagram(clock);
        if (tag != FROM_MASTER)
            FUZZ_CHECK(query_address_count == before && master_list_received == received_before);
        discovery_step(clock);
        check_lists();
    }
    return 0;
}
