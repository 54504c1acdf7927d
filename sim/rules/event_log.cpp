/*
 * Records slot changes, goals and chat as fixed-size byte entries and later plays them into the
 * game state. The log functions append at event_count, and apply_events reads from event_read
 * until it catches up. Each entry starts out zeroed and holds its integers low byte first, so what
 * event_set_int writes event_get_int reads back on any machine. Values taken from an entry are
 * checked against their tables before they are used as an index.
 */
#include "sim/rules/event_log.h"

#include <cstring>

#include "sim/rules/match.h"
#include "sim/rules/message_feed.h"
#include "sim/physics/world.h"

EventEntry event_log[EVENT_LOG_CAPACITY];
uint16_t event_count;
uint16_t event_read;

int32_t event_get_int(const EventEntry &entry, int offset)
{
    // The last offset that fits is EVENT_ENTRY_SIZE - 4, as four bytes are read; outside that
    // range the result is 0.
    if (offset < 0 || offset > EVENT_ENTRY_SIZE - 4)
        return 0;
    const uint8_t *b = entry.bytes + offset;
    // The bytes 2C 01 00 00 give 0x12C = 300. They are widened to unsigned first, because shifting
    // a high byte into the sign bit of an int may overflow.
    uint32_t v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return (int32_t)v;
}

void event_set_int(EventEntry &entry, int offset, int32_t value)
{
    if (offset < 0 || offset > EVENT_ENTRY_SIZE - 4)
        return;
    uint32_t v = (uint32_t)value;
    uint8_t *b = entry.bytes + offset;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(v >> 24);
}

EventEntry &event_log_append()
{
    EventEntry &entry = event_log[event_count];
    // The writers below rely on this zeroing: they fill only their own fields and add no
    // terminator to names.
    std::memset(&entry, 0, sizeof entry);
    event_count = (uint16_t)(event_count + 1);
    return entry;
}

void event_log_clear()
{
    event_count = 0;
    event_read = 0;
}

static bool slot_index_valid(int slot) { return slot >= 0 && slot < MAX_PLAYER_SLOTS; }

// An index received from the network that does not fit its table is "none".
static int32_t slot_or_none(int32_t slot) { return slot_index_valid(slot) ? slot : -1; }

static int32_t team_or_none(int32_t team) { return team == 0 || team == 1 ? team : -1; }

static int32_t skeleton_or_none(int32_t skeleton) { return skeleton >= 0 && skeleton < MAX_SKELETONS ? skeleton : -1; }

void log_slot_event(int slot)
{
    if (!slot_index_valid(slot))
        return;
    const PlayerSlot &s = player_slots[slot];
    EventEntry &entry = event_log_append();
    event_set_int(entry, EVENT_KIND, EVENT_SLOT);
    event_set_int(entry, SLOT_EVENT_SLOT, slot);
    event_set_int(entry, SLOT_EVENT_IN_USE, s.inUse);
    event_set_int(entry, SLOT_EVENT_TEAM, s.team);
    event_set_int(entry, SLOT_EVENT_SKELETON, s.skeleton);
    // At most EVENT_NAME_SIZE - 1 bytes are copied, so a zero byte of the cleared entry always
    // ends the name.
    size_t length = strnlen(s.name, EVENT_NAME_SIZE - 1);
    std::memcpy(entry.bytes + SLOT_EVENT_NAME, s.name, length);
}

void log_goal_event(int team, int scorer, int assist)
{
    EventEntry &entry = event_log_append();
    event_set_int(entry, EVENT_KIND, EVENT_GOAL);
    event_set_int(entry, GOAL_EVENT_TEAM, team);
    event_set_int(entry, GOAL_EVENT_SCORER, scorer);
    event_set_int(entry, GOAL_EVENT_ASSIST, assist);
}

void log_text_event(int sender, const char *text)
{
    // Null text is logged as an empty message, and longer text is cut at EVENT_TEXT_MAX.
    size_t length = text ? strnlen(text, EVENT_TEXT_MAX) : 0;
    EventEntry &entry = event_log_append();
    event_set_int(entry, EVENT_KIND, EVENT_TEXT);
    event_set_int(entry, TEXT_EVENT_SENDER, sender);
    event_set_int(entry, TEXT_EVENT_LENGTH, (int32_t)length);
    if (length)
        std::memcpy(entry.bytes + TEXT_EVENT_TEXT, text, length);
}

