#include "core/ti994a.h"

#include <cstring>

#include "chips/device.h"
#include "chips/tms5220.h"
#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "chips/tms9919.h"
#include "core/cartridge.h"

namespace {

constexpr int kPageSize = 0x1000;
constexpr unsigned kSlotBits = 128;  // CRU bits of one device slot
constexpr int kGromSize = 0x2000;
constexpr uint16_t kMbxRam = 0x6C00;        // to >6FFF; >6FFE holds the bank
constexpr uint16_t kBoardCruFirst = 0x0800;  // the CRU addresses of a board's latch
constexpr uint16_t kBoardCruLast = 0x0FFE;

// What serves a range of the console's addresses.
enum eServer : uint8_t {
    PAGES,   // the console image's or the cartridge's 4 KiB pages, ROM or RAM
    PORTS,   // read-only memory, only the ports below answer
};
// Which chip or part of the console a range's port accesses go to.
enum ePort : uint8_t { NO_PORT, SOUND, VIDEO, SPEECH, GROM, BANKS, CARD, PORT_COUNT };

// The memory map: one line a range, in address order. A line with a port
// sends it the accesses (reads or writes) at the addresses from `first` in
// steps of `step`, each a byte or (wide) both bytes of a word.
struct sMapLine {
    uint16_t first, last;
    bool fast;        // on the 16-bit bus: no wait states
    eServer server;
    ePort port;
    uint8_t kind;     // MEM_READ_TRAP, MEM_WRITE_TRAP
    uint16_t step;    // 0: only at first
    bool wide;
};

constexpr sMapLine kMemoryMap[] = {
    {0x0000, 0x1FFF, true,  PAGES, NO_PORT, 0, 0, false},  // console ROM
    {0x2000, 0x3FFF, false, PAGES, NO_PORT, 0, 0, false},  // memory expansion, low 8 KiB
    {0x4000, 0x5FFF, false, PAGES, CARD,    0, 0, false},  // the active peripheral card's ROM and registers
    {0x6000, 0x7FFF, false, PAGES, BANKS,   0, 0, false},  // cartridge ROM and RAM; writes switch its banks
    {0x8000, 0x83FF, true,  PAGES, NO_PORT, 0, 0, false},  // scratchpad RAM at >8300, mirrored below
    {0x8400, 0x87FF, false, PAGES, SOUND,   MEM_WRITE_TRAP, 0, false},  // sound generator (>8400)
    {0x8800, 0x88FF, false, PAGES, VIDEO,   MEM_READ_TRAP,  2, false},  // video reads: data, status (bit 1)
    {0x8900, 0x8BFF, false, PAGES, NO_PORT, 0, 0, false},  // not decoded
    {0x8C00, 0x8CFF, false, PAGES, VIDEO,   MEM_WRITE_TRAP, 2, true},   // video writes: data, address (bit 1)
    {0x8D00, 0x8FFF, false, PAGES, NO_PORT, 0, 0, false},  // not decoded
    {0x9000, 0x93FF, false, PORTS, SPEECH,  MEM_READ_TRAP,  2, false},  // speech reads
    {0x9400, 0x97FF, false, PORTS, SPEECH,  MEM_WRITE_TRAP, 2, false},  // speech writes
    {0x9800, 0x9BFF, false, PORTS, GROM,    MEM_READ_TRAP,  2, false},  // GROM reads: data, address (bit 1)
    {0x9C00, 0x9FFF, false, PORTS, GROM,    MEM_WRITE_TRAP, 2, false},  // GROM writes: data, address (bit 1)
    {0xA000, 0xFFFF, false, PAGES, NO_PORT, 0, 0, false},  // memory expansion, high 24 KiB
};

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
    vdp->SetClock(&waiter);
    vdp->SetRetraceClock(cpu->GetClocks());

    sound = soundChip ? soundChip : new cTMS9919;
    speech = speechChip;
    if (speech)
        speech->SetConsole(&waiter);

    gromPort.console = this;
    bankPort.console = this;
    for (const sMapLine& line : kMemoryMap)
        cpu->SetWaitStates(!line.fast, line.first, line.last - line.first + 1);
    // The pages decide what is ROM and what RAM, as they are mapped.
    cpu->SetMemoryType(false, 0, 0x10000);

    activeDsrBase = 0;
    std::memset(devices, 0, sizeof devices);
    devices[0] = pic;

