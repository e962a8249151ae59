#include "core/tms9900.h"

#include <algorithm>
#include <cstring>

#include "chips/tms9901.h"
#include "core/tms9900_decode.h"

cTMS9900::cTMS9900()
{
    for (int i = 0; i < kOpcodeCount; ++i) {
        const sOpcodeInfo& info = OpcodeTable[kDecode.bucketRow[i]];
        sInstruction& row = InstructionTable[i];
        std::memcpy(row.mnemonic, info.mnemonic, sizeof row.mnemonic);
        row.opcode = info.opcode;
        row.mask = info.mask;
        row.format = info.format;
        row.unused = 0xFFFF;
        row.baseCycles = info.baseCycles;
        row.usageCount = 0;
    }
    // A word that is no instruction costs 6 cycles and does nothing else.
    InstructionTable[kOpcodeCount] = {"    ", 0, 0, 0, 0xFFFF, 6, 0};
    std::memset(DispatchUsage, 0, sizeof DispatchUsage);

    // The console ROM and the scratchpad sit on the fast 16-bit bus.
    std::memset(MemoryFlags, MEM_WAIT_STATE, sizeof MemoryFlags);
    std::memset(MemoryFlags + 0x0000, 0, 0x2000);
    std::memset(MemoryFlags + 0x8000, 0, 0x0400);
    std::memset(Memory, 0, sizeof Memory);
    for (int k = 0; k < 16; ++k) {
        Pages[k] = Memory + k * 0x1000;
        PageAt[k] = reinterpret_cast<uintptr_t>(Memory);
    }
    UpdateFetchPages(0, 0xFF);
    Reset();
}

cTMS9900::~cTMS9900() = default;

void cTMS9900::Reset()
{
    PC = 0;
    WP = 0;
    ST = 0;
    Idling = false;
    CheckWorkspace();
    InterruptPending |= 1;
    // Reset is not maskable: a program that has not enabled interrupts since
    // the last reset must still be reset.
    EnabledLevels |= 1;
    Recheck();
}

const sInstruction* cTMS9900::Decode(uint16_t opcode)
{
    uint8_t index = kDecode.instruction[kDecode.index[opcode]];
    CollectUsageCounts();
    return index < kOpcodeCount ? &InstructionTable[index] : nullptr;
}

// Counts wrap as one 32-bit counter would.
void cTMS9900::CollectUsageCounts()
{
    uint32_t sums[kOpcodeCount + 1] = {};
    for (int v = 0; v < kDispatchCount; ++v)
        sums[kDecode.instruction[v]] += uint32_t(DispatchUsage[v]) + uint32_t(DispatchUsage[kDispatchCount + v]);
    for (int i = 0; i <= kOpcodeCount; ++i)
        InstructionTable[i].usageCount = int32_t(sums[i]);
}

// ---------------------------------------------------------------------------
// Traps

// A page qualifies when all its bytes share one speed and writability and,
// unless it is fast RAM, none has a read trap.
void cTMS9900::UpdateFetchPages(unsigned first, unsigned last)
{
    for (unsigned page = first; page <= last; ++page) {
        const uint8_t* flags = MemoryFlags + page * 256;
        uint8_t differ = 0, any = 0;
        for (int i = 0; i < 256; ++i) {
            differ |= uint8_t(flags[i] ^ flags[0]);
            any |= flags[i];
        }
        const bool fast = !(flags[0] & (MEM_WAIT_STATE | MEM_READ_ONLY));
        const bool plain = !(differ & (MEM_WAIT_STATE | MEM_READ_ONLY)) && (fast || !(any & MEM_READ_TRAP));
        // Fast RAM reads at the address OR 0x8300.
        const unsigned readsAt = fast ? (page | 0x83) : page;
        const uint8_t* bytes = fast ? Memory + readsAt * 256 : Pages[page >> 4] + (page & 15) * 256;
        const uintptr_t at = reinterpret_cast<uintptr_t>(bytes) - page * 256;
        const uint32_t wait = flags[0] & MEM_WAIT_STATE;
        ReadPages[page] = {plain && readsAt != 0xFF ? at : 0, wait};
        PageFast[page] = fast && plain;
        // A write needs the attribute byte unless the page is fast RAM or
        // slow RAM throughout with no write trap.
        const bool writable = fast ? plain : !(differ & MEM_WAIT_STATE) && !(any & (MEM_WRITE_TRAP | MEM_READ_ONLY));
        WritePages[page] = {writable && readsAt != 0xFF ? at : 0, wait};
    }
    CodePage = 0x100;
    CheckWorkspace();
}

