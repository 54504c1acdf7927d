/*
 * Lists the readable recordings as buttons and plays the one chosen. list_replays fills the rows,
 * and the loop rebuilds the widgets from them for each drawn frame, then acts on the selected one.
 * Listing and playing share replay_reader, so a chosen file is opened again before it is played.
 */
#include "client/replays_screen.h"

#include <GL/gl.h>

#include <cstdio>

#include "client/input.h"
#include "client/replay_viewer.h"
#include "client/text.h"
#include "client/widgets.h"
#include "client/window.h"
#include "replay/replay_reader.h"
#include "replay/replay_writer.h"

namespace {

constexpr int ROW_TEXT_SIZE = 96;

struct ReplayRow {
    char path[REPLAY_FILE_PATH_SIZE];
    char label[ROW_TEXT_SIZE];
};

ReplayRow rows[REPLAYS_SHOWN];
int32_t row_count;
ReplayFileNames names;

// One row per readable file: its date, the teams with the last frame's score,
// and the length.
void list_replays()
{
    row_count = 0;
    replay_list_directory(REPLAY_HOSTED_DIRECTORY, names);
    for (int i = 0; i < names.count && row_count < REPLAYS_SHOWN; i++) {
        // row_count goes up only once the label is written, so a file that fails to open leaves
        // its slot to the next one and no gap on the screen.
        ReplayRow &row = rows[row_count];
        std::snprintf(row.path, sizeof row.path, "%s/%s", REPLAY_HOSTED_DIRECTORY, names.names[i]);
        ReplayReader &r = replay_reader;
        // The final score is in the world of the last frame, hence the seek there.
        if (replay_open_file(r, row.path) != REPLAY_OPEN_OK || !replay_seek(r, r.frameCount - 1))
            continue;
        // At 100 ticks a second, 7385 ticks are 73 s, shown as 1:13. The remainders by 1000 and
        // the clipped names and date keep the label within ROW_TEXT_SIZE.
        const int32_t seconds = replay_length_ticks(r) / 100;
        const int32_t score_red = r.world.match[RM_SCORE_RED] % 1000, score_blue = r.world.match[RM_SCORE_BLUE] % 1000;
        std::snprintf(row.label, sizeof row.label, "%.16s  %.15s %d - %d %.15s  %d:%02d%s", r.header.date,
                      r.header.teamNames[0], score_red, score_blue, r.header.teamNames[1], seconds / 60 % 1000,
                      seconds % 60, r.complete ? "" : "  (cut)");
        row_count++;
    }
}

}  // namespace

void replays_screen_run()
{
    list_replays();
    clear_widget_selection();
    while (quit_requested == 0) {
        begin_widgets();
        // Back has to be added first: the code below takes widgets[0] as Back and widgets[1 + i]
        // as row i.
        add_widget("Back", 512, 580, 160, 26, 24, TEXT_CENTRE_X, 0, 0, 0, 1);
        widget_set_shortcut(KEY_ESCAPE);
        for (int i = 0; i < row_count; i++)
            add_widget(rows[i].label, 512, 120 + 30.0f * (float)i, 600, 26, 18, TEXT_CENTRE_X, 0, 0, 0, 1);
        pump_events();
        read_keys();
        read_mouse_absolute();
        update_widgets();
        glClearColor(0.86f, 0.9f, 0.94f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        begin_2d();
        draw_text("Replays", 512, 60, 32, TEXT_CENTRE_X, 0, 0, 0, 1);
        if (row_count == 0)
            draw_text("No replays yet: every hosted game is recorded into replays/.", 512, 300, 18,
                      TEXT_CENTRE_X | TEXT_LITERAL, 0, 0, 0, 1);
        draw_widgets();
        draw_cursor((float)mouse.x, (float)mouse.y, 24, 0, 0, 0, 1);
        show_menu_frame();
        if (widgets[0].selected)
            break;
        for (int i = 0; i < row_count; i++)
            if (widgets[1 + i].selected) {
                if (replay_viewer_open(rows[i].path))
                    replay_viewer_run(0, false);
                // Listing again picks up files that came or went meanwhile. The rows are new after
                // it, so the loop over the old selection ends here.
                list_replays();
                clear_widget_selection();
                break;
            }
    }
    clear_widget_selection();
}
