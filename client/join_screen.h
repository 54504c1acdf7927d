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

// Version text digits of a protocol version: hundreds, tens, units.
void version_digits(int32_t version, int32_t out[3]);
// Whether a page after this one (16 rows each) holds any of count servers.
bool join_has_next_page(int page, int count);
