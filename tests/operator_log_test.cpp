// The operator's log: what players, admins and the match do shows as one
// line each, and nothing typed in chat (the admin password least of all).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/host_role.h"
#include "common/settings.h"
#include "net/udp.h"
#include "server/game_tick.h"
#include "server/operator_log.h"
#include "server/server_main.h"
#include "server/server_side.h"
#include "sim/physics/face_contacts.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"
#include "tests/server_datagram.h"

namespace {

// Addresses are numbers with the first octet in the top byte, so this one is logged as 127.0.0.2.
constexpr uint32_t ANN = 0x7f000002u;
constexpr uint32_t BOB = 0x7f000003u;
constexpr uint32_t CAT = 0x7f000004u;
constexpr const char *PASSWORD = "Hunter2-Sesame";
constexpr int64_t FIXED_TIME = 1800000000;  // 2027-01-15T08:00:00Z

int64_t fixed_time() { return FIXED_TIME; }

void join(uint32_t address, uint16_t port, const char *name)
{
    JoinRequest j;
    // Zeroing the whole request first, then copying at most one byte less than the field holds,
    // keeps the name terminated.
    std::memset(&j, 0, sizeof j);
    j.version = protocol_version;
    std::strncpy(j.playerName, name, sizeof j.playerName - 1);
    deliver_datagram(address, port, [&](BitWriter &w) { write_join_request(w, j); });
}

void leave(uint32_t address, uint16_t port)
{
    deliver_datagram(address, port, [](BitWriter &w) { write_leave(w); });
}

// Gives -1 when no connection matches, so a test can tell a missing player from slot 0.
int slot_of(uint32_t address, uint16_t port)
{
    int c = connection_find(address, port);
    return c == -1 ? -1 : connections[c].slot;
}

// Runs the server inside the test and catches its log in memory. A test changes server state
// through datagrams, chat or direct writes, then operator_log_watch turns what changed into lines,
// and lines() reads them back.
class OperatorLog : public ::testing::Test {
protected:
    char *text = nullptr;
    size_t size = 0;

    void SetUp() override
    {
        load_settings("");
        // Set after load_settings, so that its values do not replace these. The name and team size
        // show up in the start line that each test expects first.
        std::strcpy(settings.serverpassword, PASSWORD);
        std::strcpy(settings.servername, "Town Rink");
        settings.teammax = 3;
        server_clear();
        server_start();
        // The stream allocates and grows `text` itself; `text` and `size` are current only after a
        // flush or a close.
        operator_log_stream = open_memstream(&text, &size);
        ASSERT_NE(operator_log_stream, nullptr);
        // Must come before operator_log_start, whose line already carries the time.
        operator_log_time_source = fixed_time;
        operator_log_start(27585);
    }
    void TearDown() override
    {
        // Closing comes before freeing because the stream still uses the buffer until then;
        // afterwards the buffer belongs to the caller.
        std::fclose(operator_log_stream);
        std::free(text);
        // The global must not keep pointing at a closed stream, and the OperatorLogOff test
        // requires it to be null.
        operator_log_stream = nullptr;
        server_clear();
        // A test may mark slots in use by hand with no connection behind them, so the flags are
        // cleared slot by slot.
        for (PlayerSlot &p : player_slots)
            p.inUse = 0;
        host_role.hosting = false;
        host_role.dedicated = false;
        host_role.playerLimit = PLAYER_LIMIT_HOSTED;
    }
    // One tick in which the datagrams that `arrive` sends are received (they
    // are handled after the tick's steps, as the receive pass would have
    // handled them, and before the watch at the tick's end).
    template <typename Arrive> void tick(Arrive arrive)
    {
        // This order decides when a line appears: a join is logged in the tick it arrives, but a
        // leave only in the next tick, when the receive pass drops the connection.
        server_tick();
        arrive();
        operator_log_watch();
    }
    void tick()
    {
        tick([] {});
    }
    // Every line so far without its time; the time is checked once.
    std::vector<std::string> lines()
    {
        // Without the flush, `text` and `size` could lag behind what has been written.
        std::fflush(operator_log_stream);
        std::vector<std::string> out;
        std::string all(text, size);
        const std::string stamp = "2027-01-15T08:00:00Z ";
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            std::string line = all.substr(at, end - at);
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the line begins with the stamp.
            EXPECT_EQ(line.rfind(stamp, 0), 0u) << line;
            out.push_back(line.substr(stamp.size()));
            at = end + 1;
        }
        return out;
    }
    void expect_lines(const std::vector<std::string> &expected) { EXPECT_EQ(lines(), expected); }
};

