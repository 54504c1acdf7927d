/*
 * The suite writes the game's models to a temporary folder, reads them back with a small parser of
 * its own and checks the geometry that the game relies on. It covers triangle winding, texture
 * coordinates and picture sizes, how body parts fit their segments, and whether the arena keeps
 * off the ice. The ice texture is tested apart from these, made in memory and sampled at rink
 * coordinates. The model tests share one folder, made before the first of them and removed after
 * the last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "stb_image.h"
#include "tools/assetgen/models.h"
#include "tools/assetgen/rink_layout.h"
#include "tools/assetgen/textures.h"

namespace {

// The position, normal, u and v arrays run in parallel, one entry per point. The index array holds
// three point numbers per triangle.
struct LoadedModel {
    std::vector<V3> position, normal;
    std::vector<float> u, v;
    std::vector<int> index;
};

// Reads n bytes, up to 4, with the highest first: 0x12 0x34 gives 0x1234. Because of at(), a file
// that ends too early throws std::out_of_range instead of reading beyond the buffer.
uint32_t be(const std::vector<uint8_t> &b, size_t at, int n)
{
    uint32_t x = 0;
    for (int i = 0; i < n; i++)
        x = x << 8 | b.at(at + static_cast<size_t>(i));
    return x;
}

// The bits are copied with memcpy, since reading an integer through a float pointer would break
// the aliasing rules.
float bef(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t bits = be(b, at, 4);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Appends to m, so the caller must pass a fresh model. The result is false if the file cannot be
// opened, a polygon is not a triangle, or the parse does not end exactly at the last byte.
bool load(const std::string &path, LoadedModel &m)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> b;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    int points = static_cast<int>(be(b, 9, 4));
    size_t at = 41;
    // Three variable-length records come before the points: a 2-byte length, that many bytes, then
    // 18 more. A length of 2 therefore advances by 22 bytes.
    for (int a = 0; a < 3; a++)
        at += 2 + be(b, at, 2) + 2 + 16;
    // Each point takes 52 bytes, with the position at 0, the texture coordinates at 28 and the
    // normal at 40. The bytes between them are skipped.
    for (int p = 0; p < points; p++, at += 52) {
        m.position.push_back(v3(bef(b, at), bef(b, at + 4), bef(b, at + 8)));
        m.u.push_back(bef(b, at + 28));
        m.v.push_back(bef(b, at + 32));
        m.normal.push_back(v3(bef(b, at + 40), bef(b, at + 44), bef(b, at + 48)));
    }
    at += 2 + be(b, at, 2) + 2 + 12;
    int triangles = static_cast<int>(be(b, at, 2));
    at += 6;
    // A triangle record is 15 bytes: a 4-byte vertex count, one skipped byte, three 2-byte point
    // numbers and 4 more skipped bytes.
    for (int t = 0; t < triangles; t++, at += 15) {
        if (be(b, at, 4) != 3)
            return false;
        for (int k = 0; k < 3; k++)
            m.index.push_back(static_cast<int>(be(b, at + 5 + static_cast<size_t>(k) * 2, 2)));
    }
    // A wrong record size or count anywhere above would leave the offset short of the end or past
    // it.
    return at == b.size();
}

// The order must match segment_half below, because one index is used for both arrays.
const char *const part_stems[15] = {"waist", "chest",  "head",  "bicep1", "forearm1", "hand1", "bicep2", "forearm2",
                                    "hand2", "thigh1", "calf1", "foot1",  "thigh2",   "calf2", "foot2"};
// Half sizes of each segment's box.
const V3 segment_half[15] = {
    {0.25f, 0.125f, 0.09375f},   {0.25f, 0.25f, 0.09375f},      {0.125f, 0.125f, 0.125f},
    {0.0625f, 0.25f, 0.0625f},   {0.046875f, 0.25f, 0.046875f}, {0.046875f, 0.046875f, 0.046875f},
    {0.0625f, 0.25f, 0.0625f},   {0.046875f, 0.25f, 0.046875f}, {0.046875f, 0.046875f, 0.046875f},
    {0.09375f, 0.25f, 0.09375f}, {0.09375f, 0.25f, 0.09375f},   {0.09375f, 0.0625f, 0.1875f},
    {0.09375f, 0.25f, 0.09375f}, {0.09375f, 0.25f, 0.09375f},   {0.09375f, 0.0625f, 0.1875f}};

// Yields 41 paths without extension: 11 single models and 15 body parts for each of two teams. The
// same stem is used for the .bgeo and the .png file.
std::vector<std::string> model_stems()
{
    std::vector<std::string> stems = {"rink0", "roof0", "vending_machine1", "vending_machine2", "puck0"};
    for (int i = 1; i <= 6; i++)
        stems.push_back("option" + std::to_string(i));
    for (const char *team : {"player1/", "player2/"})
        for (const char *part : part_stems)
            stems.push_back(std::string(team) + part);
    return stems;
}

class GeneratedAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // ctest runs each test in its own process, side by side: one folder each.
        std::error_code ec;
        dir = (std::filesystem::temp_directory_path() / ("rink_assetgen_test_" + std::to_string(getpid()))).string();
        // Process ids are reused, so a folder left by an earlier run may have the same name; it is
        // cleared first so that no old model can be read as a new one.
        std::filesystem::remove_all(dir, ec);
        for (const char *sub : {"/data/model/player1", "/data/model/player2"})
            std::filesystem::create_directories(dir + sub, ec);
        static FontFace regular, bold;
        ASSERT_TRUE(font_face_load(regular, DEJAVU_SANS));
        ASSERT_TRUE(font_face_load(bold, DEJAVU_SANS_BOLD));
        // The result is only stored here; each model test asserts it before loading files.
        written = write_all_models(dir, regular, bold);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static std::string dir;
    static bool written;
};

std::string GeneratedAssets::dir;
bool GeneratedAssets::written = false;

}  // namespace

TEST_F(GeneratedAssets, EveryModelIsWoundClockwiseFromOutsideWithSquareTextures)
{
    ASSERT_TRUE(written);
    for (const std::string &stem : model_stems()) {
        LoadedModel m;
        ASSERT_TRUE(load(dir + "/data/model/" + stem + ".bgeo", m)) << stem;
        ASSERT_FALSE(m.index.empty()) << stem;
        // Seen from outside, a clockwise triangle's (c - a) x (b - a) points out,
        // the way its points' normals do. Weighed by area, nearly all must agree.
        double agree = 0, total = 0;
        for (size_t t = 0; t < m.index.size(); t += 3) {
            int a = m.index[t], b = m.index[t + 1], c = m.index[t + 2];
            ASSERT_LT(static_cast<size_t>(std::max({a, b, c})), m.position.size()) << stem;
            V3 n = cross(m.position[c] - m.position[a], m.position[b] - m.position[a]);
            // The cross product's length is twice the triangle's area. The factor cancels in agree
            // / total, and slivers weigh next to nothing.
            double area = length(n);
            V3 vn = m.normal[a] + m.normal[b] + m.normal[c];
            total += area;
            if (dot(n, vn) > 0)
                agree += area;
        }
        // If every triangle had zero area this would be 0 / 0, a NaN, and the comparison would
        // fail as it should.
        EXPECT_GT(agree / total, 0.995) << stem;
        for (size_t i = 0; i < m.u.size(); i++) {
            ASSERT_TRUE(m.u[i] >= 0 && m.u[i] <= 1 && m.v[i] >= 0 && m.v[i] <= 1) << stem;
        }
        int w = 0, h = 0, channels = 0;
        ASSERT_TRUE(stbi_info((dir + "/data/model/" + stem + ".png").c_str(), &w, &h, &channels)) << stem;
        EXPECT_EQ(w, h) << stem;
        // A power of two has a single bit set, so 256 & 255 is 0, while 384 & 383 leaves 256.
        EXPECT_EQ(w & (w - 1), 0) << stem;
    }
}

TEST_F(GeneratedAssets, BodyPartsFillTheirSegmentBoxes)
{
    ASSERT_TRUE(written);
    for (const char *team : {"player1/", "player2/"})
        for (int s = 0; s < 15; s++) {
            LoadedModel m;
            ASSERT_TRUE(load(dir + "/data/model/" + team + part_stems[s] + ".bgeo", m));
            V3 lo = m.position[0], hi = m.position[0];
            for (const V3 &p : m.position) {
                lo = v3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = v3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            // About the segment's centre: covering most of its box, not far beyond.
            const float lo_box[3] = {-segment_half[s].x, -segment_half[s].y, -segment_half[s].z};
            const float hi_box[3] = {segment_half[s].x, segment_half[s].y, segment_half[s].z};
            const float lo_m[3] = {lo.x, lo.y, lo.z}, hi_m[3] = {hi.x, hi.y, hi.z};
            for (int k = 0; k < 3; k++) {
                // For the waist along x the box is 0.5 wide: the mesh must span more than 0.3 and
                // stay between -0.5 and 0.5 (0.25 * 1.6 + 0.1).
                float box = hi_box[k] - lo_box[k];
                EXPECT_GT(hi_m[k] - lo_m[k], 0.6f * box) << team << part_stems[s] << " axis " << k;
                EXPECT_LT(hi_m[k], hi_box[k] * 1.6f + 0.1f) << team << part_stems[s] << " axis " << k;
                EXPECT_GT(lo_m[k], lo_box[k] * 1.6f - 0.1f) << team << part_stems[s] << " axis " << k;
            }
        }
    // The stick side is -x: the first side's parts lie left of the second's mirror.
    LoadedModel first, second;
    ASSERT_TRUE(load(dir + "/data/model/player1/hand1.bgeo", first));
    ASSERT_TRUE(load(dir + "/data/model/player1/hand2.bgeo", second));
    // The comparison goes point by point, so both hands must list their points in the same order
    // as well as in equal number.
    ASSERT_EQ(first.position.size(), second.position.size());
    for (size_t i = 0; i < first.position.size(); i++)
        EXPECT_FLOAT_EQ(first.position[i].x, -second.position[i].x);
}

TEST_F(GeneratedAssets, ArenaBoardsFollowTheRinkAndLeaveTheIceClear)
{
    ASSERT_TRUE(written);
    LoadedModel m;
    ASSERT_TRUE(load(dir + "/data/model/rink0.bgeo", m));
    int on_board_top = 0;
    for (const V3 &p : m.position) {
        // Where the game puts the point: (W/2 + mz, my, L/2 - mx).
        float x = RINK_WIDTH * 0.5f + p.z, z = RINK_LENGTH * 0.5f - p.x;
        // The distance is negative over the ice and positive beyond the outline; the 0.01 allows
        // for rounding of points that lie on the line itself.
        float d = rink_outline_distance(x, z, 0.0f);
        ASSERT_GT(d, -0.01f) << "arena point on the ice at " << x << ", " << p.y << ", " << z;
        if (std::fabs(d) < 0.01f && std::fabs(p.y - BOARD_HEIGHT) < 0.001f)
            on_board_top++;
    }
    // Without this count, an arena with no boards at all would pass the check that the ice is
    // clear.
    EXPECT_GT(on_board_top, 100);
}

TEST(IceTexture, LinesLieWhereTheGameDrawsThem)
{
    static FontFace bold;
    ASSERT_TRUE(font_face_load(bold, DEJAVU_SANS_BOLD));
    Image ice;
    make_ice_texture(ice, bold);
    ASSERT_EQ(ice.width, ICE_TEXTURE_SIZE);
    ASSERT_EQ(ice.height, ICE_TEXTURE_SIZE);
    // The ice quad maps u to z and v to x over the 65 m square; v = 1 is the
    // picture's top row.
    auto at = [&](float x, float z) {
        // The square is centred on the rink, so the rink's centre gives u = v = 0.5 and the middle
        // pixel. Rows count downwards, hence 1 - v. Nothing is clamped here: points must lie
        // within the square.
        float u = (z - (RINK_LENGTH * 0.5f - ICE_SQUARE * 0.5f)) / ICE_SQUARE;
        float v = (x - (RINK_WIDTH * 0.5f - ICE_SQUARE * 0.5f)) / ICE_SQUARE;
        int col = static_cast<int>(u * ice.width), row = static_cast<int>((1.0f - v) * ice.height);
        return image_get(ice, col, row);
    };
    auto is_red = [](Colour c) { return c.r > 0.6f && c.g < 0.3f && c.b < 0.3f; };
    auto is_blue = [](Colour c) { return c.b > 0.5f && c.r < 0.2f && c.g < 0.4f; };
    auto is_ice = [](Colour c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; };
    struct Case {
        const char *what;
        float x, z;
        // The colour checks capture nothing, which is what lets them convert to plain function
        // pointers; a capturing lambda would not compile here.
        bool (*check)(Colour);
    };
    const Case cases[] = {
        {"goal line 0 beside the crease", 11.0f, GOAL_LINE_Z0, is_red},
        {"goal line 1 beside the crease", 19.0f, GOAL_LINE_Z1, is_red},
        {"centre red line", 4.0f, RINK_LENGTH * 0.5f, is_red},
        {"near blue line", 5.0f, BLUE_LINE_FROM_END, is_blue},
        {"far blue line", 25.0f, RINK_LENGTH - BLUE_LINE_FROM_END, is_blue},
        {"end-zone face-off spot", 8.0f, 10.0f, is_red},
        {"plain ice between the lines", 25.0f, 27.0f, is_ice},
        {"plain ice behind a goal line", 15.0f, 5.0f + 1.9f + 0.5f, is_ice},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.check(at(c.x, c.z))) << c.what;
    // Outside the boards the ice square shows the dark floor.
    Colour outside = at(-1.0f, 30.0f);
    // The three channels are summed, so 0.8 means an average below about 0.27.
    EXPECT_LT(outside.r + outside.g + outside.b, 0.8f);
    Colour corner = at(0.5f, 0.5f);  // beyond the rounded corner
    EXPECT_LT(corner.r + corner.g + corner.b, 0.8f);
    // The crease in front of goal 0 is light blue.
    Colour crease = at(15.0f, GOAL_LINE_Z0 + 0.8f);
    EXPECT_GT(crease.b, 0.8f);
    // Plain ice is bright in blue too; the low red is what tells the crease from it.
    EXPECT_LT(crease.r, 0.6f);
}
