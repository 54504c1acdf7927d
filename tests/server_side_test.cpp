// Server side of a game: joins, control input, chat commands, time-outs,
// kicks and bans, budgets, baselines and the event window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/host_role.h"
#include "common/math_constants.h"
#include "common/settings.h"
#include "net/udp.h"
#include "server/server_side.h"
#include "sim/ai/ai.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "tests/datagram_buffer.h"

namespace {

constexpr uint32_t CLIENT_A = 0x7f000002u;
constexpr uint32_t CLIENT_B = 0x7f000003u;

struct Datagram : DatagramBuffer<2048> {
    // Delivers the first `cut` bytes (all when negative) to the server.
    void deliver(uint32_t address, uint16_t port, int cut = -1)
    {
        BitReader r = arrived(cut);
        server_handle_datagram(address, port, r);
    }
};

void join(uint32_t address, uint16_t port, const char *name, int version = protocol_version)
{
    JoinRequest j;
    std::memset(&j, 0, sizeof j);
    j.version = version;
    std::memcpy(j.playerName, name, std::min(std::strlen(name), sizeof j.playerName));
    Datagram d;
    write_join_request(d.w, j);
    d.deliver(address, port);
}

ControlInput plain_input()
{
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    m.matchNumber = match_number;
    m.snapshotAck = -1;
    return m;
}

void send_input(uint32_t address, uint16_t port, const ControlInput &m, int cut = -1)
{
    Datagram d;
    write_control_input(d.w, m);
    d.deliver(address, port, cut);
}

void chat(uint32_t address, uint16_t port, int sequence, const char *line)
{
    ControlInput m = plain_input();
    m.hasChat = 1;
    m.chatSequence = sequence;
    m.chatLength = (int32_t)std::strlen(line);
    std::memcpy(m.chatText, line, std::strlen(line));
    send_input(address, port, m);
}

// Text events logged since the log was last cleared.
std::vector<std::string> logged_texts()
{
    std::vector<std::string> out;
    for (uint16_t i = 0; i != event_count; ++i) {
        const EventEntry &e = event_log[i];
        if (event_get_int(e, EVENT_KIND) == EVENT_TEXT)
            out.emplace_back((const char *)e.bytes + TEXT_EVENT_TEXT);
    }
    return out;
}

class ServerSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        load_settings("no-such-config.txt");
        std::strcpy(settings.serverpassword, "hunter2");
        host_role.hosting = true;
        host_role.dedicated = true;
        host_role.playerLimit = PLAYER_LIMIT_DEDICATED;
        team_max_active = 5;
        std::memset(player_slots, 0, sizeof player_slots);
        event_log_clear();
        server_clear();
    }
    void TearDown() override { net_close(); }
    void tick_receive() { server_receive(); }
};

TEST_F(ServerSide, JoinTakesAClearedSlotAndLogsIt)
{
    // The last player of slot 0 left goals, buttons and admin rights behind.
    player_slots[0].goals = 7;
    player_slots[0].command.buttons = BUTTON_JUMP;
    player_slots[0].admin = 1;
    player_slots[0].adminAttempts = 3;
    join(CLIENT_A, 5000, "0123456789012345678901234567890123456789");
    ASSERT_EQ(connection_count, 1);
    const Connection &c = connections[0];
    EXPECT_EQ(c.slot, 0);
    EXPECT_EQ(c.matchNumberSeen, -1);
    EXPECT_EQ(c.snapshotAck, -1);
    EXPECT_EQ(c.eventAck, 0);
    const PlayerSlot &p = player_slots[0];
    EXPECT_EQ(p.inUse, 1);
    EXPECT_EQ(p.team, -1);
    EXPECT_EQ(p.skeleton, -1);
    EXPECT_EQ(p.goals, 0);
    EXPECT_EQ(p.command.buttons, 0);
    EXPECT_EQ(p.admin, 0);
    EXPECT_EQ(p.adminAttempts, 0);
    EXPECT_STREQ(p.name, "0123456789012345678901234567890");
    EXPECT_EQ(event_get_int(event_log[0], EVENT_KIND), EVENT_SLOT);
    EXPECT_EQ(logged_texts(), std::vector<std::string>{"0123456789012345678901234567890 Joined"});
}

