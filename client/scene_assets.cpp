#include <GL/gl.h>

#include <cstdio>

#include "client/model.h"
#include "client/scene.h"
#include "client/texture.h"

// Hands out indices in ascending order, one counter per kind.
struct AssetCounters {
    int next_model;
    int next_texture;
    int model() { return next_model < MAX_MESHES ? next_model++ : -1; }
    int texture() { return next_texture < FONT_TEXTURE_SLOT ? next_texture++ : -1; }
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

    a.arena_model = next.model();
    a.arena_texture = next.texture();
    a.roof_model = next.model();
    a.roof_texture = next.texture();
    a.ice_texture = next.texture();
    for (int i = 0; i < VENDING_PARTS; i++) {
        a.vending_models[i] = next.model();
        a.vending_textures[i] = next.texture();
    }
    for (int i = 0; i < VENDING_OPTIONS; i++) {
        a.option_models[i] = next.model();
        a.option_textures[i] = next.texture();
    }
    a.puck_model = next.model();
    a.puck_texture = next.texture();
    for (int t = 0; t < 2; t++)
        for (int p = 0; p < BODY_PARTS; p++)
            a.body_models[t][p] = -1;
    for (int t = 0; t < 2; t++)
        for (int p = 0; p < BODY_PARTS; p++)
            a.body_textures[t][p] = -1;
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 15; k++)
            a.body_models[t][body_part_load_order[k]] = next.model();
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 15; k++)
            a.body_textures[t][body_part_load_order[k]] = next.texture();

    load_mesh(a.arena_model, "data/model/rink0.bgeo");
    load_mip_texture(a.arena_texture, "data/model/rink0.png");
    load_mesh(a.roof_model, "data/model/roof0.bgeo");
    load_mip_texture(a.roof_texture, "data/model/roof0.png");
    load_mip_texture(a.ice_texture, "data/model/ice0.png");
    char path[128];
    for (int i = 0; i < VENDING_PARTS; i++) {
        std::snprintf(path, sizeof(path), "data/model/vending_machine%d.bgeo", i + 1);
        load_mesh(a.vending_models[i], path);
        std::snprintf(path, sizeof(path), "data/model/vending_machine%d.png", i + 1);
        load_mip_texture(a.vending_textures[i], path);
    }
    for (int i = 0; i < VENDING_OPTIONS; i++) {
        std::snprintf(path, sizeof(path), "data/model/option%d.bgeo", i + 1);
        load_mesh(a.option_models[i], path);
        std::snprintf(path, sizeof(path), "data/model/option%d.png", i + 1);
        load_mip_texture(a.option_textures[i], path);
    }
    load_mesh(a.puck_model, "data/model/puck0.bgeo");
    load_mip_texture(a.puck_texture, "data/model/puck0.png");
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 15; k++) {
            const int part = body_part_load_order[k];
            std::snprintf(path, sizeof(path), "%s%s.bgeo", team_folders[t], body_part_names[part]);
            load_mesh(a.body_models[t][part], path);
        }
    }
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 15; k++) {
            const int part = body_part_load_order[k];
            std::snprintf(path, sizeof(path), "%s%s.png", team_folders[t], body_part_names[part]);
            load_mip_texture(a.body_textures[t][part], path);
        }
    }
    return next.next_texture;
}
