#include "mapping/input.h"

#include <cstdio>

#include "chips/tms9901.h"
#include "host/console_interface.h"
#include "mapping/cheats.h"
#include "handheld/device.h"
#include "mapping/keymap.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "mapping/slots.h"
#include "mapping/typing.h"

const KeyMapInfo key_map_info[KEYMAP_CODE_COUNT] = {
    // 0-9: the digits
    {TI_0, KEY_MOD_NONE, "0", '0'},
    {TI_1, KEY_MOD_NONE, "1", '1'},
    {TI_2, KEY_MOD_NONE, "2", '2'},
    {TI_3, KEY_MOD_NONE, "3", '3'},
    {TI_4, KEY_MOD_NONE, "4", '4'},
    {TI_5, KEY_MOD_NONE, "5", '5'},
    {TI_6, KEY_MOD_NONE, "6", '6'},
    {TI_7, KEY_MOD_NONE, "7", '7'},
    {TI_8, KEY_MOD_NONE, "8", '8'},
    {TI_9, KEY_MOD_NONE, "9", '9'},
    // 10-35: the capital letters, with SHIFT (the bare keys give small
    // letters while ALPHA LOCK is up)
    {TI_A, KEY_MOD_SHIFT, "A", 'A'},
    {TI_B, KEY_MOD_SHIFT, "B", 'B'},
    {TI_C, KEY_MOD_SHIFT, "C", 'C'},
    {TI_D, KEY_MOD_SHIFT, "D", 'D'},
    {TI_E, KEY_MOD_SHIFT, "E", 'E'},
    {TI_F, KEY_MOD_SHIFT, "F", 'F'},
    {TI_G, KEY_MOD_SHIFT, "G", 'G'},
    {TI_H, KEY_MOD_SHIFT, "H", 'H'},
    {TI_I, KEY_MOD_SHIFT, "I", 'I'},
    {TI_J, KEY_MOD_SHIFT, "J", 'J'},
    {TI_K, KEY_MOD_SHIFT, "K", 'K'},
    {TI_L, KEY_MOD_SHIFT, "L", 'L'},
    {TI_M, KEY_MOD_SHIFT, "M", 'M'},
    {TI_N, KEY_MOD_SHIFT, "N", 'N'},
    {TI_O, KEY_MOD_SHIFT, "O", 'O'},
    {TI_P, KEY_MOD_SHIFT, "P", 'P'},
    {TI_Q, KEY_MOD_SHIFT, "Q", 'Q'},
    {TI_R, KEY_MOD_SHIFT, "R", 'R'},
    {TI_S, KEY_MOD_SHIFT, "S", 'S'},
    {TI_T, KEY_MOD_SHIFT, "T", 'T'},
    {TI_U, KEY_MOD_SHIFT, "U", 'U'},
    {TI_V, KEY_MOD_SHIFT, "V", 'V'},
    {TI_W, KEY_MOD_SHIFT, "W", 'W'},
    {TI_X, KEY_MOD_SHIFT, "X", 'X'},
    {TI_Y, KEY_MOD_SHIFT, "Y", 'Y'},
    {TI_Z, KEY_MOD_SHIFT, "Z", 'Z'},
    // 36-61: the small letters
    {TI_A, KEY_MOD_NONE, "a", 'a'},
    {TI_B, KEY_MOD_NONE, "b", 'b'},
    {TI_C, KEY_MOD_NONE, "c", 'c'},
    {TI_D, KEY_MOD_NONE, "d", 'd'},
    {TI_E, KEY_MOD_NONE, "e", 'e'},
    {TI_F, KEY_MOD_NONE, "f", 'f'},
    {TI_G, KEY_MOD_NONE, "g", 'g'},
    {TI_H, KEY_MOD_NONE, "h", 'h'},
    {TI_I, KEY_MOD_NONE, "i", 'i'},
    {TI_J, KEY_MOD_NONE, "j", 'j'},
    {TI_K, KEY_MOD_NONE, "k", 'k'},
    {TI_L, KEY_MOD_NONE, "l", 'l'},
    {TI_M, KEY_MOD_NONE, "m", 'm'},
    {TI_N, KEY_MOD_NONE, "n", 'n'},
    {TI_O, KEY_MOD_NONE, "o", 'o'},
    {TI_P, KEY_MOD_NONE, "p", 'p'},
    {TI_Q, KEY_MOD_NONE, "q", 'q'},
    {TI_R, KEY_MOD_NONE, "r", 'r'},
    {TI_S, KEY_MOD_NONE, "s", 's'},
    {TI_T, KEY_MOD_NONE, "t", 't'},
    {TI_U, KEY_MOD_NONE, "u", 'u'},
    {TI_V, KEY_MOD_NONE, "v", 'v'},
    {TI_W, KEY_MOD_NONE, "w", 'w'},
    {TI_X, KEY_MOD_NONE, "x", 'x'},
    {TI_Y, KEY_MOD_NONE, "y", 'y'},
    {TI_Z, KEY_MOD_NONE, "z", 'z'},
    // 62-106: punctuation and the editing keys
    {TI_O, KEY_MOD_FCTN, "'", '\''},
    {TI_COMMA, KEY_MOD_NONE, ",", ','},
    {TI_COMMA, KEY_MOD_SHIFT, "<", '<'},
    {TI_PERIOD, KEY_MOD_NONE, ".", '.'},
    {TI_PERIOD, KEY_MOD_SHIFT, ">", '>'},
    {TI_SEMICOLON, KEY_MOD_NONE, ";", ';'},
    {TI_SEMICOLON, KEY_MOD_SHIFT, ":", ':'},
    {TI_U, KEY_MOD_FCTN, "_", '_'},
    {TI_A, KEY_MOD_FCTN, "|", '|'},
    {TI_EQUALS, KEY_MOD_NONE, "=", '='},
    {TI_EQUALS, KEY_MOD_SHIFT, "+", '+'},
    {TI_W, KEY_MOD_FCTN, "~", '~'},
    {TI_P, KEY_MOD_FCTN, "\"", '"'},
    {TI_I, KEY_MOD_FCTN, "?", '?'},
    {TI_SLASH, KEY_MOD_NONE, "/", '/'},
    {TI_SLASH, KEY_MOD_SHIFT, "-", '-'},
    {TI_R, KEY_MOD_FCTN, "[", '['},
    {TI_T, KEY_MOD_FCTN, "]", ']'},
    {TI_F, KEY_MOD_FCTN, "{", '{'},
    {TI_G, KEY_MOD_FCTN, "}", '}'},
    {TI_SPACE, KEY_MOD_NONE, "SPACE", ' '},
    {TI_1, KEY_MOD_SHIFT, "!", '!'},
    {TI_2, KEY_MOD_SHIFT, "@", '@'},
    {TI_3, KEY_MOD_SHIFT, "#", '#'},
    {TI_4, KEY_MOD_SHIFT, "$", '$'},
    {TI_5, KEY_MOD_SHIFT, "%", '%'},
    {TI_6, KEY_MOD_SHIFT, "^", '^'},
    {TI_7, KEY_MOD_SHIFT, "&", '&'},
    {TI_8, KEY_MOD_SHIFT, "*", '*'},
    {TI_9, KEY_MOD_SHIFT, "(", '('},
    {TI_0, KEY_MOD_SHIFT, ")", ')'},
    {TI_Z, KEY_MOD_FCTN, "\\", '\\'},
    {TI_C, KEY_MOD_FCTN, "`", '`'},
    {TI_7, KEY_MOD_FCTN, "TAB", 3},
    {TI_S, KEY_MOD_FCTN, "BACKSPACE", 4},
    {TI_S, KEY_MOD_FCTN, "LEFT", -1},
    {TI_D, KEY_MOD_FCTN, "RIGHT", -1},
    {TI_E, KEY_MOD_FCTN, "UP", -1},
    {TI_X, KEY_MOD_FCTN, "DOWN", -1},
    {TI_1, KEY_MOD_FCTN, "DELETE", 11},
    {TI_ENTER, KEY_MOD_NONE, "RETURN", 5},
    {TI_SHIFT, KEY_MOD_NONE, "SHIFT", 6},
    {TI_FCTN, KEY_MOD_NONE, "ALT", 7},
    {TI_CTRL, KEY_MOD_NONE, "CTRL", 8},
    {TI_ALPHA, KEY_MOD_NONE, "CAPSLOCK", 10},
    // 107-111: joystick 1; 112-121: the commands
    {TI_NONE, KEY_MOD_NONE, "JOY_UP", -1},
    {TI_NONE, KEY_MOD_NONE, "JOY_DOWN", -1},
    {TI_NONE, KEY_MOD_NONE, "JOY_LEFT", -1},
    {TI_NONE, KEY_MOD_NONE, "JOY_RIGHT", -1},
    {TI_NONE, KEY_MOD_NONE, "JOY_FIRE", -1},
    {TI_NONE, KEY_MOD_NONE, "C_FPS", -1},
    {TI_NONE, KEY_MOD_NONE, "C_JOY", -1},
    {TI_NONE, KEY_MOD_NONE, "C_RENDER", -1},
    {TI_NONE, KEY_MOD_NONE, "C_LOAD", -1},
    {TI_NONE, KEY_MOD_NONE, "C_SAVE", -1},
    {TI_NONE, KEY_MOD_NONE, "C_RESET", -1},
    {TI_NONE, KEY_MOD_NONE, "C_AUTOFIRE", -1},
    {TI_NONE, KEY_MOD_NONE, "C_INCFIRE", -1},
    {TI_NONE, KEY_MOD_NONE, "C_DECFIRE", -1},
    {TI_NONE, KEY_MOD_NONE, "C_SCREEN", -1},
};