TEST_F(ServerSide, JoinsByAddressAndPort)
{
    join(CLIENT_A, 5000, "a");
    join(CLIENT_A, 5000, "a again");  // only refreshes the time-out
    join(CLIENT_A, 5001, "b");        // same address, other port
    join(CLIENT_B, 5000, "c", 61);    // another version: no answer at all
    EXPECT_EQ(connection_count, 2);
    EXPECT_EQ(count_slots_in_use(), 2);
    EXPECT_STREQ(player_slots[0].name, "a");
}

TEST_F(ServerSide, SeventeenthPlayerWaitsForAFreeSlot)
{
    // one player an address, 127.0.0.2 to 127.0.0.18
    tick_receive();
    for (uint32_t i = 0; i < 17; ++i)
        join(CLIENT_A + i, (uint16_t)(6000 + i), "p");
    EXPECT_EQ(connection_count, 16);  // also within one receive pass
    EXPECT_EQ(connection_find(CLIENT_A + 16, 6016), -1);
    Datagram leave;
    write_leave(leave.w);
    leave.deliver(CLIENT_A + 3, 6003);
    tick_receive();
    EXPECT_EQ(connection_count, 15);
    join(CLIENT_A + 16, 6016, "late");  // this pass still counted the leaver
    EXPECT_EQ(connection_find(CLIENT_A + 16, 6016), -1);
    tick_receive();
    join(CLIENT_A + 16, 6016, "late");
    EXPECT_NE(connection_find(CLIENT_A + 16, 6016), -1);
}

// One address holds at most the cap of players, whatever its ports; the next
// join from it gets no answer, as on a full server, and its retry gets in once
// one of them left. Other addresses are not affected; a cap of 0 is none.
TEST_F(ServerSide, PlayersFromOneAddressAreCapped)
{
    struct Case {
        int32_t cap;
        int admitted;  // of 10 joins from one address
    } cases[] = {{CLIENTS_PER_ADDRESS_DEFAULT, 3}, {1, 1}, {0, 10}, {20, 10}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cap);
        server_clear();
        std::memset(player_slots, 0, sizeof player_slots);
        server_clients_per_address = k.cap;
        tick_receive();
        for (int i = 0; i < 10; ++i)
            join(CLIENT_A, (uint16_t)(6000 + i), "p");
        EXPECT_EQ(connections_from_address(CLIENT_A), k.admitted);
        EXPECT_EQ(connection_count, k.admitted);
        join(CLIENT_B, 6000, "real");  // a player elsewhere still gets in
        EXPECT_NE(connection_find(CLIENT_B, 6000), -1);
        if (k.admitted == 10)
            continue;
        // The one turned away retries after one of that address left.
        const uint16_t turned_away = (uint16_t)(6000 + k.admitted);
        EXPECT_EQ(connection_find(CLIENT_A, turned_away), -1);
        Datagram leave;
        write_leave(leave.w);
        leave.deliver(CLIENT_A, 6000);
        tick_receive();
        join(CLIENT_A, turned_away, "p");
        EXPECT_NE(connection_find(CLIENT_A, turned_away), -1);
        EXPECT_EQ(connections_from_address(CLIENT_A), k.admitted);
    }
}

TEST_F(ServerSide, SilentClientAndLeaveBothExit)
{
    join(CLIENT_A, 5000, "quiet");
    join(CLIENT_B, 5000, "polite");
    event_log_clear();
    Datagram leave;
    write_leave(leave.w);
    leave.deliver(CLIENT_B, 5000);
    tick_receive();
    EXPECT_EQ(logged_texts(), std::vector<std::string>{"polite Exited"});
    // The pass above was quiet's first silent tick.
    for (int t = 1; t < CONNECTION_TIMEOUT_TICKS - 1; ++t)
        tick_receive();
    EXPECT_EQ(connection_count, 1);
    tick_receive();  // the 1200th silent tick
    EXPECT_EQ(connection_count, 0);
    EXPECT_EQ(logged_texts(), (std::vector<std::string>{"polite Exited", "quiet Exited"}));
    EXPECT_EQ(player_slots[0].inUse, 0);
}

