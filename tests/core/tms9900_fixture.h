// A clean processor with the console's two kinds of memory: fast read-only
// ROM at 0x0000-0x1FFF (plus the fast scratchpad) and slow RAM everywhere
// else.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/tms9900.h"

class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cpu.SetMemoryType(false, 0x0000, 0x2000);
        cpu.ClearInterrupt(0);
    }

    void Poke(uint16_t address, uint16_t word)
    {
        cpu.Memory[address] = uint8_t(word >> 8);
        cpu.Memory[uint16_t(address + 1)] = uint8_t(word);
    }
    void Poke(uint16_t address, std::initializer_list<uint16_t> words)
    {
        for (uint16_t w : words) {
            Poke(address, w);
            address = uint16_t(address + 2);
        }
    }
    uint16_t Peek(uint16_t address)
    {
        return uint16_t(cpu.Memory[address] << 8 | cpu.Memory[uint16_t(address + 1)]);
    }
    uint16_t Reg(int n) { return Peek(uint16_t(cpu.GetWP() + 2 * n)); }
    void SetReg(int n, uint16_t v) { Poke(uint16_t(cpu.GetWP() + 2 * n), v); }

    // Places code at pc with the workspace at wp.
    void Start(uint16_t pc, uint16_t wp, std::initializer_list<uint16_t> code)
    {
        Poke(pc, code);
        cpu.SetPC(pc);
        cpu.SetWP(wp);
    }

    // Cycles taken by one Step.
    uint32_t StepCycles()
    {
        uint32_t before = cpu.GetClocks();
        cpu.Step();
        return cpu.GetClocks() - before;
    }

    // On the heap: the processor holds its 64 KiB of memory and more.
    std::unique_ptr<cTMS9900> owned = std::make_unique<cTMS9900>();
    cTMS9900& cpu = *owned;
};

// A CRU bus that records writes and answers reads from a bit array.
class RecordingCRUBus : public iCRUBus {
public:
    struct Write {
        uint16_t bit;
        int count;
        uint16_t value;
    };
    void WriteCRUBits(uint16_t bit, int count, uint16_t value) override { writes.push_back({bit, count, value}); }
    uint16_t ReadCRUBits(uint16_t bit, int count) override
    {
        reads.push_back({bit, count, 0});
        uint16_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= uint16_t(bits[(bit + i) & 0x1FFF] << i);
        return v;
    }
    std::vector<Write> writes, reads;
    uint8_t bits[0x2000] = {};
};