InputHooks input_hooks;

namespace {

// The twelve buttons that exist; the four JOY_ numbers only name mapping
// entries.
constexpr int PHYSICAL_BUTTONS = 12;
constexpr int BUTTON_SELECT_NUMBER = 8;
constexpr int BUTTON_START_NUMBER = 9;
// The direction buttons 0-3 and the mapping entries 12-15 they exchange with.
constexpr int DIRECTION_COUNT = 4;
constexpr int JOY_ENTRY_OFFSET = 12;

constexpr uint32_t COMMAND_GUARD_US = 1000000;
constexpr uint32_t AUTO_FIRE_NEVER = 0xFFFFFFFF;

struct InputState {
    uint32_t previous_mask;
    bool pressed[PHYSICAL_BUTTONS];
    bool release_pending[PHYSICAL_BUTTONS];
    bool releases_waiting;
    // By physical button: what its press sent, so its release releases that
    // even when a layer or the direction exchange changed in between.
    KeyMapCode sent_code[BUTTON_COUNT];
    int joystick;  // bit 0 up, 1 down, 2 left, 3 right, 4 fire
    uint32_t now_us;  // time stamp of the last button read
    bool command_run;
    uint32_t last_command_us;
    bool first_poll;
    bool start_menu;  // the first poll opens the main menu
    uint32_t last_auto_fire_toggle_us;
};

// As at start: the first poll still to come, nothing sent, auto-fire never
// changed.
InputState start_state()
{
    InputState state{};
    for (KeyMapCode& code : state.sent_code)
        code = MAPPING_UNASSIGNED;
    state.first_poll = true;
    state.start_menu = true;
    state.last_auto_fire_toggle_us = AUTO_FIRE_NEVER;
    return state;
}

InputState input = start_state();

void open_main_menu()
{
    if (input_hooks.open_main_menu)
        input_hooks.open_main_menu();
}

void open_onscreen_keyboard()
{
    if (input_hooks.open_onscreen_keyboard)
        input_hooks.open_onscreen_keyboard();
}

void clear_button_flags()
{
    for (int b = 0; b < PHYSICAL_BUTTONS; ++b)
        input.pressed[b] = input.release_pending[b] = false;
    input.releases_waiting = false;
}

void read_buttons(ButtonState& buttons)
{
    buttons_read_queued(buttons);
    input.now_us = buttons.time_us;
}

void send_joystick()
{
    Console().SetJoystickState(input.joystick);
}

// 1,000,000 / (period + 1) microseconds between two changes of the fire
// state. A period from a file is taken as it stands; one below 0 runs as 0.
uint32_t auto_fire_interval_us()
{
    long long period = shell_settings.auto_fire_period;
    return uint32_t(1000000LL / (period < 0 ? 1 : period + 1));
}

void run_auto_fire()
{
    const uint32_t interval = auto_fire_interval_us();
    int32_t since = int32_t(input.now_us - input.last_auto_fire_toggle_us);
    if (since >= 0 && uint32_t(since) <= interval)
        return;
    // The buttons are read once a frame: the next change is due an interval
    // after this one was, so the rate holds on average. After a longer gap
    // (the first change, a menu) it counts from now.
    if (since >= 0 && uint32_t(since) < 2 * interval)
        input.last_auto_fire_toggle_us += interval;
    else
        input.last_auto_fire_toggle_us = input.now_us;
    // The state says whether auto-fire holds the fire button now.
    shell_settings.auto_fire_state = !shell_settings.auto_fire_state;
    send_ti_key(KEYMAP_JOY_FIRE, shell_settings.auto_fire_state != 0);
}

void reset_console()
{
    clear_both_buffers();
    Console().Reset();
    if (input_hooks.after_console_reset)
        input_hooks.after_console_reset();
}

}  // namespace

