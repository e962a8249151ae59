// The TMS9900 processor: registers, the 64 KiB address space with one
// attribute byte per address, memory traps, interrupts, and run control.
//
// Each processor is an object of its own: two consoles can run side by side.
// Run executes instructions until a cycle the caller names and returns at
// that instruction boundary; the caller (the console) does its frame work
// there and decides when to go on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chips/interrupt_line.h"
#include "chips/memory_port.h"
#include "chips/tms9901.h"
#include "core/tms9900_opcodes.h"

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

// One row of the decode table with its running usage count.
struct sInstruction {
    char     mnemonic[5];
    uint16_t opcode;
    uint16_t mask;
    uint16_t format;
    uint16_t unused;        // always 0xFFFF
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
constexpr int OperandKind(unsigned field)
{
    unsigned mode = (field >> 4) & 3;
    return mode < 2 ? int(mode) : kMemory;
}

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

// The dispatch entries: one per instruction in the alphabetical order of
// OpcodeTable and one for the illegal word, then the instructions'
// specialised forms (by operand kinds: 8 two-operand instructions with 9,
// 13 one-operand ones with 3; see tms9900_decode.h). The run loop has them
// twice: the second time for a workspace in fast RAM whose registers lie in
// a row.
constexpr int kDispatchCount = kOpcodeCount + 1 + 8 * 9 + 13 * 3;

class cTMS9900 : public iInterruptLine {
public:
    cTMS9900();
    virtual ~cTMS9900();
    cTMS9900(const cTMS9900&) = delete;
    cTMS9900& operator=(const cTMS9900&) = delete;

    // The processor's levels as the wire the 9901 drives.
    void RaiseInterrupt(int level) override { SignalInterrupt(level); }
    void LowerInterrupt(int level) override { ClearInterrupt(level); }

    void Reset();
    void SignalInterrupt(int level)
    {
        InterruptPending |= uint16_t(1u << level);
        Recheck();
    }
    void ClearInterrupt(int level) { InterruptPending &= uint16_t(~(1u << level)); }

    uint16_t GetPC() const { return PC; }
    void SetPC(uint16_t v) { PC = v; }
    uint16_t GetWP() const { return WP; }
    void SetWP(uint16_t v)
    {
        WP = v;
        CheckWorkspace();
    }
    uint16_t GetST() const { return ST; }
    void SetST(uint16_t v) { ST = v; }
    // The interrupt levels the mask lets through, as bits (level 0 always).
    uint16_t GetEnabledLevels() const { return EnabledLevels; }
    void SetEnabledLevels(uint16_t levels)
    {
        EnabledLevels = levels;
        Recheck();
    }
    uint16_t GetInterruptPending() const { return InterruptPending; }
    // True while IDLE waits for an interrupt.
    bool IsIdle() const { return Idling; }

    uint32_t GetClocks() const { return ClockCycles; }
    void AddClocks(int32_t n)
    {
        ClockCycles += uint32_t(n);
        Recheck();
    }
    void ResetClocks()
    {
        ClockCycles = 0;
        Recheck();
    }
    void SetClocks(uint32_t clocks)
    {
        ClockCycles = clocks;
        Recheck();
    }
    uint32_t GetCounter() const { return InstructionCounter; }
    void ResetCounter() { InstructionCounter = 0; }

    // Takes a pending interrupt, then runs instructions (IDLE waits as time
    // passing) until the first instruction boundary at or after cycle until,
    // and returns there, before that boundary's interrupt check.
    void Run(uint32_t until);
    // Takes a pending interrupt, or else runs one instruction.
    void Step();