// A joined client takes over the server's view of one slot.
static void apply_slot_event(const EventEntry &entry)
{
    int32_t slot = event_get_int(entry, SLOT_EVENT_SLOT);
    if (!slot_index_valid(slot))
        return;
    PlayerSlot &s = player_slots[slot];
    s.inUse = event_get_int(entry, SLOT_EVENT_IN_USE) ? 1 : 0;
    // A slot being freed keeps its old team and skeleton values; only the flag and the name below
    // are overwritten.
    if (s.inUse) {
        s.team = team_or_none(event_get_int(entry, SLOT_EVENT_TEAM));
        s.skeleton = skeleton_or_none(event_get_int(entry, SLOT_EVENT_SKELETON));
        // The skeleton points back to its slot, so both ends of the link are set together.
        if (s.skeleton != -1) {
            skeletons[s.skeleton].slot = slot;
            skeletons[s.skeleton].team = s.team;
        }
    }
    std::memcpy(s.name, entry.bytes + SLOT_EVENT_NAME, EVENT_NAME_SIZE);
    // A received name may fill the whole field without a zero byte, so the end is forced.
    s.name[EVENT_NAME_SIZE - 1] = 0;
}

static void apply_goal_event(const EventEntry &entry)
{
    // With the log full the goal is dropped whole, before any player's count goes up.
    if (goal_count < 0 || goal_count >= GOAL_LOG_CAPACITY)
        return;
    GoalLogEntry &goal = goal_log[goal_count];
    goal.team = team_or_none(event_get_int(entry, GOAL_EVENT_TEAM));
    goal.scorer = slot_or_none(event_get_int(entry, GOAL_EVENT_SCORER));
    goal.assist = slot_or_none(event_get_int(entry, GOAL_EVENT_ASSIST));
    // A scorer that failed the range check is -1: the goal is still logged, but credited to
    // nobody.
    if (goal.scorer != -1)
        player_slots[goal.scorer].goals++;
    if (goal.assist != -1)
        player_slots[goal.assist].assists++;
    goal_count++;
}

// A chat line: the sender's name, ": " and the message; the message alone
// when the server sent it.
static void apply_text_event(const EventEntry &entry)
{
    int32_t sender = slot_or_none(event_get_int(entry, TEXT_EVENT_SENDER));
    // Clamped while still signed, since a negative length cast to size_t would become a huge one.
    int32_t length = event_get_int(entry, TEXT_EVENT_LENGTH);
    if (length < 0)
        length = 0;
    if (length > EVENT_TEXT_MAX)
        length = EVENT_TEXT_MAX;
    // Must have room for PLAYER_NAME_SIZE - 1 name bytes, the two separators, EVENT_TEXT_MAX
    // message bytes and the final zero.
    char text[FEED_TEXT_SIZE];
    size_t used = 0;
    if (sender != -1) {
        // The name is looked up now, not when the line was logged, so a slot event applied earlier
        // in the log already shows.
        const char *name = player_slots[sender].name;
        size_t name_length = strnlen(name, PLAYER_NAME_SIZE - 1);
        std::memcpy(text, name, name_length);
        used = name_length;
        text[used++] = ':';
        text[used++] = ' ';
    }
    const char *message = (const char *)entry.bytes + TEXT_EVENT_TEXT;
    // Stops at a zero byte inside the stated length. With name "abc" and message "hi", used goes
    // 3, 5, 7 and the line is "abc: hi".
    size_t message_length = strnlen(message, (size_t)length);
    std::memcpy(text + used, message, message_length);
    used += message_length;
    text[used] = 0;
    feed_add(0, sender, text);
}

void apply_events(const RulesSide &side)
{
    // Tested with != rather than <, because a 16-bit counter goes from 65535 back to 0.
    while (event_read != event_count) {
        const EventEntry &entry = event_log[event_read];
        // An unattended side still reads past its entries, so they do not pile up as unread, but
        // applies none of them.
        if (!side.unattended) {
            int32_t kind = event_get_int(entry, EVENT_KIND);
            if (!side.authoritative && kind == EVENT_SLOT)
                apply_slot_event(entry);
            else if (!side.authoritative && kind == EVENT_GOAL)
                apply_goal_event(entry);
            else if (kind == EVENT_TEXT)
                apply_text_event(entry);
        }
        // Advances for every entry, so one of an unknown kind is skipped instead of stalling the
        // loop.
        event_read = (uint16_t)(event_read + 1);
    }
}