void input_reset()
{
    input = start_state();
    typing_reset();
}

void input_set_start_menu(bool open)
{
    input.start_menu = open;
}

int input_poll()
{
    ButtonState buttons;
    if (input.first_poll) {
        input.first_poll = false;
        read_buttons(buttons);
        input.previous_mask = buttons.mask;
        clear_button_flags();
        if (input.start_menu) {
            open_main_menu();
            release_all_input();
        }
        return 0;
    }

    cheats_apply();

    if (input_hooks.onscreen_keyboard_poll && input_hooks.onscreen_keyboard_poll()) {
        typing_poll();
        return 0;
    }

    bool releasesHandled = input.releases_waiting;
    if (releasesHandled) {
        for (int b = 0; b < PHYSICAL_BUTTONS; ++b) {
            if (!input.release_pending[b])
                continue;
            input.release_pending[b] = input.pressed[b] = false;
            handle_button(b, false);
        }
    }

    read_buttons(buttons);
    typing_poll();

    if (shell_settings.auto_fire_on)
        run_auto_fire();

    // Most polls see the buttons as they were: no press, no release.
    if (buttons.mask == input.previous_mask && !releasesHandled)
        return 0;
    for (int b = 0; b < PHYSICAL_BUTTONS; ++b) {
        uint32_t bit = 1u << b;
        bool now = buttons.mask & bit;
        bool before = input.previous_mask & bit;
        if (now && !before) {
            input.pressed[b] = true;
        } else if (!now && before) {
            input.release_pending[b] = true;
            input.pressed[b] = false;
        }
    }
    input.previous_mask = buttons.mask;

    for (int b = 0; b < PHYSICAL_BUTTONS; ++b) {
        if (!input.pressed[b])
            continue;
        input.pressed[b] = false;
        handle_button(b, true);
    }

    input.releases_waiting = false;
    for (bool pending : input.release_pending)
        input.releases_waiting = input.releases_waiting || pending;
    return 0;
}