    // Memory ports: up to 16, each given the accesses to the addresses
    // trapped with its index. Attach gives the index (255 when all are
    // taken); Detach clears its traps too.
    int AttachPort(iMemoryPort* port);
    void DetachPort(int index);
    // Sends reads or writes (or both: kind is MEM_READ_TRAP, MEM_WRITE_TRAP
    // or both) at address, and unless byteOnly at the next one too, to port
    // index; -1 for a bad index or kind or an address trapped already.
    int SetTrap(uint16_t address, uint8_t kind, bool byteOnly, int index);
    // Takes the traps of port index off all addresses, or off first..last.
    void ClearTraps(int index);
    void ClearTraps(int index, uint16_t first, uint16_t last);
    void SetMemoryType(bool writable, uint16_t address, int count);
    // Where the bytes of 4 KiB page k (0-15) live: the processor's own
    // memory (null), or a cartridge bank's buffer of 4 KiB and one spare
    // byte, which a switch of banks points at instead of copying it. The
    // scratchpad's page, 8, is always the processor's own.
    void PointPage(int page, uint8_t* bytes);
    uint8_t* PageBytes(int page) const { return Pages[page & 15]; }
    bool IsPagePointed(int page) const { return Pages[page & 15] != Memory + (page & 15) * 0x1000; }
    // A byte as the address space holds it, whichever page it lives in, with
    // no attributes, traps or costs (cheats, dumps, tests).
    uint8_t Peek(uint16_t a) const { return Host(a); }
    void Poke(uint16_t a, uint8_t b) { Host(a) = b; }
    void CopyMemory(uint8_t* to64KiB) const
    {
        for (int k = 0; k < 16; ++k)
            std::memcpy(to64KiB + k * 0x1000, Pages[k], 0x1000);
    }
    // Fast memory (the 16-bit bus: no wait states) or slow (the 8-bit bus).
    void SetWaitStates(bool slow, uint16_t address, int count);

    void SaveImage(FILE* file);
    bool LoadImage(FILE* file);  // false (and nothing changed) on a short block

    void SetSystemInterface(cTMS9901* pic) { SystemInterface = pic; }
    void SetCRUBus(iCRUBus* bus) { CRUBus = bus; }

    // The decode table in bucket order, and the entry an instruction word
    // belongs to (null for an illegal word).
    const sInstruction* Instructions()
    {
        CollectUsageCounts();
        return InstructionTable;
    }
    const sInstruction* Decode(uint16_t opcode);

    // Memory access with the processor's rules: wait-state costs, the
    // scratchpad fold, traps and read-only bytes. Writes charge WriteCost on
    // slow memory (4 or 8, by instruction).
    inline uint16_t ReadWord(uint16_t a);
    inline uint8_t ReadByte(uint16_t a);
    template <int WriteCost> inline void WriteWord(uint16_t a, uint16_t w);
    template <int WriteCost> inline void WriteByte(uint16_t a, uint8_t b);

private:
    friend struct sTMS9900Ops;

    inline uint16_t ScratchpadWord(uint16_t a) const;
    uint8_t& Host(uint16_t a) const { return *reinterpret_cast<uint8_t*>(PageAt[a >> 12] + a); }
    inline void SetScratchpadWord(uint16_t a, uint16_t w);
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
    void UpdateFetchPages(unsigned first, unsigned last);
    // Sets (on) or clears one attribute bit of count bytes from address.
    void ChangeFlags(uint16_t address, int count, uint8_t bit, bool on);
    void TrapSet(uint16_t address);
    uint16_t ReadTrapWord(uint16_t a, uint8_t f, uint16_t w);
    uint8_t ReadTrapByte(uint16_t a, uint8_t f, uint8_t b);
    void WriteSlowWord(uint16_t a, uint8_t f, uint16_t w);
    void WriteSlowByte(uint16_t a, uint8_t f, uint8_t b);
    // The same accesses out of line, for the run loop's rare paths.
    __attribute__((noinline)) uint16_t ReadWordOutOfLine(uint16_t a);
    __attribute__((noinline)) uint8_t ReadByteOutOfLine(uint16_t a);
    template <int WriteCost> __attribute__((noinline)) void WriteWordOutOfLine(uint16_t a, uint16_t w);
    template <int WriteCost> __attribute__((noinline)) void WriteByteOutOfLine(uint16_t a, uint8_t b);

    // Everything an instruction boundary may have to do besides the fetch
    // (the end of the run, the 9901 timer, an interrupt) is due at one cycle,
    // NextEvent, so the common boundary is one compare. Whatever may bring
    // work forward (an interrupt request or a newly enabled level with one
    // pending, a change of the clock) calls Recheck, and the next boundary
    // does all of it; a CRU write brings NextEvent forward to the timer's
    // next check.
    void Recheck() { NextEvent = ClockCycles; }
    bool TakePendingInterrupt();
    void ScheduleNextEvent();
    // The run's end, or the timer's next check when that comes first.
    uint32_t NextCheck() const
    {
        if (SystemInterface && int32_t(SystemInterface->NextTimerCheck() - Until) < 0)
            return SystemInterface->NextTimerCheck();
        return Until;
    }
    // The processor's CRU writes; the timer sees them at the instruction's
    // boundary, as when it was updated at every one.
    void WriteCRU(uint16_t bit, int count, uint16_t value);
    void TakeInterrupt();
    // IDLE's wait: time passes in steps of 4 cycles until an enabled
    // interrupt is taken (true) or the run's end is reached (false, still
    // idle).
    bool IdleUntilInterrupt();

