// TrueType faces (DejaVu from the system's font folder) for painting text into the
// generated images: the font grid, the title picture, board adverts, jersey numbers.
#pragma once

#include <vector>

#include "stb_truetype.h"
#include "tools/assetgen/image.h"

struct FontFace {
    std::vector<unsigned char> file;
    stbtt_fontinfo info;
    bool loaded;
};

constexpr const char *DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *DEJAVU_SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool font_face_load(FontFace &face, const char *path);
// Width in pixels of text set with an em of em_px pixels.
float text_width(const FontFace &face, const char *text, float em_px);
// Paints text with its baseline starting at (x, baseline), em of em_px pixels.
void text_draw(Image &img, const FontFace &face, const char *text, float x, float baseline, float em_px,
               const Colour &c);
// Paints text centred on cx, with letters whose capitals are about cap_px high and
// centred vertically on cy.
void text_draw_centred(Image &img, const FontFace &face, const char *text, float cx, float cy, float cap_px,
                       const Colour &c);
