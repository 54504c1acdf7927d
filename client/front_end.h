// The front end: the title and loading screen, then the main menu, until the
// player leaves. Returns when the player chose to exit or the window was closed.
#pragma once

void front_end_run();
