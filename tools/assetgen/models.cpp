/*
 * Saves each mesh with its atlas picture under one shared name, and runs the arena, prop and
 * skater writers in turn. Their results are gathered with &=, so one failure is reported without
 * stopping the rest.
 */
#include "tools/assetgen/models.h"

#include <cstdio>

bool write_model(const std::string &dir, const char *stem, const MeshBuilder &mesh, const Atlas &atlas)
{
    std::string base = dir + "/" + stem;
    // A mesh that fails to write leaves its picture unwritten, because && stops there.
    bool ok = mesh_write(mesh, (base + ".bgeo").c_str()) && image_write_png(atlas.image, (base + ".png").c_str());
    if (!ok)
        std::fprintf(stderr, "rink_assetgen: cannot write %s (%zu points, %zu triangles)\n", base.c_str(),
                     mesh.points.size(), mesh.triangles.size());
    return ok;
}

bool write_all_models(const std::string &dir, const FontFace &regular, const FontFace &bold)
{
    bool ok = true;
    ok &= write_arena_models(dir, regular, bold);
    ok &= write_prop_models(dir, regular, bold);
    ok &= write_skater_models(dir, regular, bold);
    return ok;
}
