// What the sub-menus share: their colours, the wait for a press that counts
// (an unchanged mask repeats only after 150 ms), one-second messages over
// the redrawn menu, and the way out.
#pragma once

#include <cstdint>
#include <string>

#include "handheld/file_type.h"

struct MenuColour {
    uint8_t r, g, b;
};

constexpr MenuColour MENU_HIGHLIGHT = {0, 255, 255};
constexpr MenuColour MENU_LINE = {128, 128, 255};
constexpr MenuColour MENU_NOTICE = {255, 255, 0};
constexpr MenuColour MENU_WARNING = {255, 0, 0};
constexpr MenuColour MENU_SELECTED = {255, 0, 128};

uint16_t menu_colour(MenuColour c);

// The mask last acted on and when.
struct MenuRepeat {
    uint32_t mask = 0;
    uint32_t time_us = 0;
    void forget() { mask = 0; }
};

// Draws the menu, presents it and waits for a press; a mask equal to the one
// last acted on counts again only once more than 150,000 us have passed.
uint32_t menu_next_press(MenuRepeat& repeat, void (*draw)());

// The redrawn menu with `text` at (x, y), presented and left for a second.
void menu_message(void (*draw)(), int x, int y, const char* text, MenuColour colour);

// The same with the reason under it, wrapped to the screen's width on
// lines of their own (a leading "DIR/" of the file it names left out), and
// the reason whole on the error stream. An empty reason is the message alone.
void menu_message_why(void (*draw)(), int x, int y, const char* text, const std::string& reason, MenuColour colour);

// Waits until no button is held, then clears the screen to black and
// presents it, twice.
void menu_leave();

// START, LTRIGGER and RTRIGGER held together.
bool menu_quit_buttons(uint32_t mask);

// The screens the sub-menus open that live elsewhere. Each part that owns one
// fills its entry in when the shell starts; an empty entry does nothing.
struct MenuScreens {
    // The file requester for one kind of file: 1 loaded, 0 left, -1 failed.
    int (*file_requester)(FileType kind);
    // The keyboard menu.
    int (*keyboard_menu)();
};

extern MenuScreens menu_screens;
