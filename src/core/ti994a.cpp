#include "core/ti994a.h"

#include <cstring>

#include "chips/device.h"
#include "chips/tms5220.h"
#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "chips/tms9919.h"
#include "core/cartridge.h"

namespace {

// Trap data values: which console operation a trapped access goes to.
enum : int32_t {
    TRAP_BANK_SWITCH = 0,
    TRAP_SCRATCHPAD  = 1,
    TRAP_SOUND       = 2,
    TRAP_SPEECH      = 3,
    TRAP_VIDEO       = 4,
    TRAP_GROM        = 5,
};

constexpr int kPageSize = 0x1000;
constexpr unsigned kSlotBits = 128;  // CRU bits of one device slot
constexpr int kGromSize = 0x2000;

}  // namespace

cTI994A::cTI994A(cCartridge* consoleImage, cTMS9918A* vdpChip, cTMS9919* soundChip, cTMS5220* speechChip)
{
    cruBus.console = this;
    waiter.console = this;

    cpu = new cTMS9900;
    memory = cpu->Memory;
    gromMemory = new uint8_t[0x10000]();
    std::memset(pageRegion, 0, sizeof pageRegion);
    std::memset(gromRegion, 0, sizeof gromRegion);
    pic = new cTMS9901(cpu);
    cpu->SetSystemInterface(pic);
    cpu->SetCRUBus(&cruBus);

    vdp = vdpChip ? vdpChip : new cTMS9918A(60);
    vdp->SetInterrupt(pic, 2);
    vdpMemory = vdp->vram;

    sound = soundChip ? soundChip : new cTMS9919;
    speech = speechChip;
    if (speech)
        speech->SetConsole(&waiter);

    cpu->SetMemoryType(false, 0, 0x10000);

    activeDsrBase = 0;
    std::memset(devices, 0, sizeof devices);
    devices[0] = pic;

    // The console image is mapped like a cartridge but is never the inserted one.
    cartridge = nullptr;
    bankSwitchTrap = 255;
    consoleCartridge = nullptr;
    InsertCartridge(consoleImage, true);
    consoleCartridge = consoleImage;
    cartridge = nullptr;

    gromReadShift = gromWriteShift = 8;
    gromPointer = gromMemory;
    gromAddress = 0;
    gromSpare = 0;
    gromSpare2 = 0;
    cyclesPerFrame = 3000000 / (vdp->refreshRate > 0 ? vdp->refreshRate : 60);
    // The first frame is a whole frame away.
    frameDeadline = cpu->GetClocks() + uint32_t(cyclesPerFrame);

    bankSwitchTrap = cpu->RegisterTrapHandler(TrapFunction, this, TRAP_BANK_SWITCH);

    int slot = cpu->RegisterTrapHandler(TrapFunction, this, TRAP_SCRATCHPAD);
    for (uint32_t a = 0x8000; a < 0x8300; ++a)
        cpu->SetTrap(uint16_t(a), MEM_READ_TRAP | MEM_WRITE_TRAP, false, slot);

    slot = cpu->RegisterTrapHandler(TrapFunction, this, TRAP_SOUND);
    cpu->SetTrap(0x8400, MEM_WRITE_TRAP, true, slot);

    slot = cpu->RegisterTrapHandler(TrapFunction, this, TRAP_VIDEO);
    for (uint32_t a = 0x8800; a < 0x8C00; a += 4) {
        cpu->SetTrap(uint16_t(a), MEM_READ_TRAP, true, slot);
        cpu->SetTrap(uint16_t(a + 2), MEM_READ_TRAP, true, slot);
        cpu->SetTrap(uint16_t(a + 0x400), MEM_WRITE_TRAP, false, slot);
        cpu->SetTrap(uint16_t(a + 0x402), MEM_WRITE_TRAP, false, slot);
    }

    cpu->SetMemoryType(false, 0x9000, 0x1000);
    slot = cpu->RegisterTrapHandler(TrapFunction, this, TRAP_SPEECH);
    for (uint32_t a = 0x9000; a < 0x9400; a += 2) {
        cpu->SetTrap(uint16_t(a), MEM_READ_TRAP, true, slot);
        cpu->SetTrap(uint16_t(a + 0x400), MEM_WRITE_TRAP, true, slot);
    }
    slot = cpu->RegisterTrapHandler(TrapFunction, this, TRAP_GROM);
    for (uint32_t a = 0x9800; a < 0x9C00; a += 2) {
        cpu->SetTrap(uint16_t(a), MEM_READ_TRAP, true, slot);
        cpu->SetTrap(uint16_t(a + 0x400), MEM_WRITE_TRAP, true, slot);
    }
}