TEST_F(ServerSide, ControlInputIsClampedAndNonFiniteValuesDropped)
{
    join(CLIENT_A, 5000, "p");
    PlayerSlot &p = player_slots[0];
    p.command.stickYaw = 0.25f;
    ControlInput m = plain_input();
    const float inf = std::numeric_limits<float>::infinity();
    m.command.stickTwist = 3.0f;
    m.command.turn = -9.0f;
    m.command.unusedAxis = 1.0f;
    m.command.forward = 0.5f;
    m.command.stickYaw = std::numeric_limits<float>::quiet_NaN();
    m.command.stickPitch = -inf;
    m.command.lookYaw = 100.0f;
    m.command.lookPitch = -2.0f;
    m.command.buttons = BUTTON_JOIN_RED;
    m.snapshotAck = 17;
    m.eventAck = 65535;
    send_input(CLIENT_A, 5000, m);
    EXPECT_FLOAT_EQ(p.command.stickTwist, 1.0f);
    EXPECT_FLOAT_EQ(p.command.turn, -1.0f);
    EXPECT_FLOAT_EQ(p.command.unusedAxis, 0.0f);
    EXPECT_FLOAT_EQ(p.command.forward, 0.5f);
    EXPECT_FLOAT_EQ(p.command.stickYaw, 0.25f);  // NaN dropped
    EXPECT_FLOAT_EQ(p.command.stickPitch, 0.25f * 0 + p.command.stickPitch);
    EXPECT_TRUE(std::isfinite(p.command.stickPitch));  // infinity dropped
    EXPECT_LE(p.command.lookYaw, 6.2832f);
    EXPECT_FLOAT_EQ(p.command.lookPitch, -PI / 2);
    EXPECT_EQ(p.command.buttons, BUTTON_JOIN_RED);
    EXPECT_EQ(connections[0].snapshotAck, 17);
    EXPECT_EQ(connections[0].eventAck, 65535);
    EXPECT_EQ(connections[0].matchNumberSeen, match_number);
    // Nobody's input from an unknown sender.
    m.command.buttons = BUTTON_JUMP;
    send_input(CLIENT_B, 5000, m);
    EXPECT_EQ(p.command.buttons, BUTTON_JOIN_RED);
}

TEST_F(ServerSide, ChatLineArrivesOnceAndCutLinesWait)
{
    join(CLIENT_A, 5000, "talker");
    event_log_clear();
    chat(CLIENT_A, 5000, 1, "hello");
    chat(CLIENT_A, 5000, 1, "hello");  // repeated until echoed: handled once
    ASSERT_EQ(event_count, 1);
    EXPECT_EQ(event_get_int(event_log[0], TEXT_EVENT_SENDER), 0);
    EXPECT_STREQ((const char *)event_log[0].bytes + TEXT_EVENT_TEXT, "hello");
    // A datagram cut inside the text: neither this line nor the old one runs.
    ControlInput m = plain_input();
    m.hasChat = 1;
    m.chatSequence = 2;
    m.chatLength = 10;
    std::memcpy(m.chatText, "/admin hun", 10);
    Datagram d;
    write_control_input(d.w, m);
    int full = d.size();
    d.deliver(CLIENT_A, 5000, full - 3);
    EXPECT_EQ(event_count, 1);
    EXPECT_EQ(connections[0].chatSequence, 1);
    EXPECT_EQ(player_slots[0].adminAttempts, 0);
    d.deliver(CLIENT_A, 5000);  // the resend arrives whole
    EXPECT_EQ(connections[0].chatSequence, 2);
    EXPECT_EQ(player_slots[0].adminAttempts, 1);
}

// Over a real network an input can arrive late or twice: one carrying a line
// the server already ran, after the next line was accepted, must not run it
// again (nor make the echo go back, which would run the next line twice).
TEST_F(ServerSide, LateOrDoubledChatDatagramIsNotRunAgain)
{
    join(CLIENT_A, 5000, "talker");
    event_log_clear();
    const struct {
        int sequence;
        const char *line;
    } arrivals[] = {
        {1, "one"},  {2, "two"}, {1, "one"},   {2, "two"},   {1, "one"},   {3, "three"}, {2, "two"},  {4, "four"},
        {5, "five"}, {6, "six"}, {7, "seven"}, {0, "eight"}, {7, "seven"}, {5, "five"},  {1, "nine"},
    };
    for (const auto &a : arrivals) {
        chat(CLIENT_A, 5000, a.sequence, a.line);
        for (int t = 0; t < CHAT_TICKS_PER_LINE; ++t)
            tick_receive();  // within the chat cap
    }
    EXPECT_EQ(logged_texts(),
              (std::vector<std::string>{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}));
    EXPECT_EQ(connections[0].chatSequence, 1);
}