void handle_button(int button, bool pressed)
{
    if (button < 0 || button >= BUTTON_COUNT)
        return;
    // With the default setting the direction buttons use the JOY_ entries.
    int entry = button;
    if (shell_settings.reverse_analog == 0) {
        if (button < DIRECTION_COUNT)
            entry = button + JOY_ENTRY_OFFSET;
        else if (button >= JOY_ENTRY_OFFSET)
            entry = button - JOY_ENTRY_OFFSET;
    }

    if (button == BUTTON_START_NUMBER) {
        if (pressed)
            open_onscreen_keyboard();
        return;
    }
    if (button == BUTTON_SELECT_NUMBER) {
        if (pressed) {
            open_main_menu();
            release_all_input();
        }
        return;
    }

    int standard = button_mapping.layer[LAYER_STANDARD][entry];
    if (standard == MAPPING_HOLD_L) {
        mapping_layer_l_on = pressed;
        mapping_layer_r_on = false;
        return;
    }
    if (standard == MAPPING_HOLD_R) {
        mapping_layer_r_on = pressed;
        mapping_layer_l_on = false;
        return;
    }
    // A button whose standard entry is negative does nothing in any layer.
    if (standard < 0)
        return;

    if (pressed) {
        KeyMapCode code = mapping_layer_l_on   ? button_mapping.layer[LAYER_L][entry]
                          : mapping_layer_r_on ? button_mapping.layer[LAYER_R][entry]
                                               : standard;
        input.sent_code[button] = code;
        send_ti_key(code, true);
    } else {
        KeyMapCode code = input.sent_code[button];
        input.sent_code[button] = MAPPING_UNASSIGNED;
        send_ti_key(code, false);
    }
}

