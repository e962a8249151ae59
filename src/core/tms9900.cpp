#include "core/tms9900.h"

#include <algorithm>
#include <cstring>

#include "chips/tms9901.h"

uint16_t cTMS9900::PC;
uint16_t cTMS9900::WP;
uint16_t cTMS9900::ST;
uint16_t cTMS9900::InterruptPending;
uint16_t cTMS9900::EnabledLevels;
uint32_t cTMS9900::ClockCycles;
uint32_t cTMS9900::InstructionCounter;
uint16_t cTMS9900::CurrentOpcode;
int32_t cTMS9900::RunDepth;
int32_t cTMS9900::StopRequests;
uint8_t cTMS9900::Memory[0x10000];
uint8_t cTMS9900::MemoryFlags[0x10000];
uint16_t cTMS9900::ParityTable[256];
sInstruction cTMS9900::InstructionTable[kOpcodeCount + 1];
sDispatch cTMS9900::DispatchTable[2 * kDispatchCount];
int32_t cTMS9900::DispatchUsage[2 * kDispatchCount];
uint32_t cTMS9900::DispatchBase;
uint8_t cTMS9900::DispatchInstruction[kDispatchCount];
uint8_t cTMS9900::DecodeIndex[0x10000];
sTrapSlot cTMS9900::Traps[16];
sPageAccess cTMS9900::ReadPages[256];
sPageAccess cTMS9900::WritePages[256];
bool cTMS9900::PageFast[256];
unsigned cTMS9900::CodePage = 0x100;
sPageAccess cTMS9900::Code;
PeriodicCallback cTMS9900::Callback;
DeadlineCallback cTMS9900::OnDeadline;
uint32_t cTMS9900::Deadline;
uint32_t cTMS9900::NextEvent;
uint32_t cTMS9900::BoundaryClock;
cTMS9901* cTMS9900::SystemInterface;
iCRUBus* cTMS9900::CRUBus;

// The handlers, and those specialised by operand kinds, in the
// alphabetical order of OpcodeTable.
extern void (*const InstructionHandlers[kOpcodeCount])();
extern const sModeHandlers ModeHandlers[kOpcodeCount];

