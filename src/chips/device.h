// The base of every peripheral on the processor's CRU bit lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "chips/memory_port.h"

class cCartridge;
class cTMS9900;

class cDevice {
public:
    cDevice() = default;
    virtual ~cDevice() = default;

    virtual void Activate() {}
    virtual void DeActivate() {}
    virtual void WriteCRU(int bit, int value) = 0;
    virtual int ReadCRU(int bit) = 0;
    virtual bool LoadImage(FILE* file) = 0;
    virtual bool SaveImage(FILE* file) = 0;
    // A CRU transfer as one call: bit i of value goes to device bit bit + i;
    // bit i of the result comes from device bit bit + i, read from the
    // highest down. A device whose bits cost more than a call overrides them.
    virtual void WriteCRUBits(int bit, int count, int value)
    {
        for (int i = 0; i < count; ++i)
            WriteCRU(bit + i, (value >> i) & 1);
    }
    virtual int ReadCRUBits(int bit, int count)
    {
        int result = 0;
        for (int i = count - 1; i >= 0; --i)
            result |= (ReadCRU(bit + i) & 1) << i;
        return result;
    }
    // Whether LoadImage would take this block (its size and values); asked
    // before anything of an image is loaded.
    virtual bool CanLoadImage(const uint8_t*, size_t) const { return true; }
    // Whether the device writes a block into the memory image's device list;
    // a device whose state has a chunk of its own leaves the list as images
    // without it have it.
    virtual bool HasImageBlock() const { return true; }
    // Registers of the card in its ROM's space (>4000->5FFF), there while
    // the ROM is switched in: the port and the addresses it serves (first
    // and last even); null for none.
    virtual iMemoryPort* GetMemoryPort(uint16_t* first, uint16_t* last)
    {
        (void)first;
        (void)last;
        return nullptr;
    }

    int GetCRUBase() const { return m_CRUBase; }
    cCartridge* GetROM() const { return m_ROM; }
    // The processor whose scratchpad a card's routines reach; set when the
    // console registers the device.
    void SetCPU(cTMS9900* cpu) { m_CPU = cpu; }

protected:
    int         m_CRUBase = -1;      // CRU byte address (bit number x 2)
    cCartridge* m_ROM = nullptr;     // device ROM, freed with the device by the console that holds it
    cTMS9900*   m_CPU = nullptr;
};