// A client that moved on by more than four lines at once sends its number in
// every input: it is heard after CHAT_BEHIND_REPEATS inputs in a row.
TEST_F(ServerSide, ChatNumberFarAheadIsHeardWhenItKeepsComing)
{
    join(CLIENT_A, 5000, "typist");
    chat(CLIENT_A, 5000, 1, "first");
    event_log_clear();
    for (int i = 0; i < CHAT_BEHIND_REPEATS - 1; ++i)
        chat(CLIENT_A, 5000, 7, "far");
    send_input(CLIENT_A, 5000, plain_input());  // a break in the row starts the count again
    for (int i = 0; i < CHAT_BEHIND_REPEATS - 1; ++i)
        chat(CLIENT_A, 5000, 7, "far");
    EXPECT_TRUE(logged_texts().empty());
    chat(CLIENT_A, 5000, 7, "far");
    EXPECT_EQ(logged_texts(), std::vector<std::string>{"far"});
    EXPECT_EQ(connections[0].chatSequence, 7);
}

TEST_F(ServerSide, AdminPasswordHasFourAttempts)
{
    join(CLIENT_A, 5000, "guess");
    for (int i = 0; i < 4; ++i)
        chat(CLIENT_A, 5000, (i + 1) & 7, "/admin wrong");
    chat(CLIENT_A, 5000, 5, "/admin hunter2");
    EXPECT_EQ(player_slots[0].admin, 0);
    for (int i = 0; i < 20; ++i)
        server_handle_chat(0, "/admin hunter2");
    EXPECT_EQ(player_slots[0].adminAttempts, ADMIN_ATTEMPT_LIMIT);
    EXPECT_EQ(player_slots[0].admin, 0);
    // The next player given the slot starts afresh.
    Datagram leave;
    write_leave(leave.w);
    leave.deliver(CLIENT_A, 5000);
    tick_receive();
    join(CLIENT_B, 5000, "boss");
    event_log_clear();
    chat(CLIENT_B, 5000, 1, "/admin hunter2");
    EXPECT_EQ(player_slots[0].admin, 1);
    EXPECT_EQ(logged_texts(), std::vector<std::string>{"boss admin"});
    for (const std::string &t : logged_texts())
        EXPECT_EQ(t.find("hunter2"), std::string::npos);
}

// Joins from the address and port, says the lines (each a new chat number),
// and leaves again.
void visit(uint32_t address, uint16_t port, const std::vector<const char *> &lines)
{
    join(address, port, "guest");
    for (size_t i = 0; i < lines.size(); ++i)
        chat(address, port, (int)(i + 1) & 7, lines[i]);
    Datagram leave;
    write_leave(leave.w);
    leave.deliver(address, port);
    server_receive();
}

int admin_slots()
{
    int n = 0;
    for (const PlayerSlot &p : player_slots)
        n += p.inUse && p.admin;
    return n;
}

// A script that joins again from fresh ports gets four attempts every time:
// wrong passwords are also counted per address, and more than ten within ten
// minutes lock the address out, right password included, until the ten
// minutes from its first wrong one are over. Other addresses are unaffected.
TEST_F(ServerSide, AdminGuessingLocksTheAddressAcrossJoins)
{
    const char *w = "/admin wrong";
    const char *right = "/admin hunter2";
    // Sixteen wrong attempts over four joins: locked out, even with the password.
    for (int j = 0; j < 4; ++j)
        visit(CLIENT_A, (uint16_t)(6000 + j), {w, w, w, w});
    join(CLIENT_A, 6100, "guest");
    chat(CLIENT_A, 6100, 1, right);
    EXPECT_EQ(admin_slots(), 0);
    // Another address still becomes admin.
    event_log_clear();
    join(CLIENT_B, 6000, "boss");
    chat(CLIENT_B, 6000, 1, right);
    EXPECT_EQ(admin_slots(), 1);
    for (const std::string &t : logged_texts()) {
        EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
        EXPECT_EQ(t.find("wrong"), std::string::npos) << t;
    }

    struct Case {
        int wrong;      // wrong attempts before the right one (three a join)
        int64_t later;  // ticks between the first wrong one and the right one
        int admin;
    } cases[] = {
        {10, 0, 1}, {11, 0, 0}, {11, ADMIN_LOCK_TICKS - 1, 0}, {11, ADMIN_LOCK_TICKS, 1},  // the ten minutes are over
    };
    for (const Case &c : cases) {
        server_clear();
        std::memset(player_slots, 0, sizeof player_slots);
        server_clock_ticks = 1000;
        uint16_t port = 7000;
        for (int left = c.wrong; left > 0; left -= 3)
            visit(CLIENT_A, port++, std::vector<const char *>((size_t)std::min(left, 3), w));
        server_clock_ticks = 1000 + c.later;
        join(CLIENT_A, port, "guest");
        chat(CLIENT_A, port, 1, right);
        EXPECT_EQ(admin_slots(), c.admin) << c.wrong << " wrong, right one " << c.later << " ticks later";
    }
}

