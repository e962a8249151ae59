// The files a user keeps a cartridge in besides our .ctg images: an ".rpk"
// archive, or the raw dumps NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin and
// NAME9.bin of one cartridge, kept side by side. The file requester, the
// program's start file and the libretro core name a cartridge in them the
// same way.
#pragma once

#include <string>
#include <vector>

// For a raw cartridge dump (a name ending in ".bin", in any case), the name
// of the cartridge it belongs to: the name without its role letter (C, D,
// G, 8 or 9) and extension, "ParsecG.bin" gives "Parsec"; a name that is
// only the letter keeps it ("c.bin" gives "c"), and one without a role
// letter is a cartridge's ROM alone ("JetPac3.bin" gives "JetPac3"). False
// for any other name.
bool dump_family_of(const char* name, std::string* family);

// True for an ".rpk" archive, in any case.
bool is_rpk_archive(const char* name);

// The path the file requester lists a cartridge under: an existing raw dump
// DIR/NAMEC.bin (NAMED, NAMEG, NAME8, NAME9, a lone NAME.bin) gives
// DIR/NAME.bin, its whole cartridge; any other path stays as it is.
std::string cartridge_listing_path(const char* path);

// The files a listed cartridge is made of: the dumps of a family
// ("DIR/NAME.bin", or any one member's name), in name order, or the file
// itself; empty when there is none.
std::vector<std::string> cartridge_family_files(const char* path);

// What ImportCartridge takes for a cartridge listed as `path` (an .rpk
// archive, or the dumps of the family "DIR/NAME.bin" or of any one member's
// name, in name order). False for any other file (a .ctg image loads as it is); true with
// no inputs and "FILE: problem" in *problem when no dump has that name.
bool cartridge_import_inputs(const char* path, std::vector<std::string>* inputs, std::string* problem);
