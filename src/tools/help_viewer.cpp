#include "tools/help_viewer.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "handheld/data_files.h"
#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/text_file.h"

namespace {

constexpr const char* HELP_FILE = "help.txt";  // of the program's data
constexpr int ROWS = 24;
constexpr int COLUMNS = 53;
constexpr size_t MAX_LINES = 4096;
constexpr uint32_t REPEAT_US = 150001;  // an unchanged mask counts again after this long

std::vector<std::string> help_text;
bool help_read = false;
int top_line = 0;

void read_help()
{
    help_read = true;
    help_text.clear();
    const std::string path = find_data_file(HELP_FILE);
    FILE* file = path.empty() ? nullptr : OpenRegularFile(path.c_str(), "r");
    if (!file) {
        help_text.push_back("no help file found !");
        return;
    }
    char line[TEXT_LINE_SIZE];
    while (help_text.size() < MAX_LINES && read_text_line(file, line))
        help_text.push_back(line);
    fclose(file);
}

int line_count()
{
    return int(help_text.size());
}

void draw_page()
{
    show_help_background();
    uint16_t colour = map_rgb(0, 255, 255);
    for (int row = 0; row < ROWS; ++row) {
        int line = top_line + row;
        char text[TEXT_LINE_SIZE + COLUMNS];
        snprintf(text, sizeof text, "%-*s", COLUMNS, line < line_count() ? help_text[size_t(line)].c_str() : "");
        draw_text(0, 10 * row, text, colour);
    }
    flip_screen();
}

}  // namespace

int help_viewer()
{
    if (!help_read)
        read_help();
    uint32_t last_mask = 0, last_time_us = 0;
    bool drawn = false;
    for (;;) {
        if (!drawn)
            draw_page();
        drawn = true;
        ButtonState buttons;
        buttons_wait_press(buttons);
        // A button still held from the last press: a millisecond's sleep
        // until it counts again, not a busy loop of redrawing.
        if (buttons.mask == last_mask && buttons.time_us - last_time_us < REPEAT_US) {
            host_delay(1);
            continue;
        }
        drawn = false;
        last_mask = buttons.mask;
        last_time_us = buttons.time_us;

        if (buttons.mask & BUTTON_SELECT) {
            buttons_wait_release();
            return 1;
        }
        if (buttons.mask & BUTTON_UP) {
            if (top_line > 0)
                --top_line;
        } else if (buttons.mask & BUTTON_DOWN) {
            if (top_line + 1 < line_count())
                ++top_line;
        } else if (buttons.mask == BUTTON_LEFT) {
            top_line = top_line < ROWS + 1 ? 0 : top_line - ROWS;
        } else if (buttons.mask == BUTTON_RIGHT) {
            if (top_line + ROWS + 1 < line_count())
                top_line += ROWS;
        }
    }
}

void help_viewer_reset()
{
    help_text.clear();
    help_read = false;
    top_line = 0;
}
