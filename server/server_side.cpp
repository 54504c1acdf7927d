// Server side of a game: connections, budgets, receive and send passes, chat
// commands, kicks and bans.
#include "server/server_side.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/host_role.h"
#include "common/math_constants.h"
#include "common/settings.h"
#include "lobby/master_web.h"
#include "net/udp.h"
#include "server/prediction_source.h"
#include "server/reply_limit.h"
#include "sim/ai/ai.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"

ServerRun server_run_state;
ServerGame server_game_state;
ServerMatch server_match_state;

// Each record as it starts, for the resets.
static const ServerRun fresh_run{};
static const ServerGame fresh_game{};
static const ServerMatch fresh_match{};

// ---- table operations ---------------------------------------------------------

int connection_find(uint32_t address, uint16_t port)
{
    for (int i = 0; i < connection_count; ++i) {
        if (connections[i].address == address && connections[i].port == port)
            return i;
    }
    return -1;
}

int connection_add(uint32_t address, uint16_t port, int slot)
{
    if (connection_count < 0 || connection_count >= MAX_CONNECTIONS)
        return -1;
    int index = connection_count;
    Connection &c = connections[index];
    std::memset(&c, 0, sizeof c);
    c.address = address;
    c.port = port;
    c.slot = slot;
    c.matchNumberSeen = -1;
    connection_begin_match(c);
    c.chatCredit = CHAT_CREDIT_LIMIT;
    c.inputTick = -1;
    c.numberOffset = (int32_t)(BODY_HISTORY_SIZE * (1 + system_random64() % (NUMBER_OFFSET_STEPS - 1)));
    c.proofTick = -1;
    c.adminTryTick = server_clock_ticks;
    connection_count = index + 1;
    return index;
}

static_assert((int64_t)BODY_HISTORY_SIZE * NUMBER_OFFSET_STEPS <= (int64_t)1 << 30, "offsets stay within 31 bits");

int32_t snapshot_number_for(const Connection &c, int32_t number)
{
    if (number == -1)
        return -1;
    return (int32_t)(((uint32_t)number + (uint32_t)c.numberOffset) & 0x7fffffffu);
}

int32_t snapshot_number_from(const Connection &c, int32_t acknowledged)
{
    if (acknowledged == -1)
        return -1;
    return (int32_t)(((uint32_t)acknowledged - (uint32_t)c.numberOffset) & 0x7fffffffu);
}

void connection_heard(Connection &c, int32_t length)
{
    if (c.proven || length <= 0)
        return;
    const int64_t credit = (int64_t)c.unprovenCredit + (int64_t)length * UNPROVEN_SEND_FACTOR;
    c.unprovenCredit = credit > INT32_MAX ? INT32_MAX : (int32_t)credit;
}

// Whether the server's snapshot `number` was sent to the unproven connection.
static bool was_probe(const Connection &c, int32_t number)
{
    return c.firstProbe != -1 && number != -1 && number >= c.firstProbe && number <= c.lastProbe;
}

static bool valid_slot(int slot) { return slot >= 0 && slot < MAX_PLAYER_SLOTS; }

