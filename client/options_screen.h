// The options screen: a Video page (resolution list and full screen, taking
// effect through Apply) and an Other page (UDP port, the server's send budget,
// the master, effects and crowd volumes, muting without the focus and the
// goal replay, which change the settings at once).
#pragma once

#include <cstdint>

constexpr int MODES_PER_PAGE = 8;
constexpr int VOLUME_FIELDS = 3;  // the Other page's master, effects and crowd volumes

enum OptionsPage { OPTIONS_VIDEO = 0, OPTIONS_OTHER = 1 };

void options_screen_run();

// The last display mode equal to the window's size and colour depth, or -1.
int matching_display_mode(int width, int height, int colour_depth);
// Whether a listed mode is offered as a choice: at least 640 wide, 32-bit colour.
bool mode_offered(int index);

// The Other page's numbers: a port outside 1 to 65535 or a bandwidth below 1
// is not taken (a port 70000 would become 4464, a port 0 a random one, and a
// host with no bandwidth sends nothing).
constexpr int32_t PORT_LOWEST = 1;
constexpr int32_t PORT_HIGHEST = 65535;
constexpr int32_t BANDWIDTH_LOWEST = 1;
constexpr int32_t BANDWIDTH_HIGHEST = INT32_MAX;
// A number as typed into a field whose setting takes values low..high, taken
// once the field is no longer being edited (typing 70000 passes through 7000,
// which must not be taken on the way): one within becomes the setting; one
// outside leaves the setting as it was and goes back to the setting's value.
// Returns 1 when it went back (the screen then says why).
int take_typed_number(int32_t &typed, int32_t &setting, int32_t low, int32_t high, int editing);
