#include "menus/menu_screen.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"

MenuScreens menu_screens = {};

namespace {

constexpr uint32_t REPEAT_US = 150000;
constexpr uint32_t MESSAGE_MS = 1000;
constexpr int SCREEN_COLUMNS = 52;  // 6-pixel characters, 4 pixels of margin on each side
constexpr int REASON_X = 4;
constexpr int REASON_LINES = 6;
constexpr int LINE_HEIGHT = 10;

// The reason as shown: the file it names without its folders, then the
// text cut into lines at spaces where it can be.
std::vector<std::string> reason_lines(const std::string& reason)
{
    std::string text = reason;
    const size_t colon = text.find(": ");
    const size_t slash = colon == std::string::npos ? std::string::npos : text.rfind('/', colon);
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    std::vector<std::string> lines;
    while (!text.empty() && int(lines.size()) < REASON_LINES) {
        size_t cut = text.size();
        if (int(cut) > SCREEN_COLUMNS) {
            cut = text.rfind(' ', SCREEN_COLUMNS);
            if (cut == std::string::npos || cut == 0)
                cut = SCREEN_COLUMNS;
        }
        lines.push_back(text.substr(0, cut));
        text.erase(0, cut);
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
    }
    return lines;
}

}  // namespace

uint16_t menu_colour(MenuColour c) { return map_rgb(c.r, c.g, c.b); }

uint32_t menu_next_press(MenuRepeat& repeat, void (*draw)())
{
    draw();
    flip_screen();
    for (;;) {
        ButtonState buttons;
        buttons_wait_press(buttons);
        // A button still held from the last press: a millisecond's sleep
        // until it counts again, not a busy loop of redrawing.
        if (buttons.mask == repeat.mask && buttons.time_us - repeat.time_us <= REPEAT_US) {
            host_delay(1);
            continue;
        }
        repeat.mask = buttons.mask;
        repeat.time_us = buttons.time_us;
        return buttons.mask;
    }
}

void menu_message(void (*draw)(), int x, int y, const char* text, MenuColour colour)
{
    draw();
    draw_text(x, y, text, menu_colour(colour));
    flip_screen();
    host_delay(MESSAGE_MS);
}

void menu_message_why(void (*draw)(), int x, int y, const char* text, const std::string& reason, MenuColour colour)
{
    if (reason.empty()) {
        menu_message(draw, x, y, text, colour);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason.c_str());
    draw();
    draw_text(x, y, text, menu_colour(colour));
    const std::vector<std::string> lines = reason_lines(reason);
    const int top = y + LINE_HEIGHT + 2;
    fill_rect(0, top - 1, 320, LINE_HEIGHT * int(lines.size()) + 2, 0);
    for (size_t i = 0; i < lines.size(); ++i)
        draw_text(REASON_X, top + LINE_HEIGHT * int(i), lines[i].c_str(), menu_colour(colour));
    flip_screen();
    host_delay(MESSAGE_MS);
}

void menu_leave()
{
    buttons_wait_release();
    for (int i = 0; i < 2; ++i) {
        clear_screen(0);
        flip_screen();
    }
}

bool menu_quit_buttons(uint32_t mask)
{
    constexpr uint32_t quit = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;
    return (mask & quit) == quit;
}
