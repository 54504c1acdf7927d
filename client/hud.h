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
// The host's prompt, or nullptr.
const char *host_prompt();
