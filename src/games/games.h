// The per-game files: the current game's name, the paths of its files below
// the home directory, and the order in which its settings, joystick,
// mapping, cheat and slot files are read and written. The settings record,
// the mapping, the cheats and the slots are the data these fill.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "cartimport/dump_files.h"
#include "handheld/file_type.h"
#include "handheld/settings.h"

// The game name from a path (directory and slot-file decoration dropped;
// empty gives "default"), then the save slots and the comment file are
// looked up again.
void set_game_name(const char* path);

// The game-change sequence for a chosen memory image or cartridge: the game
// name from the path, the console loads the file, then the game's mapping,
// joystick, cheat and settings files are read. 0 on success, otherwise the
// console's error (the game name then stays as it was), with the reason in
// `game_load_problem`. An image that brings its own cartridge names the
// game after that cartridge.
int load_game_file(const char* path, FileType kind);

// Loads a cartridge into the console as the file requester lists them: a
// .ctg image, an .rpk archive, or "DIR/NAME.bin" for the raw dumps
// DIR/NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin, NAME9.bin and a lone
// NAME.bin, the last ones through the same import as zembra-cart, in memory
// (no file is written beside them; the battery file is ./NAME.ram). 0 on
// success; otherwise the console keeps the cartridge it had.
int load_cartridge_file(const char* path);

// Loads a memory image into the console. An image of another cartridge
// than the one in brings the cartridge it was saved with, found by its
// title and ROM among those in cartridges/ of the working directory, whose
// path is then in *cartridge_path (empty otherwise). 0 on success.
int load_image_file(const char* path, std::string* cartridge_path);

// "FILE: problem" for the last cartridge or image load that failed, empty
// after one that worked.
const std::string& game_load_problem();
// What the last import that worked took otherwise than its files say (see
// cCartBuilder::Notes); empty after a .ctg image.
const std::vector<std::string>& cartridge_import_notes();

// Reads the current game's mapping and joystick files when they exist, its
// cheat file (the list is emptied when there is none) and its settings file.
void load_game_files();

// Puts the machine's settings of the record in force in the console (the
// 32 KiB memory expansion).
void apply_machine_settings();

// The global defaults, "<home>/set/default.set", as the start read them.
// keep_setting_changes takes into them every settings field that a user's
// change made differ from `before` and, when that changed them, writes the
// file again (safely): 0 when nothing had to be written or it was, 1 when
// it could not be.
void remember_default_settings();
int keep_setting_changes(const ShellSettings& before);

// Each writes "<home>/<directory>/<game><extension>" for the current game:
// "set/.set", "joy/.joy", "kbd/.kbd", "cht/.cht". 0 on success, 1 when it
// cannot be written.
int settings_save();
int joystick_save();
int keymap_save();
int cheats_save();

// "<home>/<directory>/<game><extension>" for the current game; false when the
// result would not fit.
bool game_file_path(char* out, size_t size, const char* directory, const char* extension);

// Writes that file for the current game with the lines `write_lines` prints,
// replacing the previous version only once the new one is complete. 0 on
// success, 1 when it cannot be written.
int write_game_file(const char* directory, const char* extension, void (*write_lines)(FILE* file));
