#include "client/in_game.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "client/camera.h"
#include "client/drawn_view.h"
#include "client/goal_replay.h"
#include "client/hud.h"
#include "client/in_game_menu.h"
#include "client/input.h"
#include "client/local_control.h"
#include "client/scene.h"
#include "client/sound_events.h"
#include "client/text.h"
#include "client/widgets.h"
#include "client/window.h"
#include "common/host_role.h"
#include "common/settings.h"
#include "join/client_side.h"
#include "join/prediction.h"
#include "replay/replay_writer.h"
#include "server/game_tick.h"
#include "server/server_side.h"
#include "server/server_start.h"
#include "sim/ai/ai.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/rules/message_feed.h"
#include "sim/physics/nets.h"
#include "sim/physics/rink.h"
#include "sim/rules/teams.h"
#include "sim/physics/tick_loop.h"
#include "sim/physics/world.h"

int32_t frame_state;
char chat_line[CHAT_LINE_BYTES];
int32_t kick_target = -1;
int32_t show_map = 1;
int32_t in_game_versus_computer;
int32_t hosted_port_in_use;
int32_t stick_on_ice;
int32_t look_follows_stick;
uint32_t server_silent_ms;
int32_t connection_lost;

const KeyHelp key_help[KEY_HELP_COUNT] = {
    {"W / S", "skate forward / back"},
    {"A / D", "turn left / right"},
    {"Q / E", "look left / right"},
    {"Mouse", "move the stick"},
    {"Swing the mouse", "shoot: the stick hits the puck"},
    {"Wheel", "twist the blade"},
    {"Right button", "look around"},
    {"Left button", "watch the puck"},
    {"Space", "jump"},
    {"Ctrl or Shift", "crouch"},
    {"G (hold)", "get up when down"},
    {"C", "call for the puck", KEYS_GAME},
    {"Home", "stick on the ice on / off"},
    {". (period)", "look follows the stick on / off"},
    {"R", "fetch the puck", KEYS_PRACTICE},
    {"1 / 2 / 0", "join Red / Blue / the stands", KEYS_GAME},
    {"0, then 1 to 7", "watch from camera 1 to 7", KEYS_SPECTATOR},
    {"Tab", "players and their points", KEYS_GAME},
    {"F1", "start the game", KEYS_HOSTED_GAME},
    {"Return", "chat"},
    {"M", "map on / off"},
    {"X", "side view"},
    {"E", "leave the game (twice)"},
    {"Escape", "back to the game"},
};

// What the watch on the server heard last.
static int32_t heard_snapshots;
static int32_t heard_match_number;
static uint32_t heard_ms;  // clock_ms when it was heard

// Whether a text field had the keyboard in the previous frame (until the
// frame's input is read; after it, in this frame: an Escape that ends the
// typing leaves the field with the keyboard for the rest of its frame).
static int32_t keyboard_was_taken;

static bool slot_valid(int slot) { return slot >= 0 && slot < MAX_PLAYER_SLOTS; }

static bool has_skater(int slot)
{
    return slot_valid(slot) && player_slots[slot].skeleton >= 0 && player_slots[slot].skeleton < MAX_SKELETONS;
}

// The spectator cameras follow the puck as drawn (a hosted game draws its world).
static const Vec3 *camera_puck()
{
    return host_role.hosting || !drawn_world.bodyInUse[0] ? nullptr : &drawn_world.bodies[0].position;
}