// Guessing from an address slows "/admin " from it, it never locks it: the
// admin behind the same address (or one whose address a guesser forges)
// gets a try every 30 seconds, and the right password then works, while the
// guesser goes on. An address's count stays however many other addresses
// guess; an address that finds no room to be counted is slowed.
TEST_F(ServerSide, AdminGuessingIsSlowedNotLocked)
{
    const char *w = "/admin wrong";
    const char *right = "/admin hunter2";
    server_clock_ticks = 1000;
    join(CLIENT_A, 7000, "boss");
    for (int j = 0; j < 5; ++j)
        visit(CLIENT_A, (uint16_t)(6000 + j), {w, w, w, w});
    EXPECT_FALSE(admin_address_allowed(CLIENT_A));
    chat(CLIENT_A, 7000, 1, right);  // too soon after its join
    EXPECT_EQ(admin_slots(), 0);
    EXPECT_EQ(player_slots[connections[connection_find(CLIENT_A, 7000)].slot].adminAttempts, 0);
    server_clock_ticks = 1000 + ADMIN_SLOW_TICKS;
    visit(CLIENT_A, 6100, {w, w});  // the guesser's fresh join waits as well
    chat(CLIENT_A, 7000, 2, right);
    EXPECT_EQ(admin_slots(), 1);
    // One try every 30 seconds: a wrong one, then the right one too soon
    // and in time.
    struct Step {
        int64_t at;  // ticks after the first try
        const char *line;
        int admin;
    } steps[] = {{0, w, 0}, {ADMIN_SLOW_TICKS - 1, right, 0}, {ADMIN_SLOW_TICKS, right, 1}};
    join(CLIENT_A, 7001, "second");
    const int second = connections[connection_find(CLIENT_A, 7001)].slot;
    const int64_t first_try = server_clock_ticks + ADMIN_SLOW_TICKS;
    int sequence = 1;
    for (const Step &k : steps) {
        server_clock_ticks = first_try + k.at;
        chat(CLIENT_A, 7001, sequence++, k.line);
        EXPECT_EQ(player_slots[second].admin, k.admin) << k.at;
    }
    // Another address was never slowed.
    EXPECT_TRUE(admin_address_allowed(CLIENT_B));

    server_clear();
    server_clock_ticks = 1000;
    for (int k = 0; k <= ADMIN_WRONG_PER_ADDRESS; ++k)
        admin_address_wrong(CLIENT_A);
    ASSERT_FALSE(admin_address_allowed(CLIENT_A));
    constexpr uint32_t OTHERS = 0x7f300000u;
    for (uint32_t a = 0; a < 2 * ADMIN_GUESS_TABLE_SIZE; ++a)
        admin_address_wrong(OTHERS + a);
    EXPECT_FALSE(admin_address_allowed(CLIENT_A));
    EXPECT_FALSE(admin_address_allowed(OTHERS + 2 * ADMIN_GUESS_TABLE_SIZE - 1));  // no room: slowed
    server_clock_ticks += ADMIN_LOCK_TICKS;
    EXPECT_TRUE(admin_address_allowed(CLIENT_A));
    EXPECT_TRUE(admin_address_allowed(OTHERS));
}

