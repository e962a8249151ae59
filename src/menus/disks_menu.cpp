#include "menus/disks_menu.h"

#include <cstdio>
#include <string>

#include "games/game_disks.h"
#include "handheld/device.h"
#include "handheld/screen.h"
#include "menus/menu_screen.h"
#include "menus/menu_table.h"

namespace {

constexpr int LINE_X = 10;
constexpr int VALUE_X = 70;
constexpr int LINE_STEP = 10;
constexpr int MESSAGE_X = 120, MESSAGE_Y = 110;

enum Line { LINE_DSK1, LINE_DSK2, LINE_DSK3, LINE_NEW, LINE_BACK, LINE_COUNT };
// In the groups of the menu background, between its rules.
constexpr int HINT_Y = 15;
constexpr int new_sizes[] = {360, 1440};

struct DisksMenu {
    int selected = LINE_DSK1;
    int size = 0;  // index into new_sizes
    MenuRepeat repeat;
};

DisksMenu menu;

extern const MenuTable disks_table;

void draw()
{
    show_menu_background();
    draw_menu_lines(disks_table, LINE_X, VALUE_X, [](int line) {
        return menu_colour(line == menu.selected ? MENU_HIGHLIGHT : MENU_LINE);
    });
    // The new disk's size, further right than the drives' images.
    char size[48];
    snprintf(size, sizeof size, "%d sectors, in DSK%d", new_sizes[menu.size], disk_drive_chosen);
    draw_text(VALUE_X + 20, 85, size, menu_colour(menu.selected == LINE_NEW ? MENU_HIGHLIGHT : MENU_LINE));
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

void drive_value(int line, char* out, size_t size) { snprintf(out, size, "%.38s", disk_label(line + 1).c_str()); }

bool choose_disk(int)
{
    choose(menu.selected + 1);
    return false;
}

bool make_disk(int)
{
    std::string made;
    if (new_game_disk(new_sizes[menu.size], &made) == 0)
        show_message("Disk made !", MENU_NOTICE);
    else
        show_message("Can't save file !", MENU_WARNING);
    return false;
}

bool other_size(int)
{
    menu.size = 1 - menu.size;
    return false;
}

bool nothing(int) { return false; }
bool leave(int) { return true; }

const MenuItem disks_items[LINE_COUNT] = {
    {"DSK1 :", 45, drive_value, choose_disk, nothing, nullptr},
    {"DSK2 :", 55, drive_value, choose_disk, nothing, nullptr},
    {"DSK3 :", 65, drive_value, choose_disk, nothing, nullptr},
    {"New disk :", 85, nullptr, make_disk, other_size, nullptr},
    {"Back to Menu", 105, nullptr, leave, nothing, nullptr},
};

// SELECT and Y leave; X ejects the highlighted drive's disk; A or B held
// with other buttons acts as A alone (UP and DOWN move first).
MenuKeys disks_keys(uint32_t mask)
{
    if (mask & (BUTTON_SELECT | BUTTON_Y))
        return MenuKeys::Leave;
    if (mask & (BUTTON_UP | BUTTON_DOWN))
        return MenuKeys::Pass;
    if (menu.selected == LINE_NEW && (mask == BUTTON_LEFT || mask == BUTTON_RIGHT))
        return MenuKeys::Pass;
    if (mask & BUTTON_X) {
        if (menu.selected <= LINE_DSK3) {
            eject_game_disk(menu.selected + 1);
            show_message("Disk ejected !", MENU_NOTICE);
        }
        return MenuKeys::Stay;
    }
    if ((mask & (BUTTON_A | BUTTON_B)) && mask != BUTTON_A && mask != BUTTON_B)
        return disks_items[menu.selected].activate(1) ? MenuKeys::Leave : MenuKeys::Stay;
    return MenuKeys::Pass;
}

const MenuTable disks_table = {disks_items, LINE_COUNT, menu.selected, menu.repeat, draw, disks_keys};

}  // namespace

int disks_menu()
{
    buttons_wait_release();
    menu.repeat.forget();
    run_menu_table(disks_table);
    buttons_wait_release();
    return 1;
}

void disks_menu_reset()
{
    menu = DisksMenu{};
}
