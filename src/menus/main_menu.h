// The main menu, the hub of the shell: opened when the program starts, by
// SELECT while the console runs and from the on-screen keyboard. While it is
// open the console stands still and its sound is paused. From here the user
// takes screenshots, sets the volume, loads, saves and deletes the five save
// slots of the game, reads the help, loads cartridges, opens the disks, comment,
// cheat, keyboard, joystick and settings screens, resets the console and
// ends the program.
//
// "Load Cartridge" and "Keyboard" open the file requester and the keyboard
// menu through menu_screens (menus/menu_screen.h), which their parts fill in;
// while an entry is empty its line does nothing and the menu stays open.
#pragma once

// The menu's lines, top to bottom.
enum MainMenuItem {
    ITEM_SAVE_SCREENSHOT,
    ITEM_VOLUME,
    ITEM_LOAD_SLOT,
    ITEM_SAVE_SLOT,
    ITEM_DELETE_SLOT,
    ITEM_HELP,
    ITEM_LOAD_CARTRIDGE,
    ITEM_COMMENTS,
    ITEM_CHEATS,
    ITEM_KEYBOARD,
    ITEM_JOYSTICK,
    ITEM_SETTINGS,
    ITEM_RESET,
    ITEM_BACK,
    ITEM_DISKS,
    ITEM_EXIT,
    MAIN_MENU_ITEMS,
};

// The highlighted line; "Load Cartridge" at start, then kept between
// openings of the menu.
extern int selected_item;

// Runs the menu until the user leaves it: the audio is paused (when sound is
// enabled) and `menu_active` set exactly while it runs. Returns 1; "Exit"
// confirmed with B ends the program instead.
int main_menu();

// As at start: "Load Cartridge" highlighted, no button remembered.
void main_menu_reset();
