// Client side of a joined game.
#include "join/client_side.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/host_role.h"
#include "join/motion_view.h"
#include "net/udp.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

// Moves input, snapshots and match notices between the server and the shared world tables, with
// one ClientSide record holding the network state. Snapshots overwrite match variables, skeletons
// and bodies and append events to the log as they are received, whereas a match notice only
// records a number. client_tick_finish acts on that number, then applies the logged events and
// counts the tick, so it belongs after the receiving half. lastSnapshotNumber ties both directions
// together: it is the acknowledgement sent out and it selects the stored bodies from which the
// next world section starts.
ClientSide client_side;

void client_reset_counters(ClientSide &c)
{
    c.clientTicks = 0;
    c.ticksAtSnapshot = 0;
    c.lastSnapshotNumber = -1;
}

void client_begin(ClientSide &c, uint32_t address, uint16_t port)
{
    // Zeroing also clears noticeReceived, so the first notice is believed whatever its number. The
    // counter reset must follow, because lastSnapshotNumber starts at -1, not 0.
    std::memset(&c, 0, sizeof c);
    c.serverAddress = address;
    c.serverPort = port;
    client_reset_counters(c);
}

// ---- sending ------------------------------------------------------------------

void client_write_input(ClientSide &c, BitWriter &w)
{
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    m.matchNumber = match_number;
    // Without a valid local slot the command stays zeroed, but the message still goes out with its
    // acknowledgements.
    if (host_role.localSlot >= 0 && host_role.localSlot < MAX_PLAYER_SLOTS)
        m.command = player_slots[host_role.localSlot].command;
    m.snapshotAck = c.lastSnapshotNumber;
    m.eventAck = event_read;
    // Compared for inequality, not order, so the step from sequence 7 back to 0 still counts as a
    // new line waiting for its echo.
    if (c.chatEcho != c.chatSequence) {
        m.hasChat = 1;
        m.chatSequence = c.chatSequence;
        m.chatLength = (int32_t)strnlen(c.chatLine, CHAT_LINE_SIZE - 1);
        std::memcpy(m.chatText, c.chatLine, (size_t)m.chatLength);
    }
    write_control_input(w, m);
    if (c.predictionAsked && c.predictionAnswered)
        write_prediction_input_tick(w, c.clientTicks);
}

void client_send_input(ClientSide &c)
{
    net_begin_packet();
    client_write_input(c, net_packet);
    net_send(c.serverAddress, c.serverPort);
}

void client_submit_chat(ClientSide &c, const char *text)
{
    if (text == nullptr)
        return;
    size_t n = strnlen(text, CHAT_LINE_SIZE - 1);
    // Clearing the whole buffer removes the tail of a longer earlier line and keeps the text
    // terminated. A line still waiting for its echo is replaced.
    std::memset(c.chatLine, 0, sizeof c.chatLine);
    std::memcpy(c.chatLine, text, n);
    c.chatSequence = (c.chatSequence + 1) & 7;
}

void client_write_leave(BitWriter &w) { write_leave(w); }

void client_leave(ClientSide &c)
{
    net_begin_packet();
    client_write_leave(net_packet);
    net_send(c.serverAddress, c.serverPort);
}

// ---- applying a snapshot ---------------------------------------------------------

static int16_t signed16(int32_t v) { return (int16_t)(uint16_t)(v & 0xffff); }

void client_store_events(const SnapshotEvents &events)
{
    int count = events.count;
    if (count < 0)
        count = 0;
    if (count > MAX_EVENTS_PER_SNAPSHOT)
        count = MAX_EVENTS_PER_SNAPSHOT;
    for (int i = 0; i < count; ++i) {
        int32_t index = (events.firstEvent + i) & 0xffff;
        // Taking the distance as a signed 16-bit value keeps it right across the wrap: with
        // event_count 2, index 65535 gives -3, already held. With event_count 10 and four events
        // from 8, entries 8 and 9 are skipped and 10 and 11 are appended.
        int16_t ahead = signed16(index - (int32_t)event_count);
        if (ahead < 0)
            continue;  // already held (and perhaps applied)
        if (ahead > 0)
            return;  // a gap: wait for a window that fills it
        net_event_to_log(event_log_append(), events.events[i]);
    }
}