TEST_F(OperatorLog, PlayersAdminsKicksAndBans)
{
    // Each step, then every line the log has by then.
    struct Step {
        // Names the step in failure messages through SCOPED_TRACE.
        const char *what;
        void (*act)();
        std::vector<std::string> log;
    };
    // Static, so the lambdas in the table can use it without a capture; a lambda with a capture
    // would not convert to the plain function pointer `act`.
    static auto chat = [](uint32_t address, const char *line) { server_handle_chat(slot_of(address, 5000), line); };
    // Steps build on each other: Ann must be admin before her later commands count. In the forged
    // name, the quote, the newline and the backslash each turn into one question mark, so the text
    // stays on a single line. A kick or a leave needs the following empty step before its leave
    // line shows.
    const std::vector<Step> steps = {
        {"start", [] {}, {"start port 27585 name \"Town Rink\" team size 3 players 16"}},
        {"joins",
         [] {
             join(ANN, 5000, "Ann");
             join(BOB, 5000, "Bob");
         },
         {"join \"Ann\" from 127.0.0.2:5000", "join \"Bob\" from 127.0.0.3:5000"}},
        {"a name cannot forge a line",
         [] { join(CAT, 5000, "Cat\"\n2027 leave \\x"); },
         {"join \"Cat??2027 leave ?x\" from 127.0.0.4:5000"}},
        {"wrong passwords, chat and commands without admin say nothing",
         [] {
             chat(BOB, "/admin not-it-at-all");
             chat(BOB, "hello there");
             chat(BOB, "/servername Bob's");
         },
         {}},
        {"admin login", [] { chat(ANN, (std::string("/admin ") + PASSWORD).c_str()); }, {"admin \"Ann\" logged in"}},
        {"server name", [] { chat(ANN, "/servername Late\tShow"); }, {"servername \"Late?Show\""}},
        {"kick and ban", [] { chat(ANN, "/kick Bob"); }, {"kick \"Bob\" from 127.0.0.3:5000", "ban 127.0.0.3"}},
        {"the kicked one goes", [] {}, {"leave \"Bob\" from 127.0.0.3:5000 (kicked)"}},
        {"bans cleared", [] { chat(ANN, "/clearkick"); }, {"bans cleared"}},
        {"leave", [] { leave(CAT, 5000); }, {}},
        {"gone", [] {}, {"leave \"Cat??2027 leave ?x\" from 127.0.0.4:5000 (left)"}},
    };
    // Grows by each step's new lines and is compared with the whole log, so an extra line in a
    // silent step fails there.
    std::vector<std::string> expected;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        tick(step.act);
        expected.insert(expected.end(), step.log.begin(), step.log.end());
        expect_lines(expected);
    }
    // Ann says nothing more and times out.
    for (int t = 0; t < CONNECTION_TIMEOUT_TICKS + 1; t++)
        tick();
    expected.push_back("leave \"Ann\" from 127.0.0.2:5000 (timed out)");
    expect_lines(expected);
    std::string all(text, size);
    // Covers the right password, a wrong guess, the command word, plain chat and the text of a
    // refused command. The buffer is current because expect_lines has just flushed it.
    for (const char *secret : {PASSWORD, "not-it-at-all", "/admin", "hello there", "Bob's"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

TEST_F(OperatorLog, SlotTakenAgainWithinOneTickIsALeaveAndAJoin)
{
    tick([] { join(ANN, 5000, "Ann"); });
    int slot = slot_of(ANN, 5000);
    tick([] { leave(ANN, 5000); });
    // The next tick's receive pass drops Ann, then Bob's join takes her slot.
    server_receive();
    join(BOB, 6000, "Bob");
    // The case exists only if Bob gets Ann's own slot: it is then in use at both watches, and the
    // log must notice that its occupant changed.
    ASSERT_EQ(slot_of(BOB, 6000), slot);
    operator_log_watch();
    expect_lines({"start port 27585 name \"Town Rink\" team size 3 players 16", "join \"Ann\" from 127.0.0.2:5000",
                  "leave \"Ann\" from 127.0.0.2:5000 (left)", "join \"Bob\" from 127.0.0.3:6000"});
}

TEST_F(OperatorLog, SlotsWithoutAConnectionAreComputerPlayers)
{
    // A slot the server fills itself has no address to show.
    tick([] { join(ANN, 5000, "Ann"); });
    const int ann = slot_of(ANN, 5000);
    // Fills a slot directly, with no connection, which is what the log shows as a computer player.
    auto take = [](int slot, const char *name) {
        PlayerSlot &p = player_slots[slot];
        p.inUse = 1;
        std::strcpy(p.name, name);
    };
    take(20, "Bot 1");
    operator_log_watch();
    // Ann leaves and, within the same tick, a computer player takes her slot.
    tick([] { leave(ANN, 5000); });
    server_receive();
    // Between two watches this slot goes from a connected player to a computer player, so the
    // leave line must still carry Ann's old address while the join line has none.
    take(ann, "Bot 2");
    player_slots[20].inUse = 0;
    operator_log_watch();
    expect_lines({"start port 27585 name \"Town Rink\" team size 3 players 16", "join \"Ann\" from 127.0.0.2:5000",
                  "join \"Bot 1\" (computer player)", "leave \"Ann\" from 127.0.0.2:5000 (left)",
                  "join \"Bot 2\" (computer player)", "leave \"Bot 1\" (computer player)"});
}

TEST_F(OperatorLog, GoalsPeriodsGameOverAndTheNextMatch)
{
    tick([] {
        join(ANN, 5000, "Ann");
        join(BOB, 5000, "Bob");
        join(CAT, 5000, "Cat");
    });
    const int ann = slot_of(ANN, 5000), bob = slot_of(BOB, 5000), cat = slot_of(CAT, 5000);
    player_slots[ann].team = 0;
    player_slots[bob].team = 0;
    player_slots[cat].team = 1;
    // Kept so that the loop below can tell when the next match begins.
    const int32_t match = match_number;
    start_game();
    operator_log_watch();
    // Play resumes after the start break; goals by the newest touches.
    faceoff_clock = 0;
    period_clock = PERIOD_TICKS;
    // Equal head and tail mean no touches. Bob's touch is pushed first and Ann's last, so Ann is
    // the scorer and Bob gets the assist.
    puck_touch_head = puck_touch_tail = 0;
    puck_touch_push(bob);
    puck_touch_push(ann);
    credit_goal(host_rules_side(), 0);
    operator_log_watch();
    goal_pause = 0;
    // Emptied again, so the first Blue goal has nobody to credit.
    puck_touch_head = puck_touch_tail = 0;
    credit_goal(host_rules_side(), 1);
    operator_log_watch();
    goal_pause = 0;
    puck_touch_push(cat);
    credit_goal(host_rules_side(), 1);
    operator_log_watch();
    // The rules run on to the end of the game and the next match.
    int ticks = 0;
    // Ends when the match number changes; the tick limit keeps the loop finite if that never
    // happens. Watching after every tick gives each period end its own line.
    while (match_number == match && ticks++ < 4 * (PERIOD_TICKS + BREAK_TICKS + FACEOFF_TICKS)) {
        // Clearing both waits before every tick keeps the loop from sitting through faceoffs and
        // goal pauses.
        goal_pause = 0;
        faceoff_clock = 0;
        match_tick(host_rules_side());
        operator_log_watch();
    }
    EXPECT_EQ(games_ended, 1);
    std::vector<std::string> all = lines();
    // Skips the start line and the three joins.
    const std::vector<std::string> tail(all.begin() + 4, all.end());
    const std::string next = "game reset (match " + std::to_string(match + 1) + ")";
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "game started", "goal Red by \"Ann\", assist \"Bob\", score Red 1 Blue 0",
                        "goal Blue no scorer, score Red 1 Blue 1", "goal Blue by \"Cat\", score Red 1 Blue 2",
                        "period 1 ended, score Red 1 Blue 2", "period 2 ended, score Red 1 Blue 2",
                        "period 3 ended, score Red 1 Blue 2", "game over, score Red 1 Blue 2", next}));
}

