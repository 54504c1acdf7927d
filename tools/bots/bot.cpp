// Headless bots: joined clients without a window.
#include "common/host_role.h"
#include "tools/bots/bots.h"

#include <arpa/inet.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/udp.h"
#include "sim/ai/ai.h"
#include "sim/rules/message_feed.h"

// Entries below bot_count are in use. A bot that leaves keeps its entry, so its index stays valid
// until bot_close_all.
Bot bots[MAX_BOTS];
int32_t bot_count = 0;
int32_t bot_print_ticks = 0;

// One send and one receive buffer serve all the bots. This works because bots run one after
// another and a packet is sent before the next is begun.
static uint8_t bot_packet[NET_PACKET_SIZE];
static uint8_t bot_datagram[NET_PACKET_SIZE];

// Saves the shared state after a bot's tick. Entries of event_log are not kept, so print_events
// has to read them in the tick that applied them.
static void context_store(BotContext &k)
{
    std::memcpy(k.slots, player_slots, sizeof k.slots);
    k.localSlot = host_role.localSlot;
    k.tickCounter = tick_counter;
    k.eventCount = event_count;
    k.eventRead = event_read;
    k.match = match_state;
}

// The mirror of context_store: a field added to one must be added to the other, or one bot's value
// leaks into the next bot's tick.
static void context_load(const BotContext &k)
{
    std::memcpy(player_slots, k.slots, sizeof k.slots);
    host_role.localSlot = k.localSlot;
    tick_counter = k.tickCounter;
    event_count = k.eventCount;
    event_read = k.eventRead;
    match_state = k.match;
}

void bots_begin()
{
    // Call this before the first bot_add. It resets the count but closes no sockets, which is the
    // work of bot_close_all.
    host_role.hosting = false;
    host_role.dedicated = false;
    bot_count = 0;
}

int bot_add(const char *name, uint32_t address, uint16_t port, int team, uint32_t from)
{
    if (bot_count < 0 || bot_count >= MAX_BOTS)
        return -1;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    if (from != 0) {
        sockaddr_in local;
        std::memset(&local, 0, sizeof local);
        local.sin_family = AF_INET;
        // The port stays 0 from the memset, so the system picks a free one.
        local.sin_addr.s_addr = htonl(from);
        if (bind(s, (const sockaddr *)&local, sizeof local) != 0) {
            close(s);
            return -1;
        }
    }
    // receive_all reads until nothing is waiting. On a blocking socket that last read would stall
    // every bot in the process.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(s);
        return -1;
    }
    // The entry is taken only after all the socket steps succeeded, so a failed add leaves the
    // table as it was.
    int index = bot_count++;
    Bot &bot = bots[index];
    std::memset(&bot, 0, sizeof bot);
    bot.active = 1;
    bot.socketHandle = s;
    bot.index = index;
    std::snprintf(bot.name, sizeof bot.name, "%s", name);
    bot.team = team;
    // Zero could be a real match or period, so -1 marks that nothing has been printed yet.
    bot.printedSnapshotMatch = -1;
    bot.shownPeriod = -1;
    // Starting at the limit makes the first tick send a join request at once.
    bot.ticksSinceJoinRequest = BOT_JOIN_RETRY_TICKS;
    client_begin(bot.client, address, port);
    // With no slot, bot_control returns early.
    bot.context.localSlot = -1;
    bot.context.match.matchNumber = -1;
    return index;
}

static void bot_send(Bot &bot, BitWriter &w)
{
    // The flush comes first because the data and length sent below must include the last bits
    // written.
    bit_writer_flush(w);
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(bot.client.serverAddress);
    to.sin_port = htons(bot.client.serverPort);
    sendto(bot.socketHandle, w.data, (size_t)w.length, 0, (const sockaddr *)&to, sizeof to);
}

static void begin_packet(BitWriter &w)
{
    // Starts over in the shared buffer, so an earlier packet must already be sent.
    bit_writer_init(w, bot_packet, sizeof bot_packet);
    net_write_bytes(w, net_magic, 1, 4);
}

