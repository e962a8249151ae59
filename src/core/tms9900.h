// The TMS9900 processor: registers, the 64 KiB address space with one
// attribute byte per address, memory traps, interrupts, and run control.
//
// There is one processor in the program, so its state is class-wide: the
// instruction handlers reach registers and memory at fixed addresses. The
// constructor resets every bit of that state, so a new object is a clean
// processor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chips/interrupt_line.h"
#include "core/tms9900_opcodes.h"

class cTMS9901;

// Where the CRU instructions go: the console's bus of CRU devices.
class iCRUBus {
public:
    virtual ~iCRUBus() = default;
    // Bit i of value goes to CRU bit (bitAddress + i).
    virtual void WriteCRUBits(uint16_t bitAddress, int count, uint16_t value) = 0;
    // Bit i of the result comes from CRU bit (bitAddress + i).
    virtual uint16_t ReadCRUBits(uint16_t bitAddress, int count) = 0;
};

// Memory attribute bits, one byte per address.
enum : uint8_t {
    MEM_WRITE_TRAP = 0x01,
    MEM_READ_TRAP  = 0x02,
    MEM_WAIT_STATE = 0x04,  // slow memory; the value 4 is also the cost of a read
    MEM_READ_ONLY  = 0x08,
    MEM_TRAP_INDEX = 0xF0,
};

// Status register bits.
enum : uint16_t {
    ST_LGT  = 0x8000,
    ST_AGT  = 0x4000,
    ST_EQ   = 0x2000,
    ST_C    = 0x1000,
    ST_OV   = 0x0800,
    ST_OP   = 0x0400,
    ST_X    = 0x0200,
    ST_MASK = 0x000F,
};

// value = handler(object, data, isRead, address, value). On word accesses the
// value's bytes are exchanged, so a byte port always sees the byte at the
// even address in the low 8 bits.
using TrapHandler = uint16_t (*)(void* object, int32_t data, int isRead, uint16_t address, uint16_t value);
using PeriodicCallback = void (*)();
using DeadlineCallback = void (*)();

struct sTrapSlot {
    void*       object;
    int32_t     data;
    TrapHandler handler;
};

// One decoded instruction: the opcode table's row with its handler and its
// running usage count.
struct sInstruction {
    char     mnemonic[5];
    uint16_t opcode;
    uint16_t mask;
    uint16_t format;
    uint16_t unused;        // always 0xFFFF
    void   (*handler)();
    int32_t  baseCycles;
    int32_t  usageCount;
};

// What the decoder knows of an operand's mode/register field, so a handler
// can be specialised for it: Rr, *Rr, the rest (symbolic, indexed, *Rr+), or
// nothing (the handler looks at the mode itself). kFastWorkspace added to a
// kind says the workspace lies wholly in fast RAM.
enum eOperandKind : int {
    kRegister = 0,
    kIndirect = 1,
    kMemory = 2,
    kAnyMode = 3,
    kModeKinds = 3,
    kFastWorkspace = 4,
};
inline int OperandKind(unsigned field)
{
    unsigned mode = (field >> 4) & 3;
    return mode < 2 ? int(mode) : kMemory;
}

// An instruction's handlers specialised by operand kinds: by source kind x 3
// + destination kind for two operands, by source kind for one; null where
// the instruction has none. fast holds the same for a workspace in fast RAM
// (for instructions on registers only, fast[0] alone).
struct sModeHandlers {
    void (*handler[9])();
    void (*fast[9])();
};

// What the fetch loop runs for an instruction word: a handler (one of the
// instruction's specialised ones where it has them) and its base cycles.
// Each entry has a usage count of its own (DispatchUsage); an instruction's
// usage count is the sum of those of its dispatch entries, so counting stays
// one increment.
struct sDispatch {
    void   (*handler)();
    int32_t  baseCycles;
};

// How a 256-byte page answers an access that needs no attribute byte: at is
// the host address of the page's first byte less the page's own address (so
// at + address is the byte's host address), 0 where the access needs the
// attribute bytes; wait is the cost of a read there. Sixteen bytes on
// every host, so a page's entry is found by a shift and a mask of the
// address alone.
struct alignas(16) sPageAccess {
    uintptr_t at;
    uint32_t  wait;
    // The host address of the byte at a (at must not be 0; a below 0x10000).
    uint8_t* Bytes(unsigned a) const { return reinterpret_cast<uint8_t*>(at + a); }
};

