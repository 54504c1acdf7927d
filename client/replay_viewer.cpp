/*
 * Plays an opened recording in the window, or writes a stretch of it out as PNG pictures. Both
 * loops keep a ReplayView whose tick count from the first frame is the clock: keys, skips and
 * elapsed time change it, replay_view_moment turns it into drawn_world, and draw_replay_frame
 * draws that. The decoded match sits in the shared replay_reader, so replay_viewer_open has to
 * succeed before either loop starts.
 */
#include "client/replay_viewer.h"

#include <GL/gl.h>
#include <sys/stat.h>
#include <SDL.h>

#include <cmath>
#include <cstdio>

// The PNG writer, private to this file (its functions are static).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "client/camera.h"
#include "client/drawn_view.h"
#include "client/hud.h"
#include "client/input.h"
#include "client/scene.h"
#include "client/text.h"
#include "client/widgets.h"
#include "client/window.h"
#include "common/settings.h"
#include "sim/physics/rink.h"
#include "sim/physics/tick_loop.h"
#include "sim/rules/message_feed.h"
#include "sim/skater/skater.h"

// Match time per unit of real time. NORMAL_SPEED indexes the 1.0 entry, so a slower speed added in
// front of it moves that index too.
const float replay_speeds[REPLAY_SPEED_COUNT] = {0.1f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f};

