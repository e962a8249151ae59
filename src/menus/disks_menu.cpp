#include "menus/disks_menu.h"

#include <cstdio>
#include <string>

#include "games/game_disks.h"
#include "handheld/device.h"
#include "handheld/screen.h"
#include "menus/menu_screen.h"

namespace {

constexpr int LINE_X = 10;
constexpr int VALUE_X = 70;
constexpr int LINE_STEP = 10;
constexpr int MESSAGE_X = 120, MESSAGE_Y = 110;

enum Line { LINE_DSK1, LINE_DSK2, LINE_DSK3, LINE_NEW, LINE_BACK, LINE_COUNT };
// In the groups of the menu background, between its rules.
constexpr int line_y[LINE_COUNT] = {45, 55, 65, 85, 105};
constexpr int HINT_Y = 15;
constexpr const char* line_text[LINE_COUNT] = {"DSK1 :", "DSK2 :", "DSK3 :", "New disk :", "Back to Menu"};
constexpr int new_sizes[] = {360, 1440};

struct DisksMenu {
    int selected = LINE_DSK1;
    int size = 0;  // index into new_sizes
    MenuRepeat repeat;
};

DisksMenu menu;

void draw()
{
    show_menu_background();
    for (int line = 0; line < LINE_COUNT; ++line) {
        uint16_t c = menu_colour(line == menu.selected ? MENU_HIGHLIGHT : MENU_LINE);
        draw_text(LINE_X, line_y[line], line_text[line], c);
        char value[48] = "";
        if (line <= LINE_DSK3)
            snprintf(value, sizeof value, "%.38s", disk_label(line + 1).c_str());
        else if (line == LINE_NEW)
            snprintf(value, sizeof value, "%d sectors, in DSK%d", new_sizes[menu.size], disk_drive_chosen);
        draw_text(line == LINE_NEW ? VALUE_X + 20 : VALUE_X, line_y[line], value, c);
    }
    draw_text(LINE_X, HINT_Y, "A: choose a disk   X: eject", menu_colour(MENU_LINE));
    draw_text(LINE_X, HINT_Y + LINE_STEP, "New disk: LEFT/RIGHT its size, A", menu_colour(MENU_LINE));
}

void show_message(const char* text, MenuColour colour)
{
    menu_message(draw, MESSAGE_X, MESSAGE_Y, text, colour);
}

void choose(int drive)
{
    disk_drive_chosen = drive;
    if (!menu_screens.file_requester)
        return;
    int result = menu_screens.file_requester(FILE_DISK);
    menu.repeat.forget();
    if (result > 0)
        show_message("Disk inserted !", MENU_NOTICE);
    else if (result < 0)
        show_message("Can't load file !", MENU_WARNING);
}

}  // namespace

int disks_menu()
{
    buttons_wait_release();
    menu.repeat.forget();
    for (;;) {
        uint32_t mask = menu_next_press(menu.repeat, draw);
        if (mask & (BUTTON_SELECT | BUTTON_Y))
            break;
        if (mask & BUTTON_UP) {
            menu.selected = (menu.selected + LINE_COUNT - 1) % LINE_COUNT;
        } else if (mask & BUTTON_DOWN) {
            menu.selected = (menu.selected + 1) % LINE_COUNT;
        } else if (menu.selected == LINE_NEW && (mask == BUTTON_LEFT || mask == BUTTON_RIGHT)) {
            menu.size = 1 - menu.size;
        } else if (mask & BUTTON_X) {
            if (menu.selected <= LINE_DSK3) {
                eject_game_disk(menu.selected + 1);
                show_message("Disk ejected !", MENU_NOTICE);
            }
        } else if (mask & (BUTTON_A | BUTTON_B)) {
            if (menu.selected <= LINE_DSK3) {
                choose(menu.selected + 1);
            } else if (menu.selected == LINE_NEW) {
                std::string made;
                if (new_game_disk(new_sizes[menu.size], &made) == 0)
                    show_message("Disk made !", MENU_NOTICE);
                else
                    show_message("Can't save file !", MENU_WARNING);
            } else {
                break;
            }
        }
    }
    buttons_wait_release();
    return 1;
}

void disks_menu_reset()
{
    menu = DisksMenu{};
}