void client_apply_snapshot(ClientSide &c, BitReader &r)
{
    // Fields a cut datagram does not reach keep their present values.
    SnapshotHeader h;
    snapshot_header_from_match(h);
    h.chatEcho = c.chatEcho;
    h.yourSlot = host_role.localSlot;
    int whole = read_snapshot_header(r, h);
    if (h.matchNumber != match_number)
        return;
    c.doubtedRepeats = 0;  // the match shown is alive
    // Widened to 64 bits so the subtraction cannot overflow. With tick 500 shown, server tick 450
    // is dropped as late, while 300 is accepted because 200 ticks back counts as a restarted
    // count. An equal tick is applied again.
    int64_t behind = (int64_t)tick_counter - (int64_t)h.serverTick;
    if (behind > 0 && behind < 100)
        return;  // older than what is shown
    tick_counter = h.serverTick;
    game_over = h.gameOver;
    if (h.gameMode >= 0 && h.gameMode < GAME_MODE_COUNT)
        game_mode = h.gameMode;
    score[0] = h.redScore;
    score[1] = h.blueScore;
    period_clock = h.periodClock;
    goal_pause = h.goalPause;
    faceoff_clock = h.faceoffClock;
    period = h.period;
    c.chatEcho = h.chatEcho & 7;
    host_role.localSlot = h.yourSlot;
    if (!whole)
        return;

    // World section; what a cut datagram does not reach stays as shown.
    SnapshotWorld &w = c.scratchWorld;
    w.snapshotNumber = c.lastSnapshotNumber;
    w.baselineNumber = -1;
    for (int k = 0; k < NET_SKELETON_COUNT; ++k)
        net_skeleton_from_world(w.skeletons[k], skeletons[k]);
    // The -1 case needs its own branch, since masking -1 would yield a valid but meaningless
    // history index.
    if (c.lastSnapshotNumber != -1) {
        std::memcpy(w.bodies, c.history.entries[c.lastSnapshotNumber & (BODY_HISTORY_SIZE - 1)], sizeof w.bodies);
    } else {
        for (int b = 0; b < MAX_BODIES; ++b)
            net_body_from_world(w.bodies[b], bodies[b]);
    }
    whole = read_snapshot_world(r, w, c.history);
    // Only a world section read whole is acknowledged: the server codes the
    // next ones against the acknowledged snapshot's bodies, and a cut one
    // left its history entry partly written.
    if (whole)
        c.lastSnapshotNumber = w.snapshotNumber;
    for (int k = 0; k < NET_SKELETON_COUNT; ++k)
        skeletons[k].inUse = w.skeletons[k].inUse ? 1 : 0;
    rebuild_skeleton_poses(w.skeletons, NET_SKELETON_COUNT);
    for (int b = 0; b < MAX_BODIES; ++b) {
        int was_in_use = bodies[b].inUse;
        net_body_to_world(bodies[b], w.bodies[b]);
        // A body that just appeared starts at rest where it is.
        if (bodies[b].inUse && !was_in_use) {
            // Otherwise the displacement loop below would measure a leap from wherever this table
            // entry's former occupant stood.
            bodies[b].previousPosition = bodies[b].position;
            vec3_zero(bodies[b].velocity);
        }
    }
    // Velocity is distance per client tick: 0.3 moved over 2 ticks gives 0.15. Two snapshots
    // within one client tick give a span of 0, so the division is skipped and previousPosition
    // stays, leaving the next span to cover both movements.
    int32_t ticks = c.clientTicks - c.ticksAtSnapshot;
    if (ticks > 0) {
        float scale = 1.0f / (float)ticks;
        for (int b = 0; b < MAX_BODIES; ++b) {
            Body &body = bodies[b];
            if (!body.inUse)
                continue;
            Vec3 moved;
            vec3_sub(moved, body.position, body.previousPosition);
            vec3_scale(body.velocity, moved, scale);
            body.previousPosition = body.position;
        }
    }
    c.ticksAtSnapshot = c.clientTicks;
    c.snapshotsApplied += 1;
    motion_view_note_snapshot();
    if (!whole)
        return;

    SnapshotEvents &e = c.scratchEvents;
    // client_store_events runs even after a failed read, so the previous snapshot's count must not
    // survive here.
    e.count = 0;
    whole = read_snapshot_events(r, e);
    client_store_events(e);
    if (whole && c.predictionAsked && read_prediction_block(r, c.prediction)) {
        c.predictionAnswered = 1;
        c.predictionFresh = 1;
    }
}

