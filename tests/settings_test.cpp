/*
 * Checks how the settings file is read into the global settings and written back, byte for byte
 * where the layout matters. The file tests put text at a path of their own, call load_settings,
 * and compare fields; the saving tests then call save_settings and read the file again. Saving
 * takes the six display values from window_state and the rest from settings, so a test sets both
 * before it saves. Two further tests skip the file and drive the key search and value readers
 * directly on config_text, whose bytes, length and cursor those functions share.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/settings.h"
#include "tests/file_text.h"

namespace {

// Gives each test its own file, absent at the start. The process number and test name in the path
// keep tests running side by side from touching each other's file, and removal both before and
// after covers a run that stopped halfway.
class SettingsFile : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        path = ::testing::TempDir() + "rink_settings_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(path.c_str());
    }
    void TearDown() override { std::remove(path.c_str()); }

    // Replaces the whole file. Binary mode matters because the cases spell out their line ends,
    // and text mode on some platforms would change them. A failed ASSERT_NE leaves just this
    // helper, not the test that called it.
    void write(const std::string &content)
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    // A missing file reads as empty text here, which is what lets MissingFileGivesEveryDefault
    // compare the result with "".
    std::string read() { return read_file_text(path); }
};

// Accepts 1000000000 to 9999999999. The check goes by characters because the upper part of that
// range does not fit in 32 bits; the length is tested first so the loop stays inside the text.
bool is_ten_digit_number(const char *text)
{
    if (std::strlen(text) != 10 || text[0] == '0')
        return false;
    for (int i = 0; i < 10; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// The six display keys as loaded: size, colour, depth and stencil bits, full screen.
void expect_display(int32_t width, int32_t height, int32_t colour, int32_t depth, int32_t stencil, int32_t fullscreen)
{
    EXPECT_EQ(settings.screenwidth, width);
    EXPECT_EQ(settings.screenheight, height);
    EXPECT_EQ(settings.colordepth, colour);
    EXPECT_EQ(settings.depthbits, depth);
    EXPECT_EQ(settings.stencilbits, stencil);
    EXPECT_EQ(settings.fullscreen, fullscreen);
}

// Shared by the missing file and by the file that holds just the fourteen older keys, since both
// must leave the sound settings at the same values.
void expect_sound_defaults()
{
    EXPECT_EQ(settings.mastervolume, 80);
    EXPECT_EQ(settings.effectsvolume, 100);
    EXPECT_EQ(settings.crowdvolume, 70);
    EXPECT_EQ(settings.mutewhenunfocused, 0);
}

TEST_F(SettingsFile, MissingFileGivesEveryDefault)
{
    load_settings(path.c_str());
    expect_display(1024, 640, 32, 24, 8, 0);
    EXPECT_EQ(settings.joystick, 1);
    EXPECT_EQ(settings.sound, 1);
    EXPECT_EQ(settings.port, 27585);
    EXPECT_EQ(settings.servermaxbytespersecond, 100000);
    EXPECT_EQ(settings.teammax, 5);
    EXPECT_STREQ(settings.name, "Player");
    EXPECT_STREQ(settings.servername, "Skarviktown");
    EXPECT_TRUE(is_ten_digit_number(settings.serverpassword)) << settings.serverpassword;
    expect_sound_defaults();
    EXPECT_EQ(read(), "") << "loading never creates the file";
}

TEST_F(SettingsFile, DefaultPasswordIsFreshEachLoadAndTheFileReplacesIt)
{
    load_settings(path.c_str());
    // Copied into a string because the next load writes over the same buffer; a pointer would
    // compare the second password with itself.
    std::string first = settings.serverpassword;
    load_settings(path.c_str());
    EXPECT_TRUE(is_ten_digit_number(settings.serverpassword));
    EXPECT_NE(first, settings.serverpassword);

    write("serverpassword=hunter2\r\n");
    load_settings(path.c_str());
    EXPECT_STREQ(settings.serverpassword, "hunter2");
}

// One file content, and what it must give for a few keys.
struct ReadCase {
    // Shown by SCOPED_TRACE when a case fails, since the cases share one set of checks. The value
    // fields hold the full expected result, so a key that the content leaves out is listed with
    // its default.
    const char *what;
    std::string content;
    int32_t port, screenwidth, screenheight, teammax;
    const char *name;
    const char *servername;
};

// The cases pin down a reader that searches for key text anywhere in the file rather than
// splitting it into lines. So "name=" is found inside "servername=Rink A" when that line comes
// first, and the player is called Rink A too. A number is looked for past the line end: an empty
// "screenwidth=" takes the 800 of the next line. A number that does not fit in 32 bits gives the
// default, not a clipped value.
TEST_F(SettingsFile, ReadingKeepsTheFileHabits)
{
    // Longer than a name may be: 60 letters go in and 49 must come out.
    const std::string sixty(60, 'a');
    const ReadCase cases[] = {
        {"empty file", "", 27585, 1024, 640, 5, "Player", "Skarviktown"},
        {"only the port", "port=30000", 30000, 1024, 640, 5, "Player", "Skarviktown"},
        {"number skips to the next line", "screenwidth=\r\nscreenheight=800\r\n", 27585, 800, 800, 5, "Player",
         "Skarviktown"},
        {"servername line before name line", "servername=Rink A\r\nname=Bob\r\n", 27585, 1024, 640, 5, "Rink A",
         "Rink A"},
        {"name line first reads back", "name=Bob\r\nservername=Rink A\r\n", 27585, 1024, 640, 5, "Bob", "Rink A"},
        {"leading spaces stay", "name=  Bob\r\n", 27585, 1024, 640, 5, "  Bob", "Skarviktown"},
        {"long text is cut to 49", "name=" + sixty + "\r\n", 27585, 1024, 640, 5,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Skarviktown"},
        {"first occurrence wins", "port=1111\r\nport=2222\r\n", 1111, 1024, 640, 5, "Player", "Skarviktown"},
        {"keys are case-sensitive", "Port=30000\r\nNAME=Bob\r\n", 27585, 1024, 640, 5, "Player", "Skarviktown"},
        {"twelve minus three reads 12", "teammax=12-3\r\n", 27585, 1024, 640, 12, "Player", "Skarviktown"},
        {"negative number", "teammax=-7\r\n", 27585, 1024, 640, -7, "Player", "Skarviktown"},
        {"no number anywhere after the key", "port=none\r\nname=Bob\r\n", 27585, 1024, 640, 5, "Bob", "Skarviktown"},
        {"only a minus", "port=-\r\n", 27585, 1024, 640, 5, "Player", "Skarviktown"},
        {"minus minus five", "port=--5\r\n", 27585, 1024, 640, 5, "Player", "Skarviktown"},
        {"key at the very end", "port=", 27585, 1024, 640, 5, "Player", "Skarviktown"},
        {"above 32 bits", "port=2147483648\r\nteammax=99999999999999999999\r\n", 27585, 1024, 640, 5, "Player",
         "Skarviktown"},
        {"32-bit limits", "port=2147483647\r\nteammax=-2147483648\r\n", 2147483647, 1024, 640, INT32_MIN, "Player",
         "Skarviktown"},
        {"300 digits", "port=" + std::string(300, '9') + "\r\n", 27585, 1024, 640, 5, "Player", "Skarviktown"},
        {"line feeds only", "name=Bob\nport=5\n", 5, 1024, 640, 5, "Bob", "Skarviktown"},
        {"key in the middle of a line", "xxport=7 yy name=Z\r\n", 7, 1024, 640, 5, "Z", "Skarviktown"},
        {"empty text value", "name=\r\nport=9\r\n", 9, 1024, 640, 5, "", "Skarviktown"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        write(c.content);
        // Each load starts again from the defaults, so a value read in one case does not carry
        // over into the next.
        load_settings(path.c_str());
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(settings.screenwidth, c.screenwidth);
        EXPECT_EQ(settings.screenheight, c.screenheight);
        EXPECT_EQ(settings.teammax, c.teammax);
        EXPECT_STREQ(settings.name, c.name);
        EXPECT_STREQ(settings.servername, c.servername);
    }
}

TEST_F(SettingsFile, ContentBeyondOneMegabyteIsIgnored)
{
    // "port=1234" is 9 characters, so filler and port together fill exactly CONFIG_TEXT_CAPACITY -
    // 1 bytes, the most that is kept. The "teammax=3" after them falls wholly outside and the
    // default 5 stays. The filler may run straight into the key because keys are found in the
    // middle of a line.
    std::string filler(CONFIG_TEXT_CAPACITY - 1 - 9, 'x');
    write(filler + "port=1234" + "teammax=3");
    load_settings(path.c_str());
    EXPECT_EQ(config_text.length, CONFIG_TEXT_CAPACITY - 1);
    EXPECT_EQ(settings.port, 1234);
    EXPECT_EQ(settings.teammax, 5);
}

TEST(ConfigText, FindKeyNeverLooksPastTheEndOfTheText)
{
    // Bytes beyond the length are stale content that must not complete a match.
    std::memcpy(config_text.bytes, "xxport=5", 9);
    // The text is now just "xxpo". The "rt=" is still in the buffer behind it, so a search that
    // compared the whole key without checking the length would succeed. A failed search leaves the
    // cursor at the end of the text.
    config_text.length = 4;
    config_text.cursor = 0;
    EXPECT_FALSE(config_find_key("port="));
    EXPECT_EQ(config_text.cursor, config_text.length);

    // Now the whole key lies inside the text: it starts at 2 and is 5 long, so the cursor stops at
    // 7, on the digit.
    config_text.length = 8;
    config_text.cursor = 0;
    EXPECT_TRUE(config_find_key("port="));
    EXPECT_EQ(config_text.cursor, 7);
    // The argument is the value to return when no number is found. The first read uses up the 5,
    // the last byte of the text, so the second gets its own -1 back.
    EXPECT_EQ(config_read_int(-1), 5);
    EXPECT_EQ(config_read_int(-1), -1) << "nothing left to read";
}

TEST(ConfigText, ReadStringStopsAtCapacity)
{
    std::memcpy(config_text.bytes, "abcdef\r\n", 9);
    config_text.length = 8;
    config_text.cursor = 0;
    // Filled with question marks so that a missing end-of-string zero would show up in the
    // comparison.
    char out[4] = {'?', '?', '?', '?'};
    // Four bytes hold three characters and the closing zero. The first read therefore stops after
    // "abc" with the cursor on the "d", the second goes on to "def", and the third finds nothing
    // left on the line.
    config_read_string(out, sizeof out);
    EXPECT_STREQ(out, "abc");
    config_read_string(out, sizeof out);
    EXPECT_STREQ(out, "def");
    config_read_string(out, sizeof out);
    EXPECT_STREQ(out, "");
}

// The fourteen long-standing keys, in their order.
const char *const fourteen_keys[14] = {
    "screenwidth=", "screenheight=", "colordepth=", "depthbits=",     "stencilbits=",
    "fullscreen=",  "joystick=",     "sound=",      "port=",          "servermaxbytespersecond=",
    "teammax=",     "name=",         "servername=", "serverpassword="};
// The keys added after them, written only when changed from their defaults.
const char *const added_keys[9] = {
    "clientsperaddress=", "mastervolume=", "effectsvolume=", "crowdvolume=",  "mutewhenunfocused=",
    "replayskept=",       "prediction=",   "goalreplay=",    "computerlevel="};

TEST_F(SettingsFile, SaveWritesFourteenLinesInTableOrderAndReadsBack)
{
    load_settings(path.c_str());
    // The display lines are written from here, not from the settings just loaded, so the defaults
    // have to be set by hand in the order width, height, colour, depth, stencil, full screen.
    window_state = WindowState{1024, 640, 32, 24, 8, 0};
    save_settings(path.c_str());
    // The password is taken from the settings because each load without one in the file makes a
    // new random one; the other lines can be spelled out.
    const std::string fourteen =
        std::string("screenwidth=1024\r\nscreenheight=640\r\n") + "colordepth=32\r\ndepthbits=24\r\nstencilbits=8\r\n" +
        "fullscreen=0\r\njoystick=1\r\nsound=1\r\nport=27585\r\n" + "servermaxbytespersecond=100000\r\nteammax=5\r\n" +
        "name=Player\r\nservername=Skarviktown\r\n" + "serverpassword=" + settings.serverpassword + "\r\n";
    EXPECT_EQ(read(), fourteen) << "the added settings at their defaults are not written";

    // Edited values and the live window values survive a save and a load.
    window_state = WindowState{1280, 720, 16, 16, 0, 1};
    std::strcpy(settings.name, "  Skater 9");
    settings.port = 30001;
    // Kept aside because the load below writes the field again. Equal afterwards means the file's
    // password won over the fresh default.
    std::string password = settings.serverpassword;
    save_settings(path.c_str());
    load_settings(path.c_str());
    expect_display(1280, 720, 16, 16, 0, 1);
    EXPECT_EQ(settings.port, 30001);
    EXPECT_STREQ(settings.name, "  Skater 9");
    EXPECT_EQ(password, settings.serverpassword);
}

TEST_F(SettingsFile, AddedKeysLeaveTheFourteenAsAnOlderReaderFindsThem)
{
    // No added key holds one of the fourteen (an older reader's search for
    // "name=" or "sound=" would otherwise land inside it), nor one another.
    for (const char *added : added_keys) {
        // A shared ending is enough to break this: an added key that ended in "name=" would be a
        // match for the older search.
        for (const char *old : fourteen_keys)
            EXPECT_EQ(std::strstr(added, old), nullptr) << added << " holds " << old;
        // Comparing the pointers is enough to skip a key's check against itself, since both loops
        // walk the same array.
        for (const char *other : added_keys)
            EXPECT_TRUE(other == added || std::strstr(other, added) == nullptr) << other << " holds " << added;
    }
    // A file written now: searched from its start for each of the fourteen, as
    // the older reader does, every key is found on its own line, in order.
    load_settings(path.c_str());
    // Four added settings leave their defaults and the rest stay, so the file must hold lines for
    // these four and none for effectsvolume. A zero counts as a change like any other value.
    settings.mastervolume = 5;
    settings.crowdvolume = 0;
    settings.mutewhenunfocused = 1;
    settings.prediction = 0;
    save_settings(path.c_str());
    const std::string text = read();
    size_t previous = 0;
    for (int k = 0; k < 14; k++) {
        // This finds the first occurrence, so it also checks the order of the lines: "name=" is
        // part of "servername=", and is found at a line start just because the name line is
        // written earlier.
        const size_t at = text.find(fourteen_keys[k]);
        ASSERT_NE(at, std::string::npos) << fourteen_keys[k];
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << fourteen_keys[k] << " is not at a line start";
        EXPECT_GE(at, previous) << fourteen_keys[k] << " out of order";
        previous = at;
    }
    // After the loop, previous is the position of "serverpassword=", the last of the fourteen. A
    // missing key fails by its text check elsewhere only if read back, so the position and the
    // line content are tested together here.
    for (const char *added : {"mastervolume=5\r\n", "crowdvolume=0\r\n", "mutewhenunfocused=1\r\n", "prediction=0\r\n"})
        EXPECT_GT(text.find(added), previous) << added << " missing or before the fourteen end";
    EXPECT_EQ(text.find("effectsvolume="), std::string::npos) << "at its default";
    load_settings(path.c_str());
    EXPECT_EQ(settings.mastervolume, 5);
    EXPECT_EQ(settings.effectsvolume, 100);
    EXPECT_EQ(settings.crowdvolume, 0);
    EXPECT_EQ(settings.mutewhenunfocused, 1);
    EXPECT_EQ(settings.prediction, 0);

    // A file of the fourteen alone loads unchanged and the volumes keep their defaults.
    write("screenwidth=800\r\nscreenheight=600\r\ncolordepth=32\r\ndepthbits=24\r\nstencilbits=8\r\nfullscreen=0\r\n"
          "joystick=1\r\nsound=0\r\nport=27586\r\nservermaxbytespersecond=5000\r\nteammax=3\r\nname=Old\r\n"
          "servername=Old Rink\r\nserverpassword=pw\r\n");
    load_settings(path.c_str());
    EXPECT_EQ(settings.screenwidth, 800);
    EXPECT_EQ(settings.sound, 0);
    EXPECT_EQ(settings.port, 27586);
    EXPECT_EQ(settings.teammax, 3);
    EXPECT_STREQ(settings.name, "Old");
    EXPECT_STREQ(settings.serverpassword, "pw");
    expect_sound_defaults();
    EXPECT_EQ(settings.prediction, 1) << "an older file predicts, as before the setting existed";
    EXPECT_STREQ(settings.computerlevel, COMPUTER_LEVEL_DEFAULT);
}

// The computer players' level chosen last is a word, written after the
// fourteen only when it is not the default, and read back whole.
TEST_F(SettingsFile, ComputerLevelIsWrittenOnlyWhenNotNormal)
{
    load_settings(path.c_str());
    EXPECT_STREQ(settings.computerlevel, "normal");
    window_state = WindowState{1024, 640, 32, 24, 8, 0};
    std::strcpy(settings.computerlevel, "hard");
    save_settings(path.c_str());
    const std::string text = read();
    // The line end in front of the key shows that it starts a line of its own.
    EXPECT_NE(text.find("\r\ncomputerlevel=hard\r\n"), std::string::npos) << text;
    EXPECT_GT(text.find("computerlevel="), text.find("serverpassword=")) << "not after the fourteen";
    // Puts a different word in memory, so that "hard" can come back only from the file.
    std::strcpy(settings.computerlevel, "easy");
    load_settings(path.c_str());
    EXPECT_STREQ(settings.computerlevel, "hard");
    // Going back to the default must take the line out again, which shows that a save writes the
    // file anew instead of adding to it.
    std::strcpy(settings.computerlevel, "normal");
    save_settings(path.c_str());
    EXPECT_EQ(read().find("computerlevel="), std::string::npos);
}

// A setting beyond the fourteen keys: read when the file names it, written
// only when it differs from its default (so files without it read and write
// as before); its key holds none of the fourteen keys' texts, so they are
// never found inside its line.
TEST_F(SettingsFile, ExtraSettingIsReadAndWrittenOnlyWhenChanged)
{
    struct Case {
        const char *key;
        // Points into the global settings, so reading through it gives the value after the latest
        // load or save.
        int32_t *setting;
        int32_t defaultValue;
        int32_t changed;
    };
    const Case cases[] = {
        {"clientsperaddress=", &settings.clientsperaddress, CLIENTS_PER_ADDRESS_DEFAULT, 0},
        {"replayskept=", &settings.replayskept, REPLAYS_KEPT_DEFAULT, 0},
        {"goalreplay=", &settings.goalreplay, 1, 0},
    };
    for (const Case &c : cases) {
        // For the first case there is no file yet. For later ones the file is the last save of the
        // case before, made with that case's setting back at its default, so this key is still
        // absent.
        load_settings(path.c_str());
        EXPECT_EQ(*c.setting, c.defaultValue) << c.key;
        // The port line after the key checks that reading the extra setting does not disturb the
        // older ones.
        write(std::string(c.key) + std::to_string(c.changed) + "\r\nport=30000\r\n");
        load_settings(path.c_str());
        EXPECT_EQ(*c.setting, c.changed) << c.key;
        EXPECT_EQ(settings.port, 30000) << c.key;
        window_state = WindowState{1024, 640, 32, 24, 8, 0};
        save_settings(path.c_str());
        // The text written by hand above had no password line, so finding one proves that the save
        // really replaced the file.
        EXPECT_NE(read().find("serverpassword="), std::string::npos) << c.key;
        EXPECT_NE(read().find("\r\n" + std::string(c.key) + std::to_string(c.changed) + "\r\n"), std::string::npos)
            << c.key;
        *c.setting = c.defaultValue;
        save_settings(path.c_str());
        EXPECT_EQ(read().find(c.key), std::string::npos) << c.key;
    }
}

TEST_F(SettingsFile, UnwritableFileIsSkippedSilently)
{
    load_settings(path.c_str());
    // The directory in this path is never made, so the file cannot be opened for writing. The save
    // has to return normally, and the attempt to open the file afterwards must find nothing.
    std::string missing_dir = path + ".missing/config.txt";
    save_settings(missing_dir.c_str());
    std::FILE *f = std::fopen(missing_dir.c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        std::fclose(f);
}

}  // namespace
