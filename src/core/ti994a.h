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
#include <vector>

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
    // The video chip's frame: 342 x 262 pixel clocks at 5,369,317.5 Hz (a
    // 10.738635 MHz crystal halved), in cycles of the 3 MHz processor:
    // 35,841,600,000 / 715,909 = 50,064.46 cycles a frame. Frame boundaries
    // fall on the nearest cycle of the exact times, the fraction carried.
    static constexpr uint64_t kFrameCyclesNumerator = 35841600000ull;
    static constexpr uint32_t kFrameCyclesDenominator = 715909;
    // The frames a second that front ends pace to: 59.92.
    static constexpr double kFrameRate = 5369317.5 / (342.0 * 262.0);
    static constexpr double FrameRate() { return kFrameRate; }

    // Runs the processor to the next frame boundary, does the frame there
    // (the video frame and its interrupt, the sound and speech brought up to
    // it) and returns; the next frame is due 50,064 or 50,065 cycles later.
    void RunFrame();
    // The frame when it is due, else one step of the processor (an
    // interrupt taken, an instruction, or a step of IDLE's wait).
    void Step();
    // The cycle count at which the next frame is due.
    uint32_t FrameDeadline() const { return frameDeadline; }
    virtual bool SaveImage(const char* fileName);  // true when the whole image is in place
    virtual bool LoadImage(const char* fileName);  // false, and the machine unchanged, unless loaded
    // The same with the file's bytes in memory.
    bool SaveImage(std::vector<uint8_t>* bytes);
    bool LoadImage(const std::vector<uint8_t>& bytes);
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
    // The whole cycles of a frame (50,064); every so often one is a cycle longer.
    int32_t CyclesPerFrame() const { return cyclesPerFrame; }
    // The samples at sampleRate a second that the frame just raised holds:
    // those between its boundary and the next one, counted from the cycle
    // counter, so the sound follows emulated time (735.95 at 44,100) and a
    // loaded image goes on with the same counts.
    uint32_t SamplesOfFrame(uint32_t sampleRate) const;
    // The fraction of a cycle that the next boundary carries, in 1/715,909
    // cycle (half of one at the start: boundaries are rounded).
    uint32_t FrameFraction() const { return frameFraction; }
    uint8_t* GetGromMemory() const { return gromMemory; }
    uint16_t GetGromAddress() const { return gromAddress; }
    cDevice* GetDevice(int slot) const { return devices[slot & 0x1F]; }

    // The 32 KiB memory expansion (RAM at >2000->3FFF and >A000->FFFF), a
    // setting of the machine rather than of its console image: on unless
    // turned off. A change takes effect at once, with the expansion's RAM
    // cleared, where no cartridge page covers it; a ROM page of the console
    // image there stays.
    void SetMemoryExpansion(bool on);
    bool HasMemoryExpansion() const { return memoryExpansion; }
    static bool IsExpansionPage(int page) { return page == 2 || page == 3 || page >= 10; }
    const Region* GetPageRegion(int page) const { return pageRegion[page & 15]; }
    const Region* GetGromRegion(int grom) const { return gromRegion[grom & 7]; }

protected:
    // The work at a frame boundary; host consoles add theirs after it.
    virtual void Frame();
    // Moves the frame deadline on by one exact frame.
    void AdvanceFrameDeadline();

    // The GROMs' ports (>9800 reads, >9C00 writes; bit 1 chooses the
    // address port) and the cartridge's bank switch (a write at >6000 + 2n
    // selects bank n).
    uint16_t ReadGrom(uint16_t address, uint16_t value);
    void WriteGrom(uint16_t address, uint16_t value);
    // What memory keeps of the write that switched.
    uint16_t SwitchBank(uint16_t address, uint16_t value);
    void SelectBankOf(int page, int n);
    void TrapBankSwitches(const cCartridge& cart, bool on);
    // The latch of a board at CRU >0800.
    bool WriteBoardCRU(int bit, int value);
    int ReadBoardCRU(int bit) const;
    uint16_t NextGromAddress(uint16_t address) const;

    void MapPage(int page, Region* region);
    // What a page shows without a cartridge: the console image's, or the
    // memory expansion's RAM on its pages.
    Region* ConsolePage(int page);
    void SelectBank(int page, Region* region, int n);
    void ShowCurrentBank(int page);
    bool PageHoldsBoardRam(int page) const;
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
    uint32_t frameFraction;  // below kFrameCyclesDenominator
    cCartridge* consoleCartridge;
    cCartridge* cartridge;
    cCartridge* expansion;  // the memory expansion's RAM pages
    bool memoryExpansion = true;
    uint16_t activeDsrBase;
    cDevice* devices[32];
    Region* pageRegion[16];
    uint16_t gromAddress;
    uint16_t gromReservedWord;  // kept by memory images as they found it; nothing else reads it
    int32_t gromReadShift;
    int32_t gromWriteShift;
    int32_t gromReservedLong;   // the same
    uint8_t* gromPointer;
    Region* gromRegion[8];
    uint8_t* memory;
    uint8_t* gromMemory;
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
    // The write stores what the page holds after the switch (or, on a
    // board whose register is RAM, what was written).
    struct BankPort : iMemoryPort {
        cTI994A* console;
        uint16_t Read(uint16_t, uint16_t value) override { return value; }
        uint16_t Write(uint16_t address, uint16_t value) override;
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