cTI994A::~cTI994A()
{
    if (cartridge) {
        cCartridge* inserted = cartridge;
        RemoveCartridge(inserted, false);
        delete inserted;
    }
    for (cDevice*& device : devices) {
        if (device)
            delete device->GetROM();
        delete device;
        device = nullptr;
    }
    pic = nullptr;
    delete[] gromMemory;
    delete speech;
    delete sound;
    delete cpu;
    delete vdp;
    delete consoleCartridge;
}

// ---------------------------------------------------------------------------
// Traps

uint16_t cTI994A::TrapFunction(void* object, int32_t data, int isRead, uint16_t address, uint16_t value)
{
    auto* console = static_cast<cTI994A*>(object);
    switch (data) {
    case TRAP_BANK_SWITCH:
        if (!isRead)
            return console->SwitchBank(address, value);
        break;
    case TRAP_SCRATCHPAD:
        return isRead ? console->ReadScratchpad(address & 0x00FF, value)
                      : console->WriteScratchpad(address & 0x00FF, value);
    case TRAP_SOUND:
        return console->WriteSound(address, value);
    case TRAP_SPEECH:
        return isRead ? console->ReadSpeech(address, value) : console->WriteSpeech(address, value);
    case TRAP_VIDEO:
        return isRead ? console->ReadVideo(address & 0xFF02, value) : console->WriteVideo(address & 0xFF02, value);
    case TRAP_GROM:
        return isRead ? console->ReadGrom(address & 0xFF02, value) : console->WriteGrom(address & 0xFF02, value);
    default:
        break;
    }
    std::fprintf(stderr, isRead ? "Invalid index %d for read access in TrapFunction\n"
                                : "Invalid index %d for write access in TrapFunction\n",
                 int(data));
    return value;
}

uint16_t cTI994A::ReadScratchpad(uint16_t offset, uint16_t)
{
    uint16_t a = uint16_t(0x8300 + offset);
    return uint16_t(memory[a] | memory[uint16_t(a + 1)] << 8);
}

uint16_t cTI994A::WriteScratchpad(uint16_t offset, uint16_t value)
{
    uint16_t a = uint16_t(0x8300 + offset);
    memory[a] = uint8_t(value);
    memory[uint16_t(a + 1)] = uint8_t(value >> 8);
    return value;
}

uint16_t cTI994A::WriteSound(uint16_t, uint16_t value)
{
    sound->WriteData(uint8_t(value));
    return value;
}

uint16_t cTI994A::WriteSpeech(uint16_t, uint16_t value)
{
    if (speech)
        speech->WriteData(uint8_t(value));
    return value;
}

uint16_t cTI994A::ReadSpeech(uint16_t, uint16_t value)
{
    return speech ? speech->ReadStatus() : value;
}

uint16_t cTI994A::WriteVideo(uint16_t address, uint16_t value)
{
    if (address == 0x8C00)
        vdp->WriteData(uint8_t(value));
    else if (address == 0x8C02)
        vdp->WriteAddress(uint8_t(value));
    return value;
}

uint16_t cTI994A::ReadVideo(uint16_t address, uint16_t value)
{
    if (address == 0x8800)
        return vdp->ReadData();
    if (address == 0x8802)
        return vdp->ReadStatus();
    return value;
}

// ---------------------------------------------------------------------------
// GROMs: a byte-serial memory with an auto-incrementing address counter that
// wraps inside its 8 KiB chip.