    // Each instruction's usage count from its dispatch entries.
    void CollectUsageCounts();
    // Chooses the dispatch table's half for the workspace at WP; called
    // whenever WP or the attribute bytes change.
    void CheckWorkspace();
    // The run loop; Until is where it stops.
    void Loop();

    // Small and often used first, so they lie near the object's start.
    uint16_t PC = 0, WP = 0, ST = 0;
    uint16_t InterruptPending = 0;
    uint16_t EnabledLevels = 1;
    uint16_t CurrentOpcode = 0;
    uint32_t ClockCycles = 0;
    uint32_t InstructionCounter = 0;
    uint32_t Until = 0;         // the cycle the current run ends at
    uint32_t NextEvent = 0;
    uint32_t BoundaryClock = 0; // the clock count at the current instruction's boundary
    uint32_t DispatchBase = 0;  // 0 or kDispatchCount: the half of the dispatch entries in use
    bool Idling = false;
    // X runs an instruction that writes to the CRU: that one's boundary is X's.
    bool ExecutedByX = false;
    // The read page entry of the page the last instruction came from, kept
    // while the run loop fetches from it; no page is 0x100, which every
    // change of the page entries sets. Code.wait is what the last
    // instruction's fetch cost in any case.
    unsigned CodePage = 0x100;
    sPageAccess Code{};
    cTMS9901* SystemInterface = nullptr;
    iCRUBus* CRUBus = nullptr;
    iMemoryPort* Ports[16] = {};
    // Per 256-byte page where a read needs no attribute byte: every byte of
    // the page is fast RAM, or none is and none has a read trap and all have
    // the same wait state. The page reads the scratchpad for fast RAM; an
    // entry without bytes sends the read through ReadWord. Pages whose last
    // word would run past the address space have none.
    sPageAccess ReadPages[256];
    // The same for writes: a page of fast RAM, or of slow RAM without
    // write traps or read-only bytes, whose bytes a write stores directly
    // (the wait state is charged by the instruction's write cost).
    sPageAccess WritePages[256];
    // The entry of address a's page, its offset worked out in bytes (which
    // saves the host a step or two on the hottest path).
    static const sPageAccess& PageOf(const sPageAccess* pages, unsigned a)
    {
        static_assert(sizeof(sPageAccess) == 16, "entries of 16 bytes");
        return *reinterpret_cast<const sPageAccess*>(reinterpret_cast<const char*>(pages) + ((a >> 4) & 0xFF0));
    }
    bool PageFast[256];  // every byte of the page is fast RAM
    uint8_t* Pages[16];  // the bytes of each 4 KiB page, see PointPage
    // The same less each page's own address, so a byte is one load and an add away.
    uintptr_t PageAt[16];
    int32_t DispatchUsage[2 * kDispatchCount];
    // The 69 instructions, then one entry that stands for every illegal word.
    sInstruction InstructionTable[kOpcodeCount + 1];

public:
    uint8_t Memory[0x10000];
    uint8_t MemoryFlags[0x10000];
};

// Fast RAM (neither slow nor read-only) is the scratchpad: every access folds
// onto 0x8300-0x83FF, which makes 0x8000-0x82FF its mirrors. A word there
// (even at 0x83FF, whose second byte is 0x8400) is one big-endian load.
inline uint16_t cTMS9900::ScratchpadWord(uint16_t a) const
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
    uint16_t w = uint16_t(Host(a) << 8 | Host(uint16_t(a + 1)));
    if (f & MEM_READ_TRAP)
        w = ReadTrapWord(a, f, w);
    return w;
}

inline uint8_t cTMS9900::ReadByte(uint16_t a)
{
    uint8_t f = MemoryFlags[a];
    if (!(f & (MEM_WAIT_STATE | MEM_READ_ONLY)))
        return Memory[a | 0x8300];
    ClockCycles += f & MEM_WAIT_STATE;
    uint8_t b = Host(a);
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
    Host(a) = uint8_t(w >> 8);
    Host(uint16_t(a + 1)) = uint8_t(w);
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
    Host(a) = b;
}