void in_game_enter()
{
    feed_clear();
    std::memset(chat_line, 0, sizeof(chat_line));
    show_map = 1;
    look_follows_stick = 0;
    if (host_role.hosting) {
        // The same start-up as the dedicated server's, with the host in slot 0.
        server_start_game(ServerStart{0, TEAM_MAX_HOSTED, game_mode, -1, settings.name});
    } else {
        build_rink();
        for (PlayerSlot &s : player_slots)
            s.inUse = 0;
        for (AiPlayer &ai : ai_players)
            ai.active = 0;
        ai_bots_wanted = -1;
        match_reset(host_rules_side());
    }
    drawn_view_begin_game();
    sound_events_begin_game();
    goal_replay_clear(goal_replay);
    host_role.localSlot = 0;
    if (host_role.hosting && in_game_versus_computer && game_mode == GAME_MODE_GAME) {
        player_slots[0].team = 0;
        ai_fill_teams();
        start_game();
    }
    set_camera_presets(rink_width, rink_length);
    current_preset = 1;
    set_relative_mouse_mode(1);
    read_mouse_relative();
    frame_state = FRAME_PLAYING;
    kick_target = -1;
    keyboard_was_taken = 0;
    server_silent_ms = 0;
    heard_ms = clock_ms();
    connection_lost = 0;
    heard_snapshots = client_side.snapshotsApplied;
    heard_match_number = client_side.announcedMatchNumber;
    clear_widget_selection();
    if (host_role.hosting && hosted_port_in_use != 0) {
        char notice[PORT_NOTICE_SIZE];
        port_in_use_text(hosted_port_in_use, notice, sizeof(notice));
        feed_add(0, -1, notice);
    }
}

void port_in_use_text(int32_t port, char *out, int size)
{
    std::snprintf(out, (size_t)size, "Port %d is in use: this game is not open to others", (int)port);
}

// Kept at the foot of the screen, after the feed's line has faded.
static void draw_port_notice()
{
    if (!host_role.hosting || hosted_port_in_use == 0)
        return;
    char notice[PORT_NOTICE_SIZE];
    port_in_use_text(hosted_port_in_use, notice, sizeof(notice));
    const float width = text_width(notice, 16) + 12;
    draw_rect(-1, 512 - width / 2, 612, width, 20, 0, 0.5f, 0, 0, 0.85f);
    draw_text(notice, 512, 614, 16, TEXT_CENTRE_X | TEXT_SHADOW | TEXT_LITERAL, 1, 1, 1, 1);
}

static void declare_widgets()
{
    begin_widgets();
    if (frame_state == FRAME_PLAYING) {
        const int chat = add_widget("text", 0, 456, 256, 20, 16, 0, 1, 1, 1, 1);
        if (chat >= 0 && !widgets[chat].selected)
            widget_set_hidden();
        widget_set_text_field(chat_line, CHAT_TYPED_MAX);
        widget_set_shortcut(KEY_ENTER);
    } else if (frame_state == FRAME_MENU && host_role.hosting) {
        for (int i = 0; i < connection_count && i < MAX_WIDGETS; i++) {
            const int slot = connections[i].slot;
            // Player names are labels here, and labels are drawn literally.
            const char *label = slot_valid(slot) && player_slots[slot].inUse ? player_slots[slot].name : "Anonymous";
            add_widget(label, 4, 320.0f + 20.0f * (float)i, 192, 20, 16, 0, 1, 1, 1, 1);
            widget_set_choice(&kick_target, i);
        }
    }
}

static void read_frame_input()
{
    pump_events();
    read_keys();
    if (frame_state == FRAME_MENU) {
        read_mouse_absolute();
    } else {
        previous_mouse = mouse;
        mouse.x = 512;
        mouse.y = 320;
    }
    update_widgets();
    // The pointer moved on while the chat line was typed; that travel is not
    // the stick's.
    if (keyboard_was_taken && !keyboard_taken)
        discard_relative_read();
    keyboard_was_taken = keyboard_taken;
}

static bool chat_field_selected()
{
    return frame_state == FRAME_PLAYING && widget_count > 0 && widgets[0].kind == WIDGET_TEXT_FIELD &&
           widgets[0].selected;
}

static void send_chat()
{
    if (frame_state != FRAME_PLAYING || chat_field_selected() || chat_line[0] == 0)
        return;
    if (host_role.hosting)
        log_text_event(host_role.localSlot, chat_line);
    else
        client_submit_chat(client_side, chat_line);
    std::memset(chat_line, 0, sizeof(chat_line));
}

// In the in-game menu of a hosted Game or Practice: R and B add a computer
// player to Red or Blue, D removes the last one added, F fills both teams.
static bool computer_players_allowed()
{
    return host_role.hosting && (game_mode == GAME_MODE_GAME || game_mode == GAME_MODE_PRACTICE);
}

