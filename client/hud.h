// The match information over the 3D view: message feed, scores, clock and
// period label, the centre messages, side and host prompts, the player list,
// and the overhead map of the rink. Reads the match and world; changes nothing.
#pragma once

#include <cstdint>

// Every displayed frame while no in-game menu is open; local_slot may be -1.
void draw_hud(int local_slot);
// The rink seen from above, its length scaled to size UI units, centred on (x, y).
void draw_overhead_map(int local_slot, float x, float y, float size);

// ---- the texts the HUD chooses (named for tests) ----------------------------
// Minutes, tens of seconds and seconds of a clock in ticks.
void clock_digits(int32_t clock, int32_t out[3]);
// The period label's format, with its number in *number; nullptr when no label
// is shown (a break after a decided game).
const char *period_label(int32_t *number);
// "Game Starting" or "Intermission" while the period clock stands at 0, else nullptr.
const char *break_message();
// The side prompt is shown: the slot is a spectator and the spectator camera is off.
bool team_prompt_shown(int local_slot);
// The own skater's waist has been tipped past standing (as drawn) for over a
// second by now_ms: the get-up hint shows. Keeps when it went down.
bool get_up_hint_shown(int local_slot, double now_ms);
// The hint's second line: the keys that bring a skater up. Measured on 57
// skaters knocked over in seeded ways: holding G brought all up within 5 s
// (50 within 2 s); crouching a second, letting go half a second and again,
// all within 5 s; holding crouch 53, the other 4 not in 15 s.
constexpr const char *GET_UP_HINT = "Hold G to get up (or: Ctrl a second, let go, again)";
// The host's prompt, or nullptr.
const char *host_prompt();
