// The dedicated server: start-up and the server form of the tick loop.
//
// It has no window and no local player, and writes nothing to the console in
// normal running (--log makes it print one line per event). It runs until
// SIGINT or SIGTERM asks it to stop.
#pragma once

#include <csignal>
#include <cstdint>

#include "sim/physics/tick_loop.h"

// Set by SIGINT or SIGTERM; the loop ends at the next pass.
extern volatile std::sig_atomic_t server_stop_requested;

// The program: the command line (see server_options.h), settings, then
// server_run; 0 once the loop has ended, 0 after --help, 2 (usage on stderr)
// for a command line it cannot take. No arguments: exactly the plain server.
int server_main(int argc = 0, const char *const *argv = nullptr);

// Start-up, then the loop until a stop is requested or, when max_passes is not
// negative, until that many passes have run. Returns 0.
int server_run(int32_t max_passes = -1);

// The start-up before the first tick: server_start_game as a dedicated
// server ("teammax" a side, Game mode, the AI players of --bots).
void server_start();

// One pass of the loop: a 1 ms sleep, a fresh match when the first player
// arrives on an empty server, then the ticks that are due (at most 5).
void server_loop_pass(TickSchedule &schedule);

// SIGINT and SIGTERM set server_stop_requested.
void server_install_signal_handlers();
