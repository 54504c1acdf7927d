/*
 * Loads the settings from a text file over built-in defaults and writes them back, both driven by
 * one key table. load_settings reads the whole file into config_text, then for each row rewinds
 * the cursor, lets config_find_key move it past the key and reads the value from there.
 * save_settings first takes the video values from window_state, so that must be filled before
 * saving. The reader functions share config_text and its cursor, so each call depends on where the
 * last one stopped.
 */
#include "common/settings.h"

#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

Settings settings;
WindowState window_state;
ConfigText config_text;

namespace {

// One row per key of the file, in file order. A row is either numeric (number
// set) or text (text set).
struct SettingKey {
    const char *key;
    // Null marks a text row; loading and saving choose the row's kind by this pointer alone.
    int32_t *number;
    char *text;
    int32_t defaultNumber;
    const char *defaultText;  // nullptr for the password, which is made fresh
};

// The fourteen keys every written file holds, then the extra settings. An
// extra key contains none of the fourteen keys' texts, so their search never
// stops inside its line.
constexpr int FILE_KEY_COUNT = 14;
// Must match the rows below, 14 + 9 = 23: a count too high would add zeroed rows whose null key
// crashes the search.
constexpr int EXTRA_KEY_COUNT = 9;
constexpr int SETTING_KEY_COUNT = FILE_KEY_COUNT + EXTRA_KEY_COUNT;

// Order matters. The first fourteen rows are always written, and "name=" comes before
// "servername=" because its search also matches inside that key. A text row after the fourteenth
// needs a default text, since save_settings compares with it.
const SettingKey setting_keys[SETTING_KEY_COUNT] = {
    {"screenwidth=", &settings.screenwidth, nullptr, 1024, nullptr},
    {"screenheight=", &settings.screenheight, nullptr, 640, nullptr},
    {"colordepth=", &settings.colordepth, nullptr, 32, nullptr},
    {"depthbits=", &settings.depthbits, nullptr, 24, nullptr},
    {"stencilbits=", &settings.stencilbits, nullptr, 8, nullptr},
    {"fullscreen=", &settings.fullscreen, nullptr, 0, nullptr},
    {"joystick=", &settings.joystick, nullptr, 1, nullptr},
    {"sound=", &settings.sound, nullptr, 1, nullptr},
    {"port=", &settings.port, nullptr, 27585, nullptr},
    {"servermaxbytespersecond=", &settings.servermaxbytespersecond, nullptr, 100000, nullptr},
    {"teammax=", &settings.teammax, nullptr, 5, nullptr},
    {"name=", nullptr, settings.name, 0, "Player"},
    {"servername=", nullptr, settings.servername, 0, "Skarviktown"},
    {"serverpassword=", nullptr, settings.serverpassword, 0, nullptr},
    {"clientsperaddress=", &settings.clientsperaddress, nullptr, CLIENTS_PER_ADDRESS_DEFAULT, nullptr},
    {"mastervolume=", &settings.mastervolume, nullptr, 80, nullptr},
    {"effectsvolume=", &settings.effectsvolume, nullptr, VOLUME_HIGHEST, nullptr},
    {"crowdvolume=", &settings.crowdvolume, nullptr, 70, nullptr},
    {"mutewhenunfocused=", &settings.mutewhenunfocused, nullptr, 0, nullptr},
    {"replayskept=", &settings.replayskept, nullptr, REPLAYS_KEPT_DEFAULT, nullptr},
    {"prediction=", &settings.prediction, nullptr, 1, nullptr},
    {"goalreplay=", &settings.goalreplay, nullptr, 1, nullptr},
    {"computerlevel=", nullptr, settings.computerlevel, 0, COMPUTER_LEVEL_DEFAULT},
};

// Cuts at 49 bytes and always terminates; out must have room for SETTINGS_TEXT_SIZE.
void copy_text(char *out, const char *in) { std::snprintf(out, SETTINGS_TEXT_SIZE, "%s", in); }

// The admin password nobody has chosen: ten decimal digits, the first not zero,
// from the system's random source so that it cannot be guessed from the time the
// server started.
void make_default_password(char *out)
{
    constexpr uint64_t low = 1000000000ull;   // smallest ten-digit number
    constexpr uint64_t span = 9000000000ull;  // how many ten-digit numbers there are
    // The remainder runs from 0 to 8999999999, so the sum runs from 1000000000 to 9999999999 and
    // always has ten digits.
    unsigned long long password = low + system_random64() % span;
    std::snprintf(out, SETTINGS_TEXT_SIZE, "%llu", password);
}

// A plus sign or a point is not part of a number: "+5" reads as 5 and "2.5" as 2.
bool is_number_byte(char c) { return (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

uint64_t system_random64()
{
    uint64_t value = 0;
    // Only a full eight bytes counts; an error or a short read goes on to the standard library's
    // device.
    if (getrandom(&value, sizeof value, 0) == (ssize_t)sizeof value)
        return value;
    std::random_device device;
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32.
    return ((uint64_t)device() << 32) ^ device();
}

void config_read_text(const char *path)
{
    ConfigText &t = config_text;
    // Emptied before the file is opened, so after a failed open every key search fails and the
    // defaults stand.
    t.length = 0;
    t.cursor = 0;
    t.bytes[0] = 0;
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return;
    // One byte is held back for the terminating zero.
    size_t got = std::fread(t.bytes, 1, CONFIG_TEXT_CAPACITY - 1, file);
    std::fclose(file);
    t.length = (int32_t)got;
    t.bytes[t.length] = 0;
}

bool config_find_key(const char *key)
{
    ConfigText &t = config_text;
    int32_t keyLength = (int32_t)std::strlen(key);
    if (t.cursor < 0)
        t.cursor = 0;
    for (; t.cursor < t.length; t.cursor++) {
        // Too few bytes are left for the key, so comparing would run past the text.
        if (t.length - t.cursor < keyLength)
            break;
        if (std::memcmp(t.bytes + t.cursor, key, (size_t)keyLength) == 0) {
            t.cursor += keyLength;
            // A key that is the file's very last text counts as not found, and its setting keeps
            // the default.
            return t.cursor < t.length;
        }
    }
    t.cursor = t.length;
    return false;
}

int32_t config_read_int(int32_t fallback)
{
    ConfigText &t = config_text;
    if (t.cursor < 0)
        t.cursor = 0;
    // Skips whatever stands before the number, line ends included: "port= 80" gives 80.
    while (t.cursor < t.length && !is_number_byte(t.bytes[t.cursor]))
        t.cursor++;
    int digits = 0;
    while (t.cursor < t.length && digits < CONFIG_NUMBER_CAPACITY - 1 && is_number_byte(t.bytes[t.cursor]))
        t.number[digits++] = t.bytes[t.cursor++];
    t.number[digits] = 0;

    // Converts the leading number of the run: "12-3" is 12, "-" or "--5" none.
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(t.number, &end, 10);
    // On a system with a 64-bit long, 3000000000 converts without ERANGE, so the 32-bit limits are
    // tested separately. errno is cleared beforehand because strtol sets it on overflow but never
    // resets it.
    if (end == t.number || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return fallback;
    return (int32_t)value;
}

void config_read_string(char *out, int capacity)
{
    if (capacity <= 0)
        return;
    ConfigText &t = config_text;
    if (t.cursor < 0)
        t.cursor = 0;
    int copied = 0;
    while (copied < capacity - 1 && t.cursor < t.length) {
        char c = t.bytes[t.cursor];
        // A line end right after the key gives an empty string, so "name=" on a line of its own
        // replaces the default with nothing.
        if (c == '\r' || c == '\n')
            break;
        out[copied++] = c;
        t.cursor++;
    }
    out[copied] = 0;
}

void load_settings(const char *path)
{
    for (const SettingKey &row : setting_keys) {
        if (row.number)
            *row.number = row.defaultNumber;
        else if (row.defaultText)
            copy_text(row.text, row.defaultText);
    }
    // Made before the file is read, so a password in the file replaces it.
    make_default_password(settings.serverpassword);
    // Face-off spin and release draw from the standard generator.
    std::srand((unsigned)std::time(nullptr));

    config_read_text(path);
    for (const SettingKey &row : setting_keys) {
        // Each search starts at the top, so the keys may stand in the file in any order.
        config_text.cursor = 0;
        if (!config_find_key(row.key))
            continue;
        // The current value, still the default here, is passed as the fallback and so survives an
        // unreadable number.
        if (row.number)
            *row.number = config_read_int(*row.number);
        else
            config_read_string(row.text, SETTINGS_TEXT_SIZE);
    }
}

void save_settings(const char *path)
{
    // Picks up changes made to the live window since loading; the settings' own video values are
    // overwritten.
    settings.screenwidth = window_state.width;
    settings.screenheight = window_state.height;
    settings.colordepth = window_state.colourDepth;
    settings.depthbits = window_state.depthBits;
    settings.stencilbits = window_state.stencilBits;
    settings.fullscreen = window_state.fullscreen;

    // Opening empties the file, so lines with keys outside the table are not kept.
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return;
    for (int i = 0; i < SETTING_KEY_COUNT; i++) {
        const SettingKey &row = setting_keys[i];
        // Extra settings still at their default are left out: mastervolume 80 writes nothing, 75
        // writes "mastervolume=75".
        if (i >= FILE_KEY_COUNT &&
            (row.number ? *row.number == row.defaultNumber : std::strcmp(row.text, row.defaultText) == 0))
            continue;
        // Text is limited to 49 bytes, as much as config_read_string takes back.
        if (row.number)
            std::fprintf(file, "%s%d\r\n", row.key, (int)*row.number);
        else
            std::fprintf(file, "%s%.*s\r\n", row.key, SETTINGS_TEXT_SIZE - 1, row.text);
    }
    std::fclose(file);
}