static void computer_player_keys()
{
    if (!computer_players_allowed())
        return;
    if (key_went_down(key_for_letter('r')) && ai_count_team(0, false) < team_max_active)
        ai_add(0);
    if (key_went_down(key_for_letter('b')) && game_mode == GAME_MODE_GAME && ai_count_team(1, false) < team_max_active)
        ai_add(1);
    if (key_went_down(key_for_letter('d')))
        ai_remove(ai_last_of_team(-1));
    if (key_went_down(key_for_letter('f')) && game_mode == GAME_MODE_GAME)
        ai_fill_teams();
}

// Any key but `except` went down this frame.
static bool other_key_went_down(int except)
{
    for (int k = 0; k < KEY_STATE_SIZE; k++)
        if (k != except && key_went_down(k))
            return true;
    return false;
}

static void menu_keys()
{
    if (frame_state == FRAME_PLAYING) {
        if (!chat_field_selected() && key_went_down(KEY_ESCAPE)) {
            set_relative_mouse_mode(0);
            frame_state = FRAME_MENU;
            in_game_menu_opened(keyboard_was_taken != 0, clock_ms());
        }
    } else if (frame_state == FRAME_MENU) {
        const uint32_t now = clock_ms();
        const int leave_key = key_for_letter('e');
        if (menu_letters_allowed(now)) {
            if (menu_leave_step(key_went_down(leave_key), other_key_went_down(leave_key)))
                frame_state = FRAME_LEAVING;
            computer_player_keys();
        }
        if (key_went_down(KEY_ESCAPE)) {
            set_relative_mouse_mode(1);
            frame_state = FRAME_PLAYING;
        }
    }
}

// A dark red band across the screen while the server is silent.
static void draw_connection_lost()
{
    const int seconds = (int)(server_silent_ms / 1000);
    const int left = (int)((SERVER_GONE_MS - server_silent_ms + 999) / 1000);
    draw_rect(-1, 0, 150, 1024, 84, 0, 0.5f, 0, 0, 0.85f);
    draw_text("Connection lost", 512, 156, 32, TEXT_CENTRE_X | TEXT_SHADOW, 1, 1, 1, 1);
    draw_text("Nothing heard from the server for /i s; back to the join screen in /i s", 512, 200, 16,
              TEXT_CENTRE_X | TEXT_SHADOW, 1, 1, 1, 1, seconds, left);
}

static void place_camera()
{
    if (slot_valid(host_role.localSlot) && has_skater(host_role.localSlot)) {
        // The head as drawn, or as received while the drawn view has no skater there yet.
        const int k = player_slots[host_role.localSlot].skeleton;
        const Segment &head = skeletons[k].segments[SEG_HEAD];
        const bool drawn = drawn_world.skeletonInUse[k] != 0;
        const Vec3 head_centre = drawn ? drawn_world.segments[k][SEG_HEAD].position : head.position;
        camera_orientation = drawn ? drawn_world.segments[k][SEG_HEAD].orientation : head.orientation;
        vec3_add_scaled(camera_position, head_centre, camera_orientation.row[2], 0.125f);
        if (play_key_held(key_for_letter('x'))) {
            camera_orientation = side_view_orientation();
            vec3_add_scaled(camera_position, camera_position, camera_orientation.row[2], 3);
        }
        camera_position = camera_clear_position(head_centre, camera_position, k);
        camera_fov_scale = 1.25f;
        return;
    }
    look_through_preset(current_preset);
}