uint16_t cTI994A::ReadGrom(uint16_t address, uint16_t value)
{
    gromWriteShift = 8;
    uint16_t result = value;
    if (address == 0x9800) {
        result = gromMemory[gromAddress];
        gromAddress = uint16_t(((gromAddress + 1) & 0x1FFF) | (gromAddress & 0xE000));
    } else if (address == 0x9802) {
        result = uint16_t(((gromAddress + 1) >> gromReadShift) & 0xFF);
        gromReadShift = 8 - gromReadShift;
    }
    gromPointer = gromMemory + gromAddress;
    return result;
}

uint16_t cTI994A::WriteGrom(uint16_t address, uint16_t value)
{
    if (address == 0x9C00) {
        const Region* region = gromRegion[gromAddress / kGromSize];
        if (region && region->currentBank && region->currentBank->type != BANK_ROM)
            gromMemory[gromAddress] = uint8_t(value);
        gromAddress = uint16_t(((gromAddress + 1) & 0x1FFF) | (gromAddress & 0xE000));
        gromWriteShift = 8;
    } else if (address == 0x9C02) {
        int s = gromWriteShift;
        gromAddress = uint16_t(((0xFF00 >> s) & gromAddress) | ((value & 0xFF) << s));
        gromWriteShift = 8 - s;
        gromReadShift = 8;
    }
    gromPointer = gromMemory + gromAddress;
    return value;
}

// ---------------------------------------------------------------------------
// Cartridges

void cTI994A::MapPage(int page, Region* region)
{
    uint8_t* target = memory + page * kPageSize;
    pageRegion[page] = region;
    if (region && region->currentBank) {
        const Bank& bank = *region->currentBank;
        if (bank.data)
            std::memcpy(target, bank.data.get(), kPageSize);
        else
            std::memset(target, 0, kPageSize);
        cpu->SetMemoryType(bank.type != BANK_ROM, uint16_t(page * kPageSize), kPageSize);
    } else {
        pageRegion[page] = nullptr;
        std::memset(target, 0, kPageSize);
        cpu->SetMemoryType(false, uint16_t(page * kPageSize), kPageSize);
    }
}

void cTI994A::MapGrom(int grom, Region* region)
{
    uint8_t* target = gromMemory + grom * kGromSize;
    gromRegion[grom] = region;
    if (region && region->currentBank && region->currentBank->data) {
        std::memcpy(target, region->currentBank->data.get(), kGromSize);
    } else {
        std::memset(target, 0, kGromSize);
        if (!region || !region->currentBank)
            gromRegion[grom] = nullptr;
    }
}

void cTI994A::InsertCartridge(cCartridge* cart, bool reset)
{
    if (cartridge) {
        cCartridge* old = cartridge;
        RemoveCartridge(old, true);
        delete old;
    }
    if (!cart)
        return;
    cartridge = cart;

    for (int page = 0; page < 16; ++page) {
        Region& region = cart->regions[page];
        if (region.bankCount < 1)
            continue;
        region.currentBank = &region.banks[0];
        if (region.bankCount > 1 && bankSwitchTrap < 16) {
            for (int a = 0; a < kPageSize; ++a)
                cpu->SetTrap(uint16_t(page * kPageSize + a), MEM_WRITE_TRAP, true, bankSwitchTrap);
        }
        MapPage(page, &region);
    }
    for (int grom = 0; grom < 8; ++grom) {
        Region& region = cart->gromRegions[grom];
        if (region.bankCount < 1)
            continue;
        region.currentBank = &region.banks[0];
        MapGrom(grom, &region);
    }
    gromPointer = gromMemory + gromAddress;
    if (reset)
        Reset();
}

