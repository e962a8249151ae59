#include "menus/keyboard_menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "games/games.h"
#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "keyboard/onscreen_keyboard.h"
#include "mapping/input.h"
#include "mapping/keymap.h"
#include "menus/menu_screen.h"
#include "menus/menu_table.h"

namespace {

constexpr int LINE_X = 10;
constexpr int VALUE_X = 80;
constexpr int FIRST_Y = 5;
constexpr int LINE_STEP = 10;
constexpr int MESSAGE_X = 180, MESSAGE_Y = 80;
constexpr uint32_t REPEAT_US = 150001;  // an unchanged mask counts again after this long
constexpr MenuColour MAPPING_LINE = {0, 255, 0};
// The keyboard over the menu sits at (160, 40).
constexpr int KEYBOARD_DX = -10, KEYBOARD_DY = -50;
// The lowest and highest entry: "R MAPPING" and the last command.
constexpr int ENTRY_LOW = MAPPING_HOLD_R, ENTRY_HIGH = KEYMAP_CODE_COUNT - 1;

enum Line {
    LINE_SKIN,
    LINE_MAPPING,
    LINE_FIRST_BUTTON,
    LINE_LAST_BUTTON = LINE_FIRST_BUTTON + 13,
    LINE_LOAD,
    LINE_SAVE,
    LINE_HOTKEYS,
    LINE_RESET,
    LINE_BACK,
    LINE_COUNT,
};

// The button (ButtonBit order) each button line edits.
constexpr int line_buttons[] = {0, 2, 3, 1, 6, 7, 4, 5, 10, 11, 12, 14, 15, 13};
static_assert(sizeof line_buttons / sizeof line_buttons[0] == LINE_LAST_BUTTON - LINE_FIRST_BUTTON + 1,
              "one line per button of the menu");

constexpr const char* layer_names[MAPPING_LAYER_COUNT] = {"standard", "left", "right"};

struct KeyboardMenu {
    int selected = LINE_LOAD;
    int layer = LAYER_STANDARD;
    ButtonMapping edit{};
    bool keyboard_shown = false;
    uint32_t last_mask = 0;
    uint32_t last_time_us = 0;
};

KeyboardMenu menu;

bool is_button_line(int line)
{
    return line >= LINE_FIRST_BUTTON && line <= LINE_LAST_BUTTON;
}

int& entry_of(int line)
{
    return menu.edit.layer[menu.layer][line_buttons[line - LINE_FIRST_BUTTON]];
}

// How an entry reads in the menu.
std::string entry_name(int entry)
{
    switch (entry) {
    case MAPPING_UNASSIGNED: return "UNASSIGNED";
    case MAPPING_HOLD_L: return "L MAPPING";
    case MAPPING_HOLD_R: return "R MAPPING";
    default: break;
    }
    if (entry >= 0 && entry < KEYMAP_CODE_COUNT)
        return key_map_info[entry].name;
    char text[16];
    std::snprintf(text, sizeof text, "KEY %d", entry);
    return text;
}

// The skin's name up to its "/".
std::string skin_text()
{
    std::string name = osk_skin_name();
    const size_t slash = name.find('/');
    return slash == std::string::npos ? name : name.substr(0, slash);
}

// Cut to 31 characters, as the menu always showed them.
void skin_value(int, char* out, size_t size) { std::snprintf(out, size, "%.31s", skin_text().c_str()); }
void layer_value(int, char* out, size_t size) { std::snprintf(out, size, "%-20s", layer_names[menu.layer]); }
void entry_value(int line, char* out, size_t size)
{
    std::snprintf(out, size, "%-12.31s", entry_name(entry_of(line)).c_str());
}

extern const MenuTable keyboard_table;

uint16_t line_colour(int line)
{
    return menu_colour(line == menu.selected ? MENU_HIGHLIGHT : line == LINE_MAPPING ? MAPPING_LINE : MENU_LINE);
}

void draw()
{
    show_help_background();
    draw_menu_lines(keyboard_table, LINE_X, VALUE_X, line_colour);
    if (menu.keyboard_shown) {
        osk_place(KEYBOARD_DX, KEYBOARD_DY);
        osk_render(shell_settings.keyboard_see_through != 0);
    }
}

void message(const char* text, MenuColour colour)
{
    menu_message(draw, MESSAGE_X, MESSAGE_Y, text, colour);
}

// A layer button stays a layer button in every layer.
void keep_layer_buttons()
{
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        const int standard = menu.edit.layer[LAYER_STANDARD][b];
        if (standard == MAPPING_HOLD_L || standard == MAPPING_HOLD_R)
            menu.edit.layer[LAYER_L][b] = menu.edit.layer[LAYER_R][b] = standard;
    }
}

