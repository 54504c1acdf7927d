// Event log: the ring through which slot changes, goals and chat travel from
// the authoritative world to every process. Entries are appended only on the
// authoritative side (a joined client stores what the server sends, in the
// same layout) and every process reads them back with apply_events.
#pragma once

#include <cstdint>

#include "common/rules_side.h"

constexpr int EVENT_LOG_CAPACITY = 65536;
constexpr int EVENT_ENTRY_SIZE = 128;

enum EventKind {
    EVENT_SLOT = 0,
    EVENT_GOAL = 1,
    EVENT_TEXT = 2,
};

// Byte offsets of the int32 fields and texts inside a 128-byte entry. Bytes
// not named here are unused (left zero).
constexpr int EVENT_KIND = 0;
constexpr int SLOT_EVENT_SLOT = 32;
constexpr int SLOT_EVENT_IN_USE = 36;
constexpr int SLOT_EVENT_TEAM = 40;
constexpr int SLOT_EVENT_SKELETON = 44;
constexpr int SLOT_EVENT_NAME = 64;  // 32 bytes, byte 95 always 0
constexpr int GOAL_EVENT_TEAM = 32;
constexpr int GOAL_EVENT_SCORER = 36;
constexpr int GOAL_EVENT_ASSIST = 40;
constexpr int TEXT_EVENT_SENDER = 32;  // -1 for the server
constexpr int TEXT_EVENT_LENGTH = 36;
constexpr int TEXT_EVENT_TEXT = 64;  // up to 63 bytes, then 0
constexpr int EVENT_NAME_SIZE = 32;
constexpr int EVENT_TEXT_MAX = 63;

struct EventEntry {
    uint8_t bytes[EVENT_ENTRY_SIZE];
};

extern EventEntry event_log[EVENT_LOG_CAPACITY];
// Write count and read position; both wrap from 65535 to 0.
extern uint16_t event_count;
extern uint16_t event_read;

// Little-endian int32 field access inside an entry.
int32_t event_get_int(const EventEntry &entry, int offset);
void event_set_int(EventEntry &entry, int offset, int32_t value);

// Clears the entry at event_count, advances event_count and returns the entry.
// Used by the log_* operations and by a joined client storing a received event.
EventEntry &event_log_append();
// Empties the log: write count and read position back to 0.
void event_log_clear();

// Appending. Only the authoritative side's code calls these: the team and
// computer-player rules, the server and a hosting client's chat; a rule that
// also runs on a following side (a world reset, a goal) asks its RulesSide.
void log_slot_event(int slot);
void log_goal_event(int team, int scorer, int assist);
// The text is cut to 63 bytes.
void log_text_event(int sender, const char *text);

// Reads every entry from event_read up to event_count: an unattended side
// skips them; a following side applies slot and goal events to its tables; any
// attended side turns text events into message feed lines.
void apply_events(const RulesSide &side);