void cTI994A::RemoveCartridge(cCartridge* cart, bool reset)
{
    if (cart != cartridge)
        return;
    if (cart) {
        for (int page = 0; page < 16; ++page) {
            Region& region = cart->regions[page];
            if (region.bankCount < 1)
                continue;
            if (pageRegion[page] == &region && region.currentBank && region.currentBank->type == BANK_BATTERY_RAM &&
                region.currentBank->data)
                std::memcpy(region.currentBank->data.get(), memory + page * kPageSize, kPageSize);
            if (region.bankCount > 1 && bankSwitchTrap < 16)
                cpu->ClearTraps(bankSwitchTrap);
        }
        for (int grom = 0; grom < 8; ++grom) {
            Region& region = cart->gromRegions[grom];
            if (region.bankCount < 1)
                continue;
            if (gromRegion[grom] == &region && region.currentBank && region.currentBank->type == BANK_BATTERY_RAM &&
                region.currentBank->data)
                std::memcpy(region.currentBank->data.get(), gromMemory + grom * kGromSize, kGromSize);
        }
    }

    // The console image shows through wherever the cartridge was.
    for (int page = 0; page < 16; ++page) {
        if (cart && cart->regions[page].bankCount < 1)
            continue;
        Region* own = consoleCartridge ? &consoleCartridge->regions[page] : nullptr;
        MapPage(page, own && own->bankCount > 0 ? own : nullptr);
    }
    for (int grom = 0; grom < 8; ++grom) {
        if (cart && cart->gromRegions[grom].bankCount < 1)
            continue;
        Region* own = consoleCartridge ? &consoleCartridge->gromRegions[grom] : nullptr;
        MapGrom(grom, own && own->bankCount > 0 ? own : nullptr);
    }
    gromPointer = gromMemory + gromAddress;
    cartridge = nullptr;
    if (reset)
        Reset();
}

// Shows bank n of a mapped page's region. Large cartridges switch banks all
// the time, mostly to the one they are in: nothing is copied then, and the
// page's memory attributes are set again only when its writability changes.
void cTI994A::SelectBank(int page, Region* region, int n)
{
    Bank* bank = &region->banks[n];
    Bank* shown = region->currentBank;
    if (bank == shown)
        return;
    region->currentBank = bank;
    if (!shown || (shown->type == BANK_ROM) != (bank->type == BANK_ROM)) {
        MapPage(page, region);
        return;
    }
    uint8_t* target = memory + page * kPageSize;
    if (bank->data)
        std::memcpy(target, bank->data.get(), kPageSize);
    else
        std::memset(target, 0, kPageSize);
}

uint16_t cTI994A::SwitchBank(uint16_t address, uint16_t)
{
    int even = (address / 0x2000) * 2;
    Region* region = pageRegion[even];
    if (region && region->bankCount > 0) {
        // >6000 + 2n selects bank n, counted from the start of the pair.
        int n = ((address & 0x1FFF) / 2) % region->bankCount;
        SelectBank(even, region, n);
        Region* next = pageRegion[even + 1];
        // The second page of the pair may have fewer banks: stay inside them.
        if (next && next->bankCount > 0)
            SelectBank(even + 1, next, n % next->bankCount);
    }
    // The write stores what the page now holds.
    return uint16_t(memory[address] | memory[uint16_t(address + 1)] << 8);
}

// ---------------------------------------------------------------------------
// CRU bus

// A transfer that stays inside one device's slot and does not touch the bit
// that switches its ROM goes to the device as one call; any other goes bit
// by bit.
cDevice* cTI994A::TransferDevice(uint16_t bit, int count) const
{
    bit &= 0x1FFF;
    int last = bit + count - 1;
    if (last > 0x1FFF || (bit >> 7) != (last >> 7))
        return nullptr;
    // Bits 0x1000-0x1FFF fall on the same slots as the bits below them.
    cDevice* device = devices[(bit >> 7) & 0x1F];
    if (!device)
        return nullptr;
    int romBit = device->GetCRUBase() / 2;
    if (romBit != 0 && romBit >= bit && romBit <= last)
        return nullptr;
    return device;
}

void cTI994A::WriteCRUBits(uint16_t bit, int count, uint16_t value)
{
    cruBus.WriteCRUBits(bit, count, value);
}

