// The options screen: a Video page (resolution list and full screen, taking
// effect through Apply) and an Other page (UDP port and the server's send
// budget, which change the settings at once).
#pragma once

#include <cstdint>

constexpr int MODES_PER_PAGE = 8;

enum OptionsPage { OPTIONS_VIDEO = 0, OPTIONS_OTHER = 1 };

void options_screen_run();

// The last display mode equal to the window's size and colour depth, or -1.
int matching_display_mode(int width, int height, int colour_depth);
// Whether a listed mode is offered as a choice: at least 640 wide, 32-bit colour.
bool mode_offered(int index);
