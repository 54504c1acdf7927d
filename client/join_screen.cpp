/*
 * Runs the two menu loops that lead into a joined game. The join screen opens the socket, starts
 * discovery, and in each frame declares its widgets, samples input, draws, then lets discovery
 * send and receive before it reacts to the Join button. try_to_join aims the shared client state
 * at one server and hands over to the connecting screen, which resends the join request until a
 * MatchNotice comes or connect_verdict ends the wait, and which then runs the game. The outcome
 * comes back as text in join.notice, with last_wait carrying over the server's version and player
 * count.
 */
#include "client/join_screen.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "client/in_game.h"
#include "client/input.h"
#include "client/text.h"
#include "client/widgets.h"
#include "client/window.h"
#include "common/host_role.h"
#include "common/settings.h"
#include "lobby/discovery.h"
#include "join/client_side.h"
#include "lobby/master_web.h"
#include "net/messages.h"
#include "net/prediction_wire.h"
#include "net/udp.h"
#include "replay/replay_writer.h"
#include "sim/physics/world.h"

constexpr uint32_t JOIN_RESEND_MS = 100;
constexpr int JOIN_SENDS_PER_FRAME = 4;
constexpr int JOIN_NOTICE_SIZE = 96;

// The connecting screen's last wait, for the join screen's notice.
static ConnectWait last_wait;

// Version 123 gives 1, 2, 3 and is shown as 1.23; version 55 gives 0, 5, 5, shown as 0.55. The
// hundreds are not reduced, so 1234 gives 12, 3, 4.
void version_digits(int32_t version, int32_t out[3])
{
    out[0] = version / 100;
    out[1] = (version / 10) % 10;
    out[2] = version % 10;
}

// Pages count from 0: with 16 servers page 0 is the last, since 16 < 16 fails; with 17 there is a
// page 1.
bool join_has_next_page(int page, int count) { return (page + 1) * JOIN_ROWS_PER_PAGE < count; }

static void clear_frame()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    begin_2d();
}

// The frame's widgets must be declared before this call, since update_widgets comes last and works
// on them with the keys and mouse just read. Events are pumped first so that the polled key state
// is current.
static void read_input()
{
    pump_events();
    read_keys();
    read_mouse_absolute();
    update_widgets();
}

// ---- the connecting screen -----------------------------------------------------

static void send_join_request()
{
    JoinRequest request{};
    request.version = protocol_version;
    // One byte less than the field is copied into a zeroed request, so a longer name is cut and
    // the field stays terminated.
    const size_t length = strnlen(settings.name, sizeof(request.playerName) - 1);
    std::memcpy(request.playerName, settings.name, length);
    net_begin_packet();
    write_join_request(net_packet, request);
    if (client_side.predictionAsked)
        write_prediction_ask(net_packet);
    uint32_t address = 0;
    uint16_t port = 0;
    if (joined_server_address(address, port))
        net_send(address, port);
}

static void send_info_query(uint32_t now_ms)
{
    uint32_t address = 0;
    uint16_t port = 0;
    if (!joined_server_address(address, port))
        return;
    net_begin_packet();
    write_info_query(net_packet, InfoQuery{protocol_version, (int32_t)now_ms});
    net_send(address, port);
}

// True when the chosen server announced its match; its InfoReply, if one
// comes, tells the wait its version and player count.
static bool receive_answer(ConnectWait &wait)
{
    bool answered = false;
    uint32_t address = 0;
    uint16_t port = 0;
    const bool aimed = joined_server_address(address, port);
    int32_t left = CLIENT_DATAGRAMS_PER_PASS;
    while (net_receive_within(left)) {
        // Datagrams from other senders are dropped, so a late discovery reply cannot be taken for
        // the chosen server's answer; with no server aimed at, whatever arrives is read and
        // dropped.
        if (!aimed || net_sender_address != address || net_sender_port != port)
            continue;
        int32_t kind = -1;
        MatchNotice notice{};
        InfoReply info{};
        if (!read_message_kind(net_datagram, kind))
            continue;
        if (kind == MSG_MATCH_NOTICE && read_match_notice(net_datagram, notice)) {
            // A notice ends the wait but not this loop, which goes on so that an InfoReply in the
            // same pass can still fill in the server name for the replay.
            joined_match_announced(notice.matchNumber);
            answered = true;
        } else if (kind == MSG_INFO_REPLY) {
            info.version = -1;
            read_info_reply(net_datagram, info);
            wait.infoSeen = 1;
            wait.infoVersion = info.version;
            wait.infoPlayers = info.playerCount;
            std::memcpy(wait.serverName, info.serverName, sizeof info.serverName);
            wait.serverName[sizeof info.serverName - 1] = 0;
        }
    }
    return answered;
}

