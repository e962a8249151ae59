// The speech ROM from dumps of its two chips, as MAME's sets hold them:
// cd2325a.u2a (the first 16 KiB) and cd2326a.u2b (the second), each byte
// with its bits in the opposite order to the ROM the console reads. The
// result is "spchrom.bin": 32 KiB whose first byte is >AA.
#pragma once

#include <string>

#include "cart_builder.h"

// The joined and converted ROM in *rom; false, with "FILE: problem" or the
// problem in *error, for a dump that cannot be read or has the wrong size,
// or a result that does not start with >AA.
bool BuildSpeechRom(const std::string& first, const std::string& second, CartBytes* rom, std::string* error);

// Writes the ROM through the safe-file helper; false, with the reason in
// *error, when it cannot be written (the old file, if any, is kept).
bool SaveSpeechRom(const CartBytes& rom, const std::string& path, std::string* error);
