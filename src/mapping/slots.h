// The save slots: five machine states per game, each a memory image with a
// 128x96 thumbnail of the console picture beside it in "<home>/save".
#pragma once

#include <cstddef>
#include <string>

#include "handheld/screen.h"

struct SaveSlot {
    bool used;           // the slot's memory image exists
    bool has_thumbnail;  // its thumbnail was read into slot_thumbnails
    bool damaged;        // its image fails its checksum, so it will not load
};

extern SaveSlot save_slots[SLOT_COUNT];
// The slot the menu and the quick save and load hotkeys use; kept for the
// whole run, whatever game is loaded.
extern int selected_slot;
// The current game has a comment file "<home>/txt/<game>.txt"; the per-game
// files module looks it up.
extern bool comment_file_exists;

// Every slot unused, slot 0 selected, no comment file.
void slots_clear();

// "<home>/save/sav_<game>_<slot><extension>"; false for a slot outside 0 to 4
// or a path that would not fit.
bool slot_file_path(char* out, size_t size, int slot, const char* extension);

bool slot_is_used(int slot);

// Loads the slot's memory image into the console: 0 when it was loaded, 1
// when it was refused (the machine then stays as it was) or the slot does
// not exist, with "FILE: problem" in *why when given.
int slot_load(int slot, std::string* why = nullptr);
// Saves the machine into the slot, then its thumbnail. 0 when the new image
// was written; 1 when it could not be, and the slot keeps its previous image,
// thumbnail and flags.
int slot_save(int slot);
// Removes the slot's image and thumbnail: 0, or non-zero when the image
// cannot be removed (the slot is then kept).
int slot_delete(int slot);
// Reads which slots of the current game are used (and damaged) and their
// thumbnails.
void slots_scan();