// Copies at most size - 1 characters and terminates.
static void copy_cut(char *out, int size, const char *text)
{
    size_t n = strnlen(text, (size_t)size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

void connection_remove(int index)
{
    if (index < 0 || index >= connection_count)
        return;
    int slot = connections[index].slot;
    if (valid_slot(slot))
        slot_leave(slot);
    connection_count -= 1;
    if (index != connection_count)
        connections[index] = connections[connection_count];
}

int connections_from_address(uint32_t address)
{
    int n = 0;
    for (int i = 0; i < connection_count; ++i)
        if (connections[i].address == address)
            ++n;
    return n;
}

bool ban_contains(uint32_t address)
{
    for (int i = 0; i < ban_count; ++i) {
        if (ban_list[i] == address)
            return true;
    }
    return false;
}

bool ban_add(uint32_t address)
{
    if (ban_contains(address))
        return true;
    if (ban_count < 0 || ban_count >= MAX_BANS)
        return false;
    ban_list[ban_count++] = address;
    return true;
}

void ban_clear() { ban_count = 0; }

int count_slots_in_use()
{
    int n = 0;
    for (int i = 0; i < MAX_PLAYER_SLOTS; ++i) {
        // AI players take no place of a person
        if (player_slots[i].inUse && !ai_players[i].active)
            ++n;
    }
    return n;
}

void kick_connection(int index)
{
    if (index < 0 || index >= connection_count)
        return;
    ban_add(connections[index].address);
    connections[index].silentTicks = KICK_SILENT_TICKS;
}

void connection_begin_match(Connection &c)
{
    c.eventAck = 0;
    c.snapshotAck = -1;
    c.firstProbe = -1;  // the numbers start again
    c.lastProbe = -1;
}

void server_match_reset()
{
    for (int i = 0; i < connection_count; ++i)
        connection_begin_match(connections[i]);
    server_match_state = fresh_match;
    server_match_state.matchSeen = match_number;
}

void server_forget_connections()
{
    server_game_state = fresh_game;
    server_match_reset();
}

void server_clear()
{
    server_forget_connections();
    server_run_state = fresh_run;
}

// A reset anywhere (host keys, "/resetgame", the end of a game, the first
// player on an empty server) shows as a new match number.
static void server_follow_match()
{
    if (match_number != server_match_state.matchSeen)
        server_match_reset();
}

// ---- command fields ---------------------------------------------------------

void store_received_command(PlayerSlot &slot, const ControlInput &r) { command_store_checked(slot.command, r.command); }

// ---- budgets and heartbeat ------------------------------------------------------

void server_refresh_budgets()
{
    if ((tick_counter & HEARTBEAT_INTERVAL_MASK) == 0 && master_address != 0) {
        send_master_heartbeat();
    }
    if (connection_count <= 0)
        return;
    int32_t total = settings.servermaxbytespersecond;
    if (total < 0)
        total = 0;
    int32_t budget = total / connection_count;
    int32_t per_tick = budget / 100;
    for (int i = 0; i < connection_count; ++i) {
        Connection &c = connections[i];
        c.byteBudget = budget;
        // Debt stays within [-per_tick, debt]; both ends fit in 32 bits.
        int64_t debt = (int64_t)c.sendDebt - per_tick;
        if (debt < -(int64_t)per_tick)
            debt = -(int64_t)per_tick;
        c.sendDebt = (int32_t)debt;
    }
}

// ---- chat -------------------------------------------------------------------

bool chat_credit_take(Connection &c)
{
    if (c.chatCredit < CHAT_TICKS_PER_LINE)
        return false;
    c.chatCredit -= CHAT_TICKS_PER_LINE;
    return true;
}

static void chat_credit_refill(Connection &c)
{
    if (c.chatCredit < CHAT_CREDIT_LIMIT)
        c.chatCredit += 1;
}

static_assert((ADMIN_GUESS_TABLE_SIZE & (ADMIN_GUESS_TABLE_SIZE - 1)) == 0, "the table size is a power of two");

static bool admin_window_running(const AdminGuesses &g)
{
    return g.wrong > 0 && server_clock_ticks - g.windowStart < ADMIN_LOCK_TICKS;
}

// The address's place in the table: its hash under a key drawn once per run,
// so nobody outside can pick addresses that share a place.
static uint32_t admin_guess_home(uint32_t address)
{
    static const uint64_t key = system_random64() | 1u;
    const uint64_t mixed = ((uint64_t)address ^ (key >> 32)) * key;
    return (uint32_t)(mixed >> 40) & (ADMIN_GUESS_TABLE_SIZE - 1);
}

// The address's running entry; else, with `take`, the first entry from its
// place on whose window is over (made the address's, with no count); else
// nullptr. Running entries of other addresses are never taken.
static AdminGuesses *admin_guess_entry(uint32_t address, bool take)
{
    const uint32_t home = admin_guess_home(address);
    AdminGuesses *free_entry = nullptr;
    for (uint32_t k = 0; k < (uint32_t)ADMIN_GUESS_TABLE_SIZE; ++k) {
        AdminGuesses &g = admin_guesses[(home + k) & (ADMIN_GUESS_TABLE_SIZE - 1)];
        const bool running = admin_window_running(g);
        if (running && g.address == address)
            return &g;
        if (!running && free_entry == nullptr)
            free_entry = &g;
        if (g.wrong == 0 && g.address == 0)
            break;  // never used: the address is not further on
    }
    if (!take || free_entry == nullptr)
        return nullptr;
    free_entry->address = address;
    free_entry->windowStart = server_clock_ticks;
    free_entry->wrong = 0;
    return free_entry;
}

bool admin_address_allowed(uint32_t address)
{
    const AdminGuesses *g = admin_guess_entry(address, false);
    if (g != nullptr)
        return g->wrong <= ADMIN_WRONG_PER_ADDRESS;
    // No count: not slowed, unless the table has no room to count it.
    for (const AdminGuesses &e : admin_guesses)
        if (!admin_window_running(e))
            return true;
    return false;
}

void admin_address_wrong(uint32_t address)
{
    AdminGuesses *g = admin_guess_entry(address, true);
    if (g != nullptr && g->wrong <= ADMIN_WRONG_PER_ADDRESS)
        g->wrong += 1;
}

// Whether a "/admin " line from the connection is let through now, and if so
// its try is taken.
static bool admin_try_take(Connection *c, uint32_t address)
{
    if (c != nullptr && !admin_address_allowed(address)) {
        if (server_clock_ticks - c->adminTryTick < ADMIN_SLOW_TICKS)
            return false;
        c->adminTryTick = server_clock_ticks;
    }
    return true;
}

// The connection of a slot's player (nullptr for a slot without one).
static Connection *connection_of_slot(int slot)
{
    for (int i = 0; i < connection_count; ++i)
        if (connections[i].slot == slot)
            return &connections[i];
    return nullptr;
}

static bool starts_with(const char *line, const char *prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// ---- chat commands ------------------------------------------------------------
// Each command gets the sender's slot and the line's text behind its prefix.

// "/admin PASSWORD". A line that comes too soon from a slowed address is not
// an attempt. Attempts stop counting at the limit, so the counter cannot
// wrap. The password is compared only within the limit; its text is never
// shown or kept anywhere.
static void command_admin(int slot, const char *password)
{
    PlayerSlot &p = player_slots[slot];
    Connection *c = connection_of_slot(slot);
    const uint32_t address = c != nullptr ? c->address : 0;
    if (p.adminAttempts >= ADMIN_ATTEMPT_LIMIT || !admin_try_take(c, address))
        return;
    p.adminAttempts += 1;
    if (p.adminAttempts >= ADMIN_ATTEMPT_LIMIT)
        return;
    if (std::strcmp(password, settings.serverpassword) != 0) {
        admin_address_wrong(address);
    } else {
        p.admin = 1;
        char reply[PLAYER_NAME_SIZE + 8];
        std::memcpy(reply, p.name, PLAYER_NAME_SIZE);
        reply[PLAYER_NAME_SIZE - 1] = 0;
        std::strcat(reply, " admin");
        log_text_event(-1, reply);
    }
}

static void command_start_game(int, const char *) { start_game(); }

// "/servername NAME": the name starts behind the one character (a space)
// after the command; none leaves the name empty.
static void command_server_name(int, const char *rest)
{
    char name[NET_NAME_SIZE];
    name[0] = 0;
    if (std::strlen(rest) > 1)
        copy_cut(name, NET_NAME_SIZE, rest + 1);
    std::memset(host_role.serverName, 0, sizeof host_role.serverName);
    std::memcpy(host_role.serverName, name, std::strlen(name));
    char reply[64];
    std::strcpy(reply, "servername:");
    std::strcat(reply, name);
    log_text_event(-1, reply);
}

static void command_reset_game(int, const char *) { match_reset(host_rules_side()); }

// "/kick NAME": the last connection whose player has the name.
static void command_kick(int, const char *target)
{
    int found = -1;
    for (int i = 0; i < connection_count; ++i) {
        int s = connections[i].slot;
        if (!valid_slot(s))
            continue;
        char name[PLAYER_NAME_SIZE];
        std::memcpy(name, player_slots[s].name, PLAYER_NAME_SIZE);
        name[PLAYER_NAME_SIZE - 1] = 0;
        if (std::strcmp(name, target) == 0)
            found = i;
    }
    if (found != -1)
        kick_connection(found);
}

static void command_clear_kick(int, const char *) { ban_clear(); }

// "/bots N": the number of AI players kept on the ice, 0 to two full teams.
static void command_bots(int, const char *text)
{
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end == text || n < 0)
        return;
    if (n > 2 * team_max_active)
        n = 2 * team_max_active;
    ai_bots_wanted = (int32_t)n;
    char reply[32];
    std::snprintf(reply, sizeof reply, "bots:%ld", n);
    log_text_event(-1, reply);
}

struct ChatCommand {
    const char *prefix;  // the line starts with it
    bool adminOnly;      // others' lines with the prefix do nothing
    void (*run)(int slot, const char *rest);
};

// A line runs the first command whose prefix it starts with.
static const ChatCommand chat_commands[] = {
    {"/admin ", false, command_admin},
    {"/startgame", true, command_start_game},
    {"/servername", true, command_server_name},
    {"/resetgame", true, command_reset_game},
    {"/kick ", true, command_kick},
    {"/clearkick", true, command_clear_kick},
    {"/bots", true, command_bots},
};

void server_handle_chat(int slot, const char *text)
{
    if (!valid_slot(slot) || text == nullptr)
        return;
    char line[CHAT_LINE_SIZE];
    copy_cut(line, CHAT_LINE_SIZE, text);
    if (line[0] != '/') {
        log_text_event(slot, line);
        return;
    }
    for (const ChatCommand &command : chat_commands) {
        if (!starts_with(line, command.prefix))
            continue;
        if (!command.adminOnly || player_slots[slot].admin)
            command.run(slot, line + std::strlen(command.prefix));
        return;
    }
}

// ---- receive pass -------------------------------------------------------------

static void send_info_reply(uint32_t address, uint16_t port, int32_t query_time)
{
    InfoReply reply;
    std::memset(&reply, 0, sizeof reply);
    reply.version = protocol_version;
    reply.queryTime = query_time;
    reply.playerCount = server_slots_in_use;
    reply.gameMode = game_mode;
    reply.teamSize = team_max_active;
    copy_cut(reply.serverName, NET_NAME_SIZE, host_role.serverName);
    net_begin_packet();
    write_info_reply(net_packet, reply);
    net_send(address, port);
}

static void append_to_name(char *out, int out_size, const char *name, const char *tail)
{
    char cut[PLAYER_NAME_SIZE];
    std::memcpy(cut, name, PLAYER_NAME_SIZE);
    cut[PLAYER_NAME_SIZE - 1] = 0;
    std::snprintf(out, (size_t)out_size, "%s%s", cut, tail);
}

static void admit_join(uint32_t address, uint16_t port, const JoinRequest &join, int32_t length)
{
    int existing = connection_find(address, port);
    if (existing != -1) {
        connections[existing].silentTicks = 0;
        connection_heard(connections[existing], length);
        return;
    }
    if (server_slots_in_use >= host_role.playerLimit || connection_count >= MAX_CONNECTIONS)
        return;
    if (server_clients_per_address > 0 && connections_from_address(address) >= server_clients_per_address)
        return;
    int slot = find_free_slot();
    if (!valid_slot(slot))
        return;
    // A reused slot must not keep the last player's name, goals or buttons.
    PlayerSlot &p = claim_slot(slot);
    std::memcpy(p.name, join.playerName, PLAYER_NAME_SIZE);
    p.name[PLAYER_NAME_SIZE - 1] = 0;
    server_slots_in_use += 1;
    log_slot_event(slot);
    char line[PLAYER_NAME_SIZE + 8];
    append_to_name(line, (int)sizeof line, p.name, " Joined");
    log_text_event(-1, line);
    int index = connection_add(address, port, slot);
    if (index != -1)
        connection_heard(connections[index], length);
}

bool chat_line_is_new(Connection &c, int32_t sequence)
{
    if (sequence < 0) {
        c.chatBehindRepeats = 0;
        return false;
    }
    sequence &= 7;
    const int32_t ahead = (sequence - c.chatSequence) & 7;
    if (ahead == 0) {
        c.chatBehindRepeats = 0;
        return false;
    }
    if (ahead > CHAT_AHEAD_LIMIT) {
        // Behind: a datagram that came late or twice carries a line already
        // run. A client that really is that far ahead repeats it every input.
        if (c.chatBehindRepeats > 0 && c.chatBehindSequence == sequence) {
            c.chatBehindRepeats += 1;
        } else {
            c.chatBehindSequence = sequence;
            c.chatBehindRepeats = 1;
        }
        if (c.chatBehindRepeats < CHAT_BEHIND_REPEATS)
            return false;
    }
    c.chatBehindRepeats = 0;
    c.chatSequence = sequence;
    return true;
}

static void take_control_input(int index, BitReader &r)
{
    Connection &c = connections[index];
    if (!valid_slot(c.slot))
        return;
    PlayerSlot &p = player_slots[c.slot];
    // Fields a cut datagram does not reach keep their present values.
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    m.matchNumber = c.matchNumberSeen;
    m.command = p.command;
    m.snapshotAck = c.snapshotAck;
    m.eventAck = c.eventAck;
    m.hasChat = 0;
    m.chatComplete = 0;
    read_control_input(r, m);
    const int32_t predicted_tick = prediction_input_tick(c, r);
    connection_heard(c, r.length);
    c.silentTicks = 0;
    c.matchNumberSeen = m.matchNumber;
    const Command running = p.command;
    store_received_command(p, m);
    if (predicted_tick >= 0)
        prediction_queue_command(c, p, running, predicted_tick);
    c.snapshotAck = m.snapshotAck;
    // One acknowledgement a tick is weighed, so guessing a number takes long.
    if (!c.proven && c.proofTick != server_clock_ticks) {
        c.proofTick = server_clock_ticks;
        if (was_probe(c, snapshot_number_from(c, c.snapshotAck)))
            c.proven = 1;
    }
    c.eventAck = m.eventAck & 0xffff;
    // A line counts only when it arrived whole; a cut one waits for the resend.
    // Over the cap the line is dropped although its number was taken.
    if (chat_line_is_new(c, m.hasChat && m.chatComplete ? m.chatSequence : -1) && chat_credit_take(c)) {
        m.chatText[CHAT_LINE_SIZE - 1] = 0;
        server_handle_chat(c.slot, m.chatText);
    }
}

void server_handle_datagram(uint32_t address, uint16_t port, BitReader &r)
{
    if (ban_contains(address))
        return;
    int32_t kind = -1;
    if (!read_message_kind(r, kind))
        return;
    switch (kind) {
    case MSG_INFO_QUERY: {
        InfoQuery query;
        std::memset(&query, 0, sizeof query);
        read_info_query(r, query);
        // Forged senders must not turn the server into an amplifier.
        if (reply_limit_take(server_run_state.replyLimits, address, tick_counter))
            send_info_reply(address, port, query.queryTime);
        break;
    }
    case MSG_JOIN_REQUEST: {
        JoinRequest join;
        std::memset(&join, 0, sizeof join);
        join.version = -1;
        read_join_request(r, join);
        if (join.version != protocol_version)
            return;
        admit_join(address, port, join, r.length);
        prediction_note_join(address, port, r);
        break;
    }
    case MSG_CONTROL_INPUT: {
        int index = connection_find(address, port);
        if (index != -1)
            take_control_input(index, r);
        break;
    }
    case MSG_LEAVE: {
        int index = connection_find(address, port);
        if (index != -1)
            connections[index].silentTicks = LEAVE_SILENT_TICKS;
        break;
    }
    default:
        break;
    }
}

void server_receive()
{
    server_follow_match();
    server_slots_in_use = count_slots_in_use();
    server_clock_ticks += 1;
    for (int i = 0; i < connection_count; ++i) {
        if (connections[i].silentTicks < LEAVE_SILENT_TICKS)
            connections[i].silentTicks += 1;
        chat_credit_refill(connections[i]);
    }
    for (int i = 0; i < connection_count;) {
        if (connections[i].silentTicks >= CONNECTION_TIMEOUT_TICKS) {
            connection_remove(i);  // the moved record is examined next
        } else {
            ++i;
        }
    }
    // A bounded number a tick, so a flood cannot starve the tick; a datagram
    // without the magic is skipped rather than ending the pass, so garbage
    // cannot hold back the players' input behind it.
    int32_t left = SERVER_DATAGRAMS_PER_TICK;
    while (net_receive_within(left))
        server_handle_datagram(net_sender_address, net_sender_port, net_datagram);
}

// ---- send pass ------------------------------------------------------------------

BodyHistory server_body_history;
static SnapshotWorld snapshot_world;
static SnapshotEvents snapshot_events;

void send_master_heartbeat()
{
    if (master_address == 0)
        return;
    net_begin_packet();
    write_master_heartbeat(net_packet);
    net_send(master_address, master_port);
}

int32_t choose_baseline(int32_t current, int32_t ack)
{
    if (ack == -1)
        return -1;
    int64_t behind = (int64_t)current - (int64_t)ack;
    if (behind < 0 || behind >= BASELINE_WINDOW)
        return -1;
    return ack;
}

void server_send()
{
    server_follow_match();
    server_snapshot_number = server_snapshot_number < INT32_MAX ? server_snapshot_number + 1 : 0;
    int32_t number = server_snapshot_number;
    NetBody *entry = server_body_history.entries[number & (BODY_HISTORY_SIZE - 1)];
    for (int b = 0; b < MAX_BODIES; ++b)
        net_body_from_world(entry[b], bodies[b]);
    for (int k = 0; k < NET_SKELETON_COUNT; ++k) {
        net_skeleton_from_world(snapshot_world.skeletons[k], skeletons[k]);
    }
    std::memcpy(snapshot_world.bodies, entry, sizeof snapshot_world.bodies);
    snapshot_world.snapshotNumber = number;

    SnapshotHeader header;
    std::memset(&header, 0, sizeof header);
    snapshot_header_from_match(header);

    for (int i = 0; i < connection_count; ++i) {
        Connection &c = connections[i];
        if (c.sendDebt >= 1)
            continue;
        int32_t quiet_limit = c.matchNumberSeen == -1 ? JOIN_NOTICE_TICKS : SEND_SILENCE_TICKS;
        if (c.silentTicks >= quiet_limit)
            continue;
        net_begin_packet();
        const int snapshot = c.matchNumberSeen == match_number;
        if (snapshot) {
            header.chatEcho = c.chatSequence;
            header.yourSlot = c.slot;
            snapshot_world.snapshotNumber = snapshot_number_for(c, number);
            snapshot_world.baselineNumber =
                snapshot_number_for(c, choose_baseline(number, snapshot_number_from(c, c.snapshotAck)));
            build_event_window(snapshot_events, c.eventAck);
            write_snapshot(net_packet, header, snapshot_world, server_body_history, snapshot_events);
            prediction_append_block(net_packet, c);
        } else {
            MatchNotice notice;
            notice.matchNumber = match_number;
            write_match_notice(net_packet, notice);
        }
        if (!c.proven) {
            if (net_packet.length > c.unprovenCredit)
                continue;  // it has not shown yet that it receives
            c.unprovenCredit -= net_packet.length;
            if (snapshot) {
                if (c.firstProbe == -1)
                    c.firstProbe = number;
                c.lastProbe = number;
            }
        }
        int64_t debt = (int64_t)c.sendDebt + net_packet.length;
        c.sendDebt = debt > INT32_MAX ? INT32_MAX : (int32_t)debt;
        net_send(c.address, c.port);
    }
}
