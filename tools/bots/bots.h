// Headless bots: joined clients without a window. Each bot has its own UDP
// socket and its own client-side record; the shared world tables, match
// variables, player slots and event log are swapped in while a bot runs its
// tick, so many bots live in one process.
//
// A bot joins a server by address and port with a name, picks a team, skates
// toward the puck and swings its stick at it, and chats when asked. What it
// sees is printed as one line per happening, for people and for tests:
//   bot I notice M            a MatchNotice for match M (the join was accepted)
//   bot I snapshot M          the first Snapshot applied in match M
//   bot I slot S in U team T name N   a slot event applied
//   bot I text S MESSAGE      a text event (S the sender slot, -1 the server)
//   bot I goal T              a goal event
//   bot I period P            the match period changed
//   bot I skating D           once a second while it has a skater: metres moved
#pragma once

#include <cstdint>

#include "net/client_side.h"
#include "sim/event_log.h"
#include "sim/match.h"
#include "sim/world.h"

// What a bot keeps of the shared tables between its ticks.
struct BotContext {
    PlayerSlot slots[MAX_PLAYER_SLOTS];
    int32_t localSlot;
    int32_t tickCounter;
    uint16_t eventCount;
    uint16_t eventRead;
    int32_t gameMode, matchNumber, periodClock, score[2], goalPause, period, gameOver, breakClock,
        faceoffClock, skillsTarget, serverMatchNumber, goalCount;
};

constexpr int MAX_BOTS = 64;
constexpr int BOT_NAME_SIZE = 32;
constexpr int32_t BOT_JOIN_RETRY_TICKS = 50;

enum BotTeamChoice { BOT_TEAM_RED = 0, BOT_TEAM_BLUE = 1 };

struct Bot {
    int32_t active;        // 0 once it left or was stopped
    int32_t silent;        // sends nothing more (to test time-outs)
    int socketHandle;
    int32_t index;
    char name[BOT_NAME_SIZE];
    int32_t team;          // BotTeamChoice
    int32_t joined;        // a MatchNotice has arrived
    int32_t printedSnapshotMatch;
    int32_t ticksSinceJoinRequest;
    Vec3 lastWaist;
    int32_t hasLastWaist;
    float moved;           // metres skated since the last report
    int32_t ticks;
    int32_t shownPeriod;
    ClientSide client;
    BotContext context;
};

extern Bot bots[MAX_BOTS];
extern int32_t bot_count;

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

// Steering toward a target seen from the skater's waist frame: turn and
// forward of the command, and whether the puck is within stick reach.
void bot_steer(Command &command, const Mat3 &waist, const Vec3 &waist_position, const Vec3 &puck, int32_t tick);
