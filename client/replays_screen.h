// The main menu's "Replays" screen: the newest recordings in replays/ with
// their date, teams, score and length; choosing one watches it, Escape goes
// back to the menu.
#pragma once

constexpr int REPLAYS_SHOWN = 12;  // rows on the screen

void replays_screen_run();