// The version test comes before the clock, so a mismatch ends the wait at once. A count of 12
// players only matters after 15000 ms, because a server with that many may still have room. The
// unsigned subtraction survives the tick counter wrapping: started at 0xFFFFFF00 and asked at
// 0x00000100, it gives 512 ms.
JoinOutcome connect_verdict(const ConnectWait &wait, uint32_t now_ms)
{
    if (wait.infoSeen && wait.infoVersion != protocol_version)
        return JOIN_OTHER_VERSION;
    if ((uint32_t)(now_ms - wait.startedMs) < CONNECT_GIVE_UP_MS)
        return JOIN_WAITING;
    if (wait.infoSeen && wait.infoPlayers >= FULL_SERVER_PLAYERS)
        return JOIN_FULL;
    return JOIN_NO_ANSWER;
}

void join_outcome_text(JoinOutcome outcome, const ConnectWait &wait, char *out, int size)
{
    int32_t theirs[3], ours[3];
    version_digits(wait.infoVersion, theirs);
    version_digits(protocol_version, ours);
    const int seconds = (int)(CONNECT_GIVE_UP_MS / 1000);
    const int gone = (int)(SERVER_GONE_MS / 1000);
    switch (outcome) {
    case JOIN_NO_ANSWER:
        std::snprintf(out, (size_t)size, "The server did not answer in %d seconds", seconds);
        break;
    case JOIN_OTHER_VERSION:
        std::snprintf(out, (size_t)size, "The server runs version %d.%d%d; this game is %d.%d%d", theirs[0], theirs[1],
                      theirs[2], ours[0], ours[1], ours[2]);
        break;
    case JOIN_FULL:
        std::snprintf(out, (size_t)size, "The server is full (%d players)", wait.infoPlayers);
        break;
    case JOIN_CONNECTION_LOST:
        std::snprintf(out, (size_t)size, "Connection lost: nothing heard from the server for %d seconds", gone);
        break;
    default:
        if (size > 0)
            out[0] = 0;
        break;
    }
}

JoinOutcome connecting_screen_run()
{
    clear_widget_selection();
    ConnectWait wait{};
    wait.startedMs = SDL_GetTicks();
    uint32_t send_time = wait.startedMs;
    // Backdated by one interval so that the first pass sends an info query at once. If startedMs
    // is below 1000 the value wraps, and the unsigned difference taken later still comes out
    // right.
    uint32_t info_time = wait.startedMs - CONNECT_INFO_QUERY_MS;
    JoinOutcome outcome = JOIN_WAITING;
    bool connected = false;
    while (quit_requested == 0 && !connected && outcome == JOIN_WAITING) {
        clear_frame();
        begin_widgets();
        add_widget("Cancel", 0, 636, 192, 24, 20, TEXT_BOTTOM, 1, 1, 1, 1);
        widget_set_shortcut(KEY_ESCAPE);
        read_input();
        if (widgets[0].selected)
            break;
        const uint32_t waited = SDL_GetTicks() - wait.startedMs;
        draw_text("Connecting...", 512, 24, 20, TEXT_CENTRE_X, 1, 1, 1, 1);
        draw_text("/i s (giving up after /i s)", 512, 52, 16, TEXT_CENTRE_X, 0.75f, 0.75f, 0.75f, 1,
                  (int)(waited / 1000), (int)(CONNECT_GIVE_UP_MS / 1000));
        draw_widgets();
        draw_cursor((float)mouse.x, (float)mouse.y, 16, 1, 1, 1, 1);
        show_menu_frame();

        // Catches up on requests missed during a slow frame. At 350 ms behind it sends three and
        // leaves send_time 50 ms back; at 1000 ms behind the fourth send sets send_time to now,
        // which drops the rest of the backlog instead of spreading a burst over the next frames.
        for (int n = 1; n <= JOIN_SENDS_PER_FRAME; n++) {
            const uint32_t now = SDL_GetTicks();
            if ((uint32_t)(now - send_time) <= JOIN_RESEND_MS)
                break;
            send_time = n < JOIN_SENDS_PER_FRAME ? send_time + JOIN_RESEND_MS : now;
            send_join_request();
        }
        const uint32_t now = SDL_GetTicks();
        if ((uint32_t)(now - info_time) >= CONNECT_INFO_QUERY_MS) {
            info_time = now;
            send_info_query(now);
        }
        connected = receive_answer(wait);
        // Answers are read before the verdict, so a notice that arrives in the frame in which the
        // time runs out still counts.
        if (!connected)
            outcome = connect_verdict(wait, SDL_GetTicks());
    }
    if (connected) {
        clear_frame();
        draw_text("Connected, Wait...", 512, 24, 20, TEXT_CENTRE_X, 1, 1, 1, 1);
        show_frame();
        // What the server sends is recorded as a hosted game records itself.
        replay_record_start(REPLAY_HOSTED_DIRECTORY, settings.replayskept);
        replay_record_server_name(wait.serverName);
        in_game_frame();
        replay_record_stop();
        outcome = connection_lost ? JOIN_CONNECTION_LOST : JOIN_DONE;
    }
    clear_widget_selection();
    last_wait = wait;
    // Cancel and closing the window while connecting leave outcome at JOIN_WAITING. Turning that
    // into JOIN_DONE tells the caller that the player chose to stop, so no notice is shown.
    return outcome == JOIN_WAITING ? JOIN_DONE : outcome;
}

