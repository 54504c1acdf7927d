// Font images as any bytes through the font loader (no GL context: nothing is
// uploaded). Every advance and every glyph corner is a finite number within
// the picture, whatever the image holds.
#include "client/font.h"
#include "client/texture.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_scratch_file(data, size, "-font.png");
    if (path == nullptr)
        return 0;
    init_font(0);
    current_font = 0;
    if (!load_font(FONT_TEXTURE_SLOT, path))
        return 0;
    const Font &f = font();
    for (int c = 0; c < FONT_GLYPHS; c++) {
        FUZZ_CHECK(fuzz_finite(f.advance[c]) && f.advance[c] >= 0 && f.advance[c] <= 2.5f);
        for (int k = 0; k < 4; k++)
            for (int j = 0; j < 2; j++)
                FUZZ_CHECK(fuzz_finite(f.glyphUv[c][k][j]) && f.glyphUv[c][k][j] >= -0.01f &&
                           f.glyphUv[c][k][j] <= 1.5f);
    }
    return 0;
}
