/*
 * Creates and releases the client's single SDL window and OpenGL context, presents its frames and
 * collects the display modes. open_window builds both from window_state, apply_window_state
 * carries later changes of size or full screen to the same window, and close_window undoes it all.
 * Whenever the window changes, refresh_window_pixels stores the size really obtained, and
 * window_pixels hands that out. show_menu_frame adds a frame cap on top of show_frame, and both
 * need an open window.
 */
#include "client/window.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "common/host_role.h"
#include "sim/physics/world.h"

SDL_Window *game_window;
void *gl_context;
DisplayMode display_modes[MAX_DISPLAY_MODES];
int32_t display_mode_count;
int32_t byte_order_flag;
static WindowPixels shown_pixels;  // 0 by 0 until a window exists

void probe_byte_order()
{
    const uint32_t probe = 0x12345678;
    unsigned char first;
    // Copies the byte at the lowest address: 0x12 on a big-endian host, 0x78 on a little-endian
    // one.
    std::memcpy(&first, &probe, 1);
    byte_order_flag = first == 0x12 ? 1 : 0;
}

static void append_display_mode(int32_t width, int32_t height)
{
    // A full list drops the mode silently, so the count never passes the array's end.
    if (display_mode_count < 0 || display_mode_count >= MAX_DISPLAY_MODES)
        return;
    display_modes[display_mode_count++] = DisplayMode{width, height, 32};
}

// Reports of 1920x1080, 1920x1200 and 1280x720 leave 1920x1200, 1280x720 and then 1024x640. The
// search also covers entries from an earlier call, because the count is not reset here.
void add_display_modes(const int32_t *widths, const int32_t *heights, int count)
{
    for (int m = 0; m < count && m < DISPLAY_MODES_SCANNED; m++) {
        bool found = false;
        for (int e = 0; e < display_mode_count; e++) {
            if (display_modes[e].width == widths[m]) {
                display_modes[e].height = heights[m];
                found = true;
                break;
            }
        }
        if (!found)
            append_display_mode(widths[m], heights[m]);
    }
    // The default resolution always ends the list.
    append_display_mode(1024, 640);
}

void build_display_mode_list()
{
    static int32_t widths[DISPLAY_MODES_SCANNED];
    static int32_t heights[DISPLAY_MODES_SCANNED];
    // A negative count, SDL's error result, skips the loop, and add_display_modes then gets no
    // modes and adds just the default.
    int count = SDL_GetNumDisplayModes(0);
    if (count > DISPLAY_MODES_SCANNED)
        count = DISPLAY_MODES_SCANNED;
    int read = 0;
    for (int m = 0; m < count; m++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, m, &mode) != 0)
            continue;
        // Indexed by read, not m, so a mode SDL fails to report leaves no gap in the arrays.
        widths[read] = mode.w;
        heights[read] = mode.h;
        read++;
    }
    add_display_modes(widths, heights, read);
}

static bool is_set(const char *value) { return value != nullptr && value[0] != 0; }

bool display_available(const char *display, const char *wayland_display, const char *video_driver)
{
    return is_set(display) || is_set(wayland_display) || is_set(video_driver);
}

void scan_arguments(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] != nullptr && std::strcmp(argv[i], "-dedicated") == 0)
            host_role.dedicated = true;
}

bool open_window()
{
    // The framebuffer attributes must be set before the window is created, because SDL chooses the
    // window's pixel format from them.
    const bool sixteen = window_state.colourDepth == 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteen ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, sixteen ? 0 : 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, window_state.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, window_state.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (window_state.fullscreen == 1)
        flags |= SDL_WINDOW_FULLSCREEN;
    game_window = SDL_CreateWindow("Skarvik?", 16, 16, window_state.width, window_state.height, flags);
    if (game_window == nullptr) {
        std::fprintf(stderr, "rinkgame: cannot open the window: %s\n", SDL_GetError());
        return false;
    }
    gl_context = SDL_GL_CreateContext(game_window);
    if (gl_context == nullptr) {
        std::fprintf(stderr, "rinkgame: cannot create the OpenGL context: %s\n", SDL_GetError());
        // Undoes the first step, so a failed call leaves both handles null.
        SDL_DestroyWindow(game_window);
        game_window = nullptr;
        return false;
    }
    // Has to follow the context's creation: SDL makes the new context current, and
    // glx_drawable_size asks GLX about the current drawable.
    refresh_window_pixels();
    return true;
}

