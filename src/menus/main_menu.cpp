#include "menus/main_menu.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "games/games.h"
#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "host/console_interface.h"
#include "mapping/slots.h"
#include "menus/cheat_menu.h"
#include "menus/disks_menu.h"
#include "menus/menu_screen.h"
#include "menus/menu_table.h"
#include "menus/settings_menu.h"
#include "tools/help_viewer.h"
#include "tools/text_editor.h"

int selected_item = ITEM_LOAD_CARTRIDGE;

namespace {

constexpr int LINE_X = 10;
constexpr int MARKER_X = 2;  // the highlighted line's marker, left of its text
constexpr int VALUE_X = 120;
constexpr int SLOT_LIST_X = 100;
constexpr int SLOT_LIST_Y = 45;
constexpr int THUMBNAIL_X = 170;
constexpr int THUMBNAIL_Y = 125;
constexpr int GAME_RIGHT_X = 300;
constexpr int GAME_Y = 5;
constexpr size_t GAME_TEXT_SIZE = 30;  // "Game: %s" in at most 29 characters
constexpr int MESSAGE_X = 120;
constexpr int MESSAGE_Y = 110;

constexpr uint32_t RESET_MESSAGE_MS = 1000;

// The menu's own line colours; the others are the sub-menus' (menu_screen.h).
constexpr MenuColour HELP_LINE = {0, 255, 0};
constexpr MenuColour EXIT_LINE = {255, 0, 0};

MenuRepeat repeat;
int volume_at_entry;

// A volume changed in the menu is kept for the next start, once the menu is
// left (not on every step).
void keep_volume()
{
    if (shell_settings.volume == volume_at_entry)
        return;
    ShellSettings before = shell_settings;
    before.volume = volume_at_entry;
    volume_at_entry = shell_settings.volume;
    if (keep_setting_changes(before) != 0)
        std::fprintf(stderr, "%s: cannot write the default settings\n", program_invocation_short_name);
}

const char* comment_label() { return comment_file_exists ? "View comment" : "New comment"; }

void number_value(int item, char* out, size_t size)
{
    snprintf(out, size, "%-4d", item == ITEM_VOLUME ? device_volume() : shell_settings.screenshot_number);
}

MenuColour line_colour_of(int item)
{
    if (item == selected_item)
        return MENU_HIGHLIGHT;
    if (item == ITEM_HELP)
        return HELP_LINE;
    if (item == ITEM_EXIT)
        return EXIT_LINE;
    return MENU_LINE;
}

extern const MenuTable main_table;

void draw_menu()
{
    show_menu_background();
    draw_menu_lines(main_table, LINE_X, VALUE_X, [](int item) { return menu_colour(line_colour_of(item)); }, MARKER_X);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        char text[40];
        const char* state = !save_slots[slot].used ? "- empty" : save_slots[slot].damaged ? "- damaged" : "- used";
        snprintf(text, sizeof text, "Slot %d %-25s", slot, state);
        draw_text(SLOT_LIST_X, SLOT_LIST_Y + 10 * slot, text,
                  menu_colour(slot == selected_slot ? MENU_SELECTED : MENU_LINE));
    }
    int shown = selected_slot >= 0 && selected_slot < SLOT_COUNT ? selected_slot : 0;
    blit_at(THUMBNAIL_X, THUMBNAIL_Y,
            save_slots[shown].has_thumbnail ? slot_thumbnails[shown] : no_thumbnail_image);
    char game[GAME_TEXT_SIZE];
    int length = snprintf(game, sizeof game, "Game: %s", shell_settings.game_name);
    if (length < 0)
        length = 0;
    if (size_t(length) >= sizeof game)
        length = int(sizeof game - 1);
    draw_text(GAME_RIGHT_X - 6 * length, GAME_Y, game, 0xFFFF);
}

// The whole menu with a message over it, shown for a second; a reason, when
// given, on the lines under it.
void show_message(const char* text, MenuColour colour, const std::string& reason = "")
{
    menu_message_why(draw_menu, MESSAGE_X, MESSAGE_Y, text, reason, colour);
}

void reset_console()
{
    draw_menu();
    draw_text(MESSAGE_X, MESSAGE_Y, "Reset TI99 !", menu_colour(MENU_WARNING));
    flip_screen();
    Console().Reset();
    host_delay(RESET_MESSAGE_MS);
}

// B ends the program; any other button goes back to the menu.
void confirm_exit()
{
    draw_menu();
    draw_text(MESSAGE_X, MESSAGE_Y, "press B to confirm !", menu_colour(MENU_WARNING));
    flip_screen();
    buttons_wait_release();
    ButtonState buttons;
    buttons_wait_press(buttons);
    if (buttons.mask & BUTTON_B) {
        keep_volume();
        // The battery file now, so that its failure can be shown.
        if (!Console().SaveBatteryAtExit())
            show_message("Can't save battery file !", MENU_WARNING);
        clear_both_buffers();
        quit_program(0);
    }
    buttons_wait_release();
}

// A screen opened from the menu; back in the menu, the next press counts at
// once.
template <typename Screen>
void open_screen(Screen screen_function)
{
    if (screen_function)
        screen_function();
    repeat.forget();
}

// The lines' actions; true when the menu is to be left.

