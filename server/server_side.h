// Server side of a game: admits remote clients, takes their control input
// and chat lines, runs the chat commands, drops silent clients, kicks and
// bans, and sends every client a Snapshot or a MatchNotice on every second
// tick within a byte budget of its own.
//
// Clients are known only as Connection records keyed by IPv4 address and UDP
// port (host order). The table is packed: records 0..connection_count-1 are in
// use and removing one moves the last record into its place.
#pragma once

#include <cstdint>

#include "common/settings.h"
#include "net/messages.h"
#include "server/event_window.h"
#include "server/reply_limit.h"
#include "sim/physics/world.h"

// Commands of a predicting client kept for world steps to come (320 ms).
constexpr int PREDICTION_QUEUE_MOST = 32;

struct Connection {
    uint32_t address;            // host order
    uint16_t port;               // host order
    int32_t slot;                // the client's PlayerSlot
    int32_t sendDebt;            // bytes sent beyond the allowance; sends while below 1
    int32_t byteBudget;          // this client's share, bytes per second
    int32_t silentTicks;         // ticks since its last datagram
    int32_t eventAck;            // next event it has not applied (16-bit value)
    int32_t matchNumberSeen;     // match number of its last ControlInput, -1 after joining
    int32_t chatSequence;        // last chat sequence number accepted from it (0..7)
    int32_t snapshotAck;         // last snapshot it decoded (its number), -1 after joining and resets
    int32_t chatBehindSequence;  // a chat number just behind chatSequence that came again
    int32_t chatBehindRepeats;   // inputs in a row that carried it
    int32_t chatCredit;          // ticks' worth of chat allowance saved up
    // The prediction extension (server/prediction_source.h): whether the
    // client asked for it, the client tick of the input the world runs with
    // and the tick_counter of the step that took it up; the commands that
    // came with a tick and wait for a world step of their own, oldest first
    // (a ring), the match they belong to, and the fewest that waited at a
    // step in the present window of PREDICTION_QUEUE_WINDOW steps.
    int32_t predictionAsked;
    int32_t inputTick;
    int32_t inputArrivedTick;
    Command queued[PREDICTION_QUEUE_MOST];
    int32_t queuedTick[PREDICTION_QUEUE_MOST];
    int32_t queuedFirst;
    int32_t queuedCount;
    int32_t queuedMatch;
    int32_t queueLeast;
    int32_t queueWindowSteps;
    // Receipt (see UNPROVEN_SEND_FACTOR): this client's snapshot numbers are
    // the server's plus numberOffset, a random multiple of the history size
    // drawn when it joins, so only a client that receives what is sent to its
    // address can acknowledge one of them.
    int32_t numberOffset;
    int32_t proven;          // it acknowledged a snapshot sent to it
    int32_t unprovenCredit;  // bytes it may still be sent until then
    int32_t firstProbe;      // the server's number of the first snapshot sent to it unproven, -1 none
    int32_t lastProbe;       // and of the last
    int64_t proofTick;       // server_clock_ticks of the last acknowledgement weighed
    int64_t adminTryTick;    // server_clock_ticks of its join or its last "/admin " try let through
};

constexpr int MAX_CONNECTIONS = 256;
// Banned IPv4 addresses (host order); a ban covers every port.
constexpr int MAX_BANS = 65536;