cTMS9900::cTMS9900()
{
    for (int i = 0; i < 256; ++i) {
        int bits = 0;
        for (int b = i; b; b >>= 1)
            bits += b & 1;
        ParityTable[i] = (bits & 1) ? ST_OP : 0;
    }

    // Each bucket (top four opcode bits) is ordered by typical use, so the
    // usage counts in memory image files follow that order.
    sInstruction rows[kOpcodeCount];
    for (int i = 0; i < kOpcodeCount; ++i) {
        const sOpcodeInfo& info = OpcodeTable[i];
        sInstruction& row = rows[i];
        std::memcpy(row.mnemonic, info.mnemonic, sizeof row.mnemonic);
        row.opcode = info.opcode;
        row.mask = info.mask;
        row.format = info.format;
        row.unused = 0xFFFF;
        row.handler = InstructionHandlers[i];
        row.baseCycles = info.baseCycles;
        row.usageCount = info.profileCount;
    }
    std::stable_sort(rows, rows + kOpcodeCount, [](const sInstruction& a, const sInstruction& b) {
        if ((a.opcode >> 12) != (b.opcode >> 12))
            return (a.opcode >> 12) < (b.opcode >> 12);
        if (a.usageCount != b.usageCount)
            return a.usageCount > b.usageCount;
        return a.opcode < b.opcode;
    });
    for (int i = 0; i < kOpcodeCount; ++i) {
        InstructionTable[i] = rows[i];
        InstructionTable[i].usageCount = 0;
    }
    // A word that is no instruction costs 6 cycles and does nothing else.
    InstructionTable[kOpcodeCount] = {"    ", 0, 0, 0, 0xFFFF, [] {}, 6, 0};

    // Every instruction has a dispatch entry of its own, in alphabetical
    // order, and the illegal word the one after them; an instruction with
    // specialised handlers has one for each operand kind too.
    int bucketIndex[kOpcodeCount];
    for (int i = 0; i < kOpcodeCount; ++i) {
        int alphabetical = 0;
        while (OpcodeTable[alphabetical].opcode != InstructionTable[i].opcode)
            ++alphabetical;
        bucketIndex[alphabetical] = i;
    }
    int firstSpecialised[kOpcodeCount];
    int kinds[kOpcodeCount];
    int next = kOpcodeCount + 1;
    for (int a = 0; a <= kOpcodeCount; ++a) {
        const int i = a < kOpcodeCount ? bucketIndex[a] : kOpcodeCount;
        DispatchTable[a] = {InstructionTable[i].handler, InstructionTable[i].baseCycles};
        DispatchInstruction[a] = uint8_t(i);
    }
    for (int a = 0; a < kOpcodeCount; ++a) {
        const int i = bucketIndex[a];
        const sModeHandlers& modes = ModeHandlers[a];
        kinds[a] = !modes.handler[0] ? 0 : InstructionTable[i].format == 1 ? 9 : 3;
        firstSpecialised[a] = next;
        for (int k = 0; k < kinds[a]; ++k, ++next) {
            DispatchTable[next] = {modes.handler[k], InstructionTable[i].baseCycles};
            DispatchInstruction[next] = uint8_t(i);
        }
    }

    // With the workspace in fast RAM, instructions whose operands are all
    // registers skip the attribute bytes.
    sDispatch* fastTable = DispatchTable + kDispatchCount;
    std::memcpy(fastTable, DispatchTable, kDispatchCount * sizeof *DispatchTable);
    for (int a = 0; a < kOpcodeCount; ++a) {
        const sModeHandlers& modes = ModeHandlers[a];
        if (!kinds[a] && modes.fast[0])
            fastTable[a].handler = modes.fast[0];
        for (int k = 0; k < kinds[a]; ++k)
            fastTable[firstSpecialised[a] + k].handler = modes.fast[k];
    }
    DispatchBase = 0;
    std::memset(DispatchUsage, 0, sizeof DispatchUsage);

    // A direct table replaces the bucket search. The entries never overlap,
    // so each one claims every word that matches it: its opcode with any
    // value in the bits its mask leaves free.
    std::memset(DecodeIndex, kOpcodeCount, sizeof DecodeIndex);
    for (int a = 0; a < kOpcodeCount; ++a) {
        const uint16_t opcode = OpcodeTable[a].opcode;
        const uint16_t free = uint16_t(~OpcodeTable[a].mask);
        uint16_t bits = free;
        do {
            const uint16_t word = opcode | bits;
            int index = a;
            if (kinds[a] == 9)
                index = firstSpecialised[a] + 3 * OperandKind(word & 0x3F) + OperandKind((word >> 6) & 0x3F);
            else if (kinds[a] == 3)
                index = firstSpecialised[a] + OperandKind(word & 0x3F);
            DecodeIndex[word] = uint8_t(index);
            bits = uint16_t((bits - 1) & free);
        } while (bits != free);
    }

    // The console ROM and the scratchpad sit on the fast 16-bit bus.
    std::memset(MemoryFlags, MEM_WAIT_STATE, sizeof MemoryFlags);
    std::memset(MemoryFlags + 0x0000, 0, 0x2000);
    std::memset(MemoryFlags + 0x8000, 0, 0x0400);
    std::memset(Memory, 0, sizeof Memory);
    std::memset(Traps, 0, sizeof Traps);
    UpdateFetchPages(0, 0xFF);

    Callback = nullptr;
    OnDeadline = nullptr;
    Deadline = 0;
    NextEvent = 0;
    BoundaryClock = 0;
    SystemInterface = nullptr;
    CRUBus = nullptr;
    ClockCycles = 0;
    InstructionCounter = 0;
    CurrentOpcode = 0;
    RunDepth = 0;
    StopRequests = 0;
    InterruptPending = 0;
    EnabledLevels = 1;
    Reset();
}

cTMS9900::~cTMS9900()
{
    Callback = nullptr;
    OnDeadline = nullptr;
    SystemInterface = nullptr;
    CRUBus = nullptr;
}

void cTMS9900::Reset()
{
    PC = 0;
    WP = 0;
    ST = 0;
    CheckWorkspace();
    InterruptPending |= 1;
    // Reset is not maskable: a program that has not enabled interrupts since
    // the last reset must still be reset.
    EnabledLevels |= 1;
    Recheck();
}

const sInstruction* cTMS9900::Decode(uint16_t opcode)
{
    uint8_t index = DispatchInstruction[DecodeIndex[opcode]];
    CollectUsageCounts();
    return index < kOpcodeCount ? &InstructionTable[index] : nullptr;
}

// Counts wrap as one 32-bit counter would.
void cTMS9900::CollectUsageCounts()
{
    uint32_t sums[kOpcodeCount + 1] = {};
    for (int v = 0; v < kDispatchCount; ++v)
        sums[DispatchInstruction[v]] += uint32_t(DispatchUsage[v]) + uint32_t(DispatchUsage[kDispatchCount + v]);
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
        const uintptr_t at = reinterpret_cast<uintptr_t>(Memory + readsAt * 256) - page * 256;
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
    DispatchBase = 0;
    if ((WP & 1) || (WP & 0xFF) > 0xE0)
        return;
    if (!PageFast[WP >> 8]) {
        for (int i = 0; i < 32; ++i)
            if (MemoryFlags[uint16_t(WP + i)] & (MEM_WAIT_STATE | MEM_READ_ONLY))
                return;
    }
    DispatchBase = kDispatchCount;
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
    const sTrapSlot& slot = Traps[f >> 4];
    if (!slot.handler)
        return w;
    uint16_t v = slot.handler(slot.object, slot.data, 1, a, uint16_t(w << 8 | w >> 8));
    return uint16_t(v << 8 | v >> 8);
}

