// Writes every model, texture, picture and sound the game loads into the directory the
// game runs from (the first argument). Everything is made here from code, the
// same bytes on every run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/command_line.h"
#include "tools/assetgen/font_grid.h"
#include "tools/assetgen/models.h"
#include "tools/assetgen/sounds.h"
#include "tools/assetgen/textures.h"

namespace {

// Reports a failed write with its full path, then returns false instead of exiting so that main
// can carry on with the other files.
bool write_png(const std::string &dir, const char *name, const Image &img)
{
    std::string path = dir + "/" + name;
    if (image_write_png(img, path.c_str()))
        return true;
    std::fprintf(stderr, "rink_assetgen: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    const int status = command_line_words(argc, argv, 1, 1, "usage: rink_assetgen <run directory>\n");
    // Any other status ends the run before anything is written and becomes the exit code.
    if (status != COMMAND_LINE_GO_ON)
        return status;
    std::string dir = argv[1];
    std::error_code ec;
    // Creating the player directories also creates data and data/model, which the title and ice
    // pictures below are written to.
    for (const char *sub : {"texture", "data/model/player1", "data/model/player2"})
        std::filesystem::create_directories(dir + "/" + sub, ec);

    FontFace regular, bold;
    // Both faces are needed by several generators, so a missing font stops the run before the
    // first picture is made.
    if (!font_face_load(regular, DEJAVU_SANS) || !font_face_load(bold, DEJAVU_SANS_BOLD)) {
        std::fprintf(stderr, "rink_assetgen: cannot read the DejaVu fonts (package fonts-dejavu-core)\n");
        return 1;
    }

    // The &= form still runs the call on its right after a failure, so one bad file does not hold
    // back the rest.
    bool ok = true;
    FontGrid grid;
    font_grid_build(grid, regular);
    ok &= write_png(dir, "texture/font01.png", grid.image);

    // One image is reused throughout, so each picture must be written out before the next make_
    // call.
    Image img;
    make_cursor(img);
    ok &= write_png(dir, "texture/mouse01.png", img);
    make_title(img, bold, regular);
    ok &= write_png(dir, "data/title.png", img);
    make_icon(img);
    ok &= image_write_bmp(img, (dir + "/skarvik.bmp").c_str());
    make_ice_texture(img, bold);
    ok &= write_png(dir, "data/model/ice0.png", img);

    ok &= write_all_models(dir, regular, bold);
    ok &= write_all_sounds(dir);
    if (!ok) {
        std::fprintf(stderr, "rink_assetgen: some files could not be written\n");
        return 1;
    }
    return 0;
}
