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
#include "menus/menu_screen.h"
#include "menus/settings_menu.h"
#include "tools/help_viewer.h"
#include "tools/text_editor.h"

int selected_item = ITEM_LOAD_CARTRIDGE;

namespace {

struct MenuLine {
    const char* text;  // null for the comment line, whose text depends on the game
    int y;
};

constexpr MenuLine menu_lines[MAIN_MENU_ITEMS] = {
    {"Save Screenshot :", 15},
    {"Volume          :", 25},
    {"Load Slot", 45},
    {"Save Slot", 55},
    {"Delete Slot", 65},
    {"Help", 85},
    {"Load Cartridge", 105},
    {nullptr, 125},
    {"Cheats", 135},
    {"Keyboard", 145},
    {"Joystick", 155},
    {"Settings", 165},
    {"Reset TI99", 185},
    {"Back to TI99", 195},
    {"Exit", 215},
};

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

const char* line_text(int item)
{
    if (item == ITEM_COMMENTS)
        return comment_file_exists ? "View comment" : "New comment";
    return menu_lines[item].text;
}

MenuColour line_colour(int item)
{
    if (item == selected_item)
        return MENU_HIGHLIGHT;
    if (item == ITEM_HELP)
        return HELP_LINE;
    if (item == ITEM_EXIT)
        return EXIT_LINE;
    return MENU_LINE;
}

void draw_menu()
{
    show_menu_background();
    for (int item = 0; item < MAIN_MENU_ITEMS; ++item) {
        uint16_t c = menu_colour(line_colour(item));
        draw_text(LINE_X, menu_lines[item].y, line_text(item), c);
        if (item == selected_item)
            draw_text(MARKER_X, menu_lines[item].y, ">", c);
        if (item == ITEM_SAVE_SCREENSHOT || item == ITEM_VOLUME) {
            char value[16];
            snprintf(value, sizeof value, "%-4d",
                     item == ITEM_VOLUME ? device_volume() : shell_settings.screenshot_number);
            draw_text(VALUE_X, menu_lines[item].y, value, c);
        }
    }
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

void step_slot(int step)
{
    selected_slot = (selected_slot + step + SLOT_COUNT) % SLOT_COUNT;
}

enum class Action { none, increase, decrease, activate };

Action action_of(uint32_t mask)
{
    if (mask == BUTTON_RIGHT)
        return Action::increase;
    if (mask == BUTTON_LEFT)
        return Action::decrease;
    if (mask == BUTTON_A || mask == BUTTON_B)
        return Action::activate;
    return Action::none;
}

// Acts on the highlighted line; true when the menu is to be left.
bool act(Action action)
{
    int slot_step = action == Action::increase ? 1 : action == Action::decrease ? -1 : 0;
    switch (selected_item) {
    case ITEM_SAVE_SCREENSHOT:
        // The frame presenter takes it when it has shown ten frames.
        shell_settings.screenshot_countdown = 10;
        return true;
    case ITEM_VOLUME:
        if (action == Action::increase)
            device_volume_up();
        else if (action == Action::decrease)
            device_volume_down();
        shell_settings.volume = device_volume();
        return false;
    case ITEM_LOAD_SLOT:
        if (slot_step) {
            step_slot(slot_step);
        } else if (!slot_is_used(selected_slot)) {
            show_message("Slot is empty !", MENU_NOTICE);
        } else if (std::string why; slot_load(selected_slot, &why) == 0) {
            show_message("File loaded !", MENU_NOTICE);
            return true;
        } else {
            show_message("Can't load file !", MENU_WARNING, why);
        }
        return false;
    case ITEM_SAVE_SLOT:
        if (slot_step)
            step_slot(slot_step);
        else if (slot_save(selected_slot) == 0)
            show_message("File saved !", MENU_NOTICE);
        else
            show_message("Can't save file !", MENU_WARNING);
        return false;
    case ITEM_DELETE_SLOT:
        if (slot_step)
            step_slot(slot_step);
        else if (!slot_is_used(selected_slot))
            show_message("Slot is empty !", MENU_NOTICE);
        else if (slot_delete(selected_slot) == 0)
            show_message("File deleted !", MENU_NOTICE);
        else
            show_message("Can't delete file !", MENU_WARNING);
        return false;
    case ITEM_HELP:
        open_screen(help_viewer);
        return false;
    case ITEM_LOAD_CARTRIDGE: {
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
    case ITEM_COMMENTS:
        open_screen(edit_comments);
        return false;
    case ITEM_CHEATS:
        open_screen(cheat_menu);
        return false;
    case ITEM_KEYBOARD:
        open_screen(menu_screens.keyboard_menu);
        return false;
    case ITEM_JOYSTICK:
        open_screen(joystick_menu);
        return false;
    case ITEM_SETTINGS:
        open_screen(settings_menu);
        return false;
    case ITEM_RESET:
        reset_console();
        return true;
    case ITEM_BACK:
        return true;
    case ITEM_EXIT:
        open_screen(confirm_exit);
        return false;
    default:
        return false;
    }
}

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

    for (;;) {
        uint32_t mask = menu_next_press(repeat, draw_menu);
        if (mask & BUTTON_LTRIGGER) {
            open_screen(settings_menu);
            continue;
        }
        if (mask & BUTTON_RTRIGGER) {
            reset_console();
            break;
        }
        Action action = action_of(mask);
        if (action != Action::none) {
            if (act(action))
                break;
            continue;
        }
        if (mask & BUTTON_UP)
            selected_item = selected_item == 0 ? MAIN_MENU_ITEMS - 1 : selected_item - 1;
        else if (mask & BUTTON_DOWN)
            selected_item = selected_item == MAIN_MENU_ITEMS - 1 ? 0 : selected_item + 1;
        else if (mask & (BUTTON_SELECT | BUTTON_Y))
            break;
    }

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
