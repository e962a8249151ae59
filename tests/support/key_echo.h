// The key_echo program of ours (tests/programs/key_echo.a99) as a console
// image for zembra-run, and what it wrote into video memory: the keys it saw
// pressed, as characters.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartridge.h"
#include "core/test_programs.h"
#include "support/scratch_dir.h"

// key_echo as the console ROM, pages 0-1, with the scratchpad.
inline bool MakeKeyEchoConsole(const std::string& path)
{
    cCartridge image;
    std::vector<uint8_t> rom = ReadTestProgram("key_echo");
    if (rom.empty())
        return false;
    Region* region = image.DefineRegion(0, 1, BANK_ROM);
    std::memcpy(region->banks[0].data.get(), rom.data(), std::min<size_t>(rom.size(), 0x1000));
    image.DefineRegion(1, 1, BANK_ROM);
    image.DefineRegion(8, 1, BANK_RAM);
    return image.SaveImage(path.c_str());
}

// A --dump-vram file from 0 up to the first 0 byte.
inline std::string KeyEchoText(const std::string& vram_file)
{
    std::string text;
    for (uint8_t b : ReadBytes(vram_file)) {
        if (!b)
            break;
        text += char(b);
    }
    return text;
}
