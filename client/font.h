// Fonts: a 16 x 16 grid of glyphs in one texture. Loading measures each
// glyph's width by scanning its columns, so no metrics file exists. Glyph 0
// is overwritten with opaque white and doubles as a solid-colour source.
#pragma once

#include <cstdint>

constexpr int MAX_FONTS = 4;
constexpr int FONT_GLYPHS = 256;

// Corner order of glyphUv: as drawn on screen.
enum GlyphCorner { GLYPH_TOP_LEFT = 0, GLYPH_TOP_RIGHT = 1, GLYPH_BOTTOM_RIGHT = 2, GLYPH_BOTTOM_LEFT = 3 };

struct Font {
    int32_t uiWidth;   // UI space: 1024
    int32_t uiHeight;  // 640
    int32_t textureSlot;
    float advance[FONT_GLYPHS];        // in units of the text size
    float glyphUv[FONT_GLYPHS][4][2];  // corners, GlyphCorner order
};

extern Font fonts[MAX_FONTS];
extern int32_t current_font;  // 0 for the whole run

inline Font &font() { return fonts[current_font]; }

// Sets a font's UI space to 1024 x 640.
void init_font(int index);
// Loads the current font's image into the slot and measures it. Returns 1 on
// success, 0 when the image cannot be used as a font (its metrics stay zero).
int load_font(int slot, const char *path);
// Once a window is open: the texture names, then font 0 from
// "texture/font01.png" and the mouse cursor from "texture/mouse01.png", which
// every screen of the game draws with.
void load_interface_font();
// Measures the glyphs of the font image already held in the slot's base level
// (white glyph 0 included). 0 when the image is no 16 x 16 grid.
int measure_font(Font &f, int slot);