// ---- the join screen -------------------------------------------------------------

struct JoinScreen {
    int32_t selected;  // server list index, -1 none
    int32_t page;
    char typed[DIRECT_IP_CAPACITY + 1];
    char notice[JOIN_NOTICE_SIZE];  // why the last try to join failed; empty: none
    int32_t noticeListChanges;      // server_list_changes when the notice was set
    // The last typed address, while no answer has come from it.
    int32_t watchingTyped;
    uint32_t typedAddress;
    uint16_t typedPort;
    uint32_t typedMs;
};

static JoinScreen join;

// The values are positions in the declaration order of declare_join_widgets, so a button that is
// not offered needs a blank widget in its place to keep the indices after it right.
enum JoinWidget { JOIN_BACK, JOIN_JOIN, JOIN_PAGE_UP, JOIN_PAGE_DOWN, JOIN_FIRST_ROW };

// With 20 servers page 0 has 16 rows and page 1 has 20 - 16 = 4; page 2, if a shrinking list left
// it behind, gives -12 and is raised to 0.
static int page_rows()
{
    const int first = join.page * JOIN_ROWS_PER_PAGE;
    int rows = server_count - first;
    if (rows < 0)
        rows = 0;
    if (rows > JOIN_ROWS_PER_PAGE)
        rows = JOIN_ROWS_PER_PAGE;
    return rows;
}

// Returns the index of the Direct IP widget, which moves with the number of rows on the page and
// so has no JoinWidget name.
static int declare_join_widgets()
{
    begin_widgets();
    add_widget("Back", 4, 636, 192, 24, 20, TEXT_BOTTOM, 1, 1, 1, 1);
    widget_set_shortcut(KEY_ESCAPE);
    if (join.selected >= 0) {
        add_widget("Join", 1020, 636, 192, 24, 20, TEXT_RIGHT | TEXT_BOTTOM, 1, 1, 1, 1);
        widget_set_shortcut(key_for_letter('j'));
    } else {
        add_blank_widget();
    }
    if (join.page > 0) {
        add_widget("Page Up", 664, 576, 160, 24, 20, 0, 1, 1, 1, 1);
        widget_set_choice(&join.page, join.page - 1);
    } else {
        add_blank_widget();
    }
    if (join_has_next_page(join.page, server_count)) {
        add_widget("Page Down", 664, 600, 160, 24, 20, 0, 1, 1, 1, 1);
        widget_set_choice(&join.page, join.page + 1);
    } else {
        add_blank_widget();
    }
    const int rows = page_rows();
    for (int r = 0; r < rows; r++) {
        const int index = join.page * JOIN_ROWS_PER_PAGE + r;
        const ServerEntry &s = server_list[index];
        char name[NET_NAME_SIZE];
        std::memcpy(name, s.serverName, sizeof(name));
        // The forced terminator keeps a name that fills the whole field from running on past it.
        name[NET_NAME_SIZE - 1] = 0;
        add_widget(name, 20, 48.0f + 32.0f * (float)r, 960, 32, 20, 0, 1, 1, 1, 1);
        widget_set_label(24, 52.0 + 32.0 * r, 20);
        widget_set_choice(&join.selected, index);
        if (s.version != protocol_version)
            widget_set_disabled();
    }
    const int direct_ip = add_widget("Direct IP", 4, 512, 128, 24, 20, 0, 1, 1, 1, 1);
    widget_set_text_field(join.typed, DIRECT_IP_CAPACITY);
    widget_set_shortcut(KEY_ENTER);
    return direct_ip;
}

