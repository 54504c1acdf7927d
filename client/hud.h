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

// ---- what a newcomer is told besides ----------------------------------------
// Skills says what to do, under its clock.
constexpr const char *SKILLS_HINT = "Score past the vending machine: it guards the goal that counts next";
// A joined client's warm-up ends when its clock runs out, or when the server's
// admin starts the game; a clock that has not moved for WARMUP_CLOCK_STILL_MS
// is taken to be held.
constexpr uint32_t WARMUP_CLOCK_STILL_MS = 1500;
// Remembers when the period clock last changed (once a frame, at now_ms).
void note_period_clock(int32_t clock, uint32_t now_ms);
// The line under "Warmup" on a joined client, with its seconds in *seconds, or
// nullptr (not in a joined warm-up). At now_ms, after note_period_clock.
const char *warmup_line(uint32_t now_ms, int32_t *seconds);
// The translucent black behind the score, the clock and the player list.
constexpr float HUD_BACKING_ALPHA = 0.55f;
