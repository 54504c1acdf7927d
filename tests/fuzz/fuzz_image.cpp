// Images as any bytes through decode_image, then into a texture slot with its
// mipmap chain (no GL context: nothing is uploaded). A decoded image fits the
// staging area; a stored texture has the image's size and every level it
// claims.
#include <GL/gl.h>

#include "client/texture.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_scratch_file(data, size, "-image.png");
    if (path == nullptr)
        return 0;
    if (!decode_image(path))
        return 0;
    FUZZ_CHECK(staging_width > 0 && staging_width <= STAGING_MAX_SIDE);
    FUZZ_CHECK(staging_height > 0 && staging_height <= STAGING_MAX_SIDE);
    constexpr int SLOT = 3;
    if (!load_texture_any_size(SLOT, path, 1, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR))
        return 0;
    const Texture &t = textures[SLOT];
    FUZZ_CHECK(t.width == staging_width && t.height == staging_height);
    FUZZ_CHECK(t.levelCount >= 1 && t.levelCount <= MAX_TEXTURE_LEVELS);
    uint32_t mix = 0;
    for (int l = 0; l < t.levelCount; l++) {
        FUZZ_CHECK(t.levels[l] != nullptr);
        const long count = (long)(t.width >> l) * (t.height >> l);
        if (count > 0)  // reads the last pixel of the level: the sanitizer checks its size
            mix ^= t.levels[l][count - 1];
    }
    (void)mix;
    return 0;
}