void show_layer(int layer)
{
    keep_layer_buttons();
    menu.layer = layer;
}

void reload_edit() { menu.edit = button_mapping; }

void apply_edit()
{
    keep_layer_buttons();
    button_mapping = menu.edit;
    mapping_layer_l_on = mapping_layer_r_on = false;
}

// The next mask that counts: a change, or the same buttons held 150 ms
// later. No button held is no reason to look again.
ButtonState next_event()
{
    ButtonState buttons;
    for (;;) {
        buttons_read_together(buttons);
        if (buttons.mask != menu.last_mask ||
            (buttons.mask && buttons.time_us - menu.last_time_us >= REPEAT_US))
            break;
        buttons_pause(buttons);
    }
    menu.last_mask = buttons.mask;
    menu.last_time_us = buttons.time_us;
    return buttons;
}

void load_file()
{
    if (!menu_screens.file_requester)
        return;
    const int result = menu_screens.file_requester(FILE_KEYMAP);
    if (result > 0)
        message("File loaded !", MENU_NOTICE);
    else if (result < 0)
        message("Can't load file !", MENU_WARNING);
    reload_edit();
    menu.layer = LAYER_STANDARD;
}

// The lines' actions; true when the menu is left.

bool step_skin(int direction)
{
    if (!osk_choose_skin(osk_skin_index() + direction))
        message("Can't load skin !", MENU_WARNING);
    return false;
}

bool step_layer(int direction)
{
    show_layer((menu.layer + direction + MAPPING_LAYER_COUNT) % MAPPING_LAYER_COUNT);
    return false;
}

// Every entry from "R MAPPING" to the last command, round.
bool step_entry(int direction)
{
    int& entry = entry_of(menu.selected);
    entry += direction;
    if (entry > ENTRY_HIGH)
        entry = ENTRY_LOW;
    else if (entry < ENTRY_LOW)
        entry = ENTRY_HIGH;
    return false;
}

bool nothing(int) { return false; }

bool load_line(int)
{
    load_file();
    return false;
}

bool save_line(int)
{
    apply_edit();
    if (keymap_save() == 0)
        message("File saved !", MENU_NOTICE);
    else
        message("Can't save file !", MENU_WARNING);
    return false;
}

bool hotkeys_line(int)
{
    message("Set Hotkeys !", MENU_WARNING);
    restore_default_hotkeys();
    reload_edit();
    return false;
}

bool reset_line(int)
{
    message("Reset Keyboard !", MENU_WARNING);
    keymap_reset();
    reload_edit();
    return false;
}

bool apply_and_leave(int)
{
    apply_edit();
    return true;
}

constexpr int button_y(int line) { return FIRST_Y + LINE_STEP * line; }
// The action lines sit a line lower, under a gap.
constexpr int action_y(int line) { return FIRST_Y + LINE_STEP * (line + 1); }