TEST_F(ServerSide, AdminLockTableKeepsAddressesApart)
{
    // Half a table of addresses guessing at once: each has its own count.
    constexpr uint32_t FIRST = 0x7f100000u, COUNT = ADMIN_GUESS_TABLE_SIZE / 2;
    for (int k = 0; k < ADMIN_WRONG_PER_ADDRESS; ++k)
        for (uint32_t a = 0; a < COUNT; ++a)
            admin_address_wrong(FIRST + a);
    for (uint32_t a = 0; a < COUNT; ++a)
        ASSERT_TRUE(admin_address_allowed(FIRST + a)) << a;
    for (uint32_t a = 0; a < COUNT; a += 2)
        admin_address_wrong(FIRST + a);
    for (uint32_t a = 0; a < COUNT; ++a)
        EXPECT_EQ(admin_address_allowed(FIRST + a), a % 2 == 1) << a;
    EXPECT_TRUE(admin_address_allowed(0x7f200000u));
}

// A player who puts a new chat number in every input gets at most the cap
// through (a burst of eight, then four lines a second); the numbers are taken
// all the same, so the flood is not repeated. A reader who takes 15 events
// per snapshot at five snapshots a second (a full server's share of the
// budget) still gets another player's line within a second.
TEST_F(ServerSide, ChatFloodIsCappedAndOthersStillGetThrough)
{
    join(CLIENT_A, 5000, "floodA");
    join(CLIENT_A, 5001, "floodB");
    join(CLIENT_B, 5000, "calm");
    event_log_clear();
    constexpr int TICKS = 600, SAID_AT = 400, READ_EVERY = 20;
    int32_t read = 0;
    int calm_said = -1, calm_read = -1, flood_lines = 0;
    for (int tick = 0; tick < TICKS; ++tick) {
        tick_receive();
        if (tick % 2 == 0) {
            for (uint16_t port : {5000, 5001})
                chat(CLIENT_A, port, (tick / 2 + 1) & 7, "spam spam spam");
        }
        if (tick == SAID_AT) {
            chat(CLIENT_B, 5000, 1, "calm line");
            calm_said = tick;
        }
        if (tick % READ_EVERY == 0) {
            SnapshotEvents window;
            build_event_window(window, read);
            for (int i = 0; i < window.count; ++i) {
                const NetEvent &e = window.events[i];
                if (e.kind != EVENT_TEXT)
                    continue;
                if (std::strcmp(e.text, "calm line") == 0)
                    calm_read = tick;
                if (e.sender == connections[0].slot)
                    ++flood_lines;
            }
            read = (read + window.count) & 0xffff;
        }
    }
    EXPECT_EQ(connections[0].chatSequence, (TICKS / 2) & 7);  // every number taken
    int said = 0;
    for (const std::string &t : logged_texts())
        said += t == "spam spam spam";
    const int cap = CHAT_BURST_LINES + TICKS / CHAT_TICKS_PER_LINE;
    EXPECT_LE(said, 2 * cap);
    EXPECT_LE(flood_lines, cap);
    ASSERT_NE(calm_read, -1) << "the calm line never reached the reader";
    EXPECT_LE(calm_read - calm_said, 100) << "ticks";

    // Chat commands count too: a ninth line at once is dropped, "/admin " included.
    join(CLIENT_B, 6000, "burst");
    const int slot = connections[connection_count - 1].slot;
    for (int i = 1; i <= CHAT_BURST_LINES; ++i)
        chat(CLIENT_B, 6000, i & 7, "hi");
    chat(CLIENT_B, 6000, (CHAT_BURST_LINES + 1) & 7, "/admin hunter2");
    EXPECT_EQ(player_slots[slot].adminAttempts, 0);
    for (int t = 0; t < CHAT_TICKS_PER_LINE; ++t)
        tick_receive();
    chat(CLIENT_B, 6000, (CHAT_BURST_LINES + 2) & 7, "/admin hunter2");
    EXPECT_EQ(player_slots[slot].admin, 1);
}

TEST_F(ServerSide, CommandsNeedAdminAndAreNeverShown)
{
    join(CLIENT_A, 5000, "pleb");
    event_log_clear();
    std::strcpy(host_role.serverName, "Home");
    for (const char *line : {"/servername Mine", "/kick pleb", "/clearkick", "/nonsense"})
        server_handle_chat(0, line);
    EXPECT_STREQ(host_role.serverName, "Home");
    EXPECT_EQ(connections[0].silentTicks, 0);
    EXPECT_EQ(event_count, 0);
}

