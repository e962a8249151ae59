// The machine the memory image fuzz target loads images into: a console
// image of a few words of our own (an endless loop), the scratchpad, a GROM,
// the speech synthesizer, and a cartridge with a banked ROM pair, RAM and
// GROM RAM.
#pragma once

#include <cstring>

#include "chips/tms5220.h"
#include "core/cartridge.h"
#include "core/ti994a.h"
#include "core/tms9900.h"

inline cTI994A* MakeFuzzMachine()
{
    auto* image = new cCartridge;
    Region* rom = image->DefineRegion(0, 1, BANK_ROM);
    const uint8_t code[] = {0x83, 0x00, 0x00, 0x04,  // reset vector: WP >8300, PC >0004
                            0x05, 0x81,              // INC R1
                            0x10, 0xFE};             // JMP back to the INC
    std::memcpy(rom->banks[0].data.get(), code, sizeof code);
    image->DefineRegion(8, 1, BANK_RAM);
    image->DefineRegion(16, 1, BANK_ROM);
    auto* console = new cTI994A(image, nullptr, nullptr, new cTMS5220(nullptr));

    auto* cart = new cCartridge;
    for (int page = 6; page < 8; ++page) {
        Region* banked = cart->DefineRegion(page, 2, BANK_ROM);
        for (int b = 0; b < 2; ++b)
            std::memset(banked->banks[b].data.get(), 0x11 * (b + 1), 0x1000);
    }
    cart->DefineRegion(10, 1, BANK_RAM);
    cart->DefineRegion(16 + 3, 2, BANK_RAM);
    cart->SetTitle("FUZZ");
    console->InsertCartridge(cart, true);
    return console;
}
