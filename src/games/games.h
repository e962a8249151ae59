// The per-game files: the current game's name, the paths of its files below
// the home directory, and the order in which its settings, joystick,
// mapping, cheat and slot files are read and written. The settings record,
// the mapping, the cheats and the slots are the data these fill.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "handheld/file_type.h"

// The game name from a path (directory and slot-file decoration dropped;
// empty gives "default"), then the save slots and the comment file are
// looked up again.
void set_game_name(const char* path);

// The game-change sequence for a chosen memory image or cartridge: the game
// name from the path, the console loads the file, then the game's mapping,
// joystick, cheat and settings files are read. 0 on success, otherwise the
// console's error (the game name then stays as it was).
int load_game_file(const char* path, FileType kind);

// Loads a cartridge into the console as the file requester lists them: a
// .ctg image, an .rpk archive, or "DIR/NAME.bin" for the raw dumps
// DIR/NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin and NAME9.bin, the last two
// through the same import as zembra-cart, in memory (no file is written
// beside them; the battery file is ./NAME.ram). 0 on success; otherwise the
// console keeps the cartridge it had, and `cartridge_import_problem` tells
// why the dumps or the archive were refused.
int load_cartridge_file(const char* path);

// The path the file requester lists a cartridge under: a raw dump
// DIR/NAMEC.bin (NAMED, NAMEG, NAME8, NAME9) gives DIR/NAME.bin, its whole
// cartridge; any other path stays as it is.
std::string cartridge_listing_path(const char* path);

// "FILE: problem" for the last import that failed, empty after one that
// worked or a .ctg image.
const std::string& cartridge_import_problem();
// What the last import that worked took otherwise than its files say (see
// cCartBuilder::Notes); empty after a .ctg image.
const std::vector<std::string>& cartridge_import_notes();

// Reads the current game's mapping and joystick files when they exist, its
// cheat file (the list is emptied when there is none) and its settings file.
void load_game_files();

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
