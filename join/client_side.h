// Client side of a joined game: sends the local player's command every second
// tick, applies the snapshots and match notices the server sends (match
// variables, skater poses rebuilt from the joint angles, bodies, events), sends
// chat lines until the server echoes them, and says goodbye.
//
// A joined client never steps physics or match rules: the world is exactly the
// last accepted snapshot. All network state of one joined client lives in a
// ClientSide record, so a program can hold several (the headless bots); the
// world tables, match variables and event log it writes are the shared ones.
#pragma once

#include <cstdint>

#include "net/messages.h"
#include "net/prediction_wire.h"

struct ClientSide {
    uint32_t serverAddress;  // host order
    uint16_t serverPort;
    int32_t announcedMatchNumber;  // from the last MatchNotice
    int32_t noticeReceived;        // a MatchNotice has arrived since joining
    int32_t doubtedMatchNumber;    // a notice's number not believed yet
    int32_t doubtedRepeats;        // notices in a row that carried it
    int32_t clientTicks;           // own tick counter, 0 after every reset
    int32_t ticksAtSnapshot;       // clientTicks at the last accepted Snapshot
    int32_t lastSnapshotNumber;    // reported as snapshotAck, -1 after every reset
    int32_t snapshotsApplied;      // accepted Snapshots since joining (for tools and tests)
    char chatLine[CHAT_LINE_SIZE];
    int32_t chatSequence;  // 0..7
    int32_t chatEcho;      // last chatEcho received
    BodyHistory history;
    SnapshotWorld scratchWorld;
    SnapshotEvents scratchEvents;
    // The prediction extension (net/prediction_wire.h): asked for in the
    // JoinRequest; once a Snapshot has carried a block, every ControlInput
    // carries its tick. `prediction` holds the last block received, and
    // predictionFresh says a new one came since the predictor took it.
    int32_t predictionAsked;
    int32_t predictionAnswered;
    int32_t predictionFresh;
    PredictionBlock prediction;
};

// A MatchNotice is believed at once when it announces the next match; any
// other number (a jump, or an older match) only when it comes in this many
// notices in a row with no snapshot of the match shown between them. A
// server repeats its notice every send tick until the client reports the
// number; a late datagram, or one forged with the server's address, does not.
constexpr int32_t MATCH_NOTICE_REPEATS = 4;

// The one joined client of the game program.
extern ClientSide client_side;

// Opening the join screen: forget everything of a previous game and aim at the
// given server.
void client_begin(ClientSide &c, uint32_t address, uint16_t port);
// After a match reset: the counters that restart with every match.
void client_reset_counters(ClientSide &c);

// Builds one ControlInput (kind byte and body) from host_role.localSlot's command.
void client_write_input(ClientSide &c, BitWriter &w);
// Sends one ControlInput to the server on the game socket.
void client_send_input(ClientSide &c);
// Handles one datagram from the server (read position just behind the magic):
// MatchNotice and Snapshot; other kinds are ignored.
void client_handle_datagram(ClientSide &c, BitReader &r);
// Reads every waiting datagram; only the server's own are handled.
void client_receive(ClientSide &c);
// The line is repeated in every ControlInput until the server echoes it.
void client_submit_chat(ClientSide &c, const char *text);
// Sends one Leave.
void client_leave(ClientSide &c);
void client_write_leave(BitWriter &w);

// A joined client's tick, the one the game, the bots and the tests run, in two
// halves around what the program does between them (the game steps its goal
// nets there): first sends input when due (client_input_due) and
// receives; then resets the match when the server announced a new number,
// applies the events and counts the tick. The bots, which own a socket each,
// send and receive on it and run only the second half.
void client_tick_network(ClientSide &c);
// What the second half did: whether it began the announced match, and the
// log index of the first event it applied (the applied ones run from there up
// to event_count; none when the two are equal).
struct ClientTickFinish {
    int32_t matchReset;
    uint16_t firstApplied;
};
ClientTickFinish client_tick_finish(ClientSide &c);
// Whether this tick sends the local player's input (every second tick; every
// tick once the server answered the prediction extension).
bool client_input_due(const ClientSide &c);
// The first part of client_tick_finish: a match reset when the server
// announced another match number. Returns true when it reset.
bool client_follow_match(ClientSide &c);

// Takes the match number of a MatchNotice as the announced one when it is
// believed (see MATCH_NOTICE_REPEATS); the first after joining always is.
void client_weigh_notice(ClientSide &c, int32_t number);

// Applies one snapshot: header fields, world section, event window. Used by
// client_handle_datagram; named for tests.
void client_apply_snapshot(ClientSide &c, BitReader &r);
// Stores a received event window into the event log. Only a window that
// starts at or before event_count is taken; events already held are kept, so
// event_count never moves back.
void client_store_events(const SnapshotEvents &events);