namespace {

constexpr int NORMAL_SPEED = 3;
constexpr double TICKS_PER_SECOND = ticks_per_second;
constexpr double SHORT_SKIP_SECONDS = 5.0, LONG_SKIP_SECONDS = 30.0;
constexpr int FREE_CAMERA_PRESET = 4;
constexpr double EXPORT_FRAMES_PER_SECOND = 60.0;
// Window-system key codes the shared key table does not name.
constexpr int KEY_PAGE_UP = 75, KEY_PAGE_DOWN = 78, KEY_DOWN = 81, KEY_UP = 82;
// The timeline in UI space.
constexpr float TIMELINE_X = 112, TIMELINE_Y = 606, TIMELINE_W = 800, TIMELINE_H = 12;

double last_tick_span(const ReplayReader &reader) { return (double)replay_length_ticks(reader); }

void clamp_view(ReplayView &view, const ReplayReader &reader)
{
    // Running past the end pauses the view on the last tick; going back before the start stops at
    // 0 and leaves playing or paused as it was.
    const double span = last_tick_span(reader);
    if (view.ticks < 0)
        view.ticks = 0;
    if (view.ticks > span) {
        view.ticks = span;
        view.paused = 1;
    }
}

void follow_next(ReplayView &view)
{
    // Starts at the skeleton after the followed one and comes round to it last, so a lone skater
    // stays followed. From -1 the first step gives (-1 + 1 + REPLAY_SKELETONS) % REPLAY_SKELETONS
    // = 0.
    for (int step = 1; step <= REPLAY_SKELETONS; step++) {
        const int k = (view.follow + step + REPLAY_SKELETONS) % REPLAY_SKELETONS;
        if (skeletons[k].inUse) {
            view.follow = k;
            view.freeCamera = 0;
            return;
        }
    }
    view.follow = -1;
}

void place_replay_camera(const ReplayView &view)
{
    // The followed skeleton may be absent at this moment of the recording. The preset serves then,
    // and view.follow is kept, so the camera returns to the skater when it is back.
    if (view.follow >= 0 && drawn_world.skeletonInUse[view.follow]) {
        // From behind and above the followed skater's waist, looking the way it faces.
        const DrawnPose &waist = drawn_world.segments[view.follow][SEG_WAIST];
        camera_behind_skater(waist.position, waist.orientation.row[2]);
        return;
    }
    look_through_preset(current_preset);
}

void camera_keys(ReplayView &view)
{
    // Keys 1 to 3 choose presets 0 to 2, and keys 4 to 7 choose presets 4 to 7: key 5 has i = 4
    // and gives 5.
    for (int i = 0; i < 7; i++)
        if (key_went_down(KEY_1 + i)) {
            current_preset = i < 3 ? i : i + 1;  // preset 3 is never chosen
            view.follow = -1;
            view.freeCamera = 0;
        }
    if (key_went_down(key_for_letter('t')))
        camera_presets[current_preset].trackPuck = !camera_presets[current_preset].trackPuck;
    // The free camera starts from the current view: the preset in use is copied into slot 4, which
    // free_fly_camera then moves.
    if (key_went_down(key_for_letter('c'))) {
        view.freeCamera = 1;
        view.follow = -1;
        camera_presets[FREE_CAMERA_PRESET] = camera_presets[current_preset];
        current_preset = FREE_CAMERA_PRESET;
    }
    if (key_went_down(key_for_letter('f')))
        follow_next(view);
}

void play_keys(ReplayView &view, const ReplayReader &reader)
{
    if (key_went_down(KEY_SPACE))
        view.paused = !view.paused;
    if (key_went_down(KEY_LEFT))
        replay_view_skip(view, reader, -SHORT_SKIP_SECONDS);
    if (key_went_down(KEY_RIGHT))
        replay_view_skip(view, reader, SHORT_SKIP_SECONDS);
    if (key_went_down(KEY_DOWN))
        replay_view_skip(view, reader, -LONG_SKIP_SECONDS);
    if (key_went_down(KEY_UP))
        replay_view_skip(view, reader, LONG_SKIP_SECONDS);
    if (key_went_down(KEY_PERIOD) || key_went_down(KEY_COMMA)) {
        view.paused = 1;
        // Counted from the tick of the recorded frame shown, not from view.ticks, so a view
        // stopped between two frames does not carry its leftover part along.
        const int step = key_went_down(KEY_PERIOD) ? REPLAY_FRAME_TICKS : -REPLAY_FRAME_TICKS;
        view.ticks = (double)(reader.frames[replay_view_frame(view, reader)].tick - reader.frames[0].tick + step);
        clamp_view(view, reader);
    }
    if (key_went_down(KEY_MINUS) && view.speed > 0)
        view.speed--;
    if (key_went_down(KEY_EQUALS) && view.speed < REPLAY_SPEED_COUNT - 1)
        view.speed++;
    if (key_went_down(KEY_PAGE_UP))
        replay_view_goal(view, reader, -1);
    if (key_went_down(KEY_PAGE_DOWN))
        replay_view_goal(view, reader, 1);
    // The bar also takes clicks up to 6 units above and below it, as far as the goal marks reach.
    // A click at x = 512 gives (512 - 112) / 800 = 0.5, the middle of the recording.
    if (left_button_went_down() && mouse.y >= TIMELINE_Y - 6 && mouse.y <= TIMELINE_Y + TIMELINE_H + 6 &&
        mouse.x >= TIMELINE_X && mouse.x <= TIMELINE_X + TIMELINE_W) {
        view.ticks = (double)(mouse.x - TIMELINE_X) / TIMELINE_W * last_tick_span(reader);
        clamp_view(view, reader);
    }
}

void draw_timeline(const ReplayView &view, const ReplayReader &reader)
{
    // At least 1, so that a recording of no length does not divide by zero below.
    const double span = last_tick_span(reader) > 0 ? last_tick_span(reader) : 1;
    draw_rect(-1, TIMELINE_X, TIMELINE_Y, TIMELINE_W, TIMELINE_H, 0, 0, 0, 0, 0.6f);
    draw_rect(-1, TIMELINE_X, TIMELINE_Y, (float)(view.ticks / span) * TIMELINE_W, TIMELINE_H, 0, 1, 1, 1, 0.6f);
    for (int g = 0; g < reader.goalCount; g++) {
        const double at = (double)(reader.goals[g].tick - reader.frames[0].tick) / span;
        const float red = reader.goals[g].team == 0 ? 1.0f : 0.2f, blue = reader.goals[g].team == 0 ? 0.2f : 1.0f;
        draw_rect(-1, TIMELINE_X + (float)at * TIMELINE_W - 2, TIMELINE_Y - 6, 4, TIMELINE_H + 12, 0, red, 0.2f, blue,
                  1);
    }
    const int32_t seconds = (int32_t)(view.ticks / TICKS_PER_SECOND);
    const int32_t total = (int32_t)(span / TICKS_PER_SECOND);
    char line[128];
    std::snprintf(line, sizeof line, "%d:%02d / %d:%02d   %sx%.2g", seconds / 60, seconds % 60, total / 60, total % 60,
                  view.paused ? "paused   " : "", (double)replay_speeds[view.speed]);
    draw_text(line, TIMELINE_X, TIMELINE_Y - 22, 16, TEXT_SHADOW | TEXT_LITERAL, 1, 1, 1, 1);
    draw_text("Space play/pause  Left/Right 5 s  Up/Down 30 s  ,/. frame  -/= speed  PgUp/PgDn goal  1-7 C F cameras",
              512, 624, 12, TEXT_CENTRE_X | TEXT_SHADOW | TEXT_LITERAL, 1, 1, 1, 0.8f);
}

// One drawn frame of the match as the reader holds it (not yet shown).
void draw_replay_frame(const ReplayView &view, const ReplayReader &reader, int32_t show_map, int32_t controls)
{
    frame_trace_write(frame_clock_ms(), drawn_world);
    // The camera has to stand before the scene is drawn, and the flat drawing comes after
    // begin_2d. Exporting passes controls as 0, which keeps the timeline and cursor out of the
    // pictures.
    place_replay_camera(view);
    draw_whole_scene();
    begin_2d();
    draw_hud(-1);
    if (show_map)
        draw_overhead_map(-1, 928, 132, 256);
    if (!controls)
        return;
    draw_timeline(view, reader);
    draw_cursor((float)mouse.x, (float)mouse.y, 24, 1, 1, 1, 1);
}

// The puck as drawn, for the cameras that track it.
const Vec3 *drawn_puck() { return drawn_world.bodyInUse[0] ? &drawn_world.bodies[0].position : nullptr; }

// The recorded frames on either side of the moment shown, as drawing needs
// them: the earlier one is in the tables (HUD, feed, players), and the reader
// holds the later one decoded, so that moving on by a frame decodes one more.
struct FramePair {
    int32_t index;  // the earlier frame, -1 none
    int32_t hasNext;
    MotionSnapshot at, next;
};
FramePair frame_pair = {-1, 0, {}, {}};

void show_frame_pair(ReplayReader &reader, int32_t index)
{
    if (frame_pair.index == index && reader.current >= 0)
        return;
    // Marked empty until the pair is complete, so a frame that cannot be shown is tried again on
    // the next call and not taken for a valid pair.
    frame_pair.index = -1;
    if (!replay_show_frame(reader, index))
        return;
    motion_snapshot_capture(frame_pair.at, nullptr, 0);
    // Seeking overwrites reader.world, so the earlier frame is copied first. Snapshots are
    // captured from the tables, which therefore hold the next frame for a moment; without the last
    // replay_world_apply the HUD and feed would run one frame ahead.
    static ReplayWorld earlier;
    earlier = reader.world;
    frame_pair.hasNext = index + 1 < reader.frameCount && replay_seek(reader, index + 1);
    if (frame_pair.hasNext) {
        replay_world_apply(reader.world);
        motion_snapshot_capture(frame_pair.next, &frame_pair.at, 0);
        replay_world_apply(earlier);
    }
    frame_pair.index = index;
}

}  // namespace