// The fast half serves a workspace whose 32 bytes are fast RAM at an even
// address that does not wrap around the scratchpad's fold, so its registers
// are 32 bytes in a row at 0x8300 + (WP & 0xFF). Any other workspace (an
// odd WP, one in slow memory or across the fold) takes the general half.
void cTMS9900::CheckWorkspace()
{
    uint32_t base = kDispatchCount;
    if ((WP & 1) || (WP & 0xFF) > 0xE0) {
        base = 0;
    } else if (!PageFast[WP >> 8]) {
        for (int i = 0; i < 32 && base; ++i)
            if (MemoryFlags[uint16_t(WP + i)] & (MEM_WAIT_STATE | MEM_READ_ONLY))
                base = 0;
    }
    // The run loop changes halves at the next boundary.
    if (base != DispatchBase) {
        DispatchBase = base;
        Recheck();
    }
}

// A trap on a byte that is not fast RAM takes its page off the read pages
// (a read trap) or the write pages (a write trap).
void cTMS9900::TrapSet(uint16_t address)
{
    const uint8_t f = MemoryFlags[address];
    if (!(f & (MEM_WAIT_STATE | MEM_READ_ONLY)))
        return;
    if (f & MEM_READ_TRAP) {
        ReadPages[address >> 8].at = 0;
        CodePage = 0x100;
    }
    if (f & MEM_WRITE_TRAP)
        WritePages[address >> 8].at = 0;
}

uint16_t cTMS9900::ReadTrapWord(uint16_t a, uint8_t f, uint16_t w)
{
    iMemoryPort* port = Ports[f >> 4];
    if (!port)
        return w;
    uint16_t v = port->Read(a, uint16_t(w << 8 | w >> 8));
    return uint16_t(v << 8 | v >> 8);
}

uint8_t cTMS9900::ReadTrapByte(uint16_t a, uint8_t f, uint8_t b)
{
    iMemoryPort* port = Ports[f >> 4];
    return port ? uint8_t(port->Read(a, b)) : b;
}

void cTMS9900::WriteSlowWord(uint16_t a, uint8_t f, uint16_t w)
{
    if (f & MEM_WRITE_TRAP) {
        if (iMemoryPort* port = Ports[f >> 4]) {
            uint16_t v = port->Write(a, uint16_t(w << 8 | w >> 8));
            w = uint16_t(v << 8 | v >> 8);
        }
    }
    if (f & MEM_READ_ONLY)
        return;
    Host(a) = uint8_t(w >> 8);
    Host(uint16_t(a + 1)) = uint8_t(w);
}

void cTMS9900::WriteSlowByte(uint16_t a, uint8_t f, uint8_t b)
{
    if (f & MEM_WRITE_TRAP) {
        if (iMemoryPort* port = Ports[f >> 4])
            b = uint8_t(port->Write(a, b));
    }
    if (f & MEM_READ_ONLY)
        return;
    Host(a) = b;
}

// Only the page entries that serve bytes move: which entries do, and their
// costs, are the attribute bytes' business and stay as they are.
void cTMS9900::PointPage(int page, uint8_t* bytes)
{
    page &= 15;
    if (page == 8)
        return;
    uint8_t* own = Memory + page * 0x1000;
    uint8_t* to = bytes ? bytes : own;
    if (Pages[page] == to)
        return;
    Pages[page] = to;
    const uintptr_t at = reinterpret_cast<uintptr_t>(to) - uintptr_t(page) * 0x1000;
    PageAt[page] = at;
    for (unsigned p = unsigned(page) * 16; p < unsigned(page) * 16 + 16; ++p) {
        if (PageFast[p])
            continue;
        if (ReadPages[p].at)
            ReadPages[p].at = at;
        if (WritePages[p].at)
            WritePages[p].at = at;
    }
    if ((CodePage >> 4) == unsigned(page))
        CodePage = 0x100;
}

int cTMS9900::AttachPort(iMemoryPort* port)
{
    for (int i = 0; i < 16; ++i) {
        if (!Ports[i]) {
            Ports[i] = port;
            return i;
        }
    }
    return 255;
}

