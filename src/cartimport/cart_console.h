// The console ROM image from a user's own dumps: the 8 KiB console ROM in
// pages 0-1, the scratchpad page 8 as RAM, GROMs 0-2, and by default the
// 32 KiB memory expansion as RAM in pages 2-3 and 10-15.
#pragma once

#include <string>
#include <vector>

#include "cart_builder.h"

struct sConsoleDumps {
    std::string              rom;      // the whole 8 KiB ROM, or
    std::string              romHigh;  // the even bytes of a split dump (4 KiB)
    std::string              romLow;   // and its odd bytes (4 KiB)
    std::vector<std::string> groms;    // one 24 KiB file, or GROMs 0, 1 and 2
    bool                     expansion = true;
};

// False, with "FILE: problem" in *error, for a dump that cannot be read or
// has the wrong size.
bool BuildConsole(const sConsoleDumps& dumps, cCartBuilder* builder, std::string* error);
