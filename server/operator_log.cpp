/*
 * Writes timestamped text lines about players, bans, the server name and the match by comparing
 * the present state with a remembered copy. operator_log_start takes the first copy; each
 * operator_log_watch then logs the differences and ends by taking a new copy through
 * see_everything. The game code need not report these events itself, but changes that come and go
 * between two watches leave no line. All lines pass through operator_log_line, which drops them
 * while no stream is set.
 */
#include "server/operator_log.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "common/host_role.h"
#include "server/server_side.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"

std::FILE *operator_log_stream = nullptr;
// Counted when the match number changes after a finished game, not at the moment the game ends.
int32_t games_ended = 0;

namespace {

int64_t calendar_time() { return (int64_t)std::time(nullptr); }

const char *const team_labels[2] = {"Red", "Blue"};

// What the last watch saw of one player slot and its connection.
struct SlotSeen {
    int32_t inUse;
    int32_t admin;
    uint32_t address;  // 0 without a connection
    uint16_t port;
    // Kept because the connection is gone by the time leave_reason needs it.
    int32_t silentTicks;
    char name[PLAYER_NAME_SIZE];
};

SlotSeen slots_seen[MAX_PLAYER_SLOTS];
int32_t ban_count_seen;
char server_name_seen[SERVER_NAME_SIZE];
int32_t match_seen;
int32_t period_seen;
int32_t game_over_seen;
int32_t goal_count_seen;

// A quoted player name (at most PLAYER_NAME_SIZE - 1 characters).
struct QuotedName {
    char text[PLAYER_NAME_SIZE];
};

// Returns the text by value, so a caller can use .text of the temporary within the same logging
// statement.
QuotedName clean_name(const char *name)
{
    QuotedName q;
    operator_log_clean(q.text, PLAYER_NAME_SIZE, name, PLAYER_NAME_SIZE);
    return q;
}

// "A.B.C.D:PORT"
struct EndpointText {
    char text[24];
};

EndpointText endpoint_text(uint32_t address, uint16_t port)
{
    EndpointText e;
    in_addr a;
    // Addresses are held in host byte order, while inet_ntop expects network order.
    a.s_addr = htonl(address);
    char dotted[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    std::snprintf(e.text, sizeof e.text, "%s:%u", dotted, (unsigned)port);
    return e;
}

int connection_of_slot(int slot)
{
    for (int i = 0; i < connection_count; i++)
        if (connections[i].slot == slot)
            return i;
    return -1;
}

// A slot without a connection is remembered with address 0, which the join and leave lines read as
// a computer player.
void see_slot(int slot)
{
    const PlayerSlot &p = player_slots[slot];
    SlotSeen &seen = slots_seen[slot];
    seen.inUse = p.inUse;
    seen.admin = p.admin;
    std::memcpy(seen.name, p.name, PLAYER_NAME_SIZE);
    seen.name[PLAYER_NAME_SIZE - 1] = 0;
    int c = connection_of_slot(slot);
    seen.address = c == -1 ? 0 : connections[c].address;
    seen.port = c == -1 ? 0 : connections[c].port;
    seen.silentTicks = c == -1 ? 0 : connections[c].silentTicks;
}

void see_everything()
{
    for (int s = 0; s < MAX_PLAYER_SLOTS; s++)
        see_slot(s);
    ban_count_seen = ban_count;
    std::memcpy(server_name_seen, host_role.serverName, SERVER_NAME_SIZE);
    match_seen = match_number;
    period_seen = period;
    game_over_seen = game_over;
    goal_count_seen = goal_count;
}

// Why a connection that the last watch saw is gone: a Leave sets its silence
// to LEAVE_SILENT_TICKS, a kick to KICK_SILENT_TICKS with its address banned;
// anything else ran out of time.
const char *leave_reason(const SlotSeen &seen)
{
    if (seen.silentTicks >= LEAVE_SILENT_TICKS)
        return "left";
    if (seen.silentTicks >= KICK_SILENT_TICKS && ban_contains(seen.address))
        return "kicked";
    return "timed out";
}

// A slot without a connection is a computer player, which has no address.
void log_leave(const SlotSeen &seen)
{
    QuotedName name = clean_name(seen.name);
    if (seen.address == 0)
        operator_log_line("leave \"%s\" (computer player)", name.text);
    else
        operator_log_line("leave \"%s\" from %s (%s)", name.text, endpoint_text(seen.address, seen.port).text,
                          leave_reason(seen));
}

void log_join(int slot, uint32_t address, uint16_t port)
{
    QuotedName name = clean_name(player_slots[slot].name);
    if (address == 0)
        operator_log_line("join \"%s\" (computer player)", name.text);
    else
        operator_log_line("join \"%s\" from %s", name.text, endpoint_text(address, port).text);
}

// Works from the last watch's copy, so a departed player can still be named. If a slot passes from
// "Ann" to "Bob" between two watches, it counts as replaced and gives a leave for Ann, then a join
// for Bob.
void watch_players()
{
    for (int s = 0; s < MAX_PLAYER_SLOTS; s++) {
        const SlotSeen &seen = slots_seen[s];
        const PlayerSlot &p = player_slots[s];
        int c = connection_of_slot(s);
        uint32_t address = c == -1 ? 0 : connections[c].address;
        uint16_t port = c == -1 ? 0 : connections[c].port;
        // A slot freed and taken again within one tick has another connection
        // (or none) or another name.
        bool replaced = seen.inUse && p.inUse &&
                        (address != seen.address || port != seen.port ||
                         std::strncmp(p.name, seen.name, PLAYER_NAME_SIZE - 1) != 0);
        if (seen.inUse && (!p.inUse || replaced))
            log_leave(seen);
        if (p.inUse && (!seen.inUse || replaced))
            log_join(s, address, port);
        // A replaced slot logs its admin again, since the new holder is someone else even if the
        // old one was admin too.
        if (p.inUse && p.admin && (!seen.admin || replaced || !seen.inUse))
            operator_log_line("admin \"%s\" logged in", clean_name(p.name).text);
    }
}

// Logs the entries added at the end of the list since the last watch: with 2 seen and 4 present,
// entries 2 and 3. A count that has dropped from 3 to 1 logs the clearing first, then entry 0 as a
// new ban.
void watch_bans()
{
    if (ban_count < ban_count_seen) {
        operator_log_line("bans cleared");
        ban_count_seen = 0;
    }
    for (int b = ban_count_seen; b < ban_count; b++) {
        // A kicked connection still in the table supplies the name and port, which the ban entry
        // lacks.
        for (int i = 0; i < connection_count; i++)
            if (connections[i].address == ban_list[b] && connections[i].silentTicks == KICK_SILENT_TICKS)
                operator_log_line("kick \"%s\" from %s", clean_name(player_slots[connections[i].slot].name).text,
                                  endpoint_text(connections[i].address, connections[i].port).text);
        in_addr a;
        a.s_addr = htonl(ban_list[b]);
        char dotted[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, dotted, sizeof dotted);
        operator_log_line("ban %s", dotted);
    }
}

void watch_server_name()
{
    if (std::memcmp(server_name_seen, host_role.serverName, SERVER_NAME_SIZE) == 0)
        return;
    char name[SERVER_NAME_SIZE];
    operator_log_clean(name, SERVER_NAME_SIZE, host_role.serverName, SERVER_NAME_SIZE);
    operator_log_line("servername \"%s\"", name);
}

// Returns null for an index outside the slots, which log_goal takes as no player. Otherwise the
// result points into the caller's buffer and lasts until that buffer is filled again.
const char *slot_name(int slot, QuotedName &buffer)
{
    if (slot < 0 || slot >= MAX_PLAYER_SLOTS)
        return nullptr;
    buffer = clean_name(player_slots[slot].name);
    return buffer.text;
}

void log_goal(const GoalLogEntry &goal)
{
    QuotedName name;
    char scorer[PLAYER_NAME_SIZE + 8] = "no scorer";
    if (const char *text = slot_name(goal.scorer, name))
        std::snprintf(scorer, sizeof scorer, "by \"%s\"", text);
    char assist[PLAYER_NAME_SIZE + 16] = "";
    // Reusing name is fine here because the scorer's text has already been copied into its own
    // array.
    if (const char *text = slot_name(goal.assist, name))
        std::snprintf(assist, sizeof assist, ", assist \"%s\"", text);
    // Masking with 1 keeps the index inside the two team labels.
    operator_log_line("goal %s %s%s, score Red %d Blue %d", team_labels[goal.team & 1], scorer, assist, score[0],
                      score[1]);
}

// Goals come before the period and game over lines, so a goal found in the same watch as the end
// of a period is printed ahead of it. A change of period from 1 to 2 logs "period 1 ended".
void watch_match()
{
    if (match_number != match_seen) {
        // Uses the remembered flag, because game_over may already describe the new match.
        if (game_over_seen)
            games_ended++;
        operator_log_line("game reset (match %d)", match_number);
        // Zeroing the remembered values lets the checks below treat the new match as unseen: a
        // period already at 1 logs "game started" in this same watch.
        period_seen = 0;
        game_over_seen = 0;
        goal_count_seen = 0;
    }
    // The capacity check keeps the index inside goal_log if the count runs past it.
    for (int g = goal_count_seen; g < goal_count && g < GOAL_LOG_CAPACITY; g++)
        log_goal(goal_log[g]);
    if (period != period_seen) {
        if (period_seen == 0)
            operator_log_line("game started");
        else
            operator_log_line("period %d ended, score Red %d Blue %d", period_seen, score[0], score[1]);
    }
    if (game_over && !game_over_seen)
        operator_log_line("game over, score Red %d Blue %d", score[0], score[1]);
}

}  // namespace

// A replaceable clock giving seconds since the Unix epoch; operator_log_line calls it for each
// line it writes.
int64_t (*operator_log_time_source)() = calendar_time;

// Reads at most limit bytes, so the text need not be terminated; size must be at least 1 for the
// terminator. Quotes, backslashes and bytes outside printable ASCII become '?', so a name cannot
// close its quotes or begin a new line: A"b turns into A?b. Bytes above 0x7f are caught whether
// char is signed (below 0x20) or unsigned (above 0x7e).
void operator_log_clean(char *out, int size, const char *text, int limit)
{
    int n = 0;
    for (int i = 0; i < limit && n < size - 1 && text[i] != 0; i++) {
        char c = text[i];
        out[n++] = (c < 0x20 || c > 0x7e || c == '"' || c == '\\') ? '?' : c;
    }
    out[n] = 0;
}

void operator_log_line(const char *format, ...)
{
    if (operator_log_stream == nullptr)
        return;
    std::time_t now = (std::time_t)operator_log_time_source();
    std::tm utc;
    gmtime_r(&now, &utc);
    char line[OPERATOR_LOG_LINE_SIZE];
    int n = (int)std::strftime(line, sizeof line, "%Y-%m-%dT%H:%M:%SZ ", &utc);
    va_list args;
    va_start(args, format);
    // The message gets what the time prefix leaves of the buffer, and a longer one is cut.
    std::vsnprintf(line + n, sizeof line - (size_t)n, format, args);
    va_end(args);
    std::fprintf(operator_log_stream, "%s\n", line);
    // Flushing after each line keeps the lines already written if the process is killed.
    std::fflush(operator_log_stream);
}

void operator_log_start(int32_t port)
{
    char name[SERVER_NAME_SIZE];
    operator_log_clean(name, SERVER_NAME_SIZE, host_role.serverName, SERVER_NAME_SIZE);
    char port_text[16];
    if (port > 0)
        std::snprintf(port_text, sizeof port_text, "%d", port);
    else
        std::snprintf(port_text, sizeof port_text, "none");
    operator_log_line("start port %s name \"%s\" team size %d players %d", port_text, name, team_max_active,
                      host_role.playerLimit);
    games_ended = 0;
    // Players, bans and goals present at the start become the baseline, so the first watch does
    // not report them as new.
    see_everything();
}

void operator_log_watch()
{
    watch_players();
    watch_bans();
    watch_server_name();
    watch_match();
    // Must stay last: refreshing the copy before a comparison would hide that comparison's
    // changes.
    see_everything();
}

// Writes the closing line but leaves the stream open.
void operator_log_stop() { operator_log_line("stopping, score Red %d Blue %d", score[0], score[1]); }
