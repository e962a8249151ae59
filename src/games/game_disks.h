// The disks a game uses: which images are in DSK1-DSK3, kept per game in
// "set/GAME.drv" (lines "DSK1=PATH") and put back when the game is loaded.
// A game with none remembered gets the ".dsk" beside its cartridge that has
// the game's name (fbForth300.dsk beside fbForth300.rpk) in DSK1.
#pragma once

#include <string>

// The drive the Disks menu is choosing for (1-3); the file requester's
// loader of disk images inserts into it.
extern int disk_drive_chosen;

// Inserts the image into disk_drive_chosen and remembers it for the game:
// 0, or 1 when it is no disk (the drive stays as it was).
int load_disk_file(const char* path);
// Takes the disk out of the drive (its changes written back) and forgets it
// for the game.
void eject_game_disk(int drive);
// Makes a blank formatted disk of `sectors` sectors named after the game in
// "disks/" below the working directory ("disks/GAME.dsk", or GAME_2.dsk ...
// when that is taken) and inserts it into disk_drive_chosen: 0, or 1 when
// it cannot be written. *made is its path.
int new_game_disk(int sectors, std::string* made);
// At a game's load: its remembered disks, else the .dsk beside `path` with
// the game's name in DSK1; drives the game does not name are emptied.
void load_game_disks(const char* path);
// The name the TI sees for an image: the file name without directory and
// extension, or "empty".
std::string disk_label(int drive);