void replay_view_moment(const ReplayView &view, ReplayReader &reader, DrawnWorld &out)
{
    const int32_t index = replay_view_frame(view, reader);
    show_frame_pair(reader, index);
    if (frame_pair.index < 0) {
        drawn_world_from_tables(out);
        return;
    }
    float t = 0;
    if (frame_pair.hasNext) {
        // With the first frame at tick 0, frames at ticks 100 and 104 and view.ticks at 101, t is
        // (101 - 100) / (104 - 100) = 0.25. Without a next frame t stays 0.
        const int32_t first = reader.frames[0].tick, at = reader.frames[index].tick;
        const int32_t next = reader.frames[index + 1].tick;
        t = (float)((view.ticks - (double)(at - first)) / (double)(next - at));
        t = t < 0 ? 0 : t > 1 ? 1 : t;
    }
    motion_snapshot_draw(frame_pair.at, frame_pair.hasNext ? &frame_pair.next : nullptr, t, out);
}

void replay_view_skip(ReplayView &view, const ReplayReader &reader, double seconds)
{
    view.ticks += seconds * TICKS_PER_SECOND;
    clamp_view(view, reader);
}

void replay_view_goal(ReplayView &view, const ReplayReader &reader, int direction)
{
    // A little before each goal, so it is seen coming.
    constexpr double LEAD_TICKS = 300;
    // The margin of 1 tick keeps a repeated key press from finding the moment the view already
    // stands on. With goals 1000 and 2000 ticks in, the moments are 700 and 1700; from 700 the
    // next must lie above 701, so 1700 is taken.
    const double now = view.ticks;
    double best = direction > 0 ? 1e18 : -1e18;
    for (int g = 0; g < reader.goalCount; g++) {
        const double at = (double)(reader.goals[g].tick - reader.frames[0].tick) - LEAD_TICKS;
        if (direction > 0 && at > now + 1 && at < best)
            best = at;
        if (direction < 0 && at < now - 1 && at > best)
            best = at;
    }
    // A best still at its starting value means no goal lies that way, and the view stays. A goal
    // in the first 300 ticks gives a negative moment, which clamp_view raises to 0.
    if (best > -1e17 && best < 1e17) {
        view.ticks = best;
        clamp_view(view, reader);
    }
}

int32_t replay_view_frame(const ReplayView &view, const ReplayReader &reader)
{
    if (reader.frameCount == 0)
        return 0;
    return replay_frame_at_tick(reader, reader.frames[0].tick + (int32_t)view.ticks);
}

bool replay_viewer_open(const char *path)
{
    if (replay_open_file(replay_reader, path) != REPLAY_OPEN_OK) {
        std::fprintf(stderr, "rinkgame: %s: %s\n", path, replay_reader.error);
        return false;
    }
    return true;
}

