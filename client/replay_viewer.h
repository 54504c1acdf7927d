// Watching a replay file (rinkgame --replay FILE [--replay-start SECONDS]).
//
// Keys: Space play / pause; Left / Right 5 s back / on; Down / Up 30 s back /
// on; comma / period one frame back / on (pausing); minus / equals slower /
// faster (0.1x to 4x); Page Up / Page Down the previous / next goal; 1 to 7
// the spectator cameras, T turns the camera's puck tracking on and off; C the
// free camera (W A S D Q Z, right button turns); F follows
// the next skater; M the map; Escape leaves. A click on the timeline at the
// bottom goes to that moment; goals are marked on it.
#pragma once

#include <cstdint>

#include "join/motion_view.h"
#include "replay/replay_reader.h"

// Speeds the minus and equals keys step through.
constexpr int REPLAY_SPEED_COUNT = 7;
extern const float replay_speeds[REPLAY_SPEED_COUNT];

// Where the viewer stands: the match time shown (ticks from the first frame)
// and how it moves.
struct ReplayView {
    double ticks;  // from the first frame
    int32_t paused;
    int32_t speed;   // index into replay_speeds
    int32_t follow;  // skeleton followed, -1 none
    int32_t freeCamera;
};

// Opens the file for watching: false with one line on stderr naming the file
// and the reason.
bool replay_viewer_open(const char *path);
// The window loop until Escape or the window closes; the file is open. The
// scene's models and textures are loaded first unless the front end has.
void replay_viewer_run(double start_seconds, bool load_assets);

// Exporting a clip: the window's picture at 60 frames a second of match
// time from `from_seconds` to `to_seconds`, as DIR/frame000000.png onwards,
// the window's size (at most EXPORT_WIDTH_MOST by EXPORT_HEIGHT_MOST). 0 when
// every frame was written, 1 otherwise (the reason on stderr).
constexpr int EXPORT_WIDTH_MOST = 3840, EXPORT_HEIGHT_MOST = 2160;
int replay_export_frames(const char *directory, double from_seconds, double to_seconds);

// The view's steps, apart from the window (tests): a key's effect on the
// view, and the frame index shown for the view.
void replay_view_skip(ReplayView &view, const ReplayReader &reader, double seconds);
void replay_view_goal(ReplayView &view, const ReplayReader &reader, int direction);
int32_t replay_view_frame(const ReplayView &view, const ReplayReader &reader);
// The match at the view's moment: the tables as at the recorded frame at or
// before it (HUD, feed, players), and `out` drawn between that frame and the
// next at the view's part of the way, so slow motion moves smoothly (a skater
// or puck that jumps between them is held until the next frame).
void replay_view_moment(const ReplayView &view, ReplayReader &reader, DrawnWorld &out);
