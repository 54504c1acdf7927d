// Headless bots: joined clients without a window. Each bot has its own UDP
// socket and its own client-side record; the shared world tables, match
// variables, player slots and event log are swapped in while a bot runs its
// tick, so many bots live in one process.
//
// A bot joins a server by address and port with a name, picks a team, plays
// as the computer players of sim/ai do, and chats when asked. What it
// sees is printed as one line per happening, for people and for tests:
//   bot I notice M            a MatchNotice for match M (the join was accepted)
//   bot I snapshot M          the first Snapshot applied in match M
//   bot I slot S in U team T name N   a slot event applied
//   bot I text S MESSAGE      a text event (S the sender slot, -1 the server)
//   bot I goal T              a goal event
//   bot I period P            the match period changed
//   bot I skating D           once a second while it has a skater: metres moved
//   bot I skaters N moving M  once a second: skaters on the ice, and those that
//                             moved more than half a metre in that second
// With bot_print_ticks set, the slot, text and goal lines end in " at T", T
// the server tick of the snapshot that brought the event.
//
// Every bot also keeps a record of the events it applies (match, log index,
// a hash of the entry) and checks it as it goes: within one match the indices
// must run 0, 1, 2, ... with no gap and no repeat, and a match it has left
// never comes back. bot_report prints that check with the bot's counters.
#pragma once

#include <cstdint>

#include "join/client_side.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"

// What a bot keeps of the shared tables between its ticks.
struct BotContext {
    PlayerSlot slots[MAX_PLAYER_SLOTS];
    int32_t localSlot;
    int32_t tickCounter;
    uint16_t eventCount;
    uint16_t eventRead;
    MatchState match;
};

constexpr int MAX_BOTS = 64;
// rinkbots against a server on loopback without -from: bot I sends from this + I.
constexpr uint32_t BOTS_LOOPBACK_FROM = 0x7f000101u;  // 127.0.1.1
constexpr int BOT_NAME_SIZE = 32;
constexpr int32_t BOT_JOIN_RETRY_TICKS = 50;
constexpr float BOT_MOVING_METRES = 0.5f;  // a skater that moved more in a second is moving

// A spectator never presses a join button (an onlooker in Game).
enum BotTeamChoice { BOT_TEAM_RED = 0, BOT_TEAM_BLUE = 1, BOT_TEAM_SPECTATOR = 2 };

// One applied event.
struct BotEventRecord {
    int32_t match;
    int32_t index;  // log index (16-bit value)
    int32_t kind;
    uint32_t hash;  // of the whole 128-byte entry
};

constexpr int BOT_EVENT_RECORD_CAPACITY = 2048;
constexpr int BOT_MATCH_TRACK_CAPACITY = 16;
constexpr int BOT_FAULT_TEXT_SIZE = 96;

// The applied events of one bot and what their order says.
struct BotEventTrack {
    BotEventRecord records[BOT_EVENT_RECORD_CAPACITY];
    int32_t recordCount;                          // stored records (the rest are only counted)
    int32_t applied;                              // events applied in all
    int32_t matches[BOT_MATCH_TRACK_CAPACITY];    // matches with applied events, in order
    int32_t nextIndex[BOT_MATCH_TRACK_CAPACITY];  // the index each one expects next
    int32_t matchCount;
    int32_t faults;  // gaps, repeats, a match come back
    char firstFault[BOT_FAULT_TEXT_SIZE];
};

struct Bot {
    int32_t active;  // 0 once it left or was stopped
    int32_t silent;  // sends nothing more (to test time-outs)
    int socketHandle;
    int32_t index;
    char name[BOT_NAME_SIZE];
    int32_t team;    // BotTeamChoice
    int32_t joined;  // a MatchNotice has arrived
    int32_t printedSnapshotMatch;
    int32_t ticksSinceJoinRequest;
    Vec3 lastWaist;
    int32_t hasLastWaist;
    float moved;  // metres skated since the last report
    int32_t ticks;
    int32_t shownPeriod;
    int32_t resets;                   // match resets followed
    int32_t datagrams;                // datagrams received from the server
    Vec3 seenSkaters[MAX_SKELETONS];  // every skater's waist at the last "skaters" line
    int32_t seenInUse[MAX_SKELETONS];
    ClientSide client;
    BotContext context;
    BotEventTrack track;
};

extern Bot bots[MAX_BOTS];
extern int32_t bot_count;
extern int32_t bot_print_ticks;

// Sets up the shared flags of a process that runs bots.
void bots_begin();
// Adds a bot aimed at the server, sending from local address `from` (host
// order, 0 for any); -1 when the table is full or no socket opens.
int bot_add(const char *name, uint32_t address, uint16_t port, int team, uint32_t from);
// One 10 ms tick of one bot (join retries, control, send, receive, events).
void bot_tick(Bot &bot);
void bot_chat(Bot &bot, const char *text);
// Sends one Leave and stops the bot.
void bot_leave(Bot &bot);
void bot_close_all();

// Takes one applied event into the bot's record and checks its place: the
// next index of its match, and a match not left before. Returns 0 when it
// fits, -1 when it is a fault (counted, the first one described).
int bot_track_event(BotEventTrack &track, int32_t match, int32_t index, const EventEntry &entry);
uint32_t bot_event_hash(const EventEntry &entry);
// One line: the bot's match state as it sees it, its counters and the event
// check:
//   report I name N match M score R B period P game_over G snapshots S
//   datagrams D events E resets K event_check ok|FAULTS:<count> <first fault>
void bot_report(const Bot &bot);