class cTMS9900 : public iInterruptLine {
public:
    cTMS9900();
    virtual ~cTMS9900();

    // The processor's levels as the wire the 9901 drives.
    void RaiseInterrupt(int level) override { SignalInterrupt(level); }
    void LowerInterrupt(int level) override { ClearInterrupt(level); }

    static void Reset();
    static void SignalInterrupt(int level)
    {
        InterruptPending |= uint16_t(1u << level);
        Recheck();
    }
    static void ClearInterrupt(int level) { InterruptPending &= uint16_t(~(1u << level)); }

    static uint16_t GetPC() { return PC; }
    static void SetPC(uint16_t v) { PC = v; }
    static uint16_t GetWP() { return WP; }
    static void SetWP(uint16_t v)
    {
        WP = v;
        CheckWorkspace();
    }
    static uint16_t GetST() { return ST; }
    static void SetST(uint16_t v) { ST = v; }

    static uint32_t GetClocks() { return ClockCycles; }
    static void AddClocks(int32_t n)
    {
        ClockCycles += uint32_t(n);
        Recheck();
    }
    static void ResetClocks()
    {
        ClockCycles = 0;
        Recheck();
    }
    static void SetClocks(uint32_t clocks)
    {
        ClockCycles = clocks;
        Recheck();
    }
    static uint32_t GetCounter() { return InstructionCounter; }
    static void ResetCounter() { InstructionCounter = 0; }

    static int Run();
    static int Step();
    static int Stop()
    {
        Recheck();
        return ++StopRequests;
    }
    static bool IsRunning() { return RunDepth != 0; }

    static int RegisterTrapHandler(TrapHandler handler, void* object, int32_t data);
    static void UnregisterTrapHandler(int index);
    static int FindTrapHandler(TrapHandler handler, int32_t data);
    static int SetTrap(uint16_t address, uint8_t kind, bool byteOnly, int index);
    static void ClearTraps(int index);
    static void SetMemoryType(bool writable, uint16_t address, int count);

    static void SaveImage(FILE* file);
    static bool LoadImage(FILE* file);  // false (and nothing changed) on a short block

    static void SetPeriodicCallback(PeriodicCallback callback) { Callback = callback; }
    // A cycle deadline (the console's video frame): its callback runs at the
    // first instruction boundary at or after it and sets the next deadline.
    static void SetDeadlineCallback(DeadlineCallback callback) { OnDeadline = callback; }
    static void SetDeadline(uint32_t cycle)
    {
        Deadline = cycle;
        Recheck();
    }
    static uint32_t GetDeadline() { return Deadline; }
    static void SetSystemInterface(cTMS9901* pic) { SystemInterface = pic; }
    static void SetCRUBus(iCRUBus* bus) { CRUBus = bus; }

    // The decode table in bucket order, and the entry an instruction word
    // belongs to (null for an illegal word).
    static const sInstruction* Instructions()
    {
        CollectUsageCounts();
        return InstructionTable;
    }
    static const sInstruction* Decode(uint16_t opcode);

    // Class-wide state.
    static uint16_t PC, WP, ST;
    static uint16_t InterruptPending;
    static uint16_t EnabledLevels;
    static uint32_t ClockCycles;
    static uint32_t InstructionCounter;
    static uint16_t CurrentOpcode;
    static int32_t  RunDepth;
    static int32_t  StopRequests;
    static uint8_t  Memory[0x10000];
    static uint8_t  MemoryFlags[0x10000];
    static uint16_t ParityTable[256];

    // Memory access with the processor's rules: wait-state costs, the
    // scratchpad fold, traps and read-only bytes. Writes charge WriteCost on
    // slow memory (4 or 8, by instruction).
    // Their fast paths are always inlined: they are most of every handler.
    static inline uint16_t ReadWord(uint16_t a) __attribute__((always_inline));
    static inline uint8_t ReadByte(uint16_t a) __attribute__((always_inline));
    template <int WriteCost> static inline void WriteWord(uint16_t a, uint16_t w) __attribute__((always_inline));
    template <int WriteCost> static inline void WriteByte(uint16_t a, uint8_t b) __attribute__((always_inline));
    // A word read at PC (an instruction, an immediate, a displacement), with
    // the rules of ReadWord; most pages answer it from their read page entry.
    static inline uint16_t FetchWord(uint16_t a) __attribute__((always_inline));

private:
    friend struct sTMS9900Ops;