static void send_join(Bot &bot)
{
    JoinRequest j;
    std::memset(&j, 0, sizeof j);
    j.version = protocol_version;
    // Copies as many bytes as the packet's field holds, so bot.name must be at least that large.
    // The next line ends a name that was cut.
    std::memcpy(j.playerName, bot.name, sizeof j.playerName);
    j.playerName[NET_NAME_SIZE - 1] = 0;
    BitWriter w;
    begin_packet(w);
    write_join_request(w, j);
    bot_send(bot, w);
}

static void receive_all(Bot &bot)
{
    for (;;) {
        sockaddr_in from;
        socklen_t size = sizeof from;
        ssize_t n = recvfrom(bot.socketHandle, bot_datagram, sizeof bot_datagram, 0, (sockaddr *)&from, &size);
        if (n <= 0)
            return;
        // The length test comes first: a shorter datagram would leave bytes of an earlier one in
        // the buffer to be compared.
        if (n < 4 || std::memcmp(bot_datagram, net_magic, 4) != 0)
            continue;
        if (ntohl(from.sin_addr.s_addr) != bot.client.serverAddress || ntohs(from.sin_port) != bot.client.serverPort)
            continue;
        bot.datagrams += 1;
        BitReader r;
        bit_reader_init(r, bot_datagram, (int)n);
        r.position = 4;
        // Remembered before the datagram is handled, so a notice shows up as a change. The first
        // one or one with a new match number is printed, and a repeat is silent.
        int32_t had_notice = bot.client.noticeReceived;
        int32_t announced = bot.client.announcedMatchNumber;
        client_handle_datagram(bot.client, r);
        if (bot.client.noticeReceived && (!had_notice || announced != bot.client.announcedMatchNumber)) {
            std::printf("bot %d notice %d\n", bot.index, bot.client.announcedMatchNumber);
            bot.joined = 1;
        }
    }
}

uint32_t bot_event_hash(const EventEntry &entry)
{
    // FNV-1a: xor each byte, then multiply, with unsigned arithmetic wrapping at 32 bits. The
    // order of the bytes affects the result.
    uint32_t h = 2166136261u;
    for (int i = 0; i < EVENT_ENTRY_SIZE; ++i)
        h = (h ^ entry.bytes[i]) * 16777619u;
    return h;
}

static void track_fault(BotEventTrack &track, const char *what, int32_t match, int32_t index, int32_t expected)
{
    // Only the first fault is described; later ones just raise the count.
    if (track.faults++ == 0)
        std::snprintf(track.firstFault, sizeof track.firstFault, "%s: match %d index %d, expected %d", what, match,
                      index, expected);
}

int bot_track_event(BotEventTrack &track, int32_t match, int32_t index, const EventEntry &entry)
{
    track.applied += 1;
    // When the records are full, events are still counted and their order is still checked.
    if (track.recordCount < BOT_EVENT_RECORD_CAPACITY) {
        BotEventRecord &r = track.records[track.recordCount++];
        r.match = match;
        r.index = index;
        r.kind = event_get_int(entry, EVENT_KIND);
        r.hash = bot_event_hash(entry);
    }
    int m = -1;
    for (int i = 0; i < track.matchCount; ++i) {
        if (track.matches[i] == match)
            m = i;
    }
    if (m == -1) {
        // A match not yet listed must be newer than the last one listed. An older one is a fault
        // and is not added.
        if (track.matchCount > 0 && match < track.matches[track.matchCount - 1]) {
            track_fault(track, "an older match", match, index, 0);
            return -1;
        }
        if (track.matchCount == BOT_MATCH_TRACK_CAPACITY)
            return 0;  // not followed further
        m = track.matchCount++;
        track.matches[m] = match;
        track.nextIndex[m] = 0;
    } else if (m != track.matchCount - 1) {
        track_fault(track, "a match left before", match, index, track.nextIndex[m]);
        return -1;
    }
    int32_t expected = track.nextIndex[m];
    // Moved on before the comparison, so one gap counts as one fault: expecting 5 and getting 7 is
    // reported, and then 8 is expected. After 65535 comes 0.
    track.nextIndex[m] = (index + 1) & 0xffff;
    if (index == expected)
        return 0;
    // The signed 16-bit difference tells the direction across the wrap. Expecting 65534 and
    // getting 1 gives 3, a gap; expecting 2 and getting 65535 gives -3, a repeat.
    int16_t ahead = (int16_t)(uint16_t)((index - expected) & 0xffff);
    track_fault(track, ahead < 0 ? "applied again" : "a gap", match, index, expected);
    return -1;
}