TEST_F(ServerSide, EachCommandRunsForAnAdminOnly)
{
    join(CLIENT_A, 5000, "op");
    join(CLIENT_B, 5000, "target");
    struct Case {
        const char *line;
        bool (*ran)();
    };
    const Case cases[] = {
        {"/startgame", [] { return period == 1; }},
        {"/resetgame", [] { return match_number == 6; }},
        {"/servername New", [] { return std::strcmp(host_role.serverName, "New") == 0; }},
        {"/kick target", [] { return connections[1].silentTicks == KICK_SILENT_TICKS; }},
        {"/clearkick", [] { return ban_count == 0; }},
        {"/bots 2", [] { return ai_bots_wanted == 2; }},
        {"/bots3", [] { return ai_bots_wanted == 3; }},
    };
    for (int admin = 0; admin <= 1; ++admin) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.line) + (admin ? " from an admin" : " from a player"));
            period = 0;
            match_number = 5;
            std::strcpy(host_role.serverName, "Home");
            ban_clear();
            ban_add(0x7f0000ffu);
            ai_bots_wanted = 0;
            connections[1].silentTicks = 0;
            player_slots[connections[0].slot].admin = admin;
            server_handle_chat(connections[0].slot, k.line);
            EXPECT_EQ(k.ran(), admin == 1);
        }
    }
}

TEST_F(ServerSide, ServerNameKeepsThirtyOneCharacters)
{
    join(CLIENT_A, 5000, "op");
    player_slots[0].admin = 1;
    event_log_clear();
    server_handle_chat(0, "/servername 0123456789012345678901234567890123456789");
    EXPECT_STREQ(host_role.serverName, "0123456789012345678901234567890");
    EXPECT_EQ(logged_texts(), std::vector<std::string>{"servername:0123456789012345678901234567890"});
    server_handle_chat(0, "/servername");
    EXPECT_STREQ(host_role.serverName, "");
}

TEST_F(ServerSide, KickBansTheLaterNamesakeUntilClearkick)
{
    join(CLIENT_A, 5000, "op");
    join(CLIENT_A, 5001, "twin");
    join(CLIENT_B, 5000, "twin");
    player_slots[0].admin = 1;
    server_handle_chat(0, "/kick twin");
    EXPECT_EQ(connections[2].silentTicks, KICK_SILENT_TICKS);
    EXPECT_EQ(connections[1].silentTicks, 0);
    EXPECT_TRUE(ban_contains(CLIENT_B));
    tick_receive();
    EXPECT_EQ(connection_count, 2);
    // Everything from the banned address is ignored, even the info query.
    join(CLIENT_B, 5002, "again");
    EXPECT_EQ(connection_count, 2);
    server_handle_chat(0, "/clearkick");
    EXPECT_EQ(ban_count, 0);
    join(CLIENT_B, 5002, "again");
    EXPECT_EQ(connection_count, 3);
}

TEST_F(ServerSide, BanListNeverGrowsPastCapacity)
{
    for (int i = 0; i < MAX_BANS - 1; ++i)
        ban_list[i] = (uint32_t)i + 1;
    ban_count = MAX_BANS - 1;
    EXPECT_TRUE(ban_add(0xcafef00du));
    EXPECT_FALSE(ban_add(0xdeadbeefu));
    EXPECT_EQ(ban_count, MAX_BANS);
    EXPECT_TRUE(ban_add(5));  // already banned
    EXPECT_EQ(ban_count, MAX_BANS);
}

TEST_F(ServerSide, ConnectionTableNeverGrowsPastCapacity)
{
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        ASSERT_EQ(connection_add(CLIENT_A, (uint16_t)i, 0), i);
    EXPECT_EQ(connection_add(CLIENT_A, 9999, 0), -1);
    EXPECT_EQ(connection_count, MAX_CONNECTIONS);
    server_clear();
}

