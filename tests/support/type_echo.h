// The type_echo program of ours (tests/programs/type_echo.a99) as a
// cartridge for the free console: it echoes into video memory every key
// the console's scan reads, as characters (KeyEchoText reads them back).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartridge.h"
#include "core/test_programs.h"

inline bool MakeTypeEchoCartridge(const std::string& path)
{
    cCartridge image;
    std::vector<uint8_t> rom = ReadTestProgram("type_echo");
    if (rom.empty())
        return false;
    Region* region = image.DefineRegion(6, 1, BANK_ROM);
    std::memcpy(region->banks[0].data.get(), rom.data(), std::min<size_t>(rom.size(), 0x1000));
    image.SetTitle("TYPE ECHO");
    return image.SaveImage(path.c_str());
}