WindowPixels window_pixels()
{
    if (shown_pixels.width > 0 && shown_pixels.height > 0)
        return shown_pixels;
    return WindowPixels{window_state.width, window_state.height};
}

// The drawable's size as the X server has it, when the context draws through
// GLX: the window system's own record may hold the size it asked for (a
// full-screen mode with no window manager to grant it). False elsewhere.
static bool glx_drawable_size(int &w, int &h)
{
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0)
        return false;
    // Starting from 0 lets a query that writes nothing count as a failure below.
    unsigned int width = 0, height = 0;
    glXQueryDrawable(display, drawable, GLX_WIDTH, &width);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &height);
    if (width == 0 || height == 0)
        return false;
    w = (int)width;
    h = (int)height;
    return true;
}

void refresh_window_pixels()
{
    int w = 0, h = 0;
    // SDL's figure is used only when GLX gives none. With no window both stay 0, which sends
    // window_pixels back to window_state.
    if (game_window != nullptr && !glx_drawable_size(w, h))
        SDL_GL_GetDrawableSize(game_window, &w, &h);
    shown_pixels = WindowPixels{w, h};
}

// A window leaving full screen may be given back its old size after it was
// asked for the new one; ask again until it holds (a few frames' time at most).
constexpr int WINDOW_SIZE_TRIES = 25;
// 25 tries of 20 ms make the waits add up to 500 ms at most.
constexpr uint32_t WINDOW_SIZE_WAIT_MS = 20;

static void settle_window_size()
{
    for (int attempt = 0; attempt < WINDOW_SIZE_TRIES; attempt++) {
        // Takes in the window system's pending resize events, so that the size read next is
        // current.
        SDL_PumpEvents();
        refresh_window_pixels();
        if (shown_pixels.width == window_state.width && shown_pixels.height == window_state.height)
            return;
        SDL_SetWindowSize(game_window, window_state.width, window_state.height);
        SDL_Delay(WINDOW_SIZE_WAIT_MS);
    }
}

void apply_window_state()
{
    if (game_window == nullptr)
        return;
    if ((SDL_GetWindowFlags(game_window) & SDL_WINDOW_FULLSCREEN) != 0)
        SDL_SetWindowFullscreen(game_window, 0);
    SDL_SetWindowSize(game_window, window_state.width, window_state.height);
    if (window_state.fullscreen == 1) {
        // The zeroed format and refresh rate leave those choices to SDL; only the size is asked
        // for.
        SDL_DisplayMode mode{};
        mode.w = window_state.width;
        mode.h = window_state.height;
        SDL_SetWindowDisplayMode(game_window, &mode);
        SDL_SetWindowFullscreen(game_window, SDL_WINDOW_FULLSCREEN);
    } else {
        settle_window_size();
    }
    refresh_window_pixels();
}

void close_window()
{
    shown_pixels = WindowPixels{0, 0};
    // The context goes before the window it draws to. Clearing both handles afterwards makes a
    // second call harmless.
    if (gl_context != nullptr)
        SDL_GL_DeleteContext(gl_context);
    if (game_window != nullptr)
        SDL_DestroyWindow(game_window);
    gl_context = nullptr;
    game_window = nullptr;
}

void show_frame()
{
    SDL_GL_SwapWindow(game_window);
    glFlush();
}

uint32_t frame_cap_wait_ms(uint32_t previous_ms, uint32_t now_ms, uint32_t period_ms)
{
    if (previous_ms == 0)
        return 0;
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFFE to 3 is
    // 5 ms.
    const uint32_t elapsed = now_ms - previous_ms;
    return elapsed < period_ms ? period_ms - elapsed : 0;
}

void show_menu_frame()
{
    static uint32_t previous_ms;
    show_frame();
    // 1000 / 120 is 8 in whole milliseconds, so a frame shown 5 ms after the previous one waits 3.
    const uint32_t wait = frame_cap_wait_ms(previous_ms, SDL_GetTicks(), 1000 / MENU_FRAME_RATE);
    if (wait > 0)
        SDL_Delay(wait);
    // Read again after the wait; the earlier reading would count the sleep as part of the next
    // frame's elapsed time.
    previous_ms = SDL_GetTicks();
}