void in_game_draw()
{
    const double frame_ms = frame_clock_ms();
    drawn_view_update(frame_ms);
    place_camera();
    sound_events_drawn_frame();
    // In a goal pause the play before the goal may be shown again instead.
    const GoalReplayPhase replaying = goal_replay_frame(goal_replay, frame_ms);
    scene_shows_replay = replaying == GOAL_REPLAY_NORMAL || replaying == GOAL_REPLAY_SLOW;
    draw_whole_scene();
    begin_2d();
    if (frame_state == FRAME_PLAYING) {
        draw_hud(host_role.localSlot);
        if (show_map == 1)
            draw_overhead_map(host_role.localSlot, 928, 132, 256);
    }
    draw_goal_replay_band(replaying);
    draw_port_notice();
    if (frame_state == FRAME_MENU)
        draw_in_game_menu(key_help, KEY_HELP_COUNT, host_role.hosting ? connection_count : 0);
    if (!host_role.hosting && server_silent_ms >= SERVER_QUIET_MS)
        draw_connection_lost();
    draw_widgets();
    if (frame_state == FRAME_MENU)
        draw_cursor((float)mouse.x, (float)mouse.y, 24, 1, 1, 1, 1);
    show_frame();
}

static void host_keys()
{
    if (!host_role.hosting) {
        // F1 starts a hosted game; on a joined server it says who does.
        if (key_went_down(KEY_F1) && period == 0 && game_mode == GAME_MODE_GAME)
            feed_add(0, -1, JOINED_START_NOTICE);
        return;
    }
    puck_hold_key_down = key_held(KEY_F4) ? 1 : 0;
    if (key_went_down(KEY_F1)) {
        if (period == 0)
            start_game();
        if (game_over)
            match_reset(host_rules_side());
    }
    if (key_went_down(KEY_F5))
        match_reset(host_rules_side());
}

static void toggle_keys()
{
    if (keyboard_taken)
        return;
    if (key_went_down(KEY_HOME)) {
        feed_add(0, -1, stick_on_ice == 0 ? "Stick on the ice enabled" : "Stick on the ice disabled");
        stick_on_ice = !stick_on_ice;
    }
    if (key_went_down(key_for_letter('m')))
        show_map = !show_map;
    if (key_went_down(KEY_PERIOD))
        look_follows_stick = !look_follows_stick;
}

static void spectator_keys()
{
    if (keyboard_taken)
        return;
    if (key_went_down(KEY_0) && slot_valid(host_role.localSlot) && player_slots[host_role.localSlot].team == -1)
        spectator_camera_mode = !spectator_camera_mode;
    if (!spectator_camera_mode)
        return;
    static const int preset_of_key[7] = {0, 1, 2, 4, 5, 6, 7};
    for (int k = 0; k < 7; k++)
        if (key_held(KEY_1 + k))
            current_preset = preset_of_key[k];
    if (key_went_down(KEY_SPACE))
        camera_presets[current_preset].trackPuck = !camera_presets[current_preset].trackPuck;
}

// The local player's keys and mouse for one tick of local control; the wheel
// notches it does not consume stay waiting.
static void feed_local_control()
{
    for (int k = 0; k < CONTROL_KEY_COUNT; k++)
        local_input.held[k] = key_held(control_key_codes[k]) ? 1 : 0;
    local_input.mouseDx = mouse.dx;
    local_input.mouseDy = mouse.dy;
    local_input.wheelUp = mouse.wheelUp;
    local_input.wheelDown = mouse.wheelDown;
    local_input.leftButton = (uint8_t)mouse.left;
    local_input.rightButton = (uint8_t)mouse.right;
    local_input.stickOnIce = (uint8_t)stick_on_ice;
    local_input.lookFollowsStick = (uint8_t)look_follows_stick;
    local_input.spectatorCameraMode = (uint8_t)spectator_camera_mode;
    local_control(host_role.localSlot);
    mouse.wheelUp = local_input.wheelUp;
    mouse.wheelDown = local_input.wheelDown;
}

static void run_local_control()
{
    if (frame_state != FRAME_PLAYING || keyboard_taken) {
        // A key held when the chat field or the menu took over would
        // otherwise keep skating, turning or crouching until control returns.
        clear_tick_command(host_role.localSlot);
        return;
    }
    read_mouse_relative();
    if (host_role.localSlot == -1)
        free_fly_camera(current_preset, camera_puck());
    else
        feed_local_control();
}