void send_ti_key(KeyMapCode code, bool down)
{
    if (code < 0 || code >= KEYMAP_CODE_COUNT)
        return;
    if (code < KEYMAP_FIRST_JOYSTICK) {
        // The system interface remembers which TI keys each code pressed.
        if (!down) {
            Console().KeyEvent(code, 0, 0, false);
            return;
        }
        const KeyMapInfo& key = key_map_info[code];
        switch (key.modifier) {
        case KEY_MOD_SHIFT:
            Console().KeyEvent(code, TI_SHIFT, key.ti_key, true);
            break;
        case KEY_MOD_FCTN:
            Console().KeyEvent(code, TI_FCTN, key.ti_key, true);
            break;
        case KEY_MOD_NONE:
            Console().KeyEvent(code, key.ti_key, 0, true);
            break;
        }
        return;
    }
    if (code < KEYMAP_FIRST_COMMAND) {
        int bit = 1 << (code - KEYMAP_FIRST_JOYSTICK);
        input.joystick = down ? input.joystick | bit : input.joystick & ~bit;
        send_joystick();
        return;
    }
    if (!down)
        return;
    // A second command within a second of the previous one is dropped.
    if (input.command_run && input.now_us - input.last_command_us <= COMMAND_GUARD_US)
        return;
    input.command_run = true;
    input.last_command_us = input.now_us;
    run_hotkey_command(code);
}

namespace {

// A hotkey's outcome over the running console, in the menus' notice colour.
void tell_over_picture(const char* format, int slot)
{
    char text[32];
    std::snprintf(text, sizeof text, format, slot);
    show_over_picture(text, map_rgb(255, 255, 0));
}

}  // namespace

void run_hotkey_command(KeyMapCode code)
{
    ShellSettings& s = shell_settings;
    switch (code) {
    case KEYMAP_C_FPS:
        s.show_fps = !s.show_fps;
        break;
    case KEYMAP_C_JOY:
        s.reverse_analog = !s.reverse_analog;
        break;
    case KEYMAP_C_RENDER:
        clear_both_buffers();
        s.screen_fit = s.screen_fit == 0 ? 1 : 0;
        break;
    case KEYMAP_C_LOAD:
        if (!slot_is_used(selected_slot))
            tell_over_picture("Slot %d is empty", selected_slot);
        else if (slot_load(selected_slot) != 0)
            show_over_picture("Can't load file !", map_rgb(255, 0, 0));
        else
            tell_over_picture("Loaded slot %d", selected_slot);
        break;
    case KEYMAP_C_SAVE:
        if (slot_save(selected_slot) != 0)
            show_over_picture("Can't save file !", map_rgb(255, 0, 0));
        else
            tell_over_picture("Saved to slot %d", selected_slot);
        break;
    case KEYMAP_C_RESET:
        reset_console();
        break;
    case KEYMAP_C_AUTOFIRE:
        set_auto_fire(!s.auto_fire_on);
        break;
    case KEYMAP_C_INCFIRE:
        if (s.auto_fire_period <= 18)
            ++s.auto_fire_period;
        break;
    case KEYMAP_C_DECFIRE:
        if (s.auto_fire_period >= 1)
            --s.auto_fire_period;
        break;
    case KEYMAP_C_SCREEN:
        s.screenshot_countdown = 10;
        break;
    default:
        break;
    }
}

void set_auto_fire(bool on)
{
    shell_settings.auto_fire_on = on;
    if (shell_settings.auto_fire_state) {
        send_ti_key(KEYMAP_JOY_FIRE, false);
        shell_settings.auto_fire_state = 0;
    }
}

void release_all_input()
{
    input.joystick = 0;
    send_joystick();
    Console().ReleaseAllKeys();
    typing_release_all();
    // Whatever auto-fire held is released too.
    shell_settings.auto_fire_state = 0;
    mapping_layer_l_on = mapping_layer_r_on = false;
}

KeyMapCode ti_key_from_char(int character)
{
    // -1 marks the keys that cannot be typed; it is no character.
    if (character < 0)
        return -1;
    for (KeyMapCode code = 0; code < KEYMAP_CODE_COUNT; ++code)
        if (key_map_info[code].character == character)
            return code;
    return -1;
}

void restore_default_hotkeys()
{
    for (int l = 0; l < MAPPING_LAYER_COUNT; ++l) {
        for (int b = 0; b < BUTTON_COUNT; ++b) {
            int entry = default_button_mapping.layer[l][b];
            if (entry >= KEYMAP_FIRST_COMMAND && entry < KEYMAP_CODE_COUNT)
                button_mapping.layer[l][b] = entry;
        }
    }
}
