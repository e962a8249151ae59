// The base of every peripheral on the processor's CRU bit lines.
#pragma once

#include <cstdio>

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

    int GetCRUBase() const { return m_CRUBase; }
    void SetCRUBase(int base) { m_CRUBase = base; }
    cCartridge* GetROM() const { return m_ROM; }
    cTMS9900* GetCPU() const { return m_CPU; }
    void SetCPU(cTMS9900* cpu) { m_CPU = cpu; }

protected:
    int         m_CRUBase = -1;      // CRU byte address (bit number x 2)
    cCartridge* m_ROM = nullptr;     // device ROM, freed with the device by the console that holds it
    cTMS9900*   m_CPU = nullptr;
};