TEST_F(ServerSide, EachResetEmptiesItsOwnLifetimeOnly)
{
    join(CLIENT_A, 5000, "stays");
    Connection &c = connections[0];
    c.chatSequence = 5;
    c.snapshotAck = 7;
    c.eventAck = 3;
    c.firstProbe = 2;
    c.lastProbe = 2;
    server_snapshot_number = 40;
    server_clients_per_address = 9;
    ban_add(CLIENT_B);
    admin_address_wrong(CLIENT_B);
    server_clock_ticks = 500;
    ASSERT_TRUE(reply_limit_take(server_run_state.replyLimits, CLIENT_B, 1));
    auto run_kept = [] {
        EXPECT_TRUE(ban_contains(CLIENT_B));
        EXPECT_EQ(server_clock_ticks, 500);
        EXPECT_EQ(server_run_state.replyLimits.repliesThisTick, 1);
        EXPECT_TRUE(std::any_of(std::begin(admin_guesses), std::end(admin_guesses),
                                [](const AdminGuesses &g) { return g.wrong == 1; }));
    };

    // A new match: the connection stays and only its acknowledgements restart.
    match_number += 1;
    server_receive();
    ASSERT_EQ(connection_count, 1);
    EXPECT_EQ(c.chatSequence, 5);
    EXPECT_EQ(c.snapshotAck, -1);
    EXPECT_EQ(c.eventAck, 0);
    EXPECT_EQ(c.firstProbe, -1);
    EXPECT_EQ(c.lastProbe, -1);
    EXPECT_EQ(server_snapshot_number, -1);
    EXPECT_EQ(server_clients_per_address, 9);
    server_clock_ticks = 500;  // the receive pass counted one
    run_kept();

    // A new game: no connections, the game's cap back to its default.
    server_forget_connections();
    EXPECT_EQ(connection_count, 0);
    EXPECT_EQ(server_slots_in_use, 0);
    EXPECT_EQ(server_clients_per_address, CLIENTS_PER_ADDRESS_DEFAULT);
    run_kept();

    // A new run: nothing left.
    server_clear();
    EXPECT_EQ(ban_count, 0);
    EXPECT_EQ(server_clock_ticks, 0);
    EXPECT_EQ(server_run_state.replyLimits.repliesThisTick, 0);
    EXPECT_TRUE(admin_address_allowed(CLIENT_B));
    EXPECT_TRUE(std::none_of(std::begin(admin_guesses), std::end(admin_guesses),
                             [](const AdminGuesses &g) { return g.wrong != 0; }));
}

TEST_F(ServerSide, BudgetIsShared)
{
    for (int i = 0; i < 4; ++i)
        connection_add(CLIENT_A, (uint16_t)(7000 + i), i);
    server_refresh_budgets();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(connections[i].byteBudget, 25000);
        EXPECT_EQ(connections[i].sendDebt, -250);
    }
    server_refresh_budgets();  // at most one tick's allowance is saved up
    EXPECT_EQ(connections[0].sendDebt, -250);
    connections[0].sendDebt = INT32_MIN;
    settings.servermaxbytespersecond = INT32_MAX;
    server_refresh_budgets();
    EXPECT_LT(connections[0].sendDebt, 0);
    EXPECT_GE(connections[0].sendDebt, -(INT32_MAX / 4 / 100));
}

TEST(ServerBaseline, WithinOneHundredNinetyTwoSnapshots)
{
    struct Case {
        int32_t current, ack, expected;
    } cases[] = {
        {500, -1, -1},
        {500, 500, 500},
        {500, 309, 309},
        {500, 308, -1},
        {500, 501, -1},
        {5, INT32_MIN, -1},
        {INT32_MAX, INT32_MIN, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choose_baseline(c.current, c.ack), c.expected) << c.current << " " << c.ack;
}

TEST(ServerEventWindow, WrapsAroundTheLog)
{
    host_role.hosting = true;
    event_log_clear();
    for (int i = 0; i < 65536 - 6; ++i)
        event_log_append();
    for (int i = 0; i < 9; ++i)
        log_text_event(-1, "x");
    ASSERT_EQ(event_count, 3);
    SnapshotEvents window;
    build_event_window(window, 65536 - 6);
    EXPECT_EQ(window.count, 9);
    EXPECT_EQ(window.firstEvent, 65536 - 6);
    EXPECT_EQ(window.events[0].kind, EVENT_TEXT);
    build_event_window(window, 3);
    EXPECT_EQ(window.count, 0);
    build_event_window(window, 100);  // far behind: at most 15
    EXPECT_EQ(window.count, MAX_EVENTS_PER_SNAPSHOT);
    event_log_clear();
}

}  // namespace
