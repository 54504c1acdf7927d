// The game's flat pictures: the ice, the mouse pointer, the title picture and the
// window icon.
#pragma once

#include "tools/assetgen/font_face.h"
#include "tools/assetgen/image.h"

constexpr int ICE_TEXTURE_SIZE = 2048;
constexpr int CURSOR_SIZE = 64;
constexpr int TITLE_WIDTH = 1024;
constexpr int TITLE_HEIGHT = 640;
constexpr int ICON_SIZE = 64;

// Sponsors painted on the boards, the title picture and the arena.
constexpr int ADVERT_COUNT = 6;
extern const char *const ADVERT_NAMES[ADVERT_COUNT];

// The rink's ice with its lines, seen from above: picture columns run along the
// rink (left = goal at z 0 end), rows across it (top = far side, high x), covering
// the 65 m square the game draws the ice on.
void make_ice_texture(Image &img, const FontFace &bold);
// Arrow pointer whose tip is the picture's centre (the game centres it on the mouse).
void make_cursor(Image &img);
void make_title(Image &img, const FontFace &bold, const FontFace &regular);
void make_icon(Image &img);
