// The game's sounds: one row each, in the order the client loads them. The
// asset generator writes data/sound/<name>.wav for every row; the client plays
// them by this index. All are mono, 16-bit, SOUND_RATE frames a second.
#pragma once

constexpr int SOUND_RATE = 48000;
constexpr const char *SOUND_FOLDER = "data/sound";

enum SoundId {
    SOUND_STICK_TOUCH = 0,  // a soft touch of the blade on the puck
    SOUND_STICK_PASS,       // a pass or a wrist shot
    SOUND_STICK_SLAP,       // a slap shot's crack
    SOUND_BOARDS,           // the puck against the boards
    SOUND_GLASS,            // the puck against the glass above them
    SOUND_POST,             // the puck ringing off a post or the bar
    SOUND_NET,              // the puck into the net's mesh
    SOUND_SKATE_GLIDE,      // skates on the ice, a loop
    SOUND_SKATE_CARVE,      // the spray of a hard turn or stop
    SOUND_BODY_CHECK,       // one skater into another
    SOUND_FALL,             // a skater going down
    SOUND_GOAL_HORN,
    SOUND_WHISTLE,
    SOUND_CROWD_BED,    // the crowd's murmur, a loop
    SOUND_CROWD_CHEER,  // the crowd at a goal
    SOUND_MENU_CLICK,
    SOUND_COUNT
};

struct SoundName {
    const char *name;  // file stem
    bool loop;         // written to loop without a seam
};

constexpr SoundName sound_names[SOUND_COUNT] = {
    {"stick_touch", false}, {"stick_pass", false}, {"stick_slap", false},  {"boards", false},
    {"glass", false},       {"post", false},       {"net", false},         {"skate_glide", true},
    {"skate_carve", false}, {"body_check", false}, {"fall", false},        {"goal_horn", false},
    {"whistle", false},     {"crowd_bed", true},   {"crowd_cheer", false}, {"menu_click", false},
};