// The scene's assets and the cameras, once.
static void prepare_viewer(bool load_assets)
{
    build_skater_templates();
    build_stick_shape();
    if (load_assets)
        load_scene_assets(0);
    build_rink();
    set_camera_presets(rink_width, rink_length);
    current_preset = 1;
    camera_presets[current_preset].trackPuck = 1;
}

void replay_viewer_run(double start_seconds, bool load_assets)
{
    prepare_viewer(load_assets);
    ReplayReader &reader = replay_reader;
    ReplayView view = {start_seconds * TICKS_PER_SECOND, 0, NORMAL_SPEED, -1, 0};
    clamp_view(view, reader);
    set_relative_mouse_mode(0);
    int32_t show_map = 1;
    uint32_t last_ms = SDL_GetTicks();
    // Carries the part of a tick left over by one drawn frame to the next: 1.6 ticks run one
    // camera step and leave 0.6. It grows while paused too, so the cameras still move over a
    // stopped match.
    double tick_debt = 0;
    while (!quit_requested) {
        pump_events();
        read_keys();
        read_mouse_absolute();
        if (key_went_down(KEY_ESCAPE))
            break;
        play_keys(view, reader);
        camera_keys(view);
        if (key_went_down(key_for_letter('m')))
            show_map = !show_map;
        const uint32_t now_ms = SDL_GetTicks();
        // One tick is 10 ms, so 16 ms is 1.6 ticks and moves the view by 0.4 at 0.25x. The
        // unsigned difference stays right when the millisecond counter wraps.
        const double elapsed_ticks = (double)(now_ms - last_ms) / 10.0;
        last_ms = now_ms;
        if (!view.paused) {
            view.ticks += elapsed_ticks * replay_speeds[view.speed];
            clamp_view(view, reader);
        }
        // Must come before the camera steps, as drawn_puck reads the puck from drawn_world.
        replay_view_moment(view, reader, drawn_world);
        // The cameras move in ticks of real time, as in a game.
        for (tick_debt += elapsed_ticks; tick_debt >= 1; tick_debt -= 1) {
            if (view.freeCamera) {
                free_fly_camera(current_preset);
            } else {
                zoom_camera(current_preset);
                for (int p = 0; p < CAMERA_PRESET_COUNT; p++)
                    if (p < 4 || camera_presets[p].trackPuck)
                        track_puck(p, drawn_puck());
            }
            feed_age();
        }
        draw_replay_frame(view, reader, show_map, 1);
        show_frame();
    }
}

// Steps through match time by a fixed amount and not by the clock, so slow drawing or writing
// loses no pictures. A range that ends before it starts writes nothing and still returns 0.
int replay_export_frames(const char *directory, double from_seconds, double to_seconds)
{
    mkdir(directory, 0755);
    prepare_viewer(true);
    ReplayReader &reader = replay_reader;
    // Static because about 25 MB would not fit on an ordinary stack.
    static uint8_t pixels[EXPORT_WIDTH_MOST * EXPORT_HEIGHT_MOST * 3];
    const int width = window_state.width < EXPORT_WIDTH_MOST ? window_state.width : EXPORT_WIDTH_MOST;
    const int height = window_state.height < EXPORT_HEIGHT_MOST ? window_state.height : EXPORT_HEIGHT_MOST;
    ReplayView view = {from_seconds * TICKS_PER_SECOND, 0, NORMAL_SPEED, -1, 0};
    clamp_view(view, reader);
    const double end =
        to_seconds * TICKS_PER_SECOND < last_tick_span(reader) ? to_seconds * TICKS_PER_SECOND : last_tick_span(reader);
    const double step = TICKS_PER_SECOND / EXPORT_FRAMES_PER_SECOND;
    int32_t written = 0;
    for (double t = view.ticks; t <= end; t += step) {
        view.ticks = t;
        replay_view_moment(view, reader, drawn_world);
        for (int i = 0; i < (int)step; i++) {
            zoom_camera(current_preset);
            for (int p = 0; p < CAMERA_PRESET_COUNT; p++)
                if (p < 4 || camera_presets[p].trackPuck)
                    track_puck(p, drawn_puck());
            feed_age();
        }
        draw_replay_frame(view, reader, 1, 0);
        // The writer is told that a row takes width * 3 bytes, so rows must come without padding.
        // GL's default alignment of 4 would stretch a 1366 pixel row from 4098 to 4100 bytes and
        // slant the picture.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        char path[REPLAY_FILE_PATH_SIZE];
        std::snprintf(path, sizeof path, "%s/frame%06d.png", directory, written);
        // GL hands over the bottom row first, while PNG stores the top row first.
        stbi_flip_vertically_on_write(1);
        if (!stbi_write_png(path, width, height, 3, pixels, width * 3)) {
            std::fprintf(stderr, "rinkgame: cannot write %s\n", path);
            return 1;
        }
        written++;
        show_frame();
    }
    std::printf("rinkgame: %d frames written to %s\n", written, directory);
    return 0;
}
