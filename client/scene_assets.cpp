/*
 * Numbers the scene's models and textures, then loads them. Every index goes into the shared
 * scene_assets table first, and only afterwards are the files read, each into the index stored for
 * it. An index of -1 marks an entry without a slot, and both loading helpers skip it, so running
 * out of slots leaves an asset unloaded while the rest still load.
 */
#include <GL/gl.h>

#include <cstdio>

#include "client/model.h"
#include "client/scene.h"
#include "client/texture.h"

// Hands out indices in ascending order, one counter per kind.
struct AssetCounters {
    int nextModel;
    int nextTexture;
    // Gives -1 once the mesh table is full and leaves the counter where it is.
    int model() { return nextModel < MAX_MESHES ? nextModel++ : -1; }
    // Stops short of FONT_TEXTURE_SLOT, so the scene is not given that slot.
    int texture() { return nextTexture < FONT_TEXTURE_SLOT ? nextTexture++ : -1; }
};

static void load_mip_texture(int slot, const char *path)
{
    if (slot >= 0)
        load_texture(slot, path, 1, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
}

static void load_mesh(int model, const char *path)
{
    if (model >= 0)
        load_model(model, path);
}

// The 15 body-part files of a team in loading order.
static const int body_part_load_order[15] = {0, 2, 3, 6, 8, 10, 7, 9, 11, 12, 14, 16, 13, 15, 17};
static const char *const team_folders[2] = {"data/model/player1/", "data/model/player2/"};

int load_scene_assets(int first_texture_slot)
{
    AssetCounters next{0, first_texture_slot};
    SceneAssets &a = scene_assets;
    for (int m = 0; m < MAX_MESHES; m++)
        clear_model(m);

    a.arenaModel = next.model();
    a.arenaTexture = next.texture();
    a.roofModel = next.model();
    a.roofTexture = next.texture();
    // The ice takes a texture but no model, so the two counters drift apart from here. With
    // first_texture_slot 10 and room for all, the puck gets model 10 and texture 21, and the first
    // body part model 11 and texture 22.
    a.iceTexture = next.texture();
    for (int i = 0; i < VENDING_PARTS; i++) {
        a.vendingModels[i] = next.model();
        a.vendingTextures[i] = next.texture();
    }
    for (int i = 0; i < VENDING_OPTIONS; i++) {
        a.optionModels[i] = next.model();
        a.optionTextures[i] = next.texture();
    }
    a.puckModel = next.model();
    a.puckTexture = next.texture();
    // The load order skips parts 1, 4 and 5, so this -1 is what their entries keep.
    for (int t = 0; t < 2; t++)
        for (int p = 0; p < BODY_PARTS; p++)
            a.bodyModels[t][p] = -1;
    for (int t = 0; t < 2; t++)
        for (int p = 0; p < BODY_PARTS; p++)
            a.bodyTextures[t][p] = -1;
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 15; k++)
            a.bodyModels[t][body_part_load_order[k]] = next.model();
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 15; k++)
            a.bodyTextures[t][body_part_load_order[k]] = next.texture();

    load_mesh(a.arenaModel, "data/model/rink0.bgeo");
    load_mip_texture(a.arenaTexture, "data/model/rink0.png");
    load_mesh(a.roofModel, "data/model/roof0.bgeo");
    load_mip_texture(a.roofTexture, "data/model/roof0.png");
    load_mip_texture(a.iceTexture, "data/model/ice0.png");
    char path[128];
    for (int i = 0; i < VENDING_PARTS; i++) {
        std::snprintf(path, sizeof(path), "data/model/vending_machine%d.bgeo", i + 1);
        load_mesh(a.vendingModels[i], path);
        std::snprintf(path, sizeof(path), "data/model/vending_machine%d.png", i + 1);
        load_mip_texture(a.vendingTextures[i], path);
    }
    for (int i = 0; i < VENDING_OPTIONS; i++) {
        std::snprintf(path, sizeof(path), "data/model/option%d.bgeo", i + 1);
        load_mesh(a.optionModels[i], path);
        std::snprintf(path, sizeof(path), "data/model/option%d.png", i + 1);
        load_mip_texture(a.optionTextures[i], path);
    }
    load_mesh(a.puckModel, "data/model/puck0.bgeo");
    load_mip_texture(a.puckTexture, "data/model/puck0.png");
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 15; k++) {
            const int part = body_part_load_order[k];
            // The part comes from the load order, so the null names of unused parts do not reach
            // %s.
            std::snprintf(path, sizeof(path), "%s%s.bgeo", team_folders[t], body_part_names[part]);
            load_mesh(a.bodyModels[t][part], path);
        }
    }
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 15; k++) {
            const int part = body_part_load_order[k];
            std::snprintf(path, sizeof(path), "%s%s.png", team_folders[t], body_part_names[part]);
            load_mip_texture(a.bodyTextures[t][part], path);
        }
    }
    // Equals the first slot plus 42 when nothing ran out: 10 gives 52.
    return next.nextTexture;
}
