// The on-screen keyboard: nine groups of four characters in a 3x3 grid. The
// held directions choose a group, a face button one of its characters, the
// triggers one of four character sets. It returns characters; callers decide
// what they mean (TI key presses, mapping entries, text).
#pragma once

#include "handheld/device.h"

#include <SDL.h>

#include <string>
#include <vector>

// Results of vorlek_read_input below 32: leave, close, and the control codes.
enum VorlekCode : int {
    VORLEK_NOTHING = 0,
    VORLEK_SELECT = 1,  // leave to the menu
    VORLEK_START = 2,   // close the keyboard
    VORLEK_TAB = 3,
    VORLEK_BACKSPACE = 4,
    VORLEK_RETURN = 5,
    VORLEK_SHIFT = 6,
    VORLEK_ALT = 7,
    VORLEK_CTRL = 8,
    VORLEK_CAPSLOCK = 10,
    VORLEK_DELETE = 11,
};

constexpr int VORLEK_SIZE = 150;       // the whole keyboard picture
constexpr int VORLEK_GROUP_STEP = 43;  // between groups on it
constexpr int VORLEK_CELL = 64;        // a selected-group cell
constexpr int VORLEK_PICTURES = 12;

// The picture files of a skin, in the order they are loaded (three per set:
// whole keyboard, its transparent form, the selected-group cells).
extern const char* const vorlek_picture_files[VORLEK_PICTURES];

// The character of set 0-3, group (x, y) and slot 0-3 (X, Y, B, A); 0 for none.
int vorlek_layout(int set, int x, int y, int slot);

// The keyboard's state goes back to that of the start. The skins are the
// sub-directories of the given directory (ending in "/"), or, with none
// given, those of "graphics/" in each of the program's data directories
// (handheld/data_files.h): the working directory's first, and of two skins
// of the same name the earlier one.
void vorlek_reset(const char* skin_directory = nullptr);

// Chooses the current skin once and checks its twelve picture files (there,
// and whole PNGs); they are decoded when the keyboard is first drawn. With no
// skin anywhere it prints "no keyboard skin in ./graphics/ directory !" (or
// the directory given) and ends the program with 1; a skin missing a picture,
// or with one that is no whole PNG, ends it with 1 too.
void vorlek_load_skin();
void vorlek_set_target(SDL_Surface* target);
// Position = (target width + dx - 150, target height + dy - 150).
void vorlek_place(int dx, int dy);
int vorlek_read_input(const ButtonState& state);
// The buttons held now (START, that opened it) count as seen: each must be
// let go before it counts.
void vorlek_ignore_held(const ButtonState& state);
void vorlek_render(bool transparent);
// Where vorlek_render draws on its target.
SDL_Rect vorlek_area();
const char* vorlek_skin_name();

// The skin list for the keyboard menu.
const std::vector<std::string>& vorlek_skins();
int vorlek_skin_index();
// Chooses skin `index`, wrapping over both ends, and loads it. A skin that
// misses a picture is not taken: the one in use stays, and the result is
// false (the program goes on; only at start does a broken skin end it).
bool vorlek_choose_skin(int index);

// What the keyboard shows now: the set (0-3), the group and whether it
// changed since it was last drawn.
int vorlek_set();
int vorlek_group_x();
int vorlek_group_y();
bool vorlek_changed();