// A and B on the skin and mapping lines step back, as LEFT does; on a
// button line they do nothing (the keyboard, START, types an entry).
const MenuItem keyboard_items[LINE_COUNT] = {
    {"Skin     :", button_y(LINE_SKIN), skin_value, nullptr, step_skin, nullptr},
    {"Mapping  :", button_y(LINE_MAPPING), layer_value, nullptr, step_layer, nullptr},
    {"Up       :", button_y(2), entry_value, nothing, step_entry, nullptr},
    {"Down     :", button_y(3), entry_value, nothing, step_entry, nullptr},
    {"Left     :", button_y(4), entry_value, nothing, step_entry, nullptr},
    {"Right    :", button_y(5), entry_value, nothing, step_entry, nullptr},
    {"B        :", button_y(6), entry_value, nothing, step_entry, nullptr},
    {"Y        :", button_y(7), entry_value, nothing, step_entry, nullptr},
    {"X        :", button_y(8), entry_value, nothing, step_entry, nullptr},
    {"A        :", button_y(9), entry_value, nothing, step_entry, nullptr},
    {"LTrigger :", button_y(10), entry_value, nothing, step_entry, nullptr},
    {"RTrigger :", button_y(11), entry_value, nothing, step_entry, nullptr},
    {"JoyUp    :", button_y(12), entry_value, nothing, step_entry, nullptr},
    {"JoyDown  :", button_y(13), entry_value, nothing, step_entry, nullptr},
    {"JoyLeft  :", button_y(14), entry_value, nothing, step_entry, nullptr},
    {"JoyRight :", button_y(15), entry_value, nothing, step_entry, nullptr},
    {"Load Keyboard", action_y(LINE_LOAD), nullptr, load_line, nothing, nullptr},
    {"Save Keyboard", action_y(LINE_SAVE), nullptr, save_line, nothing, nullptr},
    {"Set Hotkeys", action_y(LINE_HOTKEYS), nullptr, hotkeys_line, nothing, nullptr},
    {"Reset Keyboard", action_y(LINE_RESET), nullptr, reset_line, nothing, nullptr},
    {"Back to Menu", action_y(LINE_BACK), nullptr, apply_and_leave, nothing, nullptr},
};

// Its own loop drives the table: the on-screen keyboard over it sees every
// change of the buttons, their releases too.
MenuRepeat unused_repeat;
const MenuTable keyboard_table = {keyboard_items, LINE_COUNT, menu.selected, unused_repeat, draw, nullptr};

void typed_on_keyboard(const ButtonState& buttons)
{
    const int c = osk_read_input(buttons);
    if (c == OSK_SELECT || c == OSK_START) {
        menu.keyboard_shown = false;
        buttons_wait_release();
        menu.last_mask = 0;
        return;
    }
    if (c <= OSK_START)
        return;
    const KeyMapCode code = ti_key_from_char(c);
    if (code >= 0 && is_button_line(menu.selected))
        entry_of(menu.selected) = code;
}

}  // namespace

int keyboard_menu()
{
    reload_edit();
    menu.keyboard_shown = false;
    buttons_wait_release();
    menu.last_mask = 0;
    for (;;) {
        draw();
        flip_screen();
        const ButtonState buttons = next_event();
        const uint32_t m = buttons.mask;
        if (menu.keyboard_shown) {
            typed_on_keyboard(buttons);
            continue;
        }
        if (m == 0)
            continue;
        if (m & BUTTON_START) {
            if (!is_button_line(menu.selected))
                menu.selected = LINE_FIRST_BUTTON;
            menu.keyboard_shown = true;
            // START is still held: it closes the keyboard only once let go.
            osk_ignore_held(buttons);
        } else if (m & BUTTON_SELECT) {
            apply_edit();
            break;
        } else if (m & BUTTON_Y) {
            break;
        } else if (m & BUTTON_UP) {
            menu.selected = menu.selected == 0 ? LINE_COUNT - 1 : menu.selected - 1;
        } else if (m & BUTTON_DOWN) {
            menu.selected = menu.selected == LINE_COUNT - 1 ? 0 : menu.selected + 1;
        } else if (m & BUTTON_LTRIGGER) {
            // standard, right, left
            show_layer((menu.layer + MAPPING_LAYER_COUNT - 1) % MAPPING_LAYER_COUNT);
        } else if (m & BUTTON_RTRIGGER) {
            // standard, left, right
            show_layer((menu.layer + 1) % MAPPING_LAYER_COUNT);
        } else if (bool left = false; menu_item_press(keyboard_items[menu.selected], m, &left) && left) {
            break;
        }
    }
    menu_leave();
    return 1;
}

void keyboard_menu_reset()
{
    menu = KeyboardMenu();
}
