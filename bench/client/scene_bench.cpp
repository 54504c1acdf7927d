// One displayed frame's drawing: draw_scene with 16 skaters, their sticks, the
// puck and both nets, then a HUD's worth of text, at 1024 x 640 under Mesa's
// software renderer. Run from the run directory under Xvfb:
//   cd build/run && xvfb-run -a ../bench/rink_client_bench
#include <benchmark/benchmark.h>

#include "client/text.h"
#include "fixtures/client_scene.h"

namespace {

void draw_hud_text()
{
    begin_2d();
    draw_text("/i", 448, 8, 32, TEXT_RIGHT | TEXT_SHADOW, 1, 0.25f, 0.25f, 1, 3);
    draw_text("/i", 576, 8, 32, TEXT_SHADOW, 0.25f, 0.25f, 1, 1, 2);
    draw_text("/i:/i/i", 512, 44, 24, TEXT_CENTRE_X | TEXT_SHADOW, 1, 1, 1, 1, 4, 5, 9);
    draw_text("2nd Period", 512, 72, 20, TEXT_CENTRE_X | TEXT_SHADOW, 1, 1, 1, 1);
    for (int line = 0; line < 8; line++)
        draw_text("/s: /s", 8, 520 + 14.0f * line, 14, TEXT_SHADOW, 1, 1, 1, 1, "Player",
                  "nice pass, keep the puck moving up the boards");
    for (int p = 0; p < 16; p++)
        draw_text("/s  /i  /i", 1016, 120 + 18.0f * p, 16, TEXT_RIGHT | TEXT_SHADOW, 1, 1, 1, 1, "Skater name", p % 4,
                  p % 3);
}

// What to draw in each timed frame.
enum FrameParts { SCENE = 1, HUD = 2 };

void draw_frames(benchmark::State &state, int parts)
{
    const std::string reason = scene_unavailable_reason();
    if (!reason.empty() || !open_scene_window(1024, 640)) {
        state.SkipWithError(reason.empty() ? "cannot open a GL window" : reason.c_str());
        return;
    }
    state.SetLabel((const char *)glGetString(GL_RENDERER));
    build_scene_world(16, 30);
    set_rink_camera(Vec3{15, 3.5f, 2}, true, 0.3f);
    auto frame = [parts]() {
        if (parts & SCENE) {
            draw_frame(1.0f);
        } else {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        if (parts & HUD)
            draw_hud_text();
        glFinish();
    };
    // The software renderer compiles its pipeline for each new state on first
    // use: keep that out of the figure.
    for (int i = 0; i < 3; i++)
        frame();
    for (auto _ : state)
        frame();
    close_scene_window();
}

void BM_DrawSceneAndHud16Skaters(benchmark::State &state) { draw_frames(state, SCENE | HUD); }
void BM_DrawScene16Skaters(benchmark::State &state) { draw_frames(state, SCENE); }
void BM_HudTextOnly(benchmark::State &state) { draw_frames(state, HUD); }
BENCHMARK(BM_DrawSceneAndHud16Skaters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawScene16Skaters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HudTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
