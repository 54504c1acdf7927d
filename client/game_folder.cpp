/*
 * Looks for the data folder in the current folder first, then in the program's own, and changes
 * folder only for the second. Both places are noted in the caller's buffer as they are tried, so
 * that no_game_message can list them after a failure. The search belongs before any file is opened
 * by a relative path, since it may change what such a path means.
 */
#include "client/game_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

bool folder_holds_game(const char *folder)
{
    char path[GAME_FOLDER_TEXT_SIZE];
    const bool here = folder == nullptr || folder[0] == 0;
    const size_t length = here ? 0 : std::strlen(folder);
    const char *separator = here || folder[length - 1] == '/' ? "" : "/";
    const int written = std::snprintf(path, sizeof(path), "%s%s%s", here ? "" : folder, separator, GAME_DATA_FOLDER);
    // snprintf returns the length the whole path needs, so 1024 or more means it was cut short,
    // and a cut path could name some other folder.
    if (written < 0 || written >= (int)sizeof(path))
        return false;
    struct stat found;
    return stat(path, &found) == 0 && S_ISDIR(found.st_mode);
}

// Appends "  FOLDER\n" to the list of folders looked in.
static void note_folder(char *looked, int size, const char *folder)
{
    const size_t used = std::strlen(looked);
    if ((int)used + 1 >= size)
        return;
    std::snprintf(looked + used, (size_t)size - used, "  %s\n", folder);
}

bool enter_game_folder(const char *program_folder, char *looked, int size, bool &moved)
{
    moved = false;
    if (size <= 0)
        return false;
    looked[0] = 0;
    char current[GAME_FOLDER_TEXT_SIZE];
    note_folder(looked, size, getcwd(current, sizeof(current)) != nullptr ? current : "(the current folder)");
    if (folder_holds_game(nullptr))
        return true;
    if (program_folder == nullptr || program_folder[0] == 0)
        return false;
    note_folder(looked, size, program_folder);
    // The check comes before chdir, so a failed search leaves the current folder as it was.
    if (!folder_holds_game(program_folder) || chdir(program_folder) != 0)
        return false;
    moved = true;
    return true;
}

void no_game_message(const char *looked, char *out, int size)
{
    std::snprintf(out, (size_t)size,
                  "The game's files were not found: no folder \"%s\" in\n%s"
                  "Start rinkgame from the folder that holds data/ and texture/, "
                  "or keep the program beside them.",
                  GAME_DATA_FOLDER, looked);
}
