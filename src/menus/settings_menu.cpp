#include "menus/settings_menu.h"

#include <cstdio>

#include "games/games.h"
#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "mapping/input.h"
#include "menus/menu_screen.h"
#include "menus/menu_table.h"

namespace {

constexpr int LINE_X = 10;
constexpr int VALUE_X = 140;

// How a value line steps: RIGHT +1, LEFT, A and B -1.
enum class Kind { Toggle, Wrap, Stop };

struct SettingsField {
    int ShellSettings::*field;
    Kind kind;
    int low, high, step;
};

// The value lines' fields, in the order of their lines.
constexpr SettingsField settings_fields[] = {
    {&ShellSettings::sound_on, Kind::Toggle, 0, 1, 1},
    {&ShellSettings::show_fps, Kind::Toggle, 0, 1, 1},
    {&ShellSettings::speed_limit_fps, Kind::Wrap, 0, 60, 1},
    {&ShellSettings::frames_to_skip, Kind::Stop, SKIP_FRAME_AUTO, 25, 1},
    {&ShellSettings::screen_fit, Kind::Toggle, 0, 1, 1},
    {&ShellSettings::keyboard_see_through, Kind::Toggle, 0, 1, 1},
    {&ShellSettings::vsync, Kind::Toggle, 0, 1, 1},
    {&ShellSettings::cpu_clock_mhz, Kind::Stop, DEVICE_CLOCK_MIN, DEVICE_CLOCK_MAX, 10},
    {&ShellSettings::memory_expansion, Kind::Toggle, 0, 1, 1},
};
constexpr int SETTINGS_VALUE_LINES = int(sizeof settings_fields / sizeof settings_fields[0]);
enum { LINE_LOAD_SETTINGS = SETTINGS_VALUE_LINES, LINE_SAVE_SETTINGS, LINE_RESET_SETTINGS, LINE_SETTINGS_BACK,
       SETTINGS_LINES };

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

extern const MenuTable settings_table;

void draw_settings()
{
    show_help_background();
    draw_menu_lines(settings_table, LINE_X, VALUE_X, [](int line) { return line_colour(line, settings_selected); });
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

bool step_setting(int direction)
{
    const SettingsField& line = settings_fields[settings_selected];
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
    }
    return false;
}

// --- joystick menu

enum { LINE_SWAP, LINE_PERIOD, LINE_AUTO_FIRE, LINE_LOAD_JOYSTICK, LINE_SAVE_JOYSTICK, LINE_RESET_JOYSTICK,
       LINE_JOYSTICK_BACK, JOYSTICK_LINES };

void joystick_value(int line, char* out, size_t size)
{
    if (line == LINE_SWAP)
        snprintf(out, size, "%-4s", yes_no(joystick_edit.reverse_analog));
    else if (line == LINE_PERIOD)
        snprintf(out, size, "%-7d", joystick_edit.auto_fire_period + 1);
    else if (line == LINE_AUTO_FIRE)
        snprintf(out, size, "%-4s", yes_no(joystick_edit.auto_fire_on));
}

extern const MenuTable joystick_table;

void draw_joystick()
{
    show_help_background();
    draw_menu_lines(joystick_table, LINE_X, VALUE_X, [](int line) { return line_colour(line, joystick_selected); });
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

bool swap_analog(int)
{
    joystick_edit.reverse_analog = !joystick_edit.reverse_analog;
    return false;
}

bool step_period(int direction)
{
    if (direction > 0 && joystick_edit.auto_fire_period < 19)
        ++joystick_edit.auto_fire_period;
    else if (direction < 0 && joystick_edit.auto_fire_period > 0)
        --joystick_edit.auto_fire_period;
    return false;
}

bool switch_auto_fire(int)
{
    joystick_edit.auto_fire_on = !joystick_edit.auto_fire_on;
    return false;
}

// The settings and joystick menus' files alike: "Load" chooses one (what
// it holds is then edited), "Save" puts the edit in force and writes it.
struct EditFile {
    FileType kind;
    void (*loaded)();  // after a load, before the message; null for nothing
    void (*fill)();
    void (*commit)();
    int (*save)();
    void (*message)(const char* text, MenuColour colour);
    MenuRepeat& repeat;
};

template <const EditFile& File>
bool load_file_line(int)
{
    if (!menu_screens.file_requester)
        return false;
    const int result = menu_screens.file_requester(File.kind);
    if (result > 0) {
        if (File.loaded)
            File.loaded();
        File.message("File loaded !", MENU_NOTICE);
        File.fill();
    } else if (result < 0) {
        File.message("Can't load file !", MENU_WARNING);
    }
    File.repeat.forget();
    return false;
}

template <const EditFile& File>
bool save_file_line(int)
{
    File.commit();
    if (File.save() == 0)
        File.message("File saved !", MENU_NOTICE);
    else
        File.message("Can't save file !", MENU_WARNING);
    File.repeat.forget();
    return false;
}

const EditFile settings_file = {FILE_SETTINGS, apply_machine_settings, settings_fill, settings_commit,
                                settings_save, settings_message, settings_repeat};
const EditFile joystick_file = {FILE_JOYSTICK, nullptr, joystick_fill, joystick_commit,
                                joystick_save, joystick_message, joystick_repeat};

const MenuItem settings_items[SETTINGS_LINES] = {
    {"Sound enable       :", 5, settings_value, nullptr, step_setting, nullptr},
    {"Display fps        :", 15, settings_value, nullptr, step_setting, nullptr},
    {"Speed limiter      :", 25, settings_value, nullptr, step_setting, nullptr},
    {"Skip frame         :", 35, settings_value, nullptr, step_setting, nullptr},
    {"Render mode        :", 45, settings_value, nullptr, step_setting, nullptr},
    {"Virtual keyboard   :", 55, settings_value, nullptr, step_setting, nullptr},
    {"Vsync              :", 65, settings_value, nullptr, step_setting, nullptr},
    {"Clock frequency    :", 75, settings_value, nullptr, step_setting, nullptr},
    {"32K memory exp.    :", 85, settings_value, nullptr, step_setting, nullptr},
    {"Load settings", 95, nullptr, load_file_line<settings_file>, nullptr, nullptr},
    {"Save settings", 105, nullptr, save_file_line<settings_file>, nullptr, nullptr},
    {"Reset settings", 115, nullptr, menu_stay_after<settings_reset_shown>, nullptr, nullptr},
    {"Back to Menu", 135, nullptr, menu_leave_after<settings_commit>, nullptr, nullptr},
};

const MenuItem joystick_items[JOYSTICK_LINES] = {
    {"Swap Analog/Cursor :", 5, joystick_value, nullptr, swap_analog, nullptr},
    {"Auto fire period   :", 15, joystick_value, nullptr, step_period, nullptr},
    {"Auto fire mode     :", 25, joystick_value, nullptr, switch_auto_fire, nullptr},
    {"Load joystick", 45, nullptr, load_file_line<joystick_file>, nullptr, nullptr},
    {"Save joystick", 55, nullptr, save_file_line<joystick_file>, nullptr, nullptr},
    {"Reset joystick", 65, nullptr, menu_stay_after<joystick_reset_shown>, nullptr, nullptr},
    {"Back to Menu", 85, nullptr, menu_leave_after<joystick_commit>, nullptr, nullptr},
};

// The two menus' own buttons: RTRIGGER resets, puts in force and leaves,
// SELECT puts in force and leaves, Y leaves as things were.
template <void (*Reset)(), void (*Commit)()>
MenuKeys edit_menu_keys(uint32_t mask)
{
    if (mask & BUTTON_RTRIGGER) {
        Reset();
        Commit();
        return MenuKeys::Leave;
    }
    if (mask & BUTTON_Y)
        return MenuKeys::Leave;
    if (mask & BUTTON_SELECT) {
        Commit();
        return MenuKeys::Leave;
    }
    return MenuKeys::Pass;
}

const MenuTable settings_table = {settings_items, SETTINGS_LINES, settings_selected, settings_repeat, draw_settings,
                                  edit_menu_keys<settings_reset_shown, settings_commit>};
const MenuTable joystick_table = {joystick_items, JOYSTICK_LINES, joystick_selected, joystick_repeat, draw_joystick,
                                  edit_menu_keys<joystick_reset_shown, joystick_commit>};

int run_edit_menu(const MenuTable& table, void (*fill)())
{
    buttons_wait_release();
    fill();
    run_menu_table(table);
    menu_leave();
    return 1;
}

}  // namespace

int settings_menu()
{
    return run_edit_menu(settings_table, settings_fill);
}

int joystick_menu()
{
    return run_edit_menu(joystick_table, joystick_fill);
}

void settings_menus_reset()
{
    settings_selected = LINE_LOAD_SETTINGS;
    joystick_selected = 0;
    settings_repeat = MenuRepeat{};
    joystick_repeat = MenuRepeat{};
}
