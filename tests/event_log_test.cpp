/*
 * Exercises the event log, a ring of byte entries that the authoritative side writes and other
 * processes apply, and the message feed that shows its text. A test either calls the logging
 * functions and inspects the raw bytes, or plants entries by hand, lets apply_events move
 * event_read up to event_count, and checks the player slots, goal log and feed. These tables and
 * host_role are globals, so the fixture resets them before each of its tests. The role has to be
 * set before host_rules_side() is called, because it decides what gets applied.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/host_role.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/rules/message_feed.h"
#include "sim/physics/world.h"

namespace {

struct EventLogTest : ::testing::Test {
    void SetUp() override
    {
        std::memset(player_slots, 0, sizeof player_slots);
        std::memset(skeletons, 0, sizeof skeletons);
        event_log_clear();
        feed_clear();
        goal_count = 0;
        host_role.hosting = true;
        host_role.dedicated = false;
    }
    void TearDown() override
    {
        // host_role outlives the test, so it goes back to neither hosting nor dedicated for
        // whatever runs next in the process.
        host_role.hosting = false;
        host_role.dedicated = false;
        event_log_clear();
    }
    static void take_slot(int slot, const char *name, int team, int skeleton)
    {
        PlayerSlot &s = player_slots[slot];
        s.inUse = 1;
        s.team = team;
        s.skeleton = skeleton;
        // Zero filling and then copying at most PLAYER_NAME_SIZE - 1 bytes keeps an overlong name
        // terminated.
        std::memset(s.name, 0, PLAYER_NAME_SIZE);
        std::memcpy(s.name, name, strnlen(name, PLAYER_NAME_SIZE - 1));
    }
    // Stores an entry as a joined client would after receiving it.
    static EventEntry &received(int kind, int32_t a, int32_t b, int32_t c, int32_t d = 0)
    {
        EventEntry &e = event_log_append();
        // The arguments land at bytes 32 to 44 and their meaning depends on the kind: slot, in
        // use, team, skeleton for a slot entry; team, scorer, assist for a goal; sender and length
        // for a text. Names and texts start at byte 64, which the caller fills through the
        // returned reference before apply_events runs.
        event_set_int(e, EVENT_KIND, kind);
        event_set_int(e, 32, a);
        event_set_int(e, 36, b);
        event_set_int(e, 40, c);
        event_set_int(e, 44, d);
        return e;
    }
};

TEST_F(EventLogTest, EntriesFollowTheByteLayout)
{
    take_slot(5, "abcdefghijklmnopqrstuvwxyz0123456789", 1, 7);  // name longer than 31
    log_slot_event(5);
    log_goal_event(0, 5, -1);
    char long_text[100];
    std::memset(long_text, 'x', sizeof long_text - 1);
    long_text[99] = 0;
    log_text_event(-1, long_text);
    ASSERT_EQ(event_count, 3);

    const EventEntry &slot = event_log[0];
    // Kind 0 takes bytes 0 to 3; slot 5, in use 1, team 1 and skeleton 7 follow from byte 32 as
    // little-endian 32-bit values.
    const uint8_t expect_head[48] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(slot.bytes, expect_head, sizeof expect_head), 0);
    EXPECT_EQ(std::memcmp(slot.bytes + 64, "abcdefghijklmnopqrstuvwxyz01234", 31), 0);
    EXPECT_EQ(slot.bytes[95], 0);

    const EventEntry &goal = event_log[1];
    EXPECT_EQ(event_get_int(goal, 0), EVENT_GOAL);
    EXPECT_EQ(event_get_int(goal, 32), 0);
    EXPECT_EQ(event_get_int(goal, 36), 5);
    const uint8_t minus_one[4] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(goal.bytes + 40, minus_one, 4), 0);

    const EventEntry &text = event_log[2];
    EXPECT_EQ(event_get_int(text, 0), EVENT_TEXT);
    EXPECT_EQ(event_get_int(text, 32), -1);
    // Of the 99 characters given, 63 are kept, at bytes 64 to 126, so byte 127 can hold the
    // terminator.
    EXPECT_EQ(event_get_int(text, 36), 63);
    EXPECT_EQ(text.bytes[64 + 62], 'x');
    EXPECT_EQ(text.bytes[127], 0);
    for (int i = 48; i < 64; i++)
        EXPECT_EQ(text.bytes[i], 0) << i;
}

// The rules that also run on a following side (a goal, a world reset) log
// only on the authoritative one; the following side gets the server's entries.
TEST_F(EventLogTest, OnlyTheAuthoritativeSideLogs)
{
    take_slot(0, "Ann", 0, -1);
    game_mode = GAME_MODE_GAME;
    period = 1;
    period_clock = PERIOD_TICKS;
    goal_pause = 0;
    const RulesSide following{false, false}, deciding{true, false};
    credit_goal(following, 0);
    world_reset(following);
    EXPECT_EQ(event_count, 0);
    // Cleared again so that the second credit starts from the same pause state as the first, and
    // only the side differs.
    goal_pause = 0;
    credit_goal(deciding, 0);
    EXPECT_EQ(event_count, 1);
}

TEST_F(EventLogTest, CountersWrapAt65536)
{
    host_role.dedicated = true;  // reads without touching the feed
    const int total = EVENT_LOG_CAPACITY + 10;
    // Applying after each append keeps the reader level with the writer. After 65546 appends both
    // counters have wrapped once and stand at 10.
    for (int i = 0; i < total; i++) {
        log_goal_event(0, -1, -1);
        apply_events(host_rules_side());
    }
    EXPECT_EQ(event_count, 10);
    EXPECT_EQ(event_read, 10);

    // The append fills index 65535 and wraps event_count to 0. The reader then stands at 65535
    // with the count below it, so it has to go on until the two are equal; a "less than" test
    // would miss this entry.
    event_count = 65535;
    event_read = 65535;
    log_text_event(-1, "last");
    EXPECT_EQ(event_count, 0);
    EXPECT_EQ(event_get_int(event_log[65535], 0), EVENT_TEXT);
    host_role.dedicated = false;
    apply_events(host_rules_side());
    EXPECT_EQ(event_read, 0);
    EXPECT_STREQ(message_feed[0].text, "last");
}

TEST_F(EventLogTest, EachProcessAppliesWhatConcernsIt)
{
    struct Case {
        int hosting, dedicated;
        bool tables, feed;
    } cases[] = {
        {0, 0, true, true},    // joined client
        {1, 0, false, true},   // client hosting a game
        {1, 1, false, false},  // dedicated server
    };
    for (const Case &c : cases) {
        // The fixture runs SetUp once per test, not per case, so it is called by hand. It also
        // sets host_role, hence the case's role is assigned after it.
        SetUp();
        take_slot(2, "Ann", 0, -1);
        host_role.hosting = c.hosting;
        host_role.dedicated = c.dedicated;
        EventEntry &slot = received(EVENT_SLOT, 3, 1, 1, 9);
        std::memcpy(slot.bytes + 64, "Bob", 4);
        received(EVENT_GOAL, 1, 3, 2);
        EventEntry &text = received(EVENT_TEXT, 2, 5, 0);
        // Eleven bytes are copied but the length field says 5, so only "hello" may reach the feed.
        // With "Ann: " in front, that makes the 10 characters expected below.
        std::memcpy(text.bytes + 64, "hello world", 11);
        apply_events(host_rules_side());
        EXPECT_EQ(event_read, 3);
        EXPECT_EQ(player_slots[3].inUse, c.tables ? 1 : 0);
        EXPECT_EQ(goal_count, c.tables ? 1 : 0);
        EXPECT_EQ(feed_next, c.feed ? 1 : 0);
        if (c.tables) {
            EXPECT_EQ(player_slots[3].team, 1);
            EXPECT_EQ(player_slots[3].skeleton, 9);
            EXPECT_STREQ(player_slots[3].name, "Bob");
            EXPECT_EQ(skeletons[9].slot, 3);
            EXPECT_EQ(skeletons[9].team, 1);
            EXPECT_EQ(goal_log[0].team, 1);
            EXPECT_EQ(goal_log[0].scorer, 3);
            EXPECT_EQ(goal_log[0].assist, 2);
            EXPECT_EQ(player_slots[3].goals, 1);
            EXPECT_EQ(player_slots[2].assists, 1);
        }
        if (c.feed) {
            // the stored length cuts the message
            EXPECT_STREQ(message_feed[0].text, "Ann: hello");
            EXPECT_EQ(message_feed[0].length, 10);
            EXPECT_EQ(message_feed[0].sender, 2);
            EXPECT_EQ(message_feed[0].timer, FEED_LINE_TICKS);
        }
    }
}

TEST_F(EventLogTest, JoinedClientTreatsOutOfRangeIndicesAsNone)
{
    host_role.hosting = false;
    take_slot(4, "Cy", 1, -1);
    received(EVENT_SLOT, 32, 1, 0, 0);  // slot outside the table: skipped
    received(EVENT_SLOT, -7, 1, 0, 0);
    received(EVENT_SLOT, 4, 1, 3, 64);                    // team 3, skeleton 64: none
    // A bad scorer does not void the goal: it is logged without team or scorer, and slot 4 still
    // gets the assist. The next entry is the reverse, a valid scorer with no assist.
    received(EVENT_GOAL, 2, 63, 4);                       // team 2, scorer 63
    received(EVENT_GOAL, 0, 4, -2);                       // assist -2
    EventEntry &text = received(EVENT_TEXT, 40, 200, 0);  // sender 40, length 200
    std::memcpy(text.bytes + 64, "plain", 6);
    received(7, 0, 0, 0);  // unknown kind: ignored
    apply_events(host_rules_side());

    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        EXPECT_EQ(player_slots[i].inUse, i == 4 ? 1 : 0) << i;
    EXPECT_EQ(player_slots[4].team, -1);
    EXPECT_EQ(player_slots[4].skeleton, -1);
    ASSERT_EQ(goal_count, 2);
    EXPECT_EQ(goal_log[0].team, -1);
    EXPECT_EQ(goal_log[0].scorer, -1);
    EXPECT_EQ(goal_log[0].assist, 4);
    EXPECT_EQ(goal_log[1].assist, -1);
    EXPECT_EQ(player_slots[4].goals, 1);
    EXPECT_EQ(player_slots[4].assists, 1);
    // No name stands in front because sender 40 became -1, and the excessive length did not carry
    // the text past its terminator.
    EXPECT_STREQ(message_feed[0].text, "plain");
    EXPECT_EQ(message_feed[0].sender, -1);
    // Skipped and unknown entries are consumed too; otherwise one of them would hold up everything
    // behind it.
    EXPECT_EQ(event_read, event_count);
}

TEST_F(EventLogTest, JoinedClientGoalLogStopsAt256)
{
    host_role.hosting = false;
    for (int i = 0; i < GOAL_LOG_CAPACITY + 3; i++)
        received(EVENT_GOAL, 0, -1, -1);
    apply_events(host_rules_side());
    EXPECT_EQ(goal_count, GOAL_LOG_CAPACITY);
}

TEST(MessageFeed, NinthLineOverwritesTheOldestAndSevenShow)
{
    feed_clear();
    char text[16];
    for (int i = 1; i <= 9; i++) {
        std::snprintf(text, sizeof text, "line %d", i);
        feed_add(0, -1, text);
    }
    EXPECT_EQ(feed_next, 1);
    EXPECT_STREQ(message_feed[0].text, "line 9");
    int shown[FEED_VISIBLE_LINES];
    ASSERT_EQ(feed_visible_lines(shown), 7);
    for (int k = 0; k < 7; k++) {
        std::snprintf(text, sizeof text, "line %d", k + 3);
        EXPECT_STREQ(message_feed[shown[k]].text, text);
    }
}

TEST(MessageFeed, LinesFadeOutExceptAtTheWriteIndex)
{
    feed_clear();
    feed_add(0, -1, "old");
    feed_add(0, 3, "new");
    message_feed[2].timer = 5;  // the write index is never aged
    message_feed[2].length = 1;
    for (int t = 0; t < FEED_LINE_TICKS - 1; t++)
        feed_age();
    EXPECT_EQ(message_feed[0].timer, 1);
    EXPECT_EQ(message_feed[2].timer, 5);
    feed_age();
    // The first of these two calls brings the timer from 1 to 0; the second shows that it stays
    // there.
    feed_age();
    EXPECT_EQ(message_feed[0].timer, 0);
    int shown[FEED_VISIBLE_LINES];
    // Index 2 still has timer 5 and length 1, yet is not counted, because it is the write index.
    EXPECT_EQ(feed_visible_lines(shown), 0);

    std::string long_text(300, 'y');
    feed_add(0, -1, long_text.c_str());
    EXPECT_EQ(message_feed[2].length, FEED_TEXT_SIZE - 1);
    EXPECT_EQ(message_feed[2].text[FEED_TEXT_SIZE - 1], 0);
    EXPECT_EQ(message_feed[2].sender, -1);
}

}  // namespace
