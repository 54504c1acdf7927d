/*
 * Runs the client from its arguments to its exit status: it checks whatever can fail early, enters
 * the game's folder, loads the settings, opens the window and sound, and then hands control to a
 * replay export, the replay viewer or the menu. The order matters, since settings are read from
 * the folder found and decide which SDL subsystems and window are opened. On the way out the
 * settings are saved and sound and traces closed before SDL shuts down.
 */
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "client/audio.h"
#include "client/client_options.h"
#include "client/drawn_view.h"
#include "client/font.h"
#include "client/front_end.h"
#include "client/game_folder.h"
#include "client/replay_viewer.h"
#include "client/texture.h"
#include "client/window.h"
#include "common/settings.h"
#include "join/prediction.h"

// Berkeley sockets need no start-up or shut-down on this platform; the calls
// keep the program's start-up order in one place.
static void start_socket_library() {}
static void stop_socket_library() {}

// Moves to the folder that holds the game (the program's own when started
// from elsewhere). When no folder does, says which ones were looked in, on
// stderr and in a message box, and returns false: the game would show blank
// white buttons and write its settings into a folder with no game.
static bool find_game_folder()
{
    char *program_folder = SDL_GetBasePath();
    char looked[GAME_FOLDER_TEXT_SIZE];
    bool moved = false;
    const bool found = enter_game_folder(program_folder, looked, sizeof(looked), moved);
    if (found && moved)
        std::fprintf(stderr, "rinkgame: using the game's files in %s\n", program_folder);
    // SDL allocated this string, so it is freed with SDL_free, and only after the message above
    // has used it. A null pointer is accepted.
    SDL_free(program_folder);
    if (found)
        return true;
    // Twice the size, to leave room for wording around the list of folders.
    char message[2 * GAME_FOLDER_TEXT_SIZE];
    no_game_message(looked, message, sizeof(message));
    std::fprintf(stderr, "rinkgame: %s\n", message);
    // SDL allows this call before SDL_Init, which has not run yet.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Skarvik?", message, nullptr);
    return false;
}

int client_main(int argc, char **argv)
{
    const ClientOptionsResult parsed = parse_client_options(argc, argv, stdout, stderr);
    // The exit status is 0 after help, 2 for bad options and 1 for the start-up failures below.
    if (parsed != OPTIONS_RUN)
        return parsed == OPTIONS_HELP ? 0 : 2;
    // The replay and both traces are opened before the folder changes, so relative paths count
    // from where the user started the program.
    if (client_options.replay != nullptr && !replay_viewer_open(client_options.replay))
        return 1;
    if (!display_available(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"))) {
        std::fprintf(stderr, "rinkgame: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is "
                             "set); to use another video driver set SDL_VIDEODRIVER, or run the dedicated "
                             "server, rinkserver, instead\n");
        return 1;
    }
    if (client_options.frameTrace != nullptr && !frame_trace_open(client_options.frameTrace))
        return 1;
    if (client_options.soundTrace != nullptr && !sound_trace_open(client_options.soundTrace))
        return 1;
    if (client_options.noPrediction)
        prediction_wanted = 0;
    // Must come before load_settings and the icon's relative path, which depend on the current
    // folder.
    if (!find_game_folder())
        return 1;
    probe_byte_order();
    load_settings();
    Uint32 subsystems = SDL_INIT_TIMER | SDL_INIT_VIDEO;
    // The joystick subsystem is started only when the setting asks for it, so the settings must be
    // loaded by now.
    if (settings.joystick != 0)
        subsystems |= SDL_INIT_JOYSTICK;
    if (SDL_Init(subsystems) != 0) {
        std::fprintf(stderr, "rinkgame: cannot start the window system: %s\n", SDL_GetError());
        return 1;
    }
    scan_arguments(argc, argv);
    SDL_ShowCursor(SDL_DISABLE);
    build_display_mode_list();

    // open_window gets its wishes through window_state, so the settings are copied there first.
    window_state.width = settings.screenwidth;
    window_state.height = settings.screenheight;
    window_state.colourDepth = settings.colordepth;
    window_state.depthBits = settings.depthbits;
    window_state.stencilBits = settings.stencilbits;
    window_state.fullscreen = settings.fullscreen;

    if (!open_window()) {
        SDL_Quit();
        return 1;
    }

    // The icon is optional: a missing file gives null and the window simply goes without it.
    if (SDL_Surface *icon = SDL_LoadBMP("skarvik.bmp")) {
        SDL_SetWindowIcon(game_window, icon);
        SDL_FreeSurface(icon);
    }
    // Needs a current GL context, so it follows open_window. An interval of 1 ties buffer swaps to
    // the display's refresh.
    SDL_GL_SetSwapInterval(1);
    load_interface_font();
    // The result is ignored because the game also runs silently. It follows sound_trace_open so
    // that the trace receives its header.
    audio_start();
    start_socket_library();

    int status = 0;
    // Exporting needs both options; --export-frames without --replay falls through to the menu.
    if (client_options.replay != nullptr && client_options.exportFrames != nullptr)
        status = replay_export_frames(client_options.exportFrames, client_options.exportFrom, client_options.exportTo);
    else if (client_options.replay != nullptr)
        replay_viewer_run(client_options.replayStart, true);
    else
        front_end_run();

    stop_socket_library();
    save_settings();
    // Closes the device while SDL is still up; the traces follow once play has ended.
    audio_stop();
    sound_trace_close();
    frame_trace_close();
    SDL_Quit();
    return status;
}
