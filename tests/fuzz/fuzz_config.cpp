// "config.txt" as any bytes: the settings read from it keep their texts
// terminated within their fields, and a file written from them is read back
// into the same numbers.
#include <cstring>

#include "common/settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= (size_t)CONFIG_TEXT_CAPACITY * 2)
        return 0;
    const char *path = fuzz_scratch_file(data, size, "-config.txt");
    if (path == nullptr)
        return 0;
    load_settings(path);
    FUZZ_CHECK(config_text.length >= 0 && config_text.length < CONFIG_TEXT_CAPACITY);
    FUZZ_CHECK(config_text.length == (int32_t)(size < (size_t)CONFIG_TEXT_CAPACITY ? size : CONFIG_TEXT_CAPACITY - 1));
    FUZZ_CHECK(fuzz_terminated(settings.name, sizeof settings.name));
    FUZZ_CHECK(fuzz_terminated(settings.servername, sizeof settings.servername));
    FUZZ_CHECK(fuzz_terminated(settings.serverpassword, sizeof settings.serverpassword));

    // Written and read again, the numbers come back (texts need not: a name may
    // hold another key's text, which the search then finds first).
    const Settings first = settings;
    window_state = WindowState{first.screenwidth, first.screenheight, first.colordepth,
                               first.depthbits,   first.stencilbits,  first.fullscreen};
    save_settings(path);
    load_settings(path);
    const bool texts_plain = std::strchr(first.name, '=') == nullptr && std::strchr(first.servername, '=') == nullptr &&
                             std::strchr(first.serverpassword, '=') == nullptr;
    if (texts_plain) {
        FUZZ_CHECK(settings.screenwidth == first.screenwidth && settings.port == first.port);
        FUZZ_CHECK(settings.teammax == first.teammax && settings.sound == first.sound);
        FUZZ_CHECK(settings.servermaxbytespersecond == first.servermaxbytespersecond);
        FUZZ_CHECK(std::strcmp(settings.name, first.name) == 0);
        FUZZ_CHECK(std::strcmp(settings.serverpassword, first.serverpassword) == 0);
    }
    return 0;
}
