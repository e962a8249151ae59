// The handheld's buttons while the console runs: each poll turns button
// presses and releases into TI key presses, joystick 1 and hotkey commands
// through the three layers of the button mapping, runs the auto-fire and
// writes the active cheats into memory.
#pragma once

#include <cstdint>

// A key-map code names one TI character or key (0 to 106), one joystick
// input (107 to 111) or one emulator command (112 to 121); mapping entries
// and the mapping files hold these.
using KeyMapCode = int;

enum : KeyMapCode {
    KEYMAP_1 = 1,
    KEYMAP_2 = 2,
    KEYMAP_4 = 4,
    KEYMAP_A = 10,
    KEYMAP_SPACE = 82,
    KEYMAP_LEFT = 97,
    KEYMAP_RIGHT = 98,
    KEYMAP_UP = 99,
    KEYMAP_DOWN = 100,
    KEYMAP_RETURN = 102,
    KEYMAP_JOY_UP = 107,
    KEYMAP_JOY_DOWN = 108,
    KEYMAP_JOY_LEFT = 109,
    KEYMAP_JOY_RIGHT = 110,
    KEYMAP_JOY_FIRE = 111,
    KEYMAP_C_FPS = 112,
    KEYMAP_C_JOY = 113,
    KEYMAP_C_RENDER = 114,
    KEYMAP_C_LOAD = 115,
    KEYMAP_C_SAVE = 116,
    KEYMAP_C_RESET = 117,
    KEYMAP_C_AUTOFIRE = 118,
    KEYMAP_C_INCFIRE = 119,
    KEYMAP_C_DECFIRE = 120,
    KEYMAP_C_SCREEN = 121,
    KEYMAP_FIRST_JOYSTICK = KEYMAP_JOY_UP,
    KEYMAP_FIRST_COMMAND = KEYMAP_C_FPS,
    KEYMAP_CODE_COUNT = 122,
};

enum KeyModifier : uint8_t {
    KEY_MOD_NONE,
    KEY_MOD_SHIFT,  // SHIFT is held with the key
    KEY_MOD_FCTN,   // FCTN is held with the key
};

struct KeyMapInfo {
    uint8_t ti_key;        // the TI keyboard's key (eTIKey); none for joystick and commands
    KeyModifier modifier;
    const char* name;      // as the keyboard menu shows it
    int character;         // typed on the on-screen keyboard as this; -1 when it cannot be
};

// Indexed by key-map code.
extern const KeyMapInfo key_map_info[KEYMAP_CODE_COUNT];

// The whole input state as at start: the first poll still to come, nothing
// held, auto-fire's last toggle "never".
void input_reset();

// Whether the first poll opens the main menu (input_hooks), as the program
// starts: the default, and again after input_reset. The headless runner
// starts with the console running unless asked for the menu.
void input_set_start_menu(bool open);

// The per-poll entry point of the running console. Releases are delivered
// one poll after they are seen, so a quick tap still holds its key while the
// console runs between two polls. Returns 0.
int input_poll();

// Button 0 to 15 (ButtonBit order) pressed or released, through the mapping
// in force.
void handle_button(int button, bool pressed);

// A TI key, joystick input or command of the key-map code, down or up.
// Commands act on down only, and not within one second of the previous one.
void send_ti_key(KeyMapCode code, bool down);

// What the buttons reach above the mapping; the shell plugs them in
// (shell_init). A null hook does nothing, so the console runs on.
struct InputHooks {
    // The main menu, opened by the first poll and by SELECT.
    void (*open_main_menu)();
    // The on-screen keyboard, opened by START.
    void (*open_onscreen_keyboard)();
    // While the on-screen keyboard is open its poll takes the buttons: true
    // when it took this poll (the mapping then reads no buttons).
    bool (*onscreen_keyboard_poll)();
    // After the reset command's console reset: the return to the "default"
    // game's files.
    void (*after_console_reset)();
};

extern InputHooks input_hooks;

// One of the commands 112 to 121, at once.
void run_hotkey_command(KeyMapCode code);

void set_auto_fire(bool on);

// Centres the joystick, releases every TI key and both layers.
void release_all_input();

// The code typed as `character` on the on-screen keyboard, or -1.
KeyMapCode ti_key_from_char(int character);

// Puts back every hotkey command of the default mapping into the mapping in
// force; entries whose default is no command are kept.
void restore_default_hotkeys();
