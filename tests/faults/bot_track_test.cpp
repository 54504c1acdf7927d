// The bots' record of applied events: what it counts as a fault.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/bots/bots.h"

namespace {

BotEventTrack track;

struct Applied {
    int32_t match, index;
};

// Replays the pairs into a zeroed track and returns its fault count. The track stays filled
// afterwards, so a test can also look at the records.
int faults_after(const Applied *applied, int n)
{
    std::memset(&track, 0, sizeof track);
    EventEntry entry;
    std::memset(&entry, 0, sizeof entry);
    for (int i = 0; i < n; ++i) {
        event_set_int(entry, EVENT_KIND, EVENT_TEXT);
        // The index doubles as the sender, so entries with different indices differ in contents
        // while a repeated index repeats them exactly.
        event_set_int(entry, TEXT_EVENT_SENDER, applied[i].index);
        bot_track_event(track, applied[i].match, applied[i].index, entry);
    }
    return track.faults;
}

TEST(BotEventTrack, OrderGapsRepeatsAndMatches)
{
    // A fault is counted once, where the order breaks, and the count goes on from there: in 5/0,
    // 5/1, 5/0, 5/1 the second 5/0 is the fault, and the 5/1 after it is in order again.
    const struct Case {
        const char *what;
        Applied applied[6];
        int count, faults;
    } cases[] = {
        {"in order, then a new match from 0", {{3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}}, 5, 0},
        {"a gap", {{3, 0}, {3, 2}}, 2, 1},
        {"applied again", {{3, 0}, {3, 1}, {3, 1}}, 3, 1},
        {"a new match not from 0", {{3, 0}, {4, 1}}, 2, 1},
        {"back into a match left before", {{3, 0}, {4, 0}, {3, 1}}, 3, 1},
        {"an older match", {{4, 0}, {3, 0}}, 2, 1},
        {"reset into the same match and applied again", {{5, 0}, {5, 1}, {5, 0}, {5, 1}}, 4, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(faults_after(c.applied, c.count), c.faults) << c.what;
}

TEST(BotEventTrack, RecordsMatchIndexKindAndContents)
{
    const Applied applied[] = {{7, 0}, {7, 1}};
    faults_after(applied, 2);
    ASSERT_EQ(track.recordCount, 2);
    EXPECT_EQ(track.applied, 2);
    EXPECT_EQ(track.records[1].match, 7);
    EXPECT_EQ(track.records[1].index, 1);
    EXPECT_EQ(track.records[1].kind, EVENT_TEXT);
    EXPECT_NE(track.records[0].hash, track.records[1].hash);  // the entries differ in one field
    EXPECT_EQ(track.faults, 0);
    EXPECT_EQ(track.firstFault[0], 0);
}

}  // namespace
