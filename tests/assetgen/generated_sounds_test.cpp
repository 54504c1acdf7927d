// The generated sounds: the same bytes on every run, files a plain WAV reader
// takes, one-shots that end in silence and loops that wrap without a seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/assetgen/sounds.h"

namespace {

uint64_t fnv1a(const std::vector<uint8_t> &bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

uint32_t little(const std::vector<uint8_t> &b, size_t at, int n)
{
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; k--)
        v = v << 8 | b.at(at + (size_t)k);
    return v;
}

// FNV-1a of each file, in sound order. A change to a recipe or to the
// synthesiser changes these on purpose; anything else that does is a fault.
const uint64_t expected_hashes[SOUND_COUNT] = {
    0x5852fa409ea86ff8ull, 0xff6bf0d94b0c5941ull, 0x6482fbcea82d3470ull, 0xff84ea644f2de00aull,
    0xfe858214cbd6b716ull, 0xa890e0c11f801816ull, 0xc0cb0437f655af7eull, 0x4dc388572688ef44ull,
    0xf97c74d09303d7caull, 0x9f2664a338114213ull, 0x543ac675a5c49513ull, 0x5508f33782f96679ull,
    0x1cfe21d5e5d16496ull, 0x19e44c8fb6d26086ull, 0x420930bcfe6f5ffcull, 0x6280700504c17131ull,
};

TEST(GeneratedSounds, SameBytesOnEveryRun)
{
    std::vector<int16_t> samples;
    std::vector<uint8_t> bytes;
    for (int id = 0; id < SOUND_COUNT; id++) {
        make_sound((SoundId)id, samples);
        wav_bytes(samples, bytes);
        EXPECT_EQ(fnv1a(bytes), expected_hashes[id])
            << sound_names[id].name << ": 0x" << std::hex << fnv1a(bytes) << "ull";
    }
}

TEST(GeneratedSounds, FilesAreMonoSixteenBitAtTheSoundRate)
{
    std::vector<int16_t> samples;
    std::vector<uint8_t> b;
    make_sound(SOUND_MENU_CLICK, samples);
    wav_bytes(samples, b);
    ASSERT_EQ(b.size(), 44 + 2 * samples.size());
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(little(b, 4, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(little(b, 20, 2), 1u);  // PCM
    EXPECT_EQ(little(b, 22, 2), 1u);  // mono
    EXPECT_EQ(little(b, 24, 4), (uint32_t)SOUND_RATE);
    EXPECT_EQ(little(b, 28, 4), (uint32_t)SOUND_RATE * 2);
    EXPECT_EQ(little(b, 32, 2), 2u);
    EXPECT_EQ(little(b, 34, 2), 16u);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(little(b, 40, 4), 2 * samples.size());
    EXPECT_EQ((int16_t)little(b, 44, 2), samples[0]);
}

TEST(GeneratedSounds, OneShotsEndSilentAndLoopsWrapWithoutASeam)
{
    constexpr int SILENT_END = 256;  // of 32767: the last sample of a one-shot
    std::vector<int16_t> s;
    for (int id = 0; id < SOUND_COUNT; id++) {
        make_sound((SoundId)id, s);
        const char *name = sound_names[id].name;
        ASSERT_GT(s.size(), (size_t)SOUND_RATE / 100) << name;
        int peak = 0, step = 0;
        for (size_t i = 0; i < s.size(); i++) {
            peak = std::max(peak, std::abs((int)s[i]));
            if (i > 0)
                step = std::max(step, std::abs(s[i] - s[i - 1]));
        }
        EXPECT_GT(peak, 32767 / 4) << name << " is barely audible";
        if (!sound_names[id].loop) {
            EXPECT_EQ(s.front(), 0) << name;
            EXPECT_LE(std::abs((int)s.back()), SILENT_END) << name;
        } else {
            // From the last frame to the first no bigger a jump than anywhere inside.
            EXPECT_LE(std::abs(s.front() - s.back()), step) << name;
            EXPECT_GE(s.size(), (size_t)SOUND_RATE * 2) << name << ": a short loop is heard repeating";
        }
    }
}

}  // namespace
