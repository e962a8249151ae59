// A device on the processor's memory bus: the console's memory map sends it
// the accesses to its addresses. A word access comes once, at its even
// address, with the value's bytes exchanged, so a byte port finds its byte
// in the low 8 bits (and the high 8 bits are the odd byte).
#pragma once

#include <cstdint>

class iMemoryPort {
public:
    // What the processor reads at address; value is what memory holds there.
    virtual uint16_t Read(uint16_t address, uint16_t value) = 0;
    // What memory keeps of a write of value at address (memory the map makes
    // read-only keeps nothing).
    virtual uint16_t Write(uint16_t address, uint16_t value) = 0;

protected:
    ~iMemoryPort() = default;  // not owned through the bus
};