constexpr int32_t CONNECTION_TIMEOUT_TICKS = 1200;
constexpr int32_t KICK_SILENT_TICKS = 1200;
constexpr int32_t LEAVE_SILENT_TICKS = 3000;
// The send pass answers only senders it keeps hearing from, so a forged source
// address cannot turn the server into an amplifier aimed at someone else. A
// connection that has not reported a match number yet (only its JoinRequest was
// heard) gets its MatchNotice on the send ticks just after a JoinRequest (a
// connecting client repeats one every 100 ms); any connection silent for
// SEND_SILENCE_TICKS (half a second; a playing client talks every 2 ticks) gets
// nothing until it speaks again. Time-outs still come after
// CONNECTION_TIMEOUT_TICKS.
constexpr int32_t JOIN_NOTICE_TICKS = 4;
// A client is fed freely only once it has shown that it receives: until it
// acknowledges a snapshot number sent to it (one acknowledgement weighed a
// tick), it is sent at most UNPROVEN_SEND_FACTOR bytes for every byte heard
// from it. A client that follows the protocol acknowledges the first
// snapshot it decodes; a forged source never sees the numbers.
constexpr int32_t UNPROVEN_SEND_FACTOR = 4;
constexpr int32_t NUMBER_OFFSET_STEPS = 1 << 22;  // offsets 256 to 2^30, so numbers stay within 31 bits
constexpr int32_t SEND_SILENCE_TICKS = 50;
constexpr int32_t HEARTBEAT_INTERVAL_MASK = 1023;  // heartbeat when (tick & mask) == 0
constexpr int32_t BASELINE_WINDOW = 192;           // snapshots a baseline may lag
constexpr int32_t ADMIN_ATTEMPT_LIMIT = 5;         // attempts from this one on are not compared
// Chat numbers: one up to CHAT_AHEAD_LIMIT ahead of the last accepted one is
// a new line; one to three behind is a late or doubled datagram of a line
// already run, unless it comes in CHAT_BEHIND_REPEATS inputs in a row (a
// client that moved on by more than CHAT_AHEAD_LIMIT lines at once).
constexpr int32_t CHAT_AHEAD_LIMIT = 4;
constexpr int32_t CHAT_BEHIND_REPEATS = 50;
// Chat lines accepted from one connection: CHAT_LINES_PER_SECOND with bursts
// of CHAT_BURST_LINES. A line costs CHAT_TICKS_PER_LINE of credit, which
// grows by one every tick up to the burst. A line over the cap is dropped,
// chat commands included, but its sequence number is still taken, so the
// sender does not repeat it.
constexpr int32_t CHAT_LINES_PER_SECOND = 4;
constexpr int32_t CHAT_BURST_LINES = 8;
constexpr int32_t CHAT_TICKS_PER_LINE = 100 / CHAT_LINES_PER_SECOND;
constexpr int32_t CHAT_CREDIT_LIMIT = CHAT_BURST_LINES * CHAT_TICKS_PER_LINE;
// Wrong "/admin " passwords counted per address, across joins: once more
// than ADMIN_WRONG_PER_ADDRESS came within ADMIN_LOCK_TICKS of the first one
// counted, each connection from the address may try once every
// ADMIN_SLOW_TICKS (counted from its join for the first try), until that
// window ends. A try that is let through is compared as always, so the right
// password still works; other addresses are not touched. The table is found
// by a keyed hash of the address; an entry whose window runs is never given
// to another address, and an address that finds no room is slowed as if it
// had guessed too often.
constexpr int32_t ADMIN_WRONG_PER_ADDRESS = 10;
constexpr int32_t ADMIN_LOCK_TICKS = 10 * 60 * 100;
constexpr int32_t ADMIN_SLOW_TICKS = 30 * 100;
constexpr int ADMIN_GUESS_TABLE_SIZE = 1024;
// Datagrams handled in one receive pass at most: sixteen players send about
// eight a tick, so only a flood reaches it.
constexpr int32_t SERVER_DATAGRAMS_PER_TICK = 512;

struct AdminGuesses {
    uint32_t address;     // host order; unused while wrong is 0
    int64_t windowStart;  // server_clock_ticks of the first wrong attempt counted
    int32_t wrong;        // wrong attempts since then
};

// ---- the server's state, by lifetime -------------------------------------------
// Three records, each emptied whole when its lifetime ends (assigned from a
// fresh record kept aside, so nothing large is built on the stack), so a field
// added to one is never missed by a hand-written reset list.

// What lasts the whole run of the process: bans, the admin password
// lock-outs, the InfoQuery reply allowances and the clock they count in. Only
// "/clearkick" empties the ban list; server_clear empties all (a test).
struct ServerRun {
    uint32_t banList[MAX_BANS];
    int32_t banCount = 0;
    AdminGuesses adminGuesses[ADMIN_GUESS_TABLE_SIZE];
    ReplyLimits replyLimits;
    // Ticks the server side has run (every receive pass counts one; games and
    // match resets do not restart it): the clock of the admin lock-outs. Tests
    // set it.
    int64_t clockTicks = 0;
};
extern ServerRun server_run_state;

// What lasts one game (from a server's start to the next): its connections.
// The table is packed (see above).
struct ServerGame {
    Connection connections[MAX_CONNECTIONS];
    int32_t connectionCount = 0;
    // Slots in use counted at the start of the last receive pass (and raised
    // by every join admitted in it).
    int32_t slotsInUse = 0;
    // Players admitted from one IPv4 address (any ports) at most; 0 for no
    // cap. A join beyond it gets no answer, as on a full server. Set when a
    // game's server starts, from clientsperaddress= (the dedicated server's
    // --clients-per-address overrides it).
    int32_t clientsPerAddress = CLIENTS_PER_ADDRESS_DEFAULT;
};
extern ServerGame server_game_state;

