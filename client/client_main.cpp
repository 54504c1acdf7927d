#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "client/font.h"
#include "client/front_end.h"
#include "client/texture.h"
#include "client/window.h"
#include "common/settings.h"

// Berkeley sockets need no start-up or shut-down on this platform; the calls
// keep the program's start-up order in one place.
static void start_socket_library() {}
static void stop_socket_library() {}

int client_main(int argc, char **argv)
{
    probe_byte_order();
    load_settings();
    Uint32 subsystems = SDL_INIT_TIMER | SDL_INIT_VIDEO;
    if (settings.joystick != 0)
        subsystems |= SDL_INIT_JOYSTICK;
    if (SDL_Init(subsystems) != 0) {
        std::fprintf(stderr, "rinkgame: cannot start the window system: %s\n", SDL_GetError());
        return 1;
    }
    scan_arguments(argc, argv);
    SDL_ShowCursor(SDL_DISABLE);
    build_display_mode_list();

    window_state.width = settings.screenwidth;
    window_state.height = settings.screenheight;
    window_state.colour_depth = settings.colordepth;
    window_state.depth_bits = settings.depthbits;
    window_state.stencil_bits = settings.stencilbits;
    window_state.fullscreen = settings.fullscreen;

    const bool sixteen = window_state.colour_depth == 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteen ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, sixteen ? 0 : 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, window_state.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, window_state.stencil_bits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 window_flags = SDL_WINDOW_OPENGL;
    if (window_state.fullscreen == 1)
        window_flags |= SDL_WINDOW_FULLSCREEN;
    game_window = SDL_CreateWindow("Skarvik?", 16, 16, window_state.width, window_state.height,
                                   window_flags);
    if (game_window == nullptr) {
        std::fprintf(stderr, "rinkgame: cannot open the window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    gl_context = SDL_GL_CreateContext(game_window);
    if (gl_context == nullptr) {
        std::fprintf(stderr, "rinkgame: cannot create the OpenGL context: %s\n", SDL_GetError());
        SDL_DestroyWindow(game_window);
        SDL_Quit();
        return 1;
    }

    if (SDL_Surface *icon = SDL_LoadBMP("skarvik.bmp")) {
        SDL_SetWindowIcon(game_window, icon);
        SDL_FreeSurface(icon);
    }
    SDL_GL_SetSwapInterval(1);
    generate_texture_names();
    current_font = 0;
    init_font(0);
    load_font(FONT_TEXTURE_SLOT, "texture/font01.png");
    load_texture(CURSOR_TEXTURE_SLOT, "texture/mouse01.png", 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                 GL_LINEAR, GL_LINEAR);
    start_socket_library();

    front_end_run();

    stop_socket_library();
    save_settings();
    SDL_Quit();
    return 0;
}