    static inline uint16_t ScratchpadWord(uint16_t a);
    static inline void SetScratchpadWord(uint16_t a, uint16_t w);
    // A word in the host's order from its big-endian bytes, and back.
    static constexpr uint16_t BigEndian(uint16_t w)
    {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return __builtin_bswap16(w);
#else
        return w;
#endif
    }
    // The read and write page entries for the pages from first to last, after a
    // change of their attribute bytes.
    static void UpdateFetchPages(unsigned first, unsigned last);
    static void TrapSet(uint16_t address);
    static uint16_t ReadTrapWord(uint16_t a, uint8_t f, uint16_t w);
    static uint8_t ReadTrapByte(uint16_t a, uint8_t f, uint8_t b);
    static void WriteSlowWord(uint16_t a, uint8_t f, uint16_t w);
    static void WriteSlowByte(uint16_t a, uint8_t f, uint8_t b);

    static inline void DeadlineCheck()
    {
        if (OnDeadline && int32_t(ClockCycles - Deadline) >= 0)
            OnDeadline();
    }
    // Everything an instruction boundary may have to do besides the fetch
    // (the deadline, the 9901 timer, an interrupt, a stop request) is due at
    // one cycle, NextEvent, so the common boundary is one compare. Whatever
    // may bring work forward (an interrupt request or a newly enabled level
    // with one pending, a stop request, a new deadline, the host's callback)
    // calls Recheck, and the next boundary does all of it; a CRU write
    // brings NextEvent forward to the timer's next check.
    static void Recheck() { NextEvent = ClockCycles; }
    static bool EventDue() { return int32_t(ClockCycles - NextEvent) >= 0; }
    static void BoundaryWork();
    static bool TakePendingInterrupt();
    static void ScheduleNextEvent();
    // The processor's CRU writes; the timer sees them at the instruction's
    // boundary, as when it was updated at every one.
    static void WriteCRU(uint16_t bit, int count, uint16_t value);
    static void TakeInterrupt();

    // Each instruction's usage count from its dispatch entries.
    static void CollectUsageCounts();
    // Chooses the dispatch table for the workspace at WP; called whenever
    // WP or the attribute bytes change.
    static void CheckWorkspace();

    // The 69 instructions, then one entry that stands for every illegal word.
    static sInstruction InstructionTable[kOpcodeCount + 1];
    // The dispatch entries: first one per instruction in the alphabetical
    // order of OpcodeTable and one for the illegal word, then the
    // specialised handlers; each names its table entry. The table holds
    // them twice: the second time with the handlers for a workspace in fast
    // RAM whose registers lie in a row (see CheckWorkspace). DispatchBase
    // (0 or kDispatchCount) selects the half in use.
    static constexpr int kDispatchCount = kOpcodeCount + 1 + 12 * 9 + 16 * 3;
    static sDispatch DispatchTable[2 * kDispatchCount];
    static int32_t DispatchUsage[2 * kDispatchCount];
    static uint32_t DispatchBase;
    static uint8_t DispatchInstruction[kDispatchCount];
    static uint8_t DecodeIndex[0x10000];  // opcode word -> dispatch entry
    static sTrapSlot Traps[16];
    // Per 256-byte page where a read needs no attribute byte: every byte of
    // the page is fast RAM, or none is and none has a read trap and all have
    // the same wait state. The page reads the scratchpad for fast RAM; an
    // entry without bytes sends the read through ReadWord. Pages whose last
    // word would run past the address space have none.
    static sPageAccess ReadPages[256];
    // The same for writes: a page of fast RAM, or of slow RAM without
    // write traps or read-only bytes, whose bytes a write stores directly
    // (the wait state is charged by the instruction's write cost).
    static sPageAccess WritePages[256];
    // The entry of address a's page, its offset worked out in bytes (which
    // saves the host a step or two on the hottest path).
    static const sPageAccess& PageOf(const sPageAccess* pages, unsigned a)
    {
        static_assert(sizeof(sPageAccess) == 16, "entries of 16 bytes");
        return *reinterpret_cast<const sPageAccess*>(reinterpret_cast<const char*>(pages) + ((a >> 4) & 0xFF0));
    }
    static bool PageFast[256];  // every byte of the page is fast RAM
    // The read page entry of the page the last instruction came from, kept
    // while the run loop fetches from it; no page is 0x100, which every
    // change of the page entries sets. Code.wait is what the last
    // instruction's fetch cost in any case.
    static unsigned CodePage;
    static sPageAccess Code;
    static PeriodicCallback Callback;
    static DeadlineCallback OnDeadline;
    static uint32_t Deadline;
    static uint32_t NextEvent;
    static uint32_t BoundaryClock;  // the clock count at the current instruction's boundary
    static cTMS9901* SystemInterface;
    static iCRUBus* CRUBus;
};