// What lasts one match (from one match reset to the next): the snapshot
// counter. Each connection's acknowledgements restart with it too
// (connection_begin_match).
struct ServerMatch {
    // Number of the snapshot built at the last send tick, -1 before the first
    // one of a match (the body history slot of a number is number & 255).
    int32_t snapshotNumber = -1;
    // The match whose acknowledgements the connections hold; a different
    // match_number means a reset happened since.
    int32_t matchSeen = 0;
};
extern ServerMatch server_match_state;

// The records' fields by their own names, as the code reads them.
inline uint32_t (&ban_list)[MAX_BANS] = server_run_state.banList;
inline int32_t &ban_count = server_run_state.banCount;
inline AdminGuesses (&admin_guesses)[ADMIN_GUESS_TABLE_SIZE] = server_run_state.adminGuesses;
inline int64_t &server_clock_ticks = server_run_state.clockTicks;
inline Connection (&connections)[MAX_CONNECTIONS] = server_game_state.connections;
inline int32_t &connection_count = server_game_state.connectionCount;
inline int32_t &server_slots_in_use = server_game_state.slotsInUse;
inline int32_t &server_clients_per_address = server_game_state.clientsPerAddress;
inline int32_t &server_snapshot_number = server_match_state.snapshotNumber;

// Bodies of the last 256 snapshots sent, for delta coding. Not state of its
// own: an entry is read only through a snapshot number a connection
// acknowledged in this match, and every such entry was written by then.
extern BodyHistory server_body_history;

// Connections from the address.
int connections_from_address(uint32_t address);

// Every tick: the master heartbeat when due, then each client's byte budget.
void server_refresh_budgets();
// Every tick: ages and removes silent connections, then handles every waiting
// datagram.
void server_receive();
// Even ticks: one Snapshot or MatchNotice to every client whose debt allows.
void server_send();
// Runs a chat line received from a remote client in the given slot.
void server_handle_chat(int slot, const char *line);
// Bans the connection's address and lets the next receive pass remove it.
void kick_connection(int index);
// Handles one received datagram (read position just behind the magic) from
// the given sender; server_receive calls it for every datagram.
void server_handle_datagram(uint32_t address, uint16_t port, BitReader &r);
// Sends a MasterHeartbeat when the master list's address is known.
void send_master_heartbeat();

// A match reset: a fresh ServerMatch, and every client's event and snapshot
// acknowledgements start again.
void server_match_reset();
// A new game: a fresh ServerGame and ServerMatch; the run's record stays.
void server_forget_connections();
// A fresh run: all three records (a test).
void server_clear();
// The acknowledgements a connection starts every match with.
void connection_begin_match(Connection &c);

// A connection's snapshot numbers: the one it is sent for the server's
// `number`, and the server's for one it acknowledges (-1 stays -1).
int32_t snapshot_number_for(const Connection &c, int32_t number);
int32_t snapshot_number_from(const Connection &c, int32_t acknowledged);
// Counts a datagram of `length` bytes heard from the connection.
void connection_heard(Connection &c, int32_t length);

// Table operations.
int connection_find(uint32_t address, uint16_t port);
// Appends a fresh record, or returns -1 when the table is full.
int connection_add(uint32_t address, uint16_t port, int slot);
// Frees the player's slot (and skater), logs the exit and removes the record.
void connection_remove(int index);
bool ban_contains(uint32_t address);
// False when the list is full (the address is then not banned).
bool ban_add(uint32_t address);
void ban_clear();
int count_slots_in_use();

// Command fields received from a client: a value that is not a finite number
// is dropped (the slot keeps its previous value); the others are clamped to
// the ranges the local control produces.
void store_received_command(PlayerSlot &slot, const ControlInput &received);

// Whether tries of "/admin " from the address are not slowed.
bool admin_address_allowed(uint32_t address);
// Counts one wrong password from the address.
void admin_address_wrong(uint32_t address);
// Whether a new chat line of the connection is within its cap; takes the
// credit if so.
bool chat_credit_take(Connection &c);

// Whether a ControlInput's chat line with this sequence number is a new line
// of the connection (and if so takes the number as the last accepted one).
// Inputs without a line pass -1.
bool chat_line_is_new(Connection &c, int32_t sequence);

// The baseline for a client's last acknowledged snapshot: the ack when it is
// at most 191 snapshots behind `current`, otherwise -1.
int32_t choose_baseline(int32_t current, int32_t ack);