static void draw_server_rows()
{
    const int right = TEXT_RIGHT;
    draw_text("Server Name", 24, 24, 20, 0, 1, 1, 1, 1);
    draw_text("Ping", 480, 24, 20, right, 1, 1, 1, 1);
    draw_text("Players", 560, 24, 20, right, 1, 1, 1, 1);
    draw_text("Game Type", 672, 24, 20, right, 1, 1, 1, 1);
    draw_text("Version", 784, 24, 20, right, 1, 1, 1, 1);
    const int rows = page_rows();
    for (int r = 0; r < rows; r++) {
        const ServerEntry &s = server_list[join.page * JOIN_ROWS_PER_PAGE + r];
        const float y = 52.0f + 32.0f * (float)r;
        const float shade = s.version == protocol_version ? 1.0f : 0.5f;
        int32_t v[3];
        version_digits(s.version, v);
        draw_text("/i", 480, y, 20, right, shade, shade, shade, 1, s.pingMs);
        draw_text("/i", 560, y, 20, right, shade, shade, shade, 1, s.playerCount);
        draw_text("/iv/i", 672, y, 20, right, shade, shade, shade, 1, s.teamSize, s.teamSize);
        draw_text("/i./i/i", 784, y, 20, right, shade, shade, shade, 1, v[0], v[1], v[2]);
    }
}

static void draw_status()
{
    if (master_list_received == 1) {
        draw_text("Connected: /i servers found", 16, 560, 16, 0, 1, 1, 1, 1, server_count);
        draw_text("/i", 16, 576, 16, 0, 1, 1, 1, 1, query_address_count - lan_entry_count);
    } else if (master_address != 0) {
        draw_text("Connecting...", 16, 560, 12, 0, 1, 1, 1, 1);
    } else {
        draw_text("Unable to connect", 16, 560, 12, 0, 1, 1, 1, 1);
    }
}

// A dark red box above the status lines with the reason of the last failure.
static void draw_notice()
{
    if (join.notice[0] == 0)
        return;
    draw_rect(-1, 160, 520, 704, 32, 0, 0.5f, 0, 0, 1);
    draw_text("/s", 512, 526, 20, TEXT_CENTRE_X, 1, 1, 1, 1, join.notice);
}

void no_answer_text(uint32_t address, uint16_t port, char *out, int size)
{
    std::snprintf(out, (size_t)size, "No answer from %u.%u.%u.%u:%u", (unsigned)(address >> 24),
                  (unsigned)(address >> 16) & 255u, (unsigned)(address >> 8) & 255u, (unsigned)address & 255u,
                  (unsigned)port);
}

static void watch_typed_address(const NetAddress &typed, uint32_t now_ms)
{
    join.watchingTyped = 1;
    join.typedAddress = typed.address;
    join.typedPort = typed.port;
    join.typedMs = now_ms;
}

// After the frame's replies: servers that stopped answering leave the list
// (the selection follows its server), a typed address that stays silent is
// said to, and a notice clears once the list changes after it was given.
static void follow_server_list(int32_t now_ms)
{
    // The selection is remembered by address and port because removals can shift the indices: if
    // entry 1 goes, the server chosen at index 3 may be found again at 2. If the chosen server
    // itself is gone, nothing stays selected.
    uint32_t chosen_address = 0;
    uint16_t chosen_port = 0;
    const bool chosen = join.selected >= 0 && join.selected < server_count;
    if (chosen) {
        chosen_address = server_list[join.selected].address;
        chosen_port = server_list[join.selected].port;
    }
    if (discovery_forget_silent(now_ms) > 0) {
        join.selected = chosen ? server_list_find(chosen_address, chosen_port) : -1;
        // With 16 servers left, page 1 would start at 16 >= 16 and is stepped back to page 0; page
        // 0 stays even when the list is empty.
        while (join.page > 0 && join.page * JOIN_ROWS_PER_PAGE >= server_count)
            join.page--;
    }
    if (join.notice[0] != 0 && server_list_changes != join.noticeListChanges)
        join.notice[0] = 0;
    if (!join.watchingTyped)
        return;
    // Appearing in the list is what counts as an answer. Otherwise the watch ends after 3000 ms,
    // and ending it is what keeps the notice from being given again in each later frame.
    if (server_list_find(join.typedAddress, join.typedPort) >= 0) {
        join.watchingTyped = 0;
    } else if ((uint32_t)((uint32_t)now_ms - join.typedMs) >= TYPED_ANSWER_MS) {
        join.watchingTyped = 0;
        no_answer_text(join.typedAddress, join.typedPort, join.notice, JOIN_NOTICE_SIZE);
        join.noticeListChanges = server_list_changes;
        std::fprintf(stderr, "rinkgame: %s\n", join.notice);
    }
}