uint8_t cTMS9900::ReadTrapByte(uint16_t a, uint8_t f, uint8_t b)
{
    const sTrapSlot& slot = Traps[f >> 4];
    if (!slot.handler)
        return b;
    return uint8_t(slot.handler(slot.object, slot.data, 1, a, b));
}

void cTMS9900::WriteSlowWord(uint16_t a, uint8_t f, uint16_t w)
{
    if (f & MEM_WRITE_TRAP) {
        const sTrapSlot& slot = Traps[f >> 4];
        if (slot.handler) {
            uint16_t v = slot.handler(slot.object, slot.data, 0, a, uint16_t(w << 8 | w >> 8));
            w = uint16_t(v << 8 | v >> 8);
        }
    }
    if (f & MEM_READ_ONLY)
        return;
    Memory[a] = uint8_t(w >> 8);
    Memory[uint16_t(a + 1)] = uint8_t(w);
}

void cTMS9900::WriteSlowByte(uint16_t a, uint8_t f, uint8_t b)
{
    if (f & MEM_WRITE_TRAP) {
        const sTrapSlot& slot = Traps[f >> 4];
        if (slot.handler)
            b = uint8_t(slot.handler(slot.object, slot.data, 0, a, b));
    }
    if (f & MEM_READ_ONLY)
        return;
    Memory[a] = b;
}

int cTMS9900::RegisterTrapHandler(TrapHandler handler, void* object, int32_t data)
{
    for (int i = 0; i < 16; ++i) {
        if (!Traps[i].object) {
            Traps[i] = {object, data, handler};
            return i;
        }
    }
    return 255;
}

void cTMS9900::ClearTraps(int index)
{
    if (index < 0 || index >= 16)
        return;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        uint8_t f = MemoryFlags[a];
        if ((f & (MEM_WRITE_TRAP | MEM_READ_TRAP)) && (f >> 4) == index)
            MemoryFlags[a] = f & (MEM_WAIT_STATE | MEM_READ_ONLY);
    }
    UpdateFetchPages(0, 0xFF);
}

void cTMS9900::UnregisterTrapHandler(int index)
{
    if (index < 0 || index >= 16)
        return;
    ClearTraps(index);
    Traps[index] = {nullptr, 0, nullptr};
}

int cTMS9900::FindTrapHandler(TrapHandler handler, int32_t data)
{
    for (int i = 0; i < 16; ++i)
        if (Traps[i].handler == handler && Traps[i].data == data)
            return i;
    return 255;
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

// A run of bytes up to the end of the address space at a time, so a page
// costs about as much as a copy.
void cTMS9900::SetMemoryType(bool writable, uint16_t address, int count)
{
    uint32_t a = address;
    while (count > 0) {
        int run = int(std::min<uint32_t>(uint32_t(count), 0x10000 - a));
        uint8_t* flags = MemoryFlags + a;
        if (writable)
            for (int i = 0; i < run; ++i)
                flags[i] &= uint8_t(~MEM_READ_ONLY);
        else
            for (int i = 0; i < run; ++i)
                flags[i] |= MEM_READ_ONLY;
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
    if (level >= 1)
        ST = uint16_t((ST & ~ST_MASK) | (level - 1));
    if (level == 1 && SystemInterface)
        SystemInterface->InterruptTaken();
}

// The deadline first (its frame may raise the video interrupt), then the
// timer, then the interrupt they leave pending.
bool cTMS9900::TakePendingInterrupt()
{
    DeadlineCheck();
    if (SystemInterface)
        SystemInterface->UpdateTimer(ClockCycles);
    if (!(InterruptPending & EnabledLevels))
        return false;
    TakeInterrupt();
    return true;
}

// The next cycle at which a boundary has work: the deadline, the timer's
// next tick, or at once while an enabled request or a stop is pending. With
// nothing scheduled it still comes by once in a while, as distances between
// clock counts are compared signed.
void cTMS9900::ScheduleNextEvent()
{
    uint32_t next = ClockCycles + 0x40000000u;
    if (OnDeadline && int32_t(Deadline - next) < 0)
        next = Deadline;
    if (SystemInterface && int32_t(SystemInterface->NextTimerCheck() - next) < 0)
        next = SystemInterface->NextTimerCheck();
    if ((InterruptPending & EnabledLevels) || StopRequests)
        next = ClockCycles;
    NextEvent = next;
}

void cTMS9900::BoundaryWork()
{
    TakePendingInterrupt();
    ScheduleNextEvent();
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
    put16(PC);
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
    PC = get16();
    ST = get16();
    InterruptPending = get16();
    InstructionCounter = get32();
    int32_t counts[kOpcodeCount];
    for (int i = 0; i < kOpcodeCount; ++i)
        counts[i] = int32_t(get32());
    std::memset(DispatchUsage, 0, sizeof DispatchUsage);
    for (int a = 0; a < kOpcodeCount; ++a)
        DispatchUsage[a] = counts[DispatchInstruction[a]];
    CollectUsageCounts();
    Recheck();
    return true;
}
