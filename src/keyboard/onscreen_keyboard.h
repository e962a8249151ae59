// The on-screen keyboard: nine groups of four characters in a 3x3 grid. The
// held directions choose a group, a face button one of its characters, the
// triggers one of four character sets. It returns characters; callers decide
// what they mean (TI key presses, mapping entries, text).
#pragma once

#include "handheld/device.h"

#include <SDL.h>

#include <string>
#include <vector>

// Results of osk_read_input below 32: leave, close, and the control codes.
enum OskCode : int {
    OSK_NOTHING = 0,
    OSK_SELECT = 1,  // leave to the menu
    OSK_START = 2,   // close the keyboard
    OSK_TAB = 3,
    OSK_BACKSPACE = 4,
    OSK_RETURN = 5,
    OSK_SHIFT = 6,
    OSK_ALT = 7,
    OSK_CTRL = 8,
    OSK_CAPSLOCK = 10,
    OSK_DELETE = 11,
};

constexpr int OSK_SIZE = 150;       // the whole keyboard picture
constexpr int OSK_GROUP_STEP = 43;  // between groups on it
constexpr int OSK_CELL = 64;        // a selected-group cell
constexpr int OSK_PICTURES = 12;

// The picture files of a skin, in the order they are loaded (three per set:
// whole keyboard, its transparent form, the selected-group cells).
extern const char* const osk_picture_files[OSK_PICTURES];

// The character of set 0-3, group (x, y) and slot 0-3 (X, Y, B, A); 0 for none.
int osk_layout(int set, int x, int y, int slot);

// The keyboard's state goes back to that of the start. The skins are the
// sub-directories of the given directory (ending in "/"), or, with none
// given, those of "graphics/" in each of the program's data directories
// (handheld/data_files.h): the working directory's first, and of two skins
// of the same name the earlier one.
void osk_reset(const char* skin_directory = nullptr);

// Chooses the current skin once and checks its twelve picture files (there,
// and whole PNGs); they are decoded when the keyboard is first drawn. With no
// skin anywhere it prints "no keyboard skin in ./graphics/ directory !" (or
// the directory given) and ends the program with 1; a skin missing a picture,
// or with one that is no whole PNG, ends it with 1 too.
void osk_load_skin();
void osk_set_target(SDL_Surface* target);
// Position = (target width + dx - 150, target height + dy - 150).
void osk_place(int dx, int dy);
int osk_read_input(const ButtonState& state);
// The buttons held now (START, that opened it) count as seen: each must be
// let go before it counts.
void osk_ignore_held(const ButtonState& state);
void osk_render(bool transparent);
// Where osk_render draws on its target.
SDL_Rect osk_area();
const char* osk_skin_name();

// The skin list for the keyboard menu.
const std::vector<std::string>& osk_skins();
int osk_skin_index();
// Chooses skin `index`, wrapping over both ends, and loads it. A skin that
// misses a picture is not taken: the one in use stays, and the result is
// false (the program goes on; only at start does a broken skin end it).
bool osk_choose_skin(int index);

// What the keyboard shows now: the set (0-3), the group and whether it
// changed since it was last drawn.
int osk_set();
int osk_group_x();
int osk_group_y();
bool osk_changed();