TEST(OperatorLogClean, PlayerTextsStayOnOneLineInsideTheirQuotes)
{
    // `size` is the room in the output, terminator included: 4 leaves "abc" from "abcdef". `limit`
    // is how many bytes of the text may be read, so 3 gives "abc" as well. Replacement goes byte
    // by byte, which is why the two-byte accented letter becomes two question marks.
    struct Case {
        const char *text;
        int size;
        int limit;
        const char *cleaned;
    } cases[] = {
        {"Plain Name 7", 32, 32, "Plain Name 7"},
        {"a\"b\\c\r\nd\te", 32, 32, "a?b?c??d?e"},
        {"\x1b[31mred", 32, 32, "?[31mred"},
        {"caf\xc3\xa9", 32, 32, "caf??"},
        {"abcdef", 4, 32, "abc"},  // the output size bounds it
        {"abcdef", 32, 3, "abc"},  // so does the field's size (no terminator there)
        {"", 32, 32, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        operator_log_clean(out, c.size, c.text, c.limit);
        EXPECT_STREQ(out, c.cleaned) << c.text;
    }
}

TEST(OperatorLogOff, NothingIsWrittenWithoutAStream)
{
    // A precondition: with a stream set, the empty stdout checked below would prove nothing.
    ASSERT_EQ(operator_log_stream, nullptr);
    testing::internal::CaptureStdout();
    operator_log_line("join \"%s\"", "nobody");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