void bot_report(const Bot &bot)
{
    // Read from the saved context, because between ticks the shared match state belongs to
    // whichever bot ran last.
    const MatchState &k = bot.context.match;
    const BotEventTrack &t = bot.track;
    std::printf("report %d name %s match %d score %d %d period %d game_over %d snapshots %d datagrams %d events %d "
                "resets %d event_check ",
                bot.index, bot.name, k.matchNumber, k.score[0], k.score[1], k.period, k.gameOver,
                bot.client.snapshotsApplied, bot.datagrams, t.applied, bot.resets);
    if (t.faults == 0)
        std::printf("ok\n");
    else
        std::printf("FAULTS:%d %s\n", t.faults, t.firstFault);
    std::fflush(stdout);
}

// Ends an event line: the server tick when asked for, and the newline.
static void end_event_line()
{
    if (bot_print_ticks)
        std::printf(" at %d", tick_counter);
    std::printf("\n");
}

// The events the tick applied, from log index `first` on.
static void print_events(Bot &bot, uint16_t first)
{
    // The 16-bit index wraps with the counter, so the test is != and not <. From 65534 to a count
    // of 1 it visits 65534, 65535 and 0.
    for (uint16_t i = first; i != event_count; ++i) {
        const EventEntry &e = event_log[i];
        // Events of every kind are tracked, including those that print nothing below.
        bot_track_event(bot.track, match_number, i, e);
        int32_t kind = event_get_int(e, EVENT_KIND);
        if (kind == EVENT_SLOT) {
            char name[EVENT_NAME_SIZE];
            std::memcpy(name, e.bytes + SLOT_EVENT_NAME, sizeof name);
            name[EVENT_NAME_SIZE - 1] = 0;
            std::printf("bot %d slot %d in %d team %d name %s", bot.index, event_get_int(e, SLOT_EVENT_SLOT),
                        event_get_int(e, SLOT_EVENT_IN_USE), event_get_int(e, SLOT_EVENT_TEAM), name);
            end_event_line();
        } else if (kind == EVENT_TEXT) {
            std::printf("bot %d text %d %s", bot.index, event_get_int(e, TEXT_EVENT_SENDER),
                        (const char *)e.bytes + TEXT_EVENT_TEXT);
            end_event_line();
        } else if (kind == EVENT_GOAL) {
            std::printf("bot %d goal %d", bot.index, event_get_int(e, GOAL_EVENT_TEAM));
            end_event_line();
        }
    }
}

static void bot_control(Bot &bot)
{
    if (host_role.localSlot < 0 || host_role.localSlot >= MAX_PLAYER_SLOTS)
        return;
    PlayerSlot &me = player_slots[host_role.localSlot];
    Command &command = me.command;
    // Cleared each tick so that a button pressed earlier does not stay down.
    command.buttons = 0;
    command.turn = 0;
    command.forward = 0;
    if (me.team == -1) {
        if (bot.team == BOT_TEAM_SPECTATOR)
            return;
        // The join button is pressed again each tick until the slot shows a team.
        command.buttons |= bot.team == BOT_TEAM_BLUE ? BUTTON_JOIN_BLUE : BUTTON_JOIN_RED;
        return;
    }
    int k = me.skeleton;
    if (k < 0 || k >= NET_SKELETON_COUNT || !skeletons[k].inUse)
        return;
    const Segment &waist = skeletons[k].segments[SEG_WAIST];
    // The first sighting has no earlier position, so it adds no distance.
    if (bot.hasLastWaist)
        bot.moved += vec3_distance(waist.position, bot.lastWaist);
    bot.lastWaist = waist.position;
    bot.hasLastWaist = 1;
    // The same computer player as in a hosted game or on the dedicated server.
    AiPlayer &ai = ai_players[host_role.localSlot];
    // A new player or a change of team starts with blank computer player state.
    if (!ai.active || ai.team != me.team) {
        std::memset(&ai, 0, sizeof ai);
        ai.active = 1;
        ai.team = me.team;
    }
    ai_command(host_role.localSlot, ai_role(host_role.localSlot), command);
}

