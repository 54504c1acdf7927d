/*
 * Turns a HOST[:PORT] text into an IPv4 address and port, asks the server there for its InfoReply
 * over UDP, and prints the answer as plain text or JSON. A caller parses first, then resolves the
 * host, then queries, then formats; addresses stay in host order between these steps. The
 * millisecond stamp sent as queryTime ties the exchange together: a reply counts only if it echoes
 * a stamp we sent, and the same stamp gives the round trip. Packets go through the net layer's
 * shared buffers and sender fields, so queries must run one after another.
 */
#include "tools/query/query.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/port_text.h"
#include "net/udp.h"
#include "sim/rules/match.h"

namespace {

constexpr int32_t SENT_TIMES_CAPACITY = 16;  // QUERY_WAIT_MS / QUERY_RESEND_MS sends at most, and room

// Cutting the count to 32 bits makes it wrap after about 49.7 days. Callers therefore compare
// times only by unsigned difference, which stays right across a wrap.
uint32_t now_ms()
{
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char *mode_label(int32_t mode)
{
    // The mode comes from the network, so its range is checked before it indexes the label table.
    return mode >= 0 && mode < GAME_MODE_COUNT ? game_mode_labels[mode] : "unknown";
}

void dotted(char *out, int size, uint32_t address)
{
    in_addr a;
    a.s_addr = htonl(address);
    if (inet_ntop(AF_INET, &a, out, (socklen_t)size) == nullptr)
        out[0] = 0;
}

// The server's name within its field, with anything that could break a line
// or a quoted text shown as '?'.
void clean_server_name(char *out, const InfoReply &reply)
{
    int n = 0;
    for (; n < NET_NAME_SIZE - 1 && reply.serverName[n] != 0; n++) {
        char c = reply.serverName[n];
        // Where char is signed, bytes from 0x80 up are negative and caught by the first test;
        // where it is unsigned, the second one catches them.
        out[n] = (c < 0x20 || c > 0x7e || c == '"' || c == '\\') ? '?' : c;
    }
    out[n] = 0;
}

}  // namespace

bool parse_query_target(const char *text, QueryTarget &target)
{
    const char *colon = std::strrchr(text, ':');
    size_t host_length = colon ? (size_t)(colon - text) : std::strlen(text);
    if (host_length == 0 || host_length >= (size_t)QUERY_HOST_SIZE)
        return false;
    // The target is filled in before the port is checked, so its contents count only when true is
    // returned.
    std::memcpy(target.host, text, host_length);
    target.host[host_length] = 0;
    target.port = QUERY_DEFAULT_PORT;
    if (colon == nullptr)
        return true;
    int32_t port = port_from_text(colon + 1);
    if (port == 0)
        return false;
    target.port = port;
    return true;
}

bool resolve_query_host(const char *host, uint32_t &address)
{
    in_addr parsed;
    // A dotted address is taken as it is, without asking the resolver.
    if (inet_pton(AF_INET, host, &parsed) == 1) {
        address = ntohl(parsed.s_addr);
        return true;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    bool ok = false;
    for (addrinfo *a = found; a != nullptr && !ok; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        address = ntohl(((const sockaddr_in *)a->ai_addr)->sin_addr.s_addr);
        ok = true;
    }
    freeaddrinfo(found);
    return ok;
}

bool query_server(uint32_t address, uint16_t port, uint32_t wait_ms, QueryAnswer &answer)
{
    if (!net_open_client())
        return false;
    int32_t sent_times[SENT_TIMES_CAPACITY];
    int32_t sent_count = 0;
    const uint32_t start = now_ms();
    // Starting one resend period back makes the first pass send at once; unsigned arithmetic keeps
    // this right even when start is smaller than the period.
    uint32_t last_send = start - QUERY_RESEND_MS;
    bool answered = false;
    for (uint32_t now = start; !answered && now - start < wait_ms; now = now_ms()) {
        if (now - last_send >= QUERY_RESEND_MS) {
            last_send = now;
            int32_t stamp = (int32_t)now;
            // With a wait_ms long enough for more than 16 sends, the oldest stamps are
            // overwritten, and replies to those queries no longer match.
            sent_times[sent_count % SENT_TIMES_CAPACITY] = stamp;
            sent_count++;
            net_begin_packet();
            write_info_query(net_packet, InfoQuery{protocol_version, stamp});
            net_send(address, port);
        }
        // Empties the socket on each pass; a negative length ends the loop, while an empty
        // datagram is only skipped.
        for (int length = net_receive(); length >= 0 && !answered; length = net_receive()) {
            int32_t kind = -1;
            if (length == 0 || net_sender_address != address || net_sender_port != port ||
                !read_message_kind(net_datagram, kind) || kind != MSG_INFO_REPLY)
                continue;
            InfoReply reply;
            std::memset(&reply, 0, sizeof reply);
            if (!read_info_reply(net_datagram, reply))
                continue;
            // Only the entries written so far may be compared, as the rest of sent_times is
            // uninitialised: after 3 sends, kept is 3.
            int32_t kept = sent_count < SENT_TIMES_CAPACITY ? sent_count : SENT_TIMES_CAPACITY;
            for (int32_t i = 0; i < kept && !answered; i++) {
                if (sent_times[i] != reply.queryTime)
                    continue;
                answered = true;
                answer.address = address;
                answer.port = port;
                // Measured from the query this reply echoes, not from the latest send: stamp 5000
                // answered at 5042 gives 42 ms, even if another query went out at 5040.
                answer.roundTripMs = now_ms() - (uint32_t)reply.queryTime;
                answer.reply = reply;
                answer.reply.serverName[NET_NAME_SIZE - 1] = 0;
            }
        }
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    net_close();
    return answered;
}

int format_query_line(char *out, int size, const QueryAnswer &answer)
{
    char address[INET_ADDRSTRLEN];
    dotted(address, sizeof address, answer.address);
    char name[NET_NAME_SIZE];
    clean_server_name(name, answer.reply);
    const InfoReply &r = answer.reply;
    // As with snprintf, the result is the length the whole text needs, so a value of size or more
    // means it was cut.
    return std::snprintf(out, (size_t)size, "%s:%d name \"%s\" players %d team %d mode %s version %d rtt %u ms",
                         address, answer.port, name, r.playerCount, r.teamSize, mode_label(r.gameMode), r.version,
                         answer.roundTripMs);
}

int format_query_json(char *out, int size, const QueryAnswer &answer)
{
    char address[INET_ADDRSTRLEN];
    dotted(address, sizeof address, answer.address);
    // Every byte outside printable ASCII, and '"' and '\\', as \u00XX.
    char name[NET_NAME_SIZE * 6 + 1];
    int n = 0;
    for (int i = 0; i < NET_NAME_SIZE - 1 && answer.reply.serverName[i] != 0; i++) {
        unsigned char c = (unsigned char)answer.reply.serverName[i];
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\')
            n += std::snprintf(name + n, sizeof name - (size_t)n, "\\u%04x", c);
        else
            name[n++] = (char)c;
    }
    name[n] = 0;
    const InfoReply &r = answer.reply;
    return std::snprintf(out, (size_t)size,
                         "{\"address\":\"%s\",\"port\":%d,\"name\":\"%s\",\"players\":%d,\"teamSize\":%d,"
                         "\"mode\":\"%s\",\"version\":%d,\"rttMs\":%u}",
                         address, answer.port, name, r.playerCount, r.teamSize, mode_label(r.gameMode), r.version,
                         answer.roundTripMs);
}
