#include "menus/settings_menu.h"

#include <cstdio>

#include "games/games.h"
#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "mapping/input.h"
#include "menus/menu_screen.h"

namespace {

constexpr int LINE_X = 10;
constexpr int VALUE_X = 140;

// What a line does with the exact masks RIGHT (+1), LEFT, A and B (-1).
enum class Kind { Toggle, Wrap, Stop, Action };

struct SettingsLine {
    const char* text;
    int y;
    Kind kind;
    int ShellSettings::*field;  // the value edited, or null for an action line
    int low, high, step;
};

constexpr SettingsLine settings_lines[] = {
    {"Sound enable       :", 5, Kind::Toggle, &ShellSettings::sound_on, 0, 1, 1},
    {"Display fps        :", 15, Kind::Toggle, &ShellSettings::show_fps, 0, 1, 1},
    {"Speed limiter      :", 25, Kind::Wrap, &ShellSettings::speed_limit_fps, 0, 60, 1},
    {"Skip frame         :", 35, Kind::Stop, &ShellSettings::frames_to_skip, SKIP_FRAME_AUTO, 25, 1},
    {"Render mode        :", 45, Kind::Toggle, &ShellSettings::screen_fit, 0, 1, 1},
    {"Virtual keyboard   :", 55, Kind::Toggle, &ShellSettings::keyboard_see_through, 0, 1, 1},
    {"Vsync              :", 65, Kind::Toggle, &ShellSettings::vsync, 0, 1, 1},
    {"Clock frequency    :", 75, Kind::Stop, &ShellSettings::cpu_clock_mhz, DEVICE_CLOCK_MIN, DEVICE_CLOCK_MAX, 10},
    {"32K memory exp.    :", 85, Kind::Toggle, &ShellSettings::memory_expansion, 0, 1, 1},
    {"Load settings", 95, Kind::Action, nullptr, 0, 0, 0},
    {"Save settings", 105, Kind::Action, nullptr, 0, 0, 0},
    {"Reset settings", 115, Kind::Action, nullptr, 0, 0, 0},
    {"Back to Menu", 135, Kind::Action, nullptr, 0, 0, 0},
};
constexpr int SETTINGS_LINES = int(sizeof settings_lines / sizeof settings_lines[0]);
enum { LINE_LOAD_SETTINGS = 9, LINE_SAVE_SETTINGS, LINE_RESET_SETTINGS, LINE_SETTINGS_BACK };

constexpr int SETTINGS_MESSAGE_X = 170, SETTINGS_MESSAGE_Y = 110;
constexpr int JOYSTICK_MESSAGE_X = 180, JOYSTICK_MESSAGE_Y = 80;

int settings_selected = LINE_LOAD_SETTINGS;
int joystick_selected = 0;
ShellSettings settings_edit;
MenuRepeat settings_repeat;

struct JoystickEdit {
    int reverse_analog;
    int auto_fire_period;
    int auto_fire_on;
};
JoystickEdit joystick_edit;
MenuRepeat joystick_repeat;

uint16_t line_colour(int line, int selected)
{
    return menu_colour(line == selected ? MENU_HIGHLIGHT : MENU_LINE);
}

const char* yes_no(int value) { return value ? "yes" : "no"; }

// The value column of a settings line, padded as the menu shows it.
void settings_value(int line, char* out, size_t size)
{
    const ShellSettings& s = settings_edit;
    switch (line) {
    case 0: snprintf(out, size, "%-4s", yes_no(s.sound_on)); break;
    case 1: snprintf(out, size, "%-4s", yes_no(s.show_fps)); break;
    case 2:
    {
        char rate[16] = "no";
        if (s.speed_limit_fps)
            snprintf(rate, sizeof rate, "%d fps", s.speed_limit_fps);
        snprintf(out, size, "%-7s", rate);
        break;
    }
    case 3:
        if (s.frames_to_skip == SKIP_FRAME_AUTO)
            snprintf(out, size, "%-4s", "auto");
        else
            snprintf(out, size, "%-4d", s.frames_to_skip);
        break;
    case 4: snprintf(out, size, "%-13s", s.screen_fit ? "fit" : "normal"); break;
    case 5: snprintf(out, size, "%-13s", s.keyboard_see_through ? "transparent" : "opaque"); break;
    case 6: snprintf(out, size, "%-4s", yes_no(s.vsync)); break;
    case 7: snprintf(out, size, "%-4d", s.cpu_clock_mhz); break;
    case 8: snprintf(out, size, "%-4s", s.memory_expansion ? "on" : "off"); break;
    default: out[0] = '\0'; break;
    }
}

void draw_settings()
{
    show_help_background();
    for (int line = 0; line < SETTINGS_LINES; ++line) {
        const uint16_t c = line_colour(line, settings_selected);
        draw_text(LINE_X, settings_lines[line].y, settings_lines[line].text, c);
        char value[32];
        settings_value(line, value, sizeof value);
        if (value[0])
            draw_text(VALUE_X, settings_lines[line].y, value, c);
    }
}

void settings_message(const char* text, MenuColour colour)
{
    menu_message(draw_settings, SETTINGS_MESSAGE_X, SETTINGS_MESSAGE_Y, text, colour);
}

void settings_fill() { settings_edit = shell_settings; }

void keep_settings(const ShellSettings& before)
{
    if (keep_setting_changes(before) != 0)
        std::fprintf(stderr, "%s: cannot write the default settings %s/set/default.set\n",
                     program_invocation_short_name, shell_settings.home_dir);
}

// What the menu puts in force; what a user changed there is kept in the
// global defaults too.
void settings_commit()
{
    const ShellSettings before = shell_settings;
    ShellSettings& s = shell_settings;
    s.sound_on = settings_edit.sound_on;
    s.show_fps = settings_edit.show_fps;
    s.speed_limit_fps = settings_edit.speed_limit_fps;
    s.frames_to_skip = settings_edit.frames_to_skip;
    s.screen_fit = settings_edit.screen_fit;
    s.keyboard_see_through = settings_edit.keyboard_see_through;
    s.vsync = settings_edit.vsync;
    s.cpu_clock_mhz = settings_edit.cpu_clock_mhz;
    s.memory_expansion = settings_edit.memory_expansion;
    s.skip_countdown = 0;
    apply_clock();
    apply_machine_settings();
    keep_settings(before);
}

void settings_reset_shown()
{
    draw_settings();
    draw_text(SETTINGS_MESSAGE_X, SETTINGS_MESSAGE_Y, "Reset Settings !", menu_colour(MENU_WARNING));
    flip_screen();
    const ShellSettings before = shell_settings;
    settings_reset();
    settings_fill();
    apply_machine_settings();
    keep_settings(before);
    host_delay(1000);
}

void step_value(const SettingsLine& line, int direction)
{
    int& v = settings_edit.*line.field;
    switch (line.kind) {
    case Kind::Toggle:
        v = v ? 0 : 1;
        break;
    case Kind::Wrap:
        v += direction * line.step;
        if (v > line.high)
            v = line.low;
        else if (v < line.low)
            v = line.high;
        break;
    case Kind::Stop:
        v += direction * line.step;
        if (v > line.high)
            v = line.high;
        else if (v < line.low)
            v = line.low;
        break;
    case Kind::Action:
        break;
    }
}

// The settings file chooser and its messages.
void load_settings_file()
{
    if (!menu_screens.file_requester)
        return;
    const int result = menu_screens.file_requester(FILE_SETTINGS);
    if (result > 0) {
        apply_machine_settings();
        settings_message("File loaded !", MENU_NOTICE);
        settings_fill();
    } else if (result < 0) {
        settings_message("Can't load file !", MENU_WARNING);
    }
    settings_repeat.forget();
}

// Acts on the highlighted line; true when the menu is left.
bool settings_act(int direction)
{
    const SettingsLine& line = settings_lines[settings_selected];
    switch (settings_selected) {
    case LINE_LOAD_SETTINGS:
        load_settings_file();
        return false;
    case LINE_SAVE_SETTINGS:
        settings_commit();
        if (settings_save() == 0)
            settings_message("File saved !", MENU_NOTICE);
        else
            settings_message("Can't save file !", MENU_WARNING);
        settings_repeat.forget();
        return false;
    case LINE_RESET_SETTINGS:
        settings_reset_shown();
        return false;
    case LINE_SETTINGS_BACK:
        settings_commit();
        return true;
    default:
        step_value(line, direction);
        return false;
    }
}

// The direction an exact mask gives a line, or 0 when it does not act.
int action_direction(uint32_t mask)
{
    if (mask == BUTTON_RIGHT)
        return 1;
    if (mask == BUTTON_LEFT || mask == BUTTON_A || mask == BUTTON_B)
        return -1;
    return 0;
}

void move_highlight(uint32_t mask, int& selected, int count)
{
    if (mask & BUTTON_UP)
        selected = selected == 0 ? count - 1 : selected - 1;
    else if (mask & BUTTON_DOWN)
        selected = selected == count - 1 ? 0 : selected + 1;
}

// --- joystick menu

struct JoystickLine {
    const char* text;
    int y;
};

constexpr JoystickLine joystick_lines[] = {
    {"Swap Analog/Cursor :", 5}, {"Auto fire period   :", 15}, {"Auto fire mode     :", 25},
    {"Load joystick", 45},       {"Save joystick", 55},        {"Reset joystick", 65},
    {"Back to Menu", 85},
};
constexpr int JOYSTICK_LINES = int(sizeof joystick_lines / sizeof joystick_lines[0]);
enum { LINE_SWAP, LINE_PERIOD, LINE_AUTO_FIRE, LINE_LOAD_JOYSTICK, LINE_SAVE_JOYSTICK, LINE_RESET_JOYSTICK,
       LINE_JOYSTICK_BACK };

void draw_joystick()
{
    show_help_background();
    for (int line = 0; line < JOYSTICK_LINES; ++line) {
        const uint16_t c = line_colour(line, joystick_selected);
        draw_text(LINE_X, joystick_lines[line].y, joystick_lines[line].text, c);
        char value[32] = "";
        if (line == LINE_SWAP)
            snprintf(value, sizeof value, "%-4s", yes_no(joystick_edit.reverse_analog));
        else if (line == LINE_PERIOD)
            snprintf(value, sizeof value, "%-7d", joystick_edit.auto_fire_period + 1);
        else if (line == LINE_AUTO_FIRE)
            snprintf(value, sizeof value, "%-4s", yes_no(joystick_edit.auto_fire_on));
        if (value[0])
            draw_text(VALUE_X, joystick_lines[line].y, value, c);
    }
}

void joystick_message(const char* text, MenuColour colour)
{
    menu_message(draw_joystick, JOYSTICK_MESSAGE_X, JOYSTICK_MESSAGE_Y, text, colour);
}

void joystick_fill()
{
    joystick_edit.reverse_analog = shell_settings.reverse_analog;
    joystick_edit.auto_fire_period = shell_settings.auto_fire_period;
    joystick_edit.auto_fire_on = shell_settings.auto_fire_on;
}

void joystick_commit()
{
    shell_settings.reverse_analog = joystick_edit.reverse_analog;
    shell_settings.auto_fire_period = joystick_edit.auto_fire_period;
    if ((joystick_edit.auto_fire_on != 0) != (shell_settings.auto_fire_on != 0))
        set_auto_fire(joystick_edit.auto_fire_on != 0);
}

void joystick_reset_shown()
{
    joystick_message("Reset joystick !", MENU_WARNING);
    if (shell_settings.auto_fire_on)
        set_auto_fire(false);  // lets go of a fire that auto-fire holds
    joystick_reset();
    joystick_fill();
}

bool joystick_act(int direction)
{
    switch (joystick_selected) {
    case LINE_SWAP:
        joystick_edit.reverse_analog = !joystick_edit.reverse_analog;
        return false;
    case LINE_PERIOD:
        if (direction > 0 && joystick_edit.auto_fire_period < 19)
            ++joystick_edit.auto_fire_period;
        else if (direction < 0 && joystick_edit.auto_fire_period > 0)
            --joystick_edit.auto_fire_period;
        return false;
    case LINE_AUTO_FIRE:
        joystick_edit.auto_fire_on = !joystick_edit.auto_fire_on;
        return false;
    case LINE_LOAD_JOYSTICK:
        if (menu_screens.file_requester) {
            const int result = menu_screens.file_requester(FILE_JOYSTICK);
            if (result > 0) {
                joystick_message("File loaded !", MENU_NOTICE);
                joystick_fill();
            } else if (result < 0) {
                joystick_message("Can't load file !", MENU_WARNING);
            }
            joystick_repeat.forget();
        }
        return false;
    case LINE_SAVE_JOYSTICK:
        joystick_commit();
        if (joystick_save() == 0)
            joystick_message("File saved !", MENU_NOTICE);
        else
            joystick_message("Can't save file !", MENU_WARNING);
        joystick_repeat.forget();
        return false;
    case LINE_RESET_JOYSTICK:
        joystick_reset_shown();
        return false;
    default:
        joystick_commit();
        return true;
    }
}

// What tells the two menus apart; their loops are the same.
struct EditMenu {
    MenuRepeat& repeat;
    int& selected;
    int lines;
    void (*fill)();
    void (*draw)();
    void (*reset)();
    void (*commit)();
    bool (*act)(int direction);  // true when the menu is left
};

int run_edit_menu(const EditMenu& menu)
{
    buttons_wait_release();
    menu.fill();
    for (;;) {
        const uint32_t mask = menu_next_press(menu.repeat, menu.draw);
        if (mask & BUTTON_RTRIGGER) {
            menu.reset();
            menu.commit();
            break;
        }
        if (mask & BUTTON_Y)
            break;
        if (mask & BUTTON_SELECT) {
            menu.commit();
            break;
        }
        if (const int direction = action_direction(mask)) {
            if (menu.act(direction))
                break;
            continue;
        }
        move_highlight(mask, menu.selected, menu.lines);
    }
    menu_leave();
    return 1;
}

}  // namespace

int settings_menu()
{
    return run_edit_menu({settings_repeat, settings_selected, SETTINGS_LINES, settings_fill, draw_settings,
                          settings_reset_shown, settings_commit, settings_act});
}

int joystick_menu()
{
    return run_edit_menu({joystick_repeat, joystick_selected, JOYSTICK_LINES, joystick_fill, draw_joystick,
                          joystick_reset_shown, joystick_commit, joystick_act});
}

void settings_menus_reset()
{
    settings_selected = LINE_LOAD_SETTINGS;
    joystick_selected = 0;
    settings_repeat = MenuRepeat{};
    joystick_repeat = MenuRepeat{};
}
