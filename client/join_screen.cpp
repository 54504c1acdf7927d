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
#include "common/settings.h"
#include "net/discovery.h"
#include "net/master_web.h"
#include "net/messages.h"
#include "net/udp.h"
#include "sim/world.h"

constexpr uint32_t JOIN_RESEND_MS = 100;
constexpr int JOIN_SENDS_PER_FRAME = 4;

void version_digits(int32_t version, int32_t out[3])
{
    out[0] = version / 100;
    out[1] = (version / 10) % 10;
    out[2] = version % 10;
}

bool join_has_next_page(int page, int count) { return (page + 1) * JOIN_ROWS_PER_PAGE < count; }

static void clear_frame()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    begin_2d();
}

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
    const size_t length = strnlen(settings.name, sizeof(request.playerName) - 1);
    std::memcpy(request.playerName, settings.name, length);
    net_begin_packet();
    write_join_request(net_packet, request);
    uint32_t address = 0;
    uint16_t port = 0;
    if (joined_server_address(address, port))
        net_send(address, port);
}

// True when the chosen server announced its match.
static bool receive_answer()
{
    bool answered = false;
    uint32_t address = 0;
    uint16_t port = 0;
    const bool aimed = joined_server_address(address, port);
    int32_t left = CLIENT_DATAGRAMS_PER_PASS;
    while (net_receive_within(left)) {
        if (!aimed || net_sender_address != address || net_sender_port != port)
            continue;
        int32_t kind = -1;
        MatchNotice notice{};
        if (read_message_kind(net_datagram, kind) && kind == MSG_MATCH_NOTICE &&
            read_match_notice(net_datagram, notice)) {
            joined_match_announced(notice.matchNumber);
            answered = true;
        }
    }
    return answered;
}

void connecting_screen_run()
{
    clear_widget_selection();
    uint32_t send_time = SDL_GetTicks();
    bool connected = false;
    while (quit_requested == 0 && !connected) {
        clear_frame();
        begin_widgets();
        add_widget("Cancel", 0, 636, 192, 24, 20, TEXT_BOTTOM, 1, 1, 1, 1);
        widget_set_shortcut(KEY_ESCAPE);
        read_input();
        if (widgets[0].selected)
            break;
        draw_text("Connecting...", 512, 24, 20, TEXT_CENTRE_X, 1, 1, 1, 1);
        draw_widgets();
        draw_cursor((float)mouse.x, (float)mouse.y, 16, 1, 1, 1, 1);
        SDL_GL_SwapWindow(game_window);
        // A screen this light would otherwise swap thousands of times a second.
        SDL_Delay(5);

        for (int n = 1; n <= JOIN_SENDS_PER_FRAME; n++) {
            const uint32_t now = SDL_GetTicks();
            if ((uint32_t)(now - send_time) <= JOIN_RESEND_MS)
                break;
            send_time = n < JOIN_SENDS_PER_FRAME ? send_time + JOIN_RESEND_MS : now;
            send_join_request();
        }
        connected = receive_answer();
    }
    if (connected) {
        clear_frame();
        draw_text("Connected, Wait...", 512, 24, 20, TEXT_CENTRE_X, 1, 1, 1, 1);
        SDL_GL_SwapWindow(game_window);
        in_game_frame();
    }
    clear_widget_selection();
}

// ---- the join screen -------------------------------------------------------------

struct JoinScreen {
    int32_t selected;   // server list index, -1 none
    int32_t page;
    char typed[DIRECT_IP_CAPACITY + 1];
};

static JoinScreen join;

enum JoinWidget { JOIN_BACK, JOIN_JOIN, JOIN_PAGE_UP, JOIN_PAGE_DOWN, JOIN_FIRST_ROW };

static int page_rows()
{
    const int first = join.page * JOIN_ROWS_PER_PAGE;
    int rows = server_count - first;
    if (rows < 0) rows = 0;
    if (rows > JOIN_ROWS_PER_PAGE) rows = JOIN_ROWS_PER_PAGE;
    return rows;
}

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

static void open_join_screen()
{
    net_open_client();
    hosting_flag = 0;
    joined_client_begin(0, 0);
    discovery_reset();
    master_list_received = 0;
    add_lan_addresses(settings.port);
    send_master_query();
    discovery_position = 0;
    discovery_step_time = (int32_t)SDL_GetTicks();
    join = JoinScreen{};
    join.selected = -1;
    clear_widget_selection();
}

void join_screen_run()
{
    open_join_screen();
    while (quit_requested == 0) {
        clear_frame();
        const int direct_ip = declare_join_widgets();
        read_input();
        if (join.typed[0] != 0 && direct_ip >= 0 && !widgets[direct_ip].selected) {
            add_typed_address(join.typed, settings.port);
            std::memset(join.typed, 0, sizeof(join.typed));
        }
        draw_server_rows();
        draw_status();
        draw_widgets();
        draw_cursor((float)mouse.x, (float)mouse.y, 24, 1, 1, 1, 1);
        SDL_GL_SwapWindow(game_window);

        const int32_t now = (int32_t)SDL_GetTicks();
        discovery_step(now);
        discovery_receive(now);

        bool back = widgets[JOIN_BACK].selected != 0;
        if (widgets[JOIN_JOIN].selected && join.selected >= 0 && join.selected < server_count) {
            const ServerEntry &s = server_list[join.selected];
            joined_client_begin(s.address, s.port);
            connecting_screen_run();
            back = true;
        }
        if (back)
            break;
    }
    net_close();
    clear_widget_selection();
}