static void open_join_screen()
{
    // The order matters: the socket is open before the master query goes out, and discovery is
    // reset before new addresses are added to it.
    net_open_client();
    host_role.hosting = false;
    joined_client_begin(0, 0);
    discovery_reset();
    master_list_received = 0;
    add_lan_addresses(settings.port);
    send_master_query();
    discovery_position = 0;
    discovery_step_time = (int32_t)SDL_GetTicks();
    join = JoinScreen{};
    // The zeroed struct would otherwise have the first server, index 0, selected.
    join.selected = -1;
    clear_widget_selection();
}

// Runs the connecting screen (and the game) for one server. True when the
// player is done with joining; false when the join screen is to say why the
// try failed.
// The try and its failure are also said on stderr, for a player who started
// the game from a terminal.
static bool try_to_join(uint32_t address, uint16_t port)
{
    std::fprintf(stderr, "rinkgame: joining %u.%u.%u.%u:%u\n", (unsigned)(address >> 24),
                 (unsigned)(address >> 16) & 255u, (unsigned)(address >> 8) & 255u, (unsigned)address & 255u,
                 (unsigned)port);
    // Must come before the connecting screen, which gets its destination from
    // joined_server_address; the zero address set afterwards ends that aim.
    joined_client_begin(address, port);
    const JoinOutcome outcome = connecting_screen_run();
    joined_client_begin(0, 0);
    join_outcome_text(outcome, last_wait, join.notice, JOIN_NOTICE_SIZE);
    join.noticeListChanges = server_list_changes;
    // No queries went out during the game: the listed servers' silence counts
    // from now.
    discovery_heard_all((int32_t)SDL_GetTicks());
    if (join.notice[0] != 0)
        std::fprintf(stderr, "rinkgame: %s\n", join.notice);
    return outcome == JOIN_DONE || quit_requested != 0;
}

static void join_screen_loop(const uint32_t *direct_address, uint16_t direct_port)
{
    open_join_screen();
    // A direct address is tried with the join screen already set up, so a failed try falls through
    // to the loop with discovery started and the notice ready, while a finished one skips the
    // loop.
    bool back = direct_address != nullptr && try_to_join(*direct_address, direct_port);
    while (quit_requested == 0 && !back) {
        clear_frame();
        const int direct_ip = declare_join_widgets();
        read_input();
        // Text in the field while it is no longer selected means that typing has ended. It is
        // cleared whether or not it was accepted as an address, so one entry is handled once.
        if (join.typed[0] != 0 && direct_ip >= 0 && !widgets[direct_ip].selected) {
            if (add_typed_address(join.typed, settings.port))
                watch_typed_address(query_addresses[query_address_count - 1], SDL_GetTicks());
            std::memset(join.typed, 0, sizeof(join.typed));
        }
        draw_server_rows();
        draw_status();
        draw_notice();
        draw_widgets();
        draw_cursor((float)mouse.x, (float)mouse.y, 24, 1, 1, 1, 1);
        show_menu_frame();

        const int32_t now = (int32_t)SDL_GetTicks();
        discovery_step(now);
        discovery_receive(now);
        follow_server_list(now);

        back = widgets[JOIN_BACK].selected != 0;
        // The index is tested again here because follow_server_list may have moved or dropped the
        // selection since the button was declared.
        if (widgets[JOIN_JOIN].selected && join.selected >= 0 && join.selected < server_count) {
            const ServerEntry &s = server_list[join.selected];
            back = try_to_join(s.address, s.port);
            clear_widget_selection();
        }
    }
    net_close();
    clear_widget_selection();
}

void join_screen_run() { join_screen_loop(nullptr, 0); }

void join_server_directly(uint32_t address, uint16_t port) { join_screen_loop(&address, port); }
