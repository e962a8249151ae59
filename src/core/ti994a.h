// The emulated TI-99/4A console: the memory map laid onto the processor's
// address space (one table, in ti994a.cpp: console ROM, cartridge pages with
// bank switching, the scratchpad, the memory-mapped ports of the video,
// sound, speech and GROM chips, a peripheral card's ROM and registers), the
// GROMs, the CRU bus of devices, cartridge insertion and removal, the frame,
// and memory image files (save states).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "chips/machine_wait.h"
#include "core/tms9900.h"

class cCartridge;
class cDevice;
class cTMS5220;
class cTMS9901;
class cTMS9918A;
class cTMS9919;
struct Region;

class cTI994A {
public:
    cTI994A(cCartridge* consoleCartridge, cTMS9918A* vdp = nullptr, cTMS9919* sound = nullptr,
            cTMS5220* speech = nullptr);

    virtual ~cTI994A();
    cTI994A(const cTI994A&) = delete;
    cTI994A& operator=(const cTI994A&) = delete;
    virtual int ReadCRU(int bit);
    virtual void WriteCRU(int bit, int value);
    virtual void RegisterDevice(cDevice* device);
    virtual void InsertCartridge(cCartridge* cartridge, bool reset);
    virtual void RemoveCartridge(cCartridge* cartridge, bool reset);
    virtual void Reset();
    // Runs the processor to the next frame boundary, does the frame there
    // (the video frame and its interrupt, the sound and speech brought up to
    // it) and returns; the next frame is due cyclesPerFrame cycles later.
    void RunFrame();
    // The frame when it is due, else one step of the processor (an
    // interrupt taken, an instruction, or a step of IDLE's wait).
    void Step();
    // The cycle count at which the next frame is due.
    uint32_t FrameDeadline() const { return frameDeadline; }
    virtual void ImageLoaded();  // hook after a memory image was loaded
    virtual bool SaveImage(const char* fileName);  // true when the whole image is in place
    virtual bool LoadImage(const char* fileName);  // false, and the machine unchanged, unless loaded
    // Why the last SaveImage or LoadImage failed ("" after a success).
    const char* ImageError() const { return imageError.c_str(); }
    // What the last loaded image could not put back ("" when all of it):
    // a disk or an open file that is no longer there.
    const char* ImageNote() const { return imageNote.c_str(); }

    void WriteCRUBits(uint16_t bit, int count, uint16_t value);
    uint16_t ReadCRUBits(uint16_t bit, int count);

    cTMS9900* GetCPU() const { return cpu; }
    cTMS9901* GetPIC() const { return pic; }
    cTMS9918A* GetVDP() const { return vdp; }
    cTMS9919* GetSound() const { return sound; }
    cTMS5220* GetSpeech() const { return speech; }
    cCartridge* GetCartridge() const { return cartridge; }
    cCartridge* GetConsoleCartridge() const { return consoleCartridge; }
    int32_t CyclesPerFrame() const { return cyclesPerFrame; }
    uint8_t* GetGromMemory() const { return gromMemory; }
    uint16_t GetGromAddress() const { return gromAddress; }
    cDevice* GetDevice(int slot) const { return devices[slot & 0x1F]; }
    const Region* GetPageRegion(int page) const { return pageRegion[page & 15]; }
    const Region* GetGromRegion(int grom) const { return gromRegion[grom & 7]; }

protected:
    // The work at a frame boundary; host consoles add theirs after it.
    virtual void Frame();

    // The GROMs' ports (>9800 reads, >9C00 writes; bit 1 chooses the
    // address port) and the cartridge's bank switch (a write at >6000 + 2n
    // selects bank n).
    uint16_t ReadGrom(uint16_t address, uint16_t value);
    void WriteGrom(uint16_t address, uint16_t value);
    void SwitchBank(uint16_t address);

    void MapPage(int page, Region* region);
    void SelectBank(int page, Region* region, int n);
    void MapGrom(int grom, Region* region);
    void MapDeviceROM(cDevice* device, bool on);
    // Lays the memory map onto the processor's address space.
    void LayOutMemoryMap();
    void MapCardPort(cDevice* device, bool on);
    cDevice* TransferDevice(uint16_t bit, int count) const;
    // Transfers that are not inside slot 0.
    void WriteOtherCRUBits(uint16_t bit, int count, uint16_t value);
    uint16_t ReadOtherCRUBits(uint16_t bit, int count);

    cTMS9900* cpu;
    cTMS9901* pic;
    cTMS9918A* vdp;
    cTMS9919* sound;
    cTMS5220* speech;
    int32_t cyclesPerFrame;
    uint32_t frameDeadline;
    cCartridge* consoleCartridge;
    cCartridge* cartridge;
    uint16_t activeDsrBase;
    cDevice* devices[32];
    Region* pageRegion[16];
    uint16_t gromAddress;
    uint16_t gromSpare;
    int32_t gromReadShift;
    int32_t gromWriteShift;
    int32_t gromSpare2;
    uint8_t* gromPointer;
    Region* gromRegion[8];
    uint8_t* memory;
    uint8_t* gromMemory;
    uint8_t* vdpMemory;
    int bankSwitchTrap;  // the port index of the cartridge's bank switch
    int cardTrap;        // of the active card's registers
    std::string imageError;
    std::string imageNote;

private:
    // The processor's CRU instructions reach the console, and the speech
    // chip the processor's clock, through these.
    struct CRUBus : iCRUBus {
        cTI994A* console;
        void WriteCRUBits(uint16_t bit, int count, uint16_t value) override;
        uint16_t ReadCRUBits(uint16_t bit, int count) override;
    } cruBus;
    // The ports of the console's own logic on the memory bus.
    struct GromPort : iMemoryPort {
        cTI994A* console;
        uint16_t Read(uint16_t address, uint16_t value) override { return console->ReadGrom(address, value); }
        uint16_t Write(uint16_t address, uint16_t value) override
        {
            console->WriteGrom(address, value);
            return value;
        }
    } gromPort;
    // The write stores what the page holds after the switch.
    struct BankPort : iMemoryPort {
        cTI994A* console;
        uint16_t Read(uint16_t, uint16_t value) override { return value; }
        uint16_t Write(uint16_t address, uint16_t) override;
    } bankPort;
    // The active card's registers, while its ROM is in.
    struct CardPort : iMemoryPort {
        iMemoryPort* card = nullptr;
        uint16_t first = 0, last = 0;
        uint16_t Read(uint16_t address, uint16_t value) override { return card ? card->Read(address, value) : value; }
        uint16_t Write(uint16_t address, uint16_t value) override { return card ? card->Write(address, value) : value; }
    } cardPort;
    struct Waiter : iMachineWait {
        cTI994A* console;
        uint32_t Clock() const override { return console->cpu->GetClocks(); }
        void Stall(int cycles) override { console->cpu->AddClocks(cycles); }
    } waiter;

    friend class cMemoryImage;
};
