// The file requester: the shell's full-screen browser for host files of one
// kind. The user walks the directory tree with the direction buttons, sees
// the slot thumbnail and comment line of the highlighted file's game, jumps
// to names by typing letters on the on-screen keyboard (START), deletes a
// file (RTRIGGER, then B) and chooses one with A or B, which the loader of
// its kind then reads. It runs its own loop on the menu screen.
#pragma once

#include "handheld/file_type.h"

// Runs the requester once, starting in the directory where the last opening
// for this kind ended (at first: kbd/, joy/, set/, cht/ below the working
// directory for key maps, joystick settings, settings and cheats,
// disks/ for disk images, cartridges/ for every other kind). 0 when the user left without choosing
// (Y or SELECT); 1 when the chosen file loaded, or is of a kind nothing
// loads (".zip"); -1 when it is gone or its loader failed.
int file_requester(FileType kind);

// The next opening for the kind of `file` (a cartridge as listed, or a
// memory image) starts in its folder with it selected: a game loaded by
// other means than the requester is where the requester shows it.
void file_requester_open_at(const char* file);

// Forgets the start directories, the selection and the type-ahead, as at
// the program's start.
void file_requester_reset();
