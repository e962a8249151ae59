// The processor's clock as the speech chip sees it, for tests that let
// emulated time pass by hand; a stall moves it on.
#pragma once

#include <cstdint>

#include "chips/machine_wait.h"

class cFakeMachineClock : public iMachineWait {
public:
    uint32_t Clock() const override { return now; }
    void Stall(int cycles) override
    {
        now += uint32_t(cycles);
        stalled += cycles;
    }
    uint32_t now = 1000;
    long stalled = 0;
};
