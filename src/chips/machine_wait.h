// The console's clock and wait as the chips see it: the speech synthesizer
// runs in step with the processor's cycles, and holds the processor while
// its FIFO is full (the chip's READY line), in emulated time.
#pragma once

#include <cstdint>

class iMachineWait {
public:
    virtual ~iMachineWait() = default;
    // The processor's cycle counter (wraps; compare by unsigned difference).
    virtual uint32_t Clock() const = 0;
    // The processor stands still for this many cycles.
    virtual void Stall(int cycles) = 0;
};