// Every skater the bot sees, and how many of them are on the move.
static void print_skaters(Bot &bot)
{
    int on_ice = 0, moving = 0;
    for (int k = 0; k < MAX_SKELETONS; ++k) {
        if (!skeletons[k].inUse) {
            // Forgetting an absent skater keeps its return from being measured against an old
            // place.
            bot.seenInUse[k] = 0;
            continue;
        }
        const Vec3 &p = skeletons[k].segments[SEG_WAIST].position;
        on_ice += 1;
        if (bot.seenInUse[k] && vec3_distance(p, bot.seenSkaters[k]) > BOT_MOVING_METRES)
            moving += 1;
        bot.seenSkaters[k] = p;
        bot.seenInUse[k] = 1;
    }
    std::printf("bot %d skaters %d moving %d\n", bot.index, on_ice, moving);
}

void bot_tick(Bot &bot)
{
    if (!bot.active)
        return;
    // The shared state is this bot's from here to context_store at the end. A return in between
    // would lose the tick's changes.
    context_load(bot.context);
    // A silent bot skips sending but still receives and follows the match below.
    if (!bot.silent) {
        if (!bot.joined) {
            if (++bot.ticksSinceJoinRequest >= BOT_JOIN_RETRY_TICKS) {
                bot.ticksSinceJoinRequest = 0;
                send_join(bot);
            }
        } else {
            bot_control(bot);
            if (client_input_due(bot.client)) {
                BitWriter w;
                begin_packet(w);
                client_write_input(bot.client, w);
                bot_send(bot, w);
            }
        }
    }
    receive_all(bot);
    if (bot.joined) {
        const ClientTickFinish done = client_tick_finish(bot.client);
        if (done.matchReset)
            bot.resets += 1;
        // Printed once per match, and only when a snapshot has been applied.
        if (bot.client.snapshotsApplied > 0 && bot.printedSnapshotMatch != match_number &&
            bot.client.lastSnapshotNumber != -1) {
            bot.printedSnapshotMatch = match_number;
            std::printf("bot %d snapshot %d\n", bot.index, match_number);
        }
        if (bot.client.lastSnapshotNumber != -1 && period != bot.shownPeriod) {
            bot.shownPeriod = period;
            std::printf("bot %d period %d\n", bot.index, period);
        }
        print_events(bot, done.firstApplied);
    }
    bot.ticks += 1;
    // At 10 ms a tick this is once a second; the distance then starts again from zero.
    if (bot.ticks % 100 == 0 && bot.hasLastWaist) {
        std::printf("bot %d skating %.2f\n", bot.index, bot.moved);
        bot.moved = 0;
    }
    if (bot.ticks % 100 == 0 && bot.joined)
        print_skaters(bot);
    std::fflush(stdout);
    context_store(bot.context);
}

void bot_chat(Bot &bot, const char *text) { client_submit_chat(bot.client, text); }

void bot_leave(Bot &bot)
{
    // A silent bot sends no Leave and stays active, so its ticks go on receiving.
    if (!bot.active || bot.silent)
        return;
    BitWriter w;
    begin_packet(w);
    client_write_leave(w);
    bot_send(bot, w);
    bot.active = 0;
}

void bot_close_all()
{
    for (int i = 0; i < bot_count; ++i) {
        if (bots[i].socketHandle >= 0)
            close(bots[i].socketHandle);
        // The -1 keeps a handle from being closed twice.
        bots[i].socketHandle = -1;
        bots[i].active = 0;
    }
    bot_count = 0;
}
