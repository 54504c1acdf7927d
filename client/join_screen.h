// The join screen lists the servers that discovery finds (master list, local
// network, typed addresses) and lets the player pick one; the connecting
// screen asks the chosen server for a place and then runs the game as a
// joined client.
#pragma once

#include <cstdint>

constexpr int JOIN_ROWS_PER_PAGE = 16;
constexpr int DIRECT_IP_CAPACITY = 24;

void join_screen_run();
void connecting_screen_run();
// Straight to the connecting screen for one server, as if its address had been
// typed on the join screen and joined (the --connect option); returns when the
// player leaves the game or gives up.
void join_server_directly(uint32_t address, uint16_t port);

// Version text digits of a protocol version: hundreds, tens, units.
void version_digits(int32_t version, int32_t out[3]);
// Whether a page after this one (16 rows each) holds any of count servers.
bool join_has_next_page(int page, int count);
