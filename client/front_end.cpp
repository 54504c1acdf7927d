// A first front end: the title while the assets load, then the title with the
// version line until Escape or the window is closed. The full menu replaces it.
#include "client/front_end.h"

#include <GL/gl.h>
#include <SDL.h>

#include "client/input.h"
#include "client/scene.h"
#include "client/text.h"
#include "client/texture.h"
#include "client/window.h"
#include "sim/skater.h"
#include "sim/world.h"

static void draw_title(int title_slot)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    begin_2d();
    draw_rect(title_slot, 0, 0, 1024, 640, 0, 1, 1, 1, 1);
}

void front_end_run()
{
    const int title_slot = 0;
    load_texture_any_size(title_slot, "data/title.png", 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                          GL_LINEAR, GL_LINEAR);
    draw_title(title_slot);
    draw_text("Loading...", 512, 320, 16, TEXT_CENTRE_X | TEXT_CENTRE_Y, 0, 0, 0, 1);
    SDL_GL_SwapWindow(game_window);

    build_skater_templates();
    build_stick_shape();
    player_limit = 12;
    load_scene_assets(title_slot + 1);

    while (!quit_requested) {
        pump_events();
        read_keys();
        read_mouse_absolute();
        if (key_went_down(KEY_ESCAPE))
            break;
        draw_title(title_slot);
        draw_text("Version /i./i/i/c", 512, 320, 16, TEXT_CENTRE_X, 0, 0, 0, 1, 0, 6, 2, 'a');
        draw_rect(CURSOR_TEXTURE_SLOT, (float)mouse.x, (float)mouse.y, 72, 72,
                  TEXT_CENTRE_X | TEXT_CENTRE_Y, 1, 1, 1, 1);
        SDL_GL_SwapWindow(game_window);
    }
}
