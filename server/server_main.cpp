#include "server/server_main.h"

#include <cstdio>
#include <cstring>

#include "common/settings.h"
#include "net/game_tick.h"
#include "net/master_web.h"
#include "net/udp.h"
#include "sim/match.h"
#include "sim/rink.h"
#include "sim/skater.h"
#include "sim/world.h"

volatile std::sig_atomic_t server_stop_requested;

namespace {

void request_stop(int)
{
    server_stop_requested = 1;
}

}  // namespace

void server_install_signal_handlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void server_start()
{
    std::snprintf(active_server_name, SERVER_NAME_SIZE, "%s", settings.servername);
    team_max_active = settings.teammax;
    if (team_max_active < TEAM_MAX_LOWEST)
        team_max_active = TEAM_MAX_LOWEST;
    if (team_max_active > TEAM_MAX_HIGHEST)
        team_max_active = TEAM_MAX_HIGHEST;
    hosting_flag = 1;
    dedicated_flag = 1;
    player_limit = SERVER_PLAYER_LIMIT;
    build_skater_templates();
    build_stick_shape();
    game_mode = GAME_MODE_GAME;
    match_random_seed_for_host();
    build_rink();
    for (PlayerSlot &slot : player_slots)
        slot.inUse = 0;
    player_count = 0;
    match_reset();
}

void server_loop_pass(TickSchedule &schedule)
{
    sleep_ms(1);
    if (recount_players())
        match_reset();
    tick_pass_start(schedule);
    while (tick_due(schedule, clock_ms()))
        server_tick();
}

int server_run(int32_t max_passes)
{
    server_start();
    TickSchedule schedule = server_schedule(clock_ms());
    for (int32_t passes = 0; !server_stop_requested && (max_passes < 0 || passes < max_passes);
         passes++)
        server_loop_pass(schedule);
    return 0;
}

int server_main()
{
    load_settings();
    net_startup();
    server_install_signal_handlers();
    // The master list's address first (blocking), then the game port.
    fetch_master_address();
    net_open_server(settings.port);
    server_run();
    net_close();
    net_shutdown();
    return 0;
}
