#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "client/audio.h"
#include "client/client_options.h"
#include "client/drawn_view.h"
#include "client/font.h"
#include "client/front_end.h"
#include "client/texture.h"
#include "client/window.h"
#include "common/settings.h"
#include "join/prediction.h"

// Berkeley sockets need no start-up or shut-down on this platform; the calls
// keep the program's start-up order in one place.
static void start_socket_library() {}
static void stop_socket_library() {}

int client_main(int argc, char **argv)
{
    const ClientOptionsResult parsed = parse_client_options(argc, argv, stdout, stderr);
    if (parsed != OPTIONS_RUN)
        return parsed == OPTIONS_HELP ? 0 : 2;
    if (!display_available(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"))) {
        std::fprintf(stderr, "rinkgame: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is "
                             "set); to use another video driver set SDL_VIDEODRIVER, or run the dedicated "
                             "server, rinkserver, instead\n");
        return 1;
    }
    if (client_options.frame_trace != nullptr && !frame_trace_open(client_options.frame_trace))
        return 1;
    if (client_options.sound_trace != nullptr && !sound_trace_open(client_options.sound_trace))
        return 1;
    if (client_options.no_prediction)
        prediction_wanted = 0;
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

    if (!open_window()) {
        SDL_Quit();
        return 1;
    }

    if (SDL_Surface *icon = SDL_LoadBMP("skarvik.bmp")) {
        SDL_SetWindowIcon(game_window, icon);
        SDL_FreeSurface(icon);
    }
    SDL_GL_SetSwapInterval(1);
    load_interface_font();
    audio_start();
    start_socket_library();

    front_end_run();

    stop_socket_library();
    save_settings();
    audio_stop();
    sound_trace_close();
    frame_trace_close();
    SDL_Quit();
    return 0;
}