void cTMS9900::ClearTraps(int index)
{
    ClearTraps(index, 0x0000, 0xFFFF);
}

void cTMS9900::ClearTraps(int index, uint16_t first, uint16_t last)
{
    if (index < 0 || index >= 16 || last < first)
        return;
    for (uint32_t a = first; a <= last; ++a) {
        uint8_t f = MemoryFlags[a];
        if ((f & (MEM_WRITE_TRAP | MEM_READ_TRAP)) && (f >> 4) == index)
            MemoryFlags[a] = f & (MEM_WAIT_STATE | MEM_READ_ONLY);
    }
    UpdateFetchPages(first >> 8, last >> 8);
}

void cTMS9900::DetachPort(int index)
{
    if (index < 0 || index >= 16)
        return;
    ClearTraps(index);
    Ports[index] = nullptr;
}

int cTMS9900::SetTrap(uint16_t address, uint8_t kind, bool byteOnly, int index)
{
    kind &= MEM_WRITE_TRAP | MEM_READ_TRAP;
    if (index < 0 || index >= 16 || kind == 0)
        return -1;
    if (MemoryFlags[address] & (MEM_WRITE_TRAP | MEM_READ_TRAP | MEM_TRAP_INDEX))
        return -1;
    uint8_t bits = uint8_t(kind | index << 4);
    MemoryFlags[address] |= bits;
    TrapSet(address);
    if (!byteOnly) {
        const uint16_t next = uint16_t(address + 1);
        MemoryFlags[next] |= bits;
        TrapSet(next);
    }
    return 0;
}

void cTMS9900::SetMemoryType(bool writable, uint16_t address, int count)
{
    ChangeFlags(address, count, MEM_READ_ONLY, !writable);
}

void cTMS9900::SetWaitStates(bool slow, uint16_t address, int count)
{
    ChangeFlags(address, count, MEM_WAIT_STATE, slow);
}

// A run of bytes up to the end of the address space at a time, so a page
// costs about as much as a copy.
void cTMS9900::ChangeFlags(uint16_t address, int count, uint8_t bit, bool on)
{
    uint32_t a = address;
    while (count > 0) {
        int run = int(std::min<uint32_t>(uint32_t(count), 0x10000 - a));
        uint8_t* flags = MemoryFlags + a;
        if (on)
            for (int i = 0; i < run; ++i)
                flags[i] |= bit;
        else
            for (int i = 0; i < run; ++i)
                flags[i] &= uint8_t(~bit);
        UpdateFetchPages(a >> 8, (a + uint32_t(run) - 1) >> 8);
        count -= run;
        a = 0;
    }
}

// ---------------------------------------------------------------------------
// Interrupts and run control

void cTMS9900::TakeInterrupt()
{
    unsigned level = 0;
    if (!(InterruptPending & 1)) {
        while (!(InterruptPending & (1u << level)))
            ++level;
    }
    InterruptPending &= uint16_t(~(1u << level));

    uint16_t newWP = ReadWord(uint16_t(4 * level));
    uint16_t newPC = ReadWord(uint16_t(4 * level + 2));
    uint16_t oldWP = WP, oldPC = PC;
    WP = newWP;
    PC = newPC;
    CheckWorkspace();
    WriteWord<4>(uint16_t((WP + 26) & 0xFFFE), oldWP);
    WriteWord<4>(uint16_t((WP + 28) & 0xFFFE), oldPC);
    WriteWord<4>(uint16_t((WP + 30) & 0xFFFE), ST);

    EnabledLevels = uint16_t((1u << level) - 1);
    // The context switch of an interrupt takes 22 cycles besides its memory
    // accesses' waits (reset, which no program times, is left at its waits).
    if (level >= 1)
        ClockCycles += 22;
    if (level >= 1)
        ST = uint16_t((ST & ~ST_MASK) | (level - 1));
    if (level == 1 && SystemInterface)
        SystemInterface->InterruptTaken();
}

// The timer first, then the interrupt it leaves pending.
bool cTMS9900::TakePendingInterrupt()
{
    if (SystemInterface)
        SystemInterface->UpdateTimer(ClockCycles);
    if (!(InterruptPending & EnabledLevels))
        return false;
    TakeInterrupt();
    return true;
}

// The next cycle at which a boundary has work: the end of the run, the
// timer's next tick, or at once while an enabled request is pending.
void cTMS9900::ScheduleNextEvent()
{
    NextEvent = (InterruptPending & EnabledLevels) ? ClockCycles : NextCheck();
}


