// The front end: the title and loading screen, then the main menu, until the
// player leaves. Returns when the player chose to exit or the window was closed.
#pragma once

void front_end_run();

// The computer players' level chosen last, kept in config.txt
// (settings.computerlevel): its AiLevelId, normal for a name it does not know.
int saved_computer_level();
// Keeps `level` (an AiLevelId) as the one chosen last.
void keep_computer_level(int level);
