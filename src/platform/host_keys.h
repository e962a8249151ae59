// The handheld's buttons arrive as SDL key events whose scancode carries the
// Linux input key code of the button. A desktop keyboard reports other
// scancodes, so on a desktop the key symbol of the same key is turned into
// that Linux key code; the handheld build takes the scancode as it stands.
#pragma once

#include <SDL.h>

// Linux input key codes of the keys that stand for the handheld's buttons.
enum LinuxKeyCode : int {
    LINUX_KEY_NONE = 0,
    LINUX_KEY_ESC = 1,
    LINUX_KEY_BACKSPACE = 14,
    LINUX_KEY_TAB = 15,
    LINUX_KEY_ENTER = 28,
    LINUX_KEY_LEFTCTRL = 29,
    LINUX_KEY_LEFTSHIFT = 42,
    LINUX_KEY_LEFTALT = 56,
    LINUX_KEY_SPACE = 57,
    LINUX_KEY_UP = 103,
    LINUX_KEY_LEFT = 105,
    LINUX_KEY_RIGHT = 106,
    LINUX_KEY_DOWN = 108,
};

// The Linux key code of a key event's key, or LINUX_KEY_NONE for a desktop
// key that stands for no button.
int host_key_code(const SDL_keysym& key);

// A key for an event that host_key_code reads as the Linux key code on every
// build: its scancode is the code and its symbol the desktop key standing for
// it (SDLK_UNKNOWN when none does).
SDL_keysym host_keysym(int code);

// Whether a PC keyboard stands in for the buttons (every build but the
// handheld's), so it can type into the TI as well.
bool host_has_pc_keyboard();
