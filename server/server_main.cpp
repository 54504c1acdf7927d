/*
 * Runs the dedicated server from the command line to an orderly end. server_main merges the
 * options into the settings, opens the port, starts the master lookup and calls server_run, which
 * starts a game and repeats server_loop_pass until a signal or the pass limit stops it. The log
 * and the fleet side follow the game by comparing tables after each tick. Closing down happens in
 * server_main once the loop has returned.
 */
#include "server/server_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/host_role.h"
#include "common/port_text.h"
#include "common/settings.h"
#include "lobby/master_web.h"
#include "net/udp.h"
#include "replay/replay_writer.h"
#include "server/fleet_sdk.h"
#include "server/game_tick.h"
#include "server/operator_log.h"
#include "server/server_options.h"
#include "server/server_side.h"
#include "sim/ai/ai.h"
#include "server/server_start.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"

volatile std::sig_atomic_t server_stop_requested;

namespace {

// Only sets a flag, since little else is allowed inside a signal handler; the loop reads it before
// each pass.
void request_stop(int) { server_stop_requested = 1; }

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
    ai_new_level[0] = ai_new_level[1] = server_options.botsLevel;
    server_start_game(ServerStart{1, settings.teammax, GAME_MODE_GAME, server_options.bots, nullptr});
}

// The operator's log and the fleet manager both follow the match by
// watching the tables after each tick.
static bool watching() { return operator_log_stream != nullptr || fleet_sdk.port != 0; }

// With --shutdown-after-game: after a Game's game-over break, once, the fleet
// is asked to replace us.
static int32_t shutdown_asked = 0;

// games_ended belongs to the operator log's watch, which runs only while watching() is true. The
// flag is set with the first request, so later passes do not repeat it.
static void ask_shutdown_after_game()
{
    if (server_options.shutdownAfterGame && games_ended > 0 && !shutdown_asked) {
        shutdown_asked = 1;
        fleet_sdk_ask(FLEET_SHUTDOWN);
    }
}

void server_loop_pass(TickSchedule &schedule)
{
    sleep_ms(1);
    if (master_lookup_poll())
        send_master_heartbeat();
    // Comes before the ticks, so the ones run in this pass already belong to the fresh match.
    if (recount_players())
        match_reset(host_rules_side());
    tick_pass_start(schedule);
    // The clock is read again for each test, so time spent in one tick counts towards the next.
    // The watch sits inside the loop so that changes from several ticks in one pass are not
    // merged.
    while (tick_due(schedule, clock_ms())) {
        server_tick();
        if (watching())
            operator_log_watch();
    }
    ask_shutdown_after_game();
    fleet_sdk_poll(clock_ms());
}

int server_run(int32_t max_passes)
{
    server_start();
    // Cleared here so that a second run in the same process can ask again.
    shutdown_asked = 0;
    if (watching())
        operator_log_start(net_local_port());
    TickSchedule schedule = server_schedule(clock_ms());
    // A negative max_passes means no limit; 0 does the start-up and runs no pass.
    for (int32_t passes = 0; !server_stop_requested && (max_passes < 0 || passes < max_passes); passes++)
        server_loop_pass(schedule);
    return 0;
}

int server_main(int argc, const char *const *argv)
{
    switch (parse_server_options(argc, argv, server_options)) {
    case SERVER_OPTIONS_HELP:
        print_server_usage(stdout);
        return 0;
    case SERVER_OPTIONS_ERROR:
        print_server_usage(stderr);
        return 2;
    case SERVER_OPTIONS_RUN:
        break;
    }
    load_settings(server_options.config);
    // Applied after load_settings so that the command line wins over the file. For
    // clientsPerAddress 0 is a real value (no cap), which is why -1 marks an option not given.
    if (server_options.port != -1)
        settings.port = server_options.port;
    if (server_options.clientsPerAddress != -1)
        settings.clientsperaddress = server_options.clientsPerAddress;
    // Checked after the merge, so a valid --port can replace an unusable port in the file.
    if (settings.port < 1 || settings.port > PORT_HIGHEST) {
        std::fprintf(stderr, "rinkserver: port=%d in %s is not a UDP port (1 to %d)\n", (int)settings.port,
                     server_options.config, (int)PORT_HIGHEST);
        return 2;
    }
    net_startup();
    // Installed before the slower start-up steps: a signal during them is remembered, and the loop
    // then runs no pass.
    server_install_signal_handlers();
    if (server_options.log)
        operator_log_stream = stdout;
    // The game port at once; the master list's address is asked in the
    // background (its web endpoint may take a minute to fail), and the loop
    // sends the first heartbeat as soon as it is known.
    fleet_sdk_open(port_from_text(std::getenv(FLEET_SDK_PORT_VARIABLE)), server_options.log, clock_ms());
    if (net_open_server(settings.port))
        fleet_sdk_ask(FLEET_READY);
    master_lookup_start();
    if (server_options.record != nullptr)
        replay_record_start(server_options.record, 0);
    server_run();
    // A signal only ends the loop, so the recording, log, fleet link and socket still get closed
    // here.
    replay_record_stop();
    operator_log_stop();
    fleet_sdk_close();
    net_close();
    net_shutdown();
    return 0;
}
