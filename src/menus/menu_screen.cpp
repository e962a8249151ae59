#include "menus/menu_screen.h"

#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"

MenuScreens menu_screens = {};

namespace {

constexpr uint32_t REPEAT_US = 150000;
constexpr uint32_t MESSAGE_MS = 1000;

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
            HostDelay(1);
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
    HostDelay(MESSAGE_MS);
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