// Each step of 4 cycles is a boundary for the timer and the run's end.
// Until the timer's next check or the run's end nothing can change, so the
// steps before the first one at or past either are taken at once.
bool cTMS9900::IdleUntilInterrupt()
{
    for (;;) {
        if (SystemInterface)
            SystemInterface->UpdateTimer(ClockCycles);
        if (int32_t(ClockCycles - Until) >= 0)
            return false;
        if (InterruptPending & EnabledLevels)
            break;
        const int32_t gap = int32_t(NextCheck() - ClockCycles);
        ClockCycles += gap > 4 ? uint32_t(gap + 3) & ~3u : 4;
    }
    Idling = false;
    TakeInterrupt();
    return true;
}

// A run that starts at or past its end does nothing: the frame due there
// comes before the interrupt check, as at any boundary.
void cTMS9900::Run(uint32_t until)
{
    Until = until;
    if (Idling) {
        if (!IdleUntilInterrupt()) {
            Recheck();
            return;
        }
    } else {
        if (int32_t(ClockCycles - Until) >= 0) {
            Recheck();
            return;
        }
        TakePendingInterrupt();
    }
    ScheduleNextEvent();
    Loop();
    Recheck();
}

void cTMS9900::Step()
{
    if (Idling) {
        // One step of the wait.
        if (SystemInterface)
            SystemInterface->UpdateTimer(ClockCycles);
        if (InterruptPending & EnabledLevels) {
            Idling = false;
            TakeInterrupt();
        } else {
            ClockCycles += 4;
        }
    } else if (!TakePendingInterrupt()) {
        // The first boundary after one instruction ends the run.
        Until = ClockCycles;
        NextEvent = ClockCycles;
        Loop();
    }
    Recheck();
}

void cTMS9900::WriteCRU(uint16_t bit, int count, uint16_t value)
{
    if (SystemInterface)
        SystemInterface->UpdateTimer(BoundaryClock);
    if (CRUBus)
        CRUBus->WriteCRUBits(bit, count, value);
    // A write to the timer may bring its next check forward; whatever raises
    // an interrupt or stops the run rechecks by itself.
    if (SystemInterface && int32_t(SystemInterface->NextTimerCheck() - NextEvent) < 0)
        NextEvent = SystemInterface->NextTimerCheck();
}

// ---------------------------------------------------------------------------
// State block: WP, PC, ST, pending interrupts, instruction counter, then the
// usage counts in bucket order; little-endian.

void cTMS9900::SaveImage(FILE* file)
{
    uint8_t block[12 + 4 * kOpcodeCount];
    uint8_t* p = block;
    auto put16 = [&p](uint16_t v) { *p++ = uint8_t(v); *p++ = uint8_t(v >> 8); };
    auto put32 = [&p](uint32_t v) { for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i)); };
    put16(WP);
    // An image taken while IDLE waits goes on with IDLE, which waits again.
    put16(Idling ? uint16_t(PC - 2) : PC);
    put16(ST);
    put16(InterruptPending);
    put32(InstructionCounter);
    CollectUsageCounts();
    for (int i = 0; i < kOpcodeCount; ++i)
        put32(uint32_t(InstructionTable[i].usageCount));
    std::fwrite(block, 1, sizeof block, file);
}

bool cTMS9900::LoadImage(FILE* file)
{
    uint8_t block[12 + 4 * kOpcodeCount];
    if (std::fread(block, 1, sizeof block, file) != sizeof block)
        return false;
    const uint8_t* p = block;
    auto get16 = [&p]() { uint16_t v = uint16_t(p[0] | p[1] << 8); p += 2; return v; };
    auto get32 = [&p]() { uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; p += 4; return v; };
    WP = get16();
    CheckWorkspace();
    Idling = false;
    PC = get16();
    ST = get16();
    InterruptPending = get16();
    InstructionCounter = get32();
    int32_t counts[kOpcodeCount];
    for (int i = 0; i < kOpcodeCount; ++i)
        counts[i] = int32_t(get32());
    std::memset(DispatchUsage, 0, sizeof DispatchUsage);
    for (int a = 0; a < kOpcodeCount; ++a)
        DispatchUsage[a] = counts[kDecode.instruction[a]];
    CollectUsageCounts();
    Recheck();
    return true;
}