    // The console image is mapped like a cartridge but is never the inserted one.
    cartridge = nullptr;
    bankSwitchTrap = cardTrap = 255;
    consoleCartridge = nullptr;
    expansion = new cCartridge;
    for (int page = 0; page < 16; ++page)
        if (IsExpansionPage(page))
            expansion->DefineRegion(page, 1, BANK_RAM);
    InsertCartridge(consoleImage, true);
    consoleCartridge = consoleImage;
    cartridge = nullptr;
    for (int page = 0; page < 16; ++page)
        if (IsExpansionPage(page))
            MapPage(page, ConsolePage(page));

    gromReadShift = gromWriteShift = 8;
    gromPointer = gromMemory;
    gromAddress = 0;
    gromReservedWord = 0;
    gromReservedLong = 0;
    cyclesPerFrame = int32_t(kFrameCyclesNumerator / kFrameCyclesDenominator);
    // The first frame is a whole frame away.
    frameDeadline = cpu->GetClocks();
    frameFraction = kFrameCyclesDenominator / 2;
    AdvanceFrameDeadline();

    LayOutMemoryMap();
}

// The ports of the map's lines; the cartridge's bank switch is trapped as a
// cartridge with banks goes in, the card's registers as its ROM is switched in.
void cTI994A::LayOutMemoryMap()
{
    // In the order of ePort; no speech chip, no speech port.
    iMemoryPort* const ports[] = {nullptr, sound, vdp, speech, &gromPort, &bankPort, &cardPort};
    int index[PORT_COUNT];
    static_assert(sizeof ports / sizeof *ports == PORT_COUNT, "a port for each kind");
    for (int p = 0; p < PORT_COUNT; ++p)
        index[p] = ports[p] ? cpu->AttachPort(ports[p]) : 255;
    bankSwitchTrap = index[BANKS];
    cardTrap = index[CARD];
    for (const sMapLine& line : kMemoryMap) {
        if (line.server == PORTS)
            cpu->SetMemoryType(false, line.first, line.last - line.first + 1);
        if (!line.kind || index[line.port] >= 16)
            continue;
        for (uint32_t a = line.first; a <= line.last; a += line.step) {
            cpu->SetTrap(uint16_t(a), line.kind, !line.wide, index[line.port]);
            if (!line.step)
                break;
        }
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
    delete expansion;
}

Region* cTI994A::ConsolePage(int page)
{
    Region* own = consoleCartridge ? &consoleCartridge->regions[page] : nullptr;
    if (own && own->bankCount < 1)
        own = nullptr;
    if (!IsExpansionPage(page) || (own && own->banks[0].type == BANK_ROM))
        return own;
    if (!memoryExpansion)
        return nullptr;
    Region* ram = &expansion->regions[page];
    ram->currentBank = &ram->banks[0];
    return ram;
}

void cTI994A::SetMemoryExpansion(bool on)
{
    if (on == memoryExpansion)
        return;
    memoryExpansion = on;
    for (int page = 0; page < 16; ++page) {
        if (!IsExpansionPage(page) || (cartridge && cartridge->regions[page].bankCount > 0))
            continue;
        std::memset(expansion->regions[page].banks[0].data.get(), 0, kPageSize);
        MapPage(page, ConsolePage(page));
    }
}

// ---------------------------------------------------------------------------
// GROMs: a byte-serial memory with an auto-incrementing address counter that
// wraps inside its 8 KiB chip.

uint16_t cTI994A::ReadGrom(uint16_t address, uint16_t value)
{
    address &= 0xFF02;
    gromWriteShift = 8;
    uint16_t result = value;
    if (address == 0x9800) {
        result = gromMemory[gromAddress];
        gromAddress = NextGromAddress(gromAddress);
    } else if (address == 0x9802) {
        result = uint16_t(((gromAddress + 1) >> gromReadShift) & 0xFF);
        gromReadShift = 8 - gromReadShift;
    }
    gromPointer = gromMemory + gromAddress;
    return result;
}

void cTI994A::WriteGrom(uint16_t address, uint16_t value)
{
    address &= 0xFF02;
    if (address == 0x9C00) {
        const Region* region = gromRegion[gromAddress / kGromSize];
        if (region && region->currentBank && region->currentBank->type != BANK_ROM)
            gromMemory[gromAddress] = uint8_t(value);
        gromAddress = NextGromAddress(gromAddress);
        gromWriteShift = 8;
    } else if (address == 0x9C02) {
        int s = gromWriteShift;
        gromAddress = uint16_t(((0xFF00 >> s) & gromAddress) | ((value & 0xFF) << s));
        gromWriteShift = 8 - s;
        gromReadShift = 8;
    }
    gromPointer = gromMemory + gromAddress;
}

// ---------------------------------------------------------------------------
// Cartridges

// A region with banks to switch lives in its banks' own buffers: the page
// points at the bank shown, and a switch points it elsewhere. Any other
// page is copied into the processor's memory as it is mapped.
static bool ServedFromBanks(int page, const Region* region)
{
    return region && region->bankCount > 1 && page != 8 && page != 9 && region->currentBank &&
           region->currentBank->data;
}

void cTI994A::MapPage(int page, Region* region)
{
    uint8_t* target = memory + page * kPageSize;
    pageRegion[page] = region;
    if (region && region->currentBank) {
        const Bank& bank = *region->currentBank;
        if (ServedFromBanks(page, region)) {
            cpu->PointPage(page, bank.data.get());
        } else {
            cpu->PointPage(page, nullptr);
            if (bank.data)
                std::memcpy(target, bank.data.get(), kPageSize);
            else
                std::memset(target, 0, kPageSize);
        }
        cpu->SetMemoryType(bank.type != BANK_ROM, uint16_t(page * kPageSize), kPageSize);
    } else {
        pageRegion[page] = nullptr;
        cpu->PointPage(page, nullptr);
        std::memset(target, 0, kPageSize);
        cpu->SetMemoryType(false, uint16_t(page * kPageSize), kPageSize);
    }
}

// The page as the memory map shows it after a memory image set its region's
// current bank (the attribute bytes stay as they are).
void cTI994A::ShowCurrentBank(int page)
{
    Region* region = pageRegion[page];
    if (ServedFromBanks(page, region))
        cpu->PointPage(page, region->currentBank->data.get());
    else
        cpu->PointPage(page, nullptr);
}

void cTI994A::MapGrom(int grom, Region* region)
{
    uint8_t* target = gromMemory + grom * kGromSize;
    gromRegion[grom] = region;
    if (region && region->currentBank && region->currentBank->data) {
        std::memcpy(target, region->currentBank->data.get(), kGromSize);
    } else {
        std::memset(target, 0, kGromSize);
        // A bank without data keeps its region entry, because WriteGrom consults that entry to
        // decide whether a write is stored.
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
        MapPage(page, &region);
    }
    TrapBankSwitches(*cart, true);
    if (cart->GetBoard() == BOARD_MBX && pageRegion[6] == &cart->regions[6]) {
        // The board's RAM covers the last KiB of >6000-6FFF, empty at power-up.
        std::memset(cpu->PageBytes(6) + (kMbxRam - 0x6000), 0, 0x7000 - kMbxRam);
        cpu->SetMemoryType(true, kMbxRam, 0x7000 - kMbxRam);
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
            // A page served from its banks has its battery bank up to date.
            if (pageRegion[page] == &region && region.currentBank && region.currentBank->type == BANK_BATTERY_RAM &&
                region.currentBank->data && !cpu->IsPagePointed(page))
                std::memcpy(region.currentBank->data.get(), memory + page * kPageSize, kPageSize);
        }
        TrapBankSwitches(*cart, false);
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
        MapPage(page, ConsolePage(page));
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
// the time, mostly to the one they are in: a switch points the page at the
// bank's buffer, and the page's memory attributes are set again only when
// its writability changes.
void cTI994A::SelectBank(int page, Region* region, int n)
{
    Bank* bank = &region->banks[n];
    Bank* shown = region->currentBank;
    if (bank == shown)
        return;
    region->currentBank = bank;
    if (!shown || (shown->type == BANK_ROM) != (bank->type == BANK_ROM) || !bank->data ||
        !cpu->IsPagePointed(page)) {
        MapPage(page, region);
        return;
    }
    cpu->PointPage(page, bank->data.get());
}

// Where writes switch the banks of a board: on the >6000 + 2n kind, a write
// anywhere in a page pair with banks switches both its pages.
void cTI994A::TrapBankSwitches(const cCartridge& cart, bool on)
{
    if (bankSwitchTrap >= 16)
        return;
    auto trap = [&](uint16_t first, uint16_t last) {
        if (!on) {
            cpu->ClearTraps(bankSwitchTrap, first, last);
            return;
        }
        for (uint32_t a = first; a <= last; ++a)
            cpu->SetTrap(uint16_t(a), MEM_WRITE_TRAP, true, bankSwitchTrap);
    };
    switch (cart.GetBoard()) {
    case BOARD_PAGED7:
        if (cart.regions[7].bankCount > 1)
            trap(0x7000, 0x7007);
        break;
    case BOARD_MBX:
        trap(0x6FFE, 0x6FFF);
        break;
    case BOARD_SUPER:
    case BOARD_PAGEDCRU:
        break;  // through the CRU
    default:
        for (int even = 0; even < 16; even += 2) {
            if (cart.regions[even].bankCount < 2 && cart.regions[even + 1].bankCount < 2)
                continue;
            for (int page = even; page <= even + 1; ++page)
                if (cart.regions[page].bankCount > 0)
                    trap(uint16_t(page * kPageSize), uint16_t(page * kPageSize + kPageSize - 1));
        }
    }
}

// Bank n of the page's region, modulo its banks.
void cTI994A::SelectBankOf(int page, int n)
{
    Region* region = pageRegion[page];
    if (region && region->bankCount > 0)
        SelectBank(page, region, n % region->bankCount);
}

uint16_t cTI994A::SwitchBank(uint16_t address, uint16_t value)
{
    const bool cartridgeSpace = address >= 0x6000 && address < 0x8000;
    switch (cartridge && cartridgeSpace ? cartridge->GetBoard() : BOARD_STANDARD) {
    case BOARD_PAGED7:
        // >7000, >7002, >7004, >7006 choose the bank at >7000.
        if ((address & 0x1FF9) == 0x1000)
            SelectBankOf(7, (address >> 1) & 3);
        break;
    case BOARD_MBX:
        // The register is a byte of the board's RAM, which keeps what is
        // written; either byte of the word chooses the bank at >7000.
        SelectBankOf(7, value & 3);
        return value;
    default: {
        // >6000 + 2n selects bank n of each page of the pair, counted from
        // the start of the pair, within the banks each page has.
        int even = (address / 0x2000) * 2;
        int n = (address & 0x1FFF) / 2;
        SelectBankOf(even, n);
        SelectBankOf(even + 1, n);
    }
    }
    return uint16_t(cpu->Peek(address) | cpu->Peek(uint16_t(address + 1)) << 8);
}

uint16_t cTI994A::BankPort::Write(uint16_t address, uint16_t value)
{
    return console->SwitchBank(address, value);
}

// The latches that boards keep at CRU >0800: a write of 1 to >0802 + 4k (or
// the bit after it) selects bank k: RAM banks of 8 KiB on the Super Cart,
// from >0800 to >080E; ROM banks on a CRU-paged board, anywhere in
// >0800-0FFE. A 0 changes nothing. False for any other bit.
bool cTI994A::WriteBoardCRU(int bit, int value)
{
    const eBoard board = cartridge ? cartridge->GetBoard() : BOARD_STANDARD;
    const unsigned address = unsigned(bit << 1) & 0xFFFE;
    if ((board != BOARD_SUPER && board != BOARD_PAGEDCRU) || address < kBoardCruFirst || address > kBoardCruLast)
        return false;
    if (board == BOARD_SUPER && address > 0x080E)
        return false;
    // >0800 selects no bank.
    const unsigned latchBit = (address & 0x1E) >> 1;
    if (value && latchBit > 0) {
        SelectBankOf(6, int(latchBit - 1) / 2);
        SelectBankOf(7, int(latchBit - 1) / 2);
    }
    return true;
}

// What the latch gives back: 1 at the bit that selects the bank shown
// (>0802 + 4k for bank k), 0 elsewhere in the latch's addresses. -1 for a
// bit the board does not answer.
int cTI994A::ReadBoardCRU(int bit) const
{
    const eBoard board = cartridge ? cartridge->GetBoard() : BOARD_STANDARD;
    const unsigned address = unsigned(bit << 1) & 0xFFFE;
    if ((board != BOARD_SUPER && board != BOARD_PAGEDCRU) || address < kBoardCruFirst || address > kBoardCruLast)
        return -1;
    const Region* region = pageRegion[6];
    const int bank = region && region == &cartridge->regions[6] ? region->CurrentIndex() : 0;
    if (board == BOARD_SUPER && address > 0x080E)
        return -1;
    return int(address & 0x1E) >> 1 == 2 * bank + 1 ? 1 : 0;
}

// A board with RAM inside a page of ROM keeps that page in memory images.
bool cTI994A::PageHoldsBoardRam(int page) const
{
    return page == 6 && cartridge && cartridge->GetBoard() == BOARD_MBX && pageRegion[6] == &cartridge->regions[6];
}

// The GROM address counter runs on through cartridge GROM space on a board
// that serves its GROMs itself; real GROMs wrap inside their 8 KiB.
uint16_t cTI994A::NextGromAddress(uint16_t address) const
{
    if (address >= 0x6000 && cartridge && cartridge->GetBoard() == BOARD_GROMEMU)
        return uint16_t(address + 1);
    return uint16_t(((address + 1) & 0x1FFF) | (address & 0xE000));
}

// ---------------------------------------------------------------------------
// CRU bus

// A transfer that stays inside one device's slot and does not touch the bit
// that switches its ROM goes to the device as one call; any other goes bit
// by bit.
cDevice* cTI994A::TransferDevice(uint16_t bit, int count) const
{
    bit &= 0x1FFF;
    // The last bit is included in the range: bit 0x87C with count 8 ends at 0x883, which crosses
    // from slot 0x10 into slot 0x11, so it goes bit by bit.
    int last = bit + count - 1;
    if (last > 0x1FFF || (bit >> 7) != (last >> 7))
        return nullptr;
    // Bits 0x1000-0x1FFF fall on the same slots as the bits below them.
    cDevice* device = devices[(bit >> 7) & 0x1F];
    if (!device)
        return nullptr;
    // The base is a CRU address, twice the bit number: base 0x1100 is bit 0x880. A zero base has
    // no ROM bit and is exempt.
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
    // Bit 120 with count 8 reaches exactly 128 and still fits in the slot; from bit 121 it would
    // not.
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

// Shows or hides a device's ROM using the cartridge code while the game stays inserted. Clearing
// the cartridge field keeps InsertCartridge from removing and deleting the game; setting it to the
// ROM satisfies RemoveCartridge's identity check. The game's pointer is put back at the end, and
// nothing is reset because a program is running.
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

// The card's registers answer in its ROM's space while the ROM is in.
void cTI994A::MapCardPort(cDevice* device, bool on)
{
    if (cardTrap >= 16)
        return;
    if (!on) {
        if (cardPort.card)
            cpu->ClearTraps(cardTrap, cardPort.first, uint16_t(cardPort.last + 1));
        cardPort.card = nullptr;
        return;
    }
    uint16_t first = 0, last = 0;
    iMemoryPort* port = device->GetMemoryPort(&first, &last);
    if (!port || first < 0x4000 || last > 0x5FFE || last < first)
        return;
    cardPort.card = port;
    cardPort.first = first;
    cardPort.last = last;
    for (uint32_t a = first & 0xFFFE; a <= last; a += 2)
        cpu->SetTrap(uint16_t(a), MEM_READ_TRAP | MEM_WRITE_TRAP, false, cardTrap);
}

void cTI994A::WriteCRU(int bit, int value)
{
    if (WriteBoardCRU(bit, value))
        return;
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
        MapCardPort(device, true);
        device->Activate();
    } else {
        device->DeActivate();
        MapCardPort(device, false);
        activeDsrBase = 0;
        MapDeviceROM(device, false);
    }
}

int cTI994A::ReadCRU(int bit)
{
    int board = ReadBoardCRU(bit);
    if (board >= 0)
        return board;
    cDevice* device = devices[(bit >> 7) & 0x1F];
    if (!device)
        return 1;
    return device->ReadCRU(bit - device->GetCRUBase() / 2);
}

// The slot comes from the base address: 0x1100 gives slot 0x11, the same as bit 0x880 >> 7 in
// WriteCRU. The first device in a slot keeps it, and slot 0 is taken by the system interface. A
// refused device is not stored, so the destructor will not delete it.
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
    // The 9901 timer comes up to the boundary as the next run starts, before
    // the interrupt check, as at any boundary.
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

// Frames are due every exact frame from the first, whenever the boundary that
// raises each one comes, so nothing drifts.
void cTI994A::Frame()
{
    vdp->SetRetraceClock(frameDeadline);
    AdvanceFrameDeadline();
    vdp->Retrace();
}

uint32_t cTI994A::SamplesOfFrame(uint32_t sampleRate) const
{
    // The frame to the deadline is one cycle longer when its step carried.
    const uint32_t carried = frameFraction < kFrameCyclesNumerator % kFrameCyclesDenominator ? 1 : 0;
    const uint32_t length = uint32_t(cyclesPerFrame) + carried;
    const uint32_t start = frameDeadline - length;
    // Samples start at every cycle c with c x rate a multiple of 3,000,000
    // (the counter's wrap, every 24 minutes, moves that phase once).
    const uint64_t phase = uint64_t(start) * sampleRate % 3000000;
    return uint32_t((uint64_t(length) * sampleRate + phase) / 3000000);
}

void cTI994A::AdvanceFrameDeadline()
{
    frameDeadline += uint32_t(cyclesPerFrame);
    frameFraction += uint32_t(kFrameCyclesNumerator % kFrameCyclesDenominator);
    if (frameFraction >= kFrameCyclesDenominator) {
        frameFraction -= kFrameCyclesDenominator;
        ++frameDeadline;
    }
}