bool take_screenshot(int)
{
    // The frame presenter takes it when it has shown ten frames.
    shell_settings.screenshot_countdown = 10;
    return true;
}

bool keep_device_volume(int)
{
    shell_settings.volume = device_volume();
    return false;
}

bool step_volume(int direction)
{
    if (direction > 0)
        device_volume_up();
    else
        device_volume_down();
    return keep_device_volume(direction);
}

bool step_slot(int direction)
{
    selected_slot = (selected_slot + direction + SLOT_COUNT) % SLOT_COUNT;
    return false;
}

bool load_slot(int)
{
    if (!slot_is_used(selected_slot)) {
        show_message("Slot is empty !", MENU_NOTICE);
    } else if (std::string why; slot_load(selected_slot, &why) == 0) {
        show_message("File loaded !", MENU_NOTICE);
        if (*Console().MemoryImageNote())
            show_message("Disk missing !", MENU_WARNING);
        return true;
    } else {
        show_message("Can't load file !", MENU_WARNING, why);
    }
    return false;
}

bool save_slot(int)
{
    if (slot_save(selected_slot) == 0)
        show_message("File saved !", MENU_NOTICE);
    else
        show_message("Can't save file !", MENU_WARNING);
    return false;
}

bool delete_slot(int)
{
    if (!slot_is_used(selected_slot))
        show_message("Slot is empty !", MENU_NOTICE);
    else if (slot_delete(selected_slot) == 0)
        show_message("File deleted !", MENU_NOTICE);
    else
        show_message("Can't delete file !", MENU_WARNING);
    return false;
}

bool load_cartridge(int)
{
    if (!menu_screens.file_requester)
        return false;
    int result = menu_screens.file_requester(FILE_CARTRIDGE);
    repeat.forget();
    if (result > 0) {
        show_message("File loaded !", MENU_NOTICE);
        if (Console().GameBatteryUnreadable())
            show_message("Battery file unreadable !", MENU_WARNING);
        return true;
    }
    if (result < 0)
        show_message("Can't load file !", MENU_WARNING, game_load_problem());
    return false;
}

bool reset_and_leave(int)
{
    reset_console();
    return true;
}

bool leave(int) { return true; }

// A line that opens a screen and comes back to the menu.
template <auto Screen>
bool open(int)
{
    open_screen(Screen);
    return false;
}

bool open_keyboard_menu(int)
{
    open_screen(menu_screens.keyboard_menu);
    return false;
}

const MenuItem main_items[MAIN_MENU_ITEMS] = {
    {"Save Screenshot :", 15, number_value, take_screenshot, nullptr, nullptr},
    {"Volume          :", 25, number_value, keep_device_volume, step_volume, nullptr},
    {"Load Slot", 45, nullptr, load_slot, step_slot, nullptr},
    {"Save Slot", 55, nullptr, save_slot, step_slot, nullptr},
    {"Delete Slot", 65, nullptr, delete_slot, step_slot, nullptr},
    {"Help", 85, nullptr, open<help_viewer>, nullptr, nullptr},
    {"Load Cartridge", 105, nullptr, load_cartridge, nullptr, nullptr},
    {nullptr, 125, nullptr, open<edit_comments>, nullptr, comment_label},
    {"Cheats", 135, nullptr, open<cheat_menu>, nullptr, nullptr},
    {"Keyboard", 145, nullptr, open_keyboard_menu, nullptr, nullptr},
    {"Joystick", 155, nullptr, open<joystick_menu>, nullptr, nullptr},
    {"Settings", 165, nullptr, open<settings_menu>, nullptr, nullptr},
    {"Reset TI99", 185, nullptr, reset_and_leave, nullptr, nullptr},
    {"Back to TI99", 195, nullptr, leave, nullptr, nullptr},
    {"Disks", 215, nullptr, open<disks_menu>, nullptr, nullptr},
    {"Exit", 225, nullptr, open<confirm_exit>, nullptr, nullptr},
};

// LTRIGGER opens the settings, RTRIGGER resets and leaves, SELECT and Y
// leave (UP and DOWN held with them move first).
MenuKeys main_keys(uint32_t mask)
{
    if (mask & BUTTON_LTRIGGER) {
        open_screen(settings_menu);
        return MenuKeys::Stay;
    }
    if (mask & BUTTON_RTRIGGER) {
        reset_console();
        return MenuKeys::Leave;
    }
    if ((mask & (BUTTON_SELECT | BUTTON_Y)) && !(mask & (BUTTON_UP | BUTTON_DOWN)))
        return MenuKeys::Leave;
    return MenuKeys::Pass;
}

const MenuTable main_table = {main_items, MAIN_MENU_ITEMS, selected_item, repeat, draw_menu, main_keys};

void set_audio_paused(bool paused)
{
    if (shell_settings.sound_on)
        SDL_PauseAudio(paused ? 1 : 0);
}

}  // namespace

int main_menu()
{
    set_audio_paused(true);
    shell_settings.menu_active = true;
    volume_at_entry = shell_settings.volume;
    buttons_wait_release();

    run_menu_table(main_table);

    keep_volume();
    menu_leave();
    clear_emu_surface(0);
    set_audio_paused(false);
    shell_settings.menu_active = false;
    return 1;
}

void main_menu_reset()
{
    selected_item = ITEM_LOAD_CARTRIDGE;
    repeat = MenuRepeat{};
}
