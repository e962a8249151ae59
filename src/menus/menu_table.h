// A menu as a table of lines and one loop over it: the highlight moving
// with UP and DOWN (round from the last line to the first), a held button
// repeating every 150 ms, the idle sleep of menu_next_press, and what A, B,
// LEFT and RIGHT do on the highlighted line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "menus/menu_screen.h"

struct MenuItem {
    const char* label;
    int y;
    // The value shown right of the label, padded as the menu shows it; an
    // empty text or a null function shows none.
    void (*value)(int line, char* out, size_t size);
    // A (+1) and B (-1); null: B's step back, as LEFT. True leaves the menu.
    bool (*activate)(int direction);
    // RIGHT (+1) and LEFT (-1); null: what A and B do. True leaves the menu.
    bool (*step)(int direction);
    // The label when it depends on the state (null: `label`).
    const char* (*label_of)();
};

// What a menu's own buttons (triggers, SELECT, Y) made of a press.
enum class MenuKeys { Pass, Stay, Leave };

struct MenuTable {
    const MenuItem* items;
    int count;
    int& selected;
    MenuRepeat& repeat;
    void (*draw)();
    // Seen before the lines; null takes none.
    MenuKeys (*keys)(uint32_t mask);
};

// A line's action that does one thing and stays in the menu, or leaves it.
template <void (*Action)()>
bool menu_stay_after(int)
{
    Action();
    return false;
}
template <void (*Action)()>
bool menu_leave_after(int)
{
    Action();
    return true;
}

// What an exact A, B, LEFT or RIGHT does on a line: true in *left when it
// leaves the menu; false for any other mask.
bool menu_item_press(const MenuItem& item, uint32_t mask, bool* left);

// Runs the menu until a line's action or its own buttons leave it.
void run_menu_table(const MenuTable& table);

// The lines' labels at label_x and values at value_x in the colours
// colour(line) gives; marker_x >= 0 puts ">" left of the highlighted one.
void draw_menu_lines(const MenuTable& table, int label_x, int value_x, uint16_t (*colour)(int line),
                     int marker_x = -1);