void client_weigh_notice(ClientSide &c, int32_t number)
{
    const int next = c.announcedMatchNumber < INT32_MAX && number == c.announcedMatchNumber + 1;
    if (number == c.announcedMatchNumber && c.noticeReceived) {
        c.doubtedRepeats = 0;
        return;
    }
    if (c.noticeReceived && !next) {
        // Only an unbroken run counts. With 5 announced, notices 9, 9, 7, 9 leave the run at 1,
        // while four 9s in a row make 9 the announced number on the fourth.
        if (c.doubtedRepeats > 0 && c.doubtedMatchNumber == number) {
            c.doubtedRepeats += 1;
        } else {
            c.doubtedMatchNumber = number;
            c.doubtedRepeats = 1;
        }
        if (c.doubtedRepeats < MATCH_NOTICE_REPEATS)
            return;
    }
    c.doubtedRepeats = 0;
    c.announcedMatchNumber = number;
    c.noticeReceived = 1;
}

void client_handle_datagram(ClientSide &c, BitReader &r)
{
    int32_t kind = -1;
    if (!read_message_kind(r, kind))
        return;
    if (kind == MSG_MATCH_NOTICE) {
        MatchNotice notice;
        notice.matchNumber = c.announcedMatchNumber;
        // This only records the number. Snapshots later in the same pass are still checked against
        // the old match_number until client_follow_match switches it.
        if (read_match_notice(r, notice))
            client_weigh_notice(c, notice.matchNumber);
    } else if (kind == MSG_SNAPSHOT) {
        client_apply_snapshot(c, r);
    }
}

void client_receive(ClientSide &c)
{
    int32_t left = CLIENT_DATAGRAMS_PER_PASS;
    while (net_receive_within(left)) {
        if (net_sender_address != c.serverAddress || net_sender_port != c.serverPort)
            continue;
        client_handle_datagram(c, net_datagram);
    }
}

// ---- the tick ---------------------------------------------------------------------

// A client the server answered with the prediction block sends every tick's
// command (the server steps each of them); the others every second tick.
bool client_input_due(const ClientSide &c) { return (c.clientTicks & 1) == 0 || c.predictionAnswered; }

void client_tick_network(ClientSide &c)
{
    if (client_input_due(c))
        client_send_input(c);
    client_receive(c);
}

bool client_follow_match(ClientSide &c)
{
    // announcedMatchNumber is 0 before any notice has arrived, so comparing numbers alone could
    // start a match nobody announced.
    if (!c.noticeReceived || c.announcedMatchNumber == match_number)
        return false;
    server_match_number = c.announcedMatchNumber;
    match_number = c.announcedMatchNumber;
    match_reset(host_rules_side());
    client_reset_counters(c);
    return true;
}

ClientTickFinish client_tick_finish(ClientSide &c)
{
    ClientTickFinish done;
    done.matchReset = client_follow_match(c);
    // Read after the possible reset and before apply_events, so it marks where this call's
    // applying begins.
    done.firstApplied = event_read;
    apply_events(host_rules_side());
    c.clientTicks += 1;
    return done;
}
