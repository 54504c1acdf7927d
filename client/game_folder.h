// Where the game's files are. The front end loads everything from paths
// relative to the current folder ("data/...", "texture/..."), and the settings
// are read from and written to "config.txt" there. A program started from
// another folder (a terminal in the source tree, a desktop launcher) moves to
// its own folder when that is the one holding the game.
#pragma once

// The folder every game file lies under; a folder holds the game when it has it.
constexpr const char *GAME_DATA_FOLDER = "data";
constexpr int GAME_FOLDER_TEXT_SIZE = 1024;

// Whether `folder` (nullptr or "": the current one) has GAME_DATA_FOLDER.
bool folder_holds_game(const char *folder);

// Makes the current folder one that holds the game: it stays when it does,
// otherwise the program moves to program_folder (nullptr: unknown) when that
// one does. Either way the folders looked in are written into `looked` (the
// current one first, then the program's when it was tried, one a line, each
// indented by two spaces). `moved` tells whether the current folder changed.
// False when neither folder holds the game.
bool enter_game_folder(const char *program_folder, char *looked, int size, bool &moved);

// The message of a program that found no game: the folders it looked in and
// what to do, into out (size bytes).
void no_game_message(const char *looked, char *out, int size);
