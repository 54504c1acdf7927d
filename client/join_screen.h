// The join screen lists the servers that discovery finds (master list, local
// network, typed addresses) and lets the player pick one; the connecting
// screen asks the chosen server for a place and then runs the game as a
// joined client.
#pragma once

#include <cstdint>

#include "common/host_role.h"

constexpr int JOIN_ROWS_PER_PAGE = 16;
constexpr int DIRECT_IP_CAPACITY = 24;

// How a try to join ended.
enum JoinOutcome {
    JOIN_WAITING = 0,      // still connecting
    JOIN_DONE,             // the player left the game, cancelled, or closed the window
    JOIN_NO_ANSWER,        // nothing came back in CONNECT_GIVE_UP_MS
    JOIN_OTHER_VERSION,    // its InfoReply names another version
    JOIN_FULL,             // no answer, and its InfoReply counts a full house
    JOIN_CONNECTION_LOST,  // the game ended: the server fell silent (or kicked us)
};

constexpr uint32_t CONNECT_GIVE_UP_MS = 15000;
// A typed address that no server answers from in this long is said to be silent.
constexpr uint32_t TYPED_ANSWER_MS = 3000;
constexpr uint32_t CONNECT_INFO_QUERY_MS = 1000;
// The fewest players any server admits (a game hosted by a client); a server
// that counts this many and does not answer a join is taken to be full.
constexpr int32_t FULL_SERVER_PLAYERS = 12;

// What the connecting screen has learnt of the chosen server.
struct ConnectWait {
    uint32_t startedMs;
    int32_t infoSeen;  // an InfoReply came from the server
    int32_t infoVersion;
    int32_t infoPlayers;
    char serverName[SERVER_NAME_SIZE];  // as its InfoReply named it
};

// The connecting screen's verdict at now_ms (no MatchNotice yet): another
// version ends the wait at once; after CONNECT_GIVE_UP_MS it ends as full or
// as no answer.
JoinOutcome connect_verdict(const ConnectWait &wait, uint32_t now_ms);
// The sentence the join screen shows for an outcome (empty for JOIN_WAITING
// and JOIN_DONE), into out (size bytes).
void join_outcome_text(JoinOutcome outcome, const ConnectWait &wait, char *out, int size);

void join_screen_run();
// Returns JOIN_DONE, or why joining did not work out.
JoinOutcome connecting_screen_run();
// Straight to the connecting screen for one server, as if its address had been
// typed on the join screen and joined (the --connect option). Returns when the
// player leaves the game or cancels; when the server does not answer or the
// connection is lost, the join screen opens saying why.
void join_server_directly(uint32_t address, uint16_t port);

// "No answer from A.B.C.D:PORT", into out (size bytes).
void no_answer_text(uint32_t address, uint16_t port, char *out, int size);

// Version text digits of a protocol version: hundreds, tens, units.
void version_digits(int32_t version, int32_t out[3]);
// Whether a page after this one (16 rows each) holds any of count servers.
bool join_has_next_page(int page, int count);
