// The menu shell as a whole: its start, and the poll the running console
// calls between frames, which ties the button mapping, the on-screen
// keyboard and the main menu together.
#pragma once

#include <string>

// The shell's start: clean state, home directory (the working directory
// unless one is given), the places of the pictures, skins and help text
// (the working directory, the per-user directory, the installed data and
// the system directory, then `last_data_dir` when given: the headless
// runner's and the tests' build data), screen, keyboard skin, defaults, then
// the "default" game's files. False when the screen could not be opened
// (screen_error says why); the rest is set up all the same. With no keyboard
// skin anywhere it ends the program with 1.
bool shell_init(const char* home_dir = nullptr, const char* last_data_dir = nullptr);

// The per-poll entry point of the running console (cSdlTI994A::InputPoll):
// the mapping's poll, which opens the main menu and the on-screen keyboard
// through the hooks shell_init plugs in (mapping/input.h, input_hooks).
// Returns 0.
int shell_poll();

// The program's start of the shell (host/program_start.h's StartShell):
// shell_init, the host console's loaders for the game files, and shell_poll
// as the console's input poll.
// False when the display cannot be opened.
bool shell_start();

// The main menu on the buttons: SELECT opens it, and so does the first poll
// when `at_start`, as the program starts. shell_start does this for the
// program; shell_init leaves the menu out, so the console runs on.
void shell_use_main_menu(bool at_start);

// The per-game files load through the host console (games/shell_hooks.h).
void shell_use_console_loaders();

// A file named at the start, as the file requester loads it: a cartridge
// (any of the names a dump family goes by) or a memory image. The requester
// then opens on it. 0 when it loaded, otherwise "FILE: problem" in *why.
int shell_load_start_file(const char* path, std::string* why);

// The program's start file (host/program_start.h's StartFile): that, and no
// main menu at the first poll.
int shell_start_file(const char* path, std::string* why);