// Times the silence of the server; ends the game after SERVER_GONE_MS of it.
static void watch_server(uint32_t now_ms)
{
    if (client_side.snapshotsApplied != heard_snapshots || client_side.announcedMatchNumber != heard_match_number) {
        heard_snapshots = client_side.snapshotsApplied;
        heard_match_number = client_side.announcedMatchNumber;
        heard_ms = now_ms;
    }
    server_silent_ms = now_ms - heard_ms;
    if (server_silent_ms > SERVER_GONE_MS)
        server_silent_ms = SERVER_GONE_MS;
    if (server_silent_ms >= SERVER_GONE_MS) {
        connection_lost = 1;
        frame_state = FRAME_LEAVING;
    }
}

// The local player's command of this tick, as sent.
static Command local_command()
{
    Command k{};
    if (slot_valid(host_role.localSlot))
        k = player_slots[host_role.localSlot].command;
    return k;
}

static void joined_tick()
{
    client_tick_network(client_side);
    watch_server(clock_ms());
    nets_step_client();
    if (client_side.predictionAsked)
        prediction_tick(prediction, client_side, client_side.clientTicks, local_command());
    if (client_tick_finish(client_side).matchReset)
        drawn_view_match_reset();
    replay_record_received();
}

static void spectator_cameras()
{
    if (!slot_valid(host_role.localSlot) || player_slots[host_role.localSlot].skeleton != -1)
        return;
    // The keys fly the free camera only while they are the game's: not while
    // the chat field or the in-game menu has them.
    if (current_preset >= 4 && frame_state == FRAME_PLAYING && !keyboard_taken)
        free_fly_camera(current_preset, camera_puck());
    else
        zoom_camera(current_preset);
    for (int a = 0; a < CAMERA_PRESET_COUNT; a++)
        if (a < 4 || camera_presets[a].trackPuck)
            track_puck(a, camera_puck());
}

void in_game_tick()
{
    run_local_control();
    if (host_role.hosting) {
        server_tick();
        client_side.clientTicks += 1;
    } else {
        joined_tick();
    }
    feed_age();
    spectator_cameras();
    goal_replay_tick(goal_replay, settings.goalreplay, frame_clock_ms());
}

void in_game_leave()
{
    if (!host_role.hosting)
        client_leave(client_side);
    drawn_view_end_game();
    sound_events_end_game();
    goal_replay_clear(goal_replay);
    scene_shows_replay = 0;
    set_relative_mouse_mode(0);
    clear_widget_selection();
}

void in_game_frame_input()
{
    declare_widgets();
    read_frame_input();
    if (host_role.hosting && kick_target != -1) {
        kick_connection(kick_target);
        kick_target = -1;
    }
    send_chat();
    if (goal_replay.showing && other_key_went_down(-1))
        goal_replay_skip(goal_replay);
    menu_keys();
}

void in_game_frame_keys()
{
    host_keys();
    toggle_keys();
    spectator_keys();
}

void in_game_frame()
{
    in_game_enter();
    TickSchedule schedule = client_schedule(SDL_GetTicks());
    while (frame_state != FRAME_LEAVING && quit_requested == 0) {
        in_game_frame_input();
        in_game_draw();
        in_game_frame_keys();
        tick_pass_start(schedule);
        while (tick_due(schedule, SDL_GetTicks())) {
            drawn_view_set_arrival(frame_clock_ms());
            in_game_tick();
        }
    }
    in_game_leave();
}

// ---- the joined client, for the join and connecting screens -------------------

void joined_client_begin(uint32_t address, uint16_t port)
{
    client_begin(client_side, address, port);
    client_side.predictionAsked = prediction_wanted && settings.prediction ? 1 : 0;
    connection_count = 0;
}

bool joined_server_address(uint32_t &address, uint16_t &port)
{
    address = client_side.serverAddress;
    port = client_side.serverPort;
    return address != 0;
}

void joined_match_announced(int32_t number)
{
    client_side.announcedMatchNumber = number;
    client_side.noticeReceived = 1;
    // The game's entry resets the match to the server's number: the accepted
    // one, not whatever an earlier game left.
    server_match_number = number;
}
