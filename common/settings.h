// Settings: the user-adjustable values kept in "config.txt".
//
// Both programs fill `settings` with built-in defaults and then override every
// value the file names (load_settings). Only the client writes the file back, at
// exit (save_settings). One ordered key table drives both directions, so a
// written file always holds all fourteen keys in the same order.
//
// Reading keeps the file's long-standing habits:
//   - a key is a plain, case-sensitive search for its text (with "=") anywhere in
//     the file; the first occurrence wins, and "name=" also matches the tail of
//     "servername=";
//   - a number is the next run of digits or "-" after the key, wherever it is,
//     even past the line end; "12-3" reads as 12. No number at all, or one out of
//     range, keeps the default;
//   - a text value runs to the line end and is cut to 49 characters.
#pragma once

#include <cstdint>

constexpr const char *CONFIG_FILE_NAME = "config.txt";
constexpr int SETTINGS_TEXT_SIZE = 50;   // 49 characters and the terminating zero
constexpr int32_t VOLUME_HIGHEST = 100;  // the volume settings run from 0 to this

struct Settings {
    int32_t screenwidth;
    int32_t screenheight;
    int32_t colordepth;
    int32_t depthbits;
    int32_t stencilbits;
    int32_t fullscreen;
    int32_t joystick;
    int32_t sound;
    int32_t port;
    int32_t servermaxbytespersecond;
    int32_t teammax;
    char name[SETTINGS_TEXT_SIZE];
    char servername[SETTINGS_TEXT_SIZE];
    char serverpassword[SETTINGS_TEXT_SIZE];
    // Settings beyond the fourteen keys: read when the file names them,
    // written only when changed from their defaults, so a file without them
    // reads and writes exactly as before.
    int32_t clientsperaddress;  // players a hosted or dedicated game admits from one address, 0 no cap
    // The sound volumes (extra settings too).
    int32_t mastervolume;       // 0..100
    int32_t effectsvolume;      // 0..100
    int32_t crowdvolume;        // 0..100
    int32_t mutewhenunfocused;  // 0 or 1: silent while the window lacks the focus
    int32_t replayskept;        // a hosted game's replays/ keeps the last this many (0: every one)
    int32_t prediction;         // 0 or 1: a joined game predicts the own skater (--no-prediction: off for a run)
    int32_t goalreplay;         // 0 or 1: the last seconds before a goal shown again in the goal pause
    // The computer players' level chosen last on the way into Play vs
    // Computer: "easy", "normal" or "hard" (an extra setting too).
    char computerlevel[SETTINGS_TEXT_SIZE];
};

constexpr int32_t CLIENTS_PER_ADDRESS_DEFAULT = 3;
constexpr int32_t REPLAYS_KEPT_DEFAULT = 10;
constexpr const char *COMPUTER_LEVEL_DEFAULT = "normal";

extern Settings settings;

// The live window values. The client fills them from `settings` when it opens
// its window and the options screen changes them; save_settings copies them back
// into the six video settings before writing. The window and GL context handles
// themselves belong to the client.
struct WindowState {
    int32_t width;
    int32_t height;
    int32_t colourDepth;
    int32_t depthBits;
    int32_t stencilBits;
    int32_t fullscreen;
};

extern WindowState window_state;

// Defaults (with a fresh admin password from the system's random source), then
// the file at `path` over them. A missing file leaves the defaults. Also seeds
// the standard pseudo-random generator with the calendar time for its other users.
void load_settings(const char *path = CONFIG_FILE_NAME);

// Copies window_state into the video settings, then writes every key in table
// order, one "key=value\r\n" line each. An unwritable file is skipped silently.
void save_settings(const char *path = CONFIG_FILE_NAME);

// 64 bits from the operating system's random source.
uint64_t system_random64();

// ---- the reader ---------------------------------------------------------------
constexpr int32_t CONFIG_TEXT_CAPACITY = 1 << 20;  // content plus the terminator
constexpr int32_t CONFIG_NUMBER_CAPACITY = 256;    // digits plus the terminator

// The whole file in memory with a zero after the last byte, and a read cursor.
struct ConfigText {
    char bytes[CONFIG_TEXT_CAPACITY];
    int32_t length;
    int32_t cursor;
    char number[CONFIG_NUMBER_CAPACITY];
};

extern ConfigText config_text;

// Reads the file (at most CONFIG_TEXT_CAPACITY - 1 bytes; the rest is ignored)
// and sets the cursor to 0. A missing or unreadable file gives length 0.
void config_read_text(const char *path);

// Searches from the cursor for `key`; when found the cursor moves just past it.
// True only if the key was found and text follows it.
bool config_find_key(const char *key);

// The next number after the cursor (see above); `fallback` when there is none
// or it does not fit in 32 bits.
int32_t config_read_int(int32_t fallback);

// Copies from the cursor up to a CR, LF or the end of the text, at most
// capacity - 1 bytes, and terminates `out`. Leading spaces are kept.
void config_read_string(char *out, int capacity);
