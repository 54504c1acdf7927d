// The game's models, each written as a ".bgeo" file with its atlas texture.
#pragma once

#include <string>

#include "tools/assetgen/font_face.h"
#include "tools/assetgen/mesh_builder.h"

// Writes a model and its texture as <dir>/<stem>.bgeo and <dir>/<stem>.png.
bool write_model(const std::string &dir, const char *stem, const MeshBuilder &mesh, const Atlas &atlas);

bool write_arena_models(const std::string &dir, const FontFace &regular, const FontFace &bold);
bool write_prop_models(const std::string &dir, const FontFace &regular, const FontFace &bold);
bool write_skater_models(const std::string &dir, const FontFace &regular, const FontFace &bold);
// One body part (0 to 14, in segment order) of team 0 or 1, with its texture.
bool build_body_part(MeshBuilder &mesh, Atlas &atlas, int team, int part, const FontFace &bold);
const char *body_part_stem(int part);

bool write_all_models(const std::string &dir, const FontFace &regular, const FontFace &bold);
