// A console built from a small console image of our own: the console_boot
// program (or another test program) as pages 0-1 of ROM, page 8 RAM and a
// test pattern in GROM 0, with the memory expansion turned off so that the
// map is the image's alone (ConsoleTest.MemoryExpansion* turn it on).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chips/tms9918a.h"
#include "core/cartridge.h"
#include "core/ti994a.h"
#include "core/tms9900.h"
#include "test_programs.h"

inline uint8_t GromPattern(int address) { return uint8_t(address * 7 + 3); }

inline cCartridge* MakeConsoleImage(const char* program = "console_boot")
{
    auto* image = new cCartridge;
    std::vector<uint8_t> rom = ReadTestProgram(program);
    for (int page = 0; page < 2; ++page) {
        Region* region = image->DefineRegion(page, 1, BANK_ROM);
        size_t start = size_t(page) * 0x1000;
        if (rom.size() > start)
            std::memcpy(region->banks[0].data.get(), rom.data() + start, std::min<size_t>(0x1000, rom.size() - start));
    }
    image->DefineRegion(8, 1, BANK_RAM);
    Region* grom = image->DefineRegion(16, 1, BANK_ROM);
    for (int a = 0; a < 0x2000; ++a)
        grom->banks[0].data[a] = GromPattern(a);
    return image;
}

// Fills every bank of a cartridge region with its bank number in each byte.
inline void FillBanks(Region* region)
{
    for (int b = 0; b < region->bankCount; ++b)
        std::memset(region->banks[b].data.get(), 0x10 * (b + 1), cCartridge::BankSize(0));
}

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() : console(new cTI994A(MakeConsoleImage())) { console->SetMemoryExpansion(false); }

    // Steps the console (its frames come as their boundaries are reached).
    void RunUntil(uint16_t pc, int limit = 2000000)
    {
        for (int i = 0; i < limit && cpu().GetPC() != pc; ++i)
            console->Step();
    }
    cTMS9900& cpu() const { return *console->GetCPU(); }
    uint16_t Word(uint16_t address) const
    {
        return uint16_t(cpu().Memory[address] << 8 | cpu().Memory[address + 1]);
    }
    uint16_t Reg(int n) const { return Word(uint16_t(cpu().GetWP() + 2 * n)); }

    std::unique_ptr<cTI994A> console;
};
