// The client's entry, its one window and GL context, and the list of display
// modes offered by the options screen.
#pragma once

#include <cstdint>

#include "common/settings.h"  // WindowState window_state: the live window values

struct SDL_Window;

// The one window (every buffer swap goes to it) and its GL context, current
// for the whole run.
extern SDL_Window *game_window;
extern void *gl_context;

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t colourDepth;  // always 32
};

constexpr int MAX_DISPLAY_MODES = 4096;
// Only the first this many modes a display reports are looked at.
constexpr int DISPLAY_MODES_SCANNED = 512;
extern DisplayMode display_modes[MAX_DISPLAY_MODES];
extern int32_t display_mode_count;

// 1 on a big-endian host (pixel words are packed by it).
extern int32_t byte_order_flag;
void probe_byte_order();

// Adds the reported modes to display_modes: one entry per width holding the
// height of the last mode of that width, then 1024 x 640 unconditionally.
void add_display_modes(const int32_t *widths, const int32_t *heights, int count);
// Reads display 0's modes from the window system and adds them.
void build_display_mode_list();

// Whether the client can show a window: a DISPLAY or WAYLAND_DISPLAY is set,
// or a video driver was asked for explicitly (SDL_VIDEODRIVER). Otherwise the
// window system would fall back on a headless driver and the game would run
// unseen. Empty values count as unset; nullptr is unset.
bool display_available(const char *display, const char *wayland_display, const char *video_driver);

// Sets host_role.dedicated for every argument (after the program name) that is
// exactly "-dedicated".
void scan_arguments(int argc, char **argv);

// Requests the framebuffer from window_state (16 colour bits: 5-6-5, else
// 8-8-8-8; depth and stencil bits; double buffered) and creates the window
// "Skarvik?" at (16, 16) with its GL context. On failure says why on stderr
// and returns false.
bool open_window();
// Destroys the context and the window (tests and tools that open several).
void close_window();

// The window's pixels as they are on the screen now: what the viewport and
// the mouse map UI space onto. They follow the window system (a full-screen
// window may take the display's size, not the mode asked for); until a window
// exists they are window_state's width and height.
struct WindowPixels {
    int32_t width;
    int32_t height;
};
WindowPixels window_pixels();
// Reads the window's size back from the window system: after the window is
// made or changed, and on every resize the window system reports.
void refresh_window_pixels();
// Applies window_state's size and full-screen flag to the open window: out of
// full screen before resizing (a full-screen window keeps its size), into it
// after, with the display mode of that size; then reads the size back.
void apply_window_state();

// Shows the frame drawn into the back buffer, and flushes the GL commands:
// on a window system without a real screen (SDL's offscreen driver) the swap
// goes to a pbuffer and flushes nothing, so a frame's commands stayed queued
// in the driver and memory grew with every frame (about 1.5 GB in a minute on
// the title menu with Mesa's software renderer).
void show_frame();

// The menus and the connecting screen show at most this many frames a second.
// With vertical sync in effect at this rate or below, the swap itself waits
// and the cap never does; without it these light screens would spin a core.
constexpr uint32_t MENU_FRAME_RATE = 120;
// show_frame, then the wait that keeps to MENU_FRAME_RATE.
void show_menu_frame();
// Milliseconds to wait after a frame shown at now_ms when the previous one was
// shown at previous_ms, so that frames are at least period_ms apart (0 when
// they are already, and on the first frame, previous_ms 0).
uint32_t frame_cap_wait_ms(uint32_t previous_ms, uint32_t now_ms, uint32_t period_ms);

// The program: the command line (client_options.h), start-up, the front end,
// saving at exit. Returns 0 after a normal shutdown or --help, 1 when no
// display is available, the game's files are in neither the current folder
// nor the program's, or the window or its GL context cannot be made, 2 for
// a faulty command line.
int client_main(int argc, char **argv);