uint16_t cTI994A::ReadCRUBits(uint16_t bit, int count)
{
    return cruBus.ReadCRUBits(bit, count);
}

void cTI994A::WriteOtherCRUBits(uint16_t bit, int count, uint16_t value)
{
    if (cDevice* device = TransferDevice(bit, count)) {
        device->WriteCRUBits((bit & 0x1FFF) - device->GetCRUBase() / 2, count, value);
        return;
    }
    for (int i = 0; i < count; ++i)
        WriteCRU((bit + i) & 0x1FFF, (value >> i) & 1);
}

uint16_t cTI994A::ReadOtherCRUBits(uint16_t bit, int count)
{
    if (cDevice* device = TransferDevice(bit, count))
        return uint16_t(device->ReadCRUBits((bit & 0x1FFF) - device->GetCRUBase() / 2, count));
    uint16_t result = 0;
    for (int i = count - 1; i >= 0; --i)
        result = uint16_t(result | (ReadCRU((bit + i) & 0x1FFF) & 1) << i);
    return result;
}

// Slot 0 is the system interface, with its base at bit 0 and no ROM: the
// keyboard scan's transfers go straight to it.
void cTI994A::CRUBus::WriteCRUBits(uint16_t bit, int count, uint16_t value)
{
    unsigned first = bit & 0x1FFFu;
    if (first + unsigned(count) <= kSlotBits)
        console->pic->WriteCRUBits(int(first), count, value);
    else
        console->WriteOtherCRUBits(bit, count, value);
}

uint16_t cTI994A::CRUBus::ReadCRUBits(uint16_t bit, int count)
{
    unsigned first = bit & 0x1FFFu;
    if (first + unsigned(count) <= kSlotBits)
        return uint16_t(console->pic->ReadCRUBits(int(first), count));
    return console->ReadOtherCRUBits(bit, count);
}

void cTI994A::MapDeviceROM(cDevice* device, bool on)
{
    cCartridge* game = cartridge;
    cartridge = on ? nullptr : device->GetROM();
    if (on)
        InsertCartridge(device->GetROM(), false);
    else
        RemoveCartridge(device->GetROM(), false);
    cartridge = game;
}

void cTI994A::WriteCRU(int bit, int value)
{
    cDevice* device = devices[(bit >> 7) & 0x1F];
    if (!device)
        return;
    int a = (bit << 1) & 0xFFFE;
    int base = device->GetCRUBase();
    if (a != base || a == 0) {
        device->WriteCRU((a - base) >> 1, value);
        return;
    }
    if (value) {
        MapDeviceROM(device, true);
        activeDsrBase = uint16_t(a);
        device->Activate();
    } else {
        device->DeActivate();
        activeDsrBase = 0;
        MapDeviceROM(device, false);
    }
}

int cTI994A::ReadCRU(int bit)
{
    cDevice* device = devices[(bit >> 7) & 0x1F];
    if (!device)
        return 1;
    return device->ReadCRU(bit - device->GetCRUBase() / 2);
}

void cTI994A::RegisterDevice(cDevice* device)
{
    if (!device)
        return;
    int slot = (device->GetCRUBase() >> 8) & 0x1F;
    if (devices[slot])
        return;
    devices[slot] = device;
    device->SetCPU(cpu);
}

// ---------------------------------------------------------------------------
// Run control

void cTI994A::Reset()
{
    cpu->Reset();
    vdp->Reset();
    if (speech)
        speech->Reset();
}

void cTI994A::RunFrame()
{
    cpu->Run(frameDeadline);
    Frame();
}

// A frame that is due comes first, as at the boundary RunFrame stops at.
void cTI994A::Step()
{
    if (int32_t(cpu->GetClocks() - frameDeadline) >= 0)
        Frame();
    else
        cpu->Step();
}

// Frames are due every cyclesPerFrame cycles from the first, whenever the
// boundary that raises each one comes, so the average is exact.
void cTI994A::Frame()
{
    frameDeadline += uint32_t(cyclesPerFrame);
    vdp->Retrace();
}

void cTI994A::ImageLoaded() {}