// Fast RAM (neither slow nor read-only) is the scratchpad: every access folds
// onto 0x8300-0x83FF, which makes 0x8000-0x82FF its mirrors. A word there
// (even at 0x83FF, whose second byte is 0x8400) is one big-endian load.
inline uint16_t cTMS9900::ScratchpadWord(uint16_t a)
{
    uint16_t w;
    std::memcpy(&w, Memory + a, sizeof w);
    return BigEndian(w);
}

inline void cTMS9900::SetScratchpadWord(uint16_t a, uint16_t w)
{
    w = BigEndian(w);
    std::memcpy(Memory + a, &w, sizeof w);
}

inline uint16_t cTMS9900::ReadWord(uint16_t a)
{
    uint8_t f = MemoryFlags[a];
    if (!(f & (MEM_WAIT_STATE | MEM_READ_ONLY)))
        return ScratchpadWord(a | 0x8300);
    ClockCycles += f & MEM_WAIT_STATE;
    uint16_t w = uint16_t(Memory[a] << 8 | Memory[uint16_t(a + 1)]);
    if (f & MEM_READ_TRAP)
        w = ReadTrapWord(a, f, w);
    return w;
}

inline uint16_t cTMS9900::FetchWord(uint16_t a)
{
    const sPageAccess& page = PageOf(ReadPages, a);
    if (!page.at)
        return ReadWord(a);
    ClockCycles += page.wait;
    uint16_t w;
    std::memcpy(&w, page.Bytes(a), sizeof w);
    return BigEndian(w);
}

inline uint8_t cTMS9900::ReadByte(uint16_t a)
{
    uint8_t f = MemoryFlags[a];
    if (!(f & (MEM_WAIT_STATE | MEM_READ_ONLY)))
        return Memory[a | 0x8300];
    ClockCycles += f & MEM_WAIT_STATE;
    uint8_t b = Memory[a];
    if (f & MEM_READ_TRAP)
        b = ReadTrapByte(a, f, b);
    return b;
}

template <int WriteCost>
inline void cTMS9900::WriteWord(uint16_t a, uint16_t w)
{
    uint8_t f = MemoryFlags[a];
    if (!(f & (MEM_WAIT_STATE | MEM_READ_ONLY))) {
        SetScratchpadWord(a | 0x8300, w);
        return;
    }
    ClockCycles += (f & MEM_WAIT_STATE) * (WriteCost / 4);
    if (f & (MEM_WRITE_TRAP | MEM_READ_ONLY)) {
        WriteSlowWord(a, f, w);
        return;
    }
    Memory[a] = uint8_t(w >> 8);
    Memory[uint16_t(a + 1)] = uint8_t(w);
}

template <int WriteCost>
inline void cTMS9900::WriteByte(uint16_t a, uint8_t b)
{
    uint8_t f = MemoryFlags[a];
    if (!(f & (MEM_WAIT_STATE | MEM_READ_ONLY))) {
        Memory[a | 0x8300] = b;
        return;
    }
    ClockCycles += (f & MEM_WAIT_STATE) * (WriteCost / 4);
    if (f & (MEM_WRITE_TRAP | MEM_READ_ONLY)) {
        WriteSlowByte(a, f, b);
        return;
    }
    Memory[a] = b;
}
