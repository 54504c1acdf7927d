// Finding the game's files from whatever folder the program was started in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "client/game_folder.h"

namespace {

// Two scratch folders, one holding a game ("data/" inside) and one empty;
// the test starts in the empty one and the current folder is put back after.
class GameFolder : public ::testing::Test {
protected:
    // game and empty lie inside root, so removing root clears both.
    std::string root, game, empty, before;
    void SetUp() override
    {
        char here[GAME_FOLDER_TEXT_SIZE];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        before = here;
        // The process id keeps test programs running at the same time out of each other's folders.
        root = std::string(::testing::TempDir()) + "rink_game_folder_" + std::to_string(getpid());
        game = root + "/game";
        empty = root + "/elsewhere";
        std::filesystem::create_directories(game + "/" + GAME_DATA_FOLDER);
        std::filesystem::create_directories(empty);
        ASSERT_EQ(chdir(empty.c_str()), 0);
    }
    void TearDown() override
    {
        // Leaves the scratch folder before deleting it, so that the process does not stand in a
        // folder that is gone.
        ASSERT_EQ(chdir(before.c_str()), 0);
        std::filesystem::remove_all(root);
    }
    std::string current() const
    {
        char here[GAME_FOLDER_TEXT_SIZE];
        return getcwd(here, sizeof(here)) != nullptr ? here : "";
    }
};

TEST_F(GameFolder, StaysWhereTheGameIsMovesToTheProgramOrSaysWhereItLooked)
{
    struct Case {
        const char *what;
        bool startInGame;
        std::string programFolder;  // "-": unknown
        bool found, moved;
        bool listsProgramFolder;
    };
    // In the first row the search ends at the starting folder, so the program's folder must not be
    // listed.
    const Case cases[] = {
        {"started in the game's folder", true, empty, true, false, false},
        {"started elsewhere, program beside data/", false, game + "/", true, true, true},
        {"program folder without a trailing slash", false, game, true, true, true},
        {"program folder without the game", false, empty + "/", false, false, true},
        {"program folder unknown", false, "-", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chdir((c.startInGame ? game : empty).c_str()), 0);
        const std::string started = current();
        char looked[GAME_FOLDER_TEXT_SIZE];
        // Starts as true, so rows expecting false pass only if the call writes it.
        bool moved = true;
        const char *program = c.programFolder == "-" ? nullptr : c.programFolder.c_str();
        EXPECT_EQ(enter_game_folder(program, looked, sizeof(looked), moved), c.found);
        EXPECT_EQ(moved, c.moved);
        // getcwd gives a path with symbolic links resolved, so game has to be made canonical
        // before the two are compared.
        EXPECT_EQ(current(), c.moved ? std::filesystem::canonical(game).string() : started);
        const std::string list = looked;
        // Searching backwards from position 0 can match only at the start: the starting folder
        // must head the list, on an indented line of its own.
        EXPECT_EQ(list.rfind("  " + started + "\n", 0), 0u) << list;
        // The "-" of the unknown folder could occur in a scratch path by chance; the null check
        // settles that row.
        EXPECT_EQ(list.find(c.programFolder) != std::string::npos && program != nullptr, c.listsProgramFolder) << list;
        if (!c.found) {
            char message[2 * GAME_FOLDER_TEXT_SIZE];
            no_game_message(looked, message, sizeof(message));
            EXPECT_NE(std::string(message).find(started), std::string::npos) << message;
        }
    }
}

TEST_F(GameFolder, AFileNamedDataIsNoGame)
{
    ASSERT_EQ(chdir(empty.c_str()), 0);
    // The name is relative, so this puts a plain file into the empty folder. A check for the name
    // alone, without asking whether it is a folder, would take it for a game.
    FILE *f = std::fopen(GAME_DATA_FOLDER, "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(folder_holds_game(nullptr));
    EXPECT_TRUE(folder_holds_game(game.c_str()));
}

}  // namespace
