// The format language of on-screen text.
#include <gtest/gtest.h>

#include <string>

#include "client/font.h"
#include "client/text.h"

namespace {

// Each call checks two results at once: the returned text, and that the length format_text reports
// equals the characters before the terminator. Arguments go in as a pointer and a count, so a
// format with more escapes than arguments can be tested.
std::string format(const char *fmt, std::initializer_list<TextArg> args)
{
    char out[TEXT_BUFFER_SIZE];
    int length = format_text(out, fmt, args.begin(), (int)args.size());
    EXPECT_EQ(length, (int)std::string(out).size());
    return out;
}

TEST(TextFormat, Escapes)
{
    struct Case {
        const char *fmt;
        std::initializer_list<TextArg> args;
        const char *expected;
    };
    // An unknown escape such as /q loses only its slash, and a lone slash at the end vanishes. /c
    // takes a character code (97 gives "a"), and code 0 adds nothing instead of ending the string.
    // /I groups digits in threes, but a negative number stays ungrouped.
    const Case cases[] = {
        {"Version /i./i/i/c", {0, 6, 2, 97}, "Version 0.62a"},
        {"100//", {}, "100/"},
        {"50/%", {}, "50%"},
        {"/q", {}, "q"},
        {"trailing/", {}, "trailing"},
        {"/i", {-42}, "-42"},
        {"/u", {-1}, "4294967295"},
        {"/x", {48879}, "BEEF"},
        {"/I", {1234567}, "1,234,567"},
        {"/I", {1000}, "1,000"},
        {"/I", {999}, "999"},
        {"/I", {1000001}, "1,000,001"},
        {"/I", {12345}, "12,345"},
        {"/I", {-5000}, "-5000"},
        {"/f", {2.5}, "2.500"},
        {"/f", {3.14159}, "3.142"},
        {"a/cb", {0}, "ab"},
        {"/s!", {"player"}, "player!"},
        {"/s", {"/i and /s stay as typed"}, "/i and /s stay as typed"},
        {"/i /i /i", {1, 2}, "1 2 "},  // the third escape has no argument left
        {"/s", {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(TextFormat, CutAtThousandCharacters)
{
    std::string plain(1200, 'x');
    EXPECT_EQ(format(plain.c_str(), {}).size(), 1000u);

    // An expansion near the end stops at the limit and stays inside the buffer.
    std::string head(990, 'y');
    std::string tail(500, 'z');
    // 990 characters of head leave room for 10 of the 500 in the argument.
    std::string out = format((head + "/s").c_str(), {tail.c_str()});
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(out.substr(990), std::string(10, 'z'));
}

TEST(TextFormat, WidthUsesUnsignedCharacterCodes)
{
    Font &f = font();
    // font() hands out a reference to shared data, so the glyph widths are copied here and put
    // back at the end for later tests.
    const Font saved = f;
    for (int i = 0; i < FONT_GLYPHS; i++)
        f.advance[i] = 0;
    // Width is the sum of advances times the text size: 2 * 0.5 * 40 = 40, and 0.25 * 40 = 10.
    // Where char is signed, 0xE9 is negative and must be made unsigned before it indexes the
    // table.
    f.advance['A'] = 0.5f;
    f.advance[0xE9] = 0.25f;
    EXPECT_FLOAT_EQ(text_width("AA", 40), 40.0f);
    EXPECT_FLOAT_EQ(text_width("\xE9", 40), 10.0f);
    f = saved;
}

TEST(TextAlignment, FlagsMoveTheCorner)
{
    struct Case {
        int flags;
        float w, h, x, y;
    } cases[] = {
        {33, 200, 40, 412, 320},                           // centred with shadow: top stays on y
        {37, 200, 40, 412, 300},                           // and centred vertically
        {2, 200, 40, 312, 320},  {3, 200, 40, 412, 320},   // right-align ignored when centred
        {8, 200, 40, 512, 280},  {12, 200, 40, 512, 300},  // bottom ignored when centred
        {64, 200, 40, 512, 320},
    };
    for (const Case &c : cases) {
        // align_rect changes x and y in place, so each case starts again from 512, 320. Centring a
        // width of 200 gives 512 - 100 = 412.
        float x = 512, y = 320;
        align_rect(x, y, c.w, c.h, c.flags);
        EXPECT_FLOAT_EQ(x, c.x) << c.flags;
        EXPECT_FLOAT_EQ(y, c.y) << c.flags;
    }
}

}  // namespace
