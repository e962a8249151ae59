// The 69 instruction handlers: what each computes, the status bits it sets and
// the cycles it charges beyond its base cost, and the run loop that executes
// them. Operand fields come from CurrentOpcode; every memory access follows
// the processor's access rules (wait states, traps, read-only bytes, the
// scratchpad fold).
//
// The loop comes in two halves, each compiled in a file of its own: one for
// a workspace in fast RAM (where registers are plain bytes in a row) and one
// for any other. A change of workspace that changes the half leaves the loop
// at the instruction's boundary, and the other half goes on from there.
#pragma once

#include "chips/tms9901.h"
#include "core/tms9900.h"
#include "core/tms9900_decode.h"

// With the sanitizers' checks on every access, forcing all of this into the
// run loop makes one function that takes the compiler gigabytes and many
// minutes; the checked build leaves the inlining to the compiler.
#if defined(__SANITIZE_ADDRESS__)
#define ZEMBRA_CHECKED_BUILD
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEMBRA_CHECKED_BUILD
#endif
#endif
#ifdef ZEMBRA_CHECKED_BUILD
#define ZEMBRA_INLINE inline
#else
#define ZEMBRA_INLINE inline __attribute__((always_inline))
#endif

struct sTMS9900Ops : cTMS9900 {
    // While the processor runs, the registers, the opcode and the clock
    // live in an sCore on the run loop's stack, which the
    // compiler keeps in host registers: the handlers are its members, their
    // names the same as the processor's fields they stand for, and they are
    // all inlined into the loop. Before anything out of line may look at the
    // processor (a trap handler, a CRU device, an interrupt) Store writes
    // them back; Load takes them up again afterwards, with whatever that
    // code changed.
    struct sCore {
        // 16-bit values in full host registers.
        uint32_t PC, WP, ST, CurrentOpcode;
        uint32_t ClockCycles;
        // The instruction counter as its multiple of 256 and the count since,
        // whose wrap to 0 brings the 9901 timer's reading up to date: one
        // byte add and its flag.
        uint32_t CounterBlocks;
        uint8_t  CounterTick;
        cTMS9900* cpu;
        uintptr_t Labels;  // where the run loop's labels for its half begin
        // Where the registers of a workspace served by the fast half lie:
        // register n's bytes are Regs[2n] and Regs[2n + 1].
        uint8_t* Regs;

        ZEMBRA_INLINE void Load()
        {
            PC = cpu->PC;
            WP = cpu->WP;
            ST = cpu->ST;
            CurrentOpcode = cpu->CurrentOpcode;
            ClockCycles = cpu->ClockCycles;
            CounterBlocks = cpu->InstructionCounter & ~0xFFu;
            CounterTick = uint8_t(cpu->InstructionCounter);
            TakeWorkspace();
        }
        ZEMBRA_INLINE void Store() const
        {
            cpu->PC = uint16_t(PC);
            cpu->WP = uint16_t(WP);
            cpu->ST = uint16_t(ST);
            cpu->CurrentOpcode = uint16_t(CurrentOpcode);
            cpu->ClockCycles = ClockCycles;
            cpu->InstructionCounter = CounterBlocks | CounterTick;
        }
        // Counts an instruction; true when that makes a multiple of 256.
        ZEMBRA_INLINE bool CountInstruction()
        {
            if (__builtin_expect(++CounterTick != 0, 1))
                return false;
            CounterBlocks += 0x100;
            return true;
        }

        ZEMBRA_INLINE void Recheck() { cpu->NextEvent = ClockCycles; }
        ZEMBRA_INLINE void TakeWorkspace()
        {
            Regs = cpu->Memory + 0x8300 + (WP & 0xFF);
        }
        ZEMBRA_INLINE void CheckWorkspace()
        {
            cpu->WP = uint16_t(WP);
            cpu->CheckWorkspace();
            TakeWorkspace();
        }
        // A CRU device sees the registers and the clock; it may add to the
        // clock and change the memory map (a card's ROM), which may change
        // the workspace's dispatch half. The instruction counter and the
        // opcode stay here meanwhile. (A memory port's access writes back
        // and takes up everything: holding fewer values across that call
        // costs the hot paths more than it saves.)
        ZEMBRA_INLINE void StoreForDevice() const
        {
            cpu->PC = uint16_t(PC);
            cpu->WP = uint16_t(WP);
            cpu->ST = uint16_t(ST);
            cpu->ClockCycles = ClockCycles;
        }
        ZEMBRA_INLINE void LoadAfterDevice()
        {
            ClockCycles = cpu->ClockCycles;
            TakeWorkspace();
        }
        ZEMBRA_INLINE void WriteCRU(uint16_t bit, int count, uint16_t value)
        {
            StoreForDevice();
            cpu->WriteCRU(bit, count, value);
            LoadAfterDevice();
        }
        ZEMBRA_INLINE uint16_t ReadCRU(uint16_t bit, int count)
        {
            if (!cpu->CRUBus)
                return uint16_t((1u << count) - 1);
            StoreForDevice();
            uint16_t value = cpu->CRUBus->ReadCRUBits(bit, count);
            LoadAfterDevice();
            return value;
        }

        // Memory through the page tables, the words as they lie in memory
        // (big-endian) or in the host's order; pages the tables do not cover
        // go the whole way with the processor's fields written back.
        ZEMBRA_INLINE uint16_t ReadWordRaw(uint16_t a)
        {
            const sPageAccess& page = PageOf(cpu->ReadPages, a);
            uint16_t w;
            if (page.at) {
                ClockCycles += page.wait;
                std::memcpy(&w, page.Bytes(a), sizeof w);
                return w;
            }
            Store();
            w = BigEndian(cpu->ReadWordOutOfLine(a));
            Load();
            return w;
        }
        ZEMBRA_INLINE uint16_t ReadWord(uint16_t a) { return BigEndian(ReadWordRaw(a)); }
        // A word at PC: from the code's page entry while PC stays in it.
        ZEMBRA_INLINE uint16_t FetchWordRaw(unsigned a)
        {
            if ((a >> 8) == cpu->CodePage) {
                ClockCycles += cpu->Code.wait;
                uint16_t w;
                std::memcpy(&w, cpu->Code.Bytes(a), sizeof w);
                return w;
            }
            return ReadWordRaw(uint16_t(a));
        }
        ZEMBRA_INLINE uint16_t FetchWord(uint16_t a) { return BigEndian(FetchWordRaw(a)); }
        ZEMBRA_INLINE uint8_t ReadByte(uint16_t a)
        {
            const sPageAccess& page = PageOf(cpu->ReadPages, a);
            if (page.at) {
                ClockCycles += page.wait;
                return *page.Bytes(a);
            }
            Store();
            uint8_t b = cpu->ReadByteOutOfLine(a);
            Load();
            return b;
        }
        template <int WriteCost>
        ZEMBRA_INLINE void WriteWordRaw(uint16_t a, uint16_t w)
        {
            const sPageAccess& page = PageOf(cpu->WritePages, a);
            if (page.at) {
                ClockCycles += page.wait * (WriteCost / 4);
                std::memcpy(page.Bytes(a), &w, sizeof w);
                return;
            }
            Store();
            cpu->WriteWordOutOfLine<WriteCost>(a, BigEndian(w));
            Load();
        }
        template <int WriteCost>
        ZEMBRA_INLINE void WriteWord(uint16_t a, uint16_t w) { WriteWordRaw<WriteCost>(a, BigEndian(w)); }
        template <int WriteCost>
        ZEMBRA_INLINE void WriteByte(uint16_t a, uint8_t b)
        {
            const sPageAccess& page = PageOf(cpu->WritePages, a);
            if (page.at) {
                ClockCycles += page.wait * (WriteCost / 4);
                *page.Bytes(a) = b;
                return;
            }
            Store();
            cpu->WriteByteOutOfLine<WriteCost>(a, b);
            Load();
        }

        // Register n of the current workspace; word accesses ignore bit 0.
        ZEMBRA_INLINE uint16_t Reg(unsigned n) const { return uint16_t((WP + 2 * n) & 0xFFFE); }
        // The same where Kind may say the fast half runs, whose WP is even.
        template <int Kind>
        ZEMBRA_INLINE uint16_t RegOf(unsigned n) const
        {
            return (Kind & kFastWorkspace) ? uint16_t(WP + 2 * n) : Reg(n);
        }
        ZEMBRA_INLINE uint16_t ReadReg(uint16_t a) { return ReadWord(a); }
        template <int WriteCost>
        ZEMBRA_INLINE void WriteReg(uint16_t a, uint16_t w) { WriteWord<WriteCost>(a, w); }

        // A register access where the fast half runs (the registers are at
        // Regs; a is WP + 2n) or where it may not.
        ZEMBRA_INLINE uint8_t* RegBytes(uint16_t a) const { return Regs + uint16_t(a - WP); }
        template <bool FastWorkspace>
        ZEMBRA_INLINE uint16_t RegWord(uint16_t a)
        {
            if (!FastWorkspace)
                return ReadReg(a);
            uint16_t w;
            std::memcpy(&w, RegBytes(a), sizeof w);
            return BigEndian(w);
        }
        template <bool FastWorkspace, int WriteCost>
        ZEMBRA_INLINE void SetRegWord(uint16_t a, uint16_t w)
        {
            if (FastWorkspace) {
                w = BigEndian(w);
                std::memcpy(RegBytes(a), &w, sizeof w);
            } else {
                WriteReg<WriteCost>(a, w);
            }
        }

        // An operand's access by what is known of its mode.
        template <int Kind>
        ZEMBRA_INLINE uint16_t Read(uint16_t a)
        {
            return (Kind & kModeKinds) == kRegister ? RegWord<(Kind & kFastWorkspace) != 0>(a) : ReadWord(a);
        }
        template <int Kind>
        ZEMBRA_INLINE uint8_t ReadB(uint16_t a)
        {
            if ((Kind & kModeKinds) == kRegister && (Kind & kFastWorkspace))
                return *RegBytes(a);
            return ReadByte(a);
        }
        template <int Kind, int WriteCost>
        ZEMBRA_INLINE void Write(uint16_t a, uint16_t w)
        {
            if ((Kind & kModeKinds) == kRegister)
                SetRegWord<(Kind & kFastWorkspace) != 0, WriteCost>(a, w);
            else
                WriteWord<WriteCost>(a, w);
        }
        template <int Kind, int WriteCost>
        ZEMBRA_INLINE void WriteB(uint16_t a, uint8_t b)
        {
            if ((Kind & kModeKinds) == kRegister && (Kind & kFastWorkspace))
                *RegBytes(a) = b;
            else
                WriteByte<WriteCost>(a, b);
        }

        // A word as it lies in memory (big-endian), for instructions that only
        // move it: the move and the compare to zero need no byte exchange.
        static constexpr uint16_t kRawSign = BigEndian(0x8000);
        template <int Kind>
        ZEMBRA_INLINE uint16_t ReadRaw(uint16_t a)
        {
            if ((Kind & kModeKinds) == kRegister && (Kind & kFastWorkspace)) {
                uint16_t w;
                std::memcpy(&w, RegBytes(a), sizeof w);
                return w;
            }
            return ReadWordRaw(a);
        }
        template <int Kind, int WriteCost>
        ZEMBRA_INLINE void WriteRaw(uint16_t a, uint16_t w)
        {
            if ((Kind & kModeKinds) == kRegister && (Kind & kFastWorkspace))
                std::memcpy(RegBytes(a), &w, sizeof w);
            else
                WriteWordRaw<WriteCost>(a, w);
        }
        ZEMBRA_INLINE uint16_t ImmediateRaw()
        {
            uint16_t w = FetchWordRaw(PC);
            PC = uint16_t(PC + 2);
            return w;
        }
        ZEMBRA_INLINE void CompareRaw(uint16_t w) { Compare<kRawSign>(w); }

        // Effective address of a mode/register field. Byte operands keep bit 0
        // (a register's byte is its most significant one); word operands clear it.
        // Kind is what the decoder already knows of the field's mode: kRegister
        // (Rr), kIndirect (*Rr), kMemory (symbolic, indexed or *Rr+), or
        // kAnyMode, which looks at the mode here; with kFastWorkspace the
        // registers are the scratchpad's words.
        template <bool Byte, int Kind>
        ZEMBRA_INLINE uint16_t Address(unsigned field)
        {
            constexpr int mode = Kind & kModeKinds;
            constexpr bool fast = Kind & kFastWorkspace;
            unsigned r = field & 15;
            if (mode == kRegister || (mode == kAnyMode && !(field & 0x30)))
                return Byte ? uint16_t(WP + 2 * r) : RegOf<Kind>(r);
            if (mode == kIndirect || (mode == kAnyMode && (field & 0x30) == 0x10)) {
                ClockCycles += 4;
                uint16_t a = RegWord<fast>(RegOf<Kind>(r));
                return Byte ? a : uint16_t(a & 0xFFFE);
            }
            return IndexedOrIncrement<Byte, fast>(field);
        }

        // Symbolic or indexed (mode 2), or *Rr+ (mode 3).
        template <bool Byte, bool FastWorkspace>
        ZEMBRA_INLINE uint16_t IndexedOrIncrement(unsigned field)
        {
            unsigned r = field & 15;
            uint16_t a;
            if (((field >> 4) & 3) == 2) {
                ClockCycles += 8;
                a = r ? RegWord<FastWorkspace>(RegOf<FastWorkspace ? kFastWorkspace : 0>(r)) : 0;
                a = uint16_t(a + Immediate());
            } else {
                ClockCycles += Byte ? 6 : 8;
                uint16_t ra = RegOf<FastWorkspace ? kFastWorkspace : 0>(r);
                a = RegWord<FastWorkspace>(ra);
                SetRegWord<FastWorkspace, 4>(ra, uint16_t(a + (Byte ? 1 : 2)));
            }
            return Byte ? a : uint16_t(a & 0xFFFE);
        }

        template <int Kind = kAnyMode> ZEMBRA_INLINE uint16_t Source() { return Address<false, Kind>(CurrentOpcode & 0x3F); }
        template <int Kind = kAnyMode> ZEMBRA_INLINE uint16_t SourceB() { return Address<true, Kind>(CurrentOpcode & 0x3F); }
        template <int Kind = kAnyMode> ZEMBRA_INLINE uint16_t Dest() { return Address<false, Kind>((CurrentOpcode >> 6) & 0x3F); }
        template <int Kind = kAnyMode> ZEMBRA_INLINE uint16_t DestB() { return Address<true, Kind>((CurrentOpcode >> 6) & 0x3F); }
        ZEMBRA_INLINE unsigned FieldD() const { return (CurrentOpcode >> 6) & 15; }
        ZEMBRA_INLINE unsigned FieldW() const { return CurrentOpcode & 15; }

        ZEMBRA_INLINE uint16_t Immediate() { return BigEndian(ImmediateRaw()); }

        // Compare to zero: L> and A> for positive, L> for negative, EQ for zero.
        // Sign is where the sign bit lies: kRawSign for a word as it lies in
        // memory.
        template <uint16_t Sign = 0x8000>
        ZEMBRA_INLINE void Compare(uint16_t v)
        {
            ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ));
            if (v == 0)
                ST |= ST_EQ;
            else if (v & Sign)
                ST |= ST_LGT;
            else
                ST |= ST_LGT | ST_AGT;
        }
        ZEMBRA_INLINE void CompareB(uint8_t v)
        {
            Compare(uint16_t(int16_t(int8_t(v))));
        }
        ZEMBRA_INLINE void CompareByteWithParity(uint8_t v)
        {
            ST &= uint16_t(~ST_OP);
            CompareB(v);
            ST |= kParity.bit[v];
        }

        // Status of an addition r = d + s (and of a subtraction through its
        // complement); the three compare bits come from the result.
        ZEMBRA_INLINE void AddStatus(uint32_t d, uint32_t s, uint32_t r)
        {
            ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_C | ST_OV));
            if (r & 0x10000)
                ST |= ST_C;
            if ((r ^ s) & (r ^ d) & 0x8000)
                ST |= ST_OV;
            Compare(uint16_t(r));
        }
        ZEMBRA_INLINE void SubStatus(uint16_t d, uint16_t s, uint16_t r)
        {
            ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_C | ST_OV));
            if (d >= s)
                ST |= ST_C;
            if ((d ^ s) & (d ^ r) & 0x8000)
                ST |= ST_OV;
            Compare(r);
        }

        ZEMBRA_INLINE void ContextSwitch(uint16_t newWP, uint16_t newPC)
        {
            uint16_t oldWP = WP, oldPC = PC;
            WP = newWP;
            PC = newPC;
            CheckWorkspace();
            WriteReg<4>(Reg(13), oldWP);
            WriteReg<4>(Reg(14), oldPC);
            WriteReg<4>(Reg(15), ST);
        }

        ZEMBRA_INLINE void Jump(bool taken)
        {
            if (taken) {
                PC = uint16_t(PC + 2 * int8_t(CurrentOpcode & 0xFF));
                ClockCycles += 2;
            }
        }

        ZEMBRA_INLINE uint16_t CRUBit()
        {
            return uint16_t((ReadReg(Reg(12)) >> 1) + int8_t(CurrentOpcode & 0xFF));
        }

        // Shift count: C from the opcode, else the low nibble of R0 (0 means 16).
        template <int R>
        ZEMBRA_INLINE unsigned ShiftCount()
        {
            unsigned c = (CurrentOpcode >> 4) & 15;
            if (c == 0) {
                ClockCycles += 8;
                c = Read<R>(RegOf<R>(0)) & 15;
                if (c == 0)
                    c = 16;
            }
            ClockCycles += 2 * c;
            return c;
        }

    // --- format 1: two operands ---------------------------------------------

    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opA()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t d = Read<D>(da);
        uint32_t r = uint32_t(d) + s;
        AddStatus(d, s, r);
        Write<D, 8>(da, uint16_t(r));
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opAB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        uint8_t d = ReadB<D>(da);
        uint32_t r = uint32_t(d) + s;
        ST &= uint16_t(~(ST_C | ST_OV));
        if (r & 0x100)
            ST |= ST_C;
        if ((r ^ s) & (r ^ d) & 0x80)
            ST |= ST_OV;
        CompareByteWithParity(uint8_t(r));
        WriteB<D, 8>(da, uint8_t(r));
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opS()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t d = Read<D>(da);
        uint16_t r = uint16_t(d - s);
        SubStatus(d, s, r);
        Write<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        uint8_t d = ReadB<D>(da);
        uint8_t r = uint8_t(d - s);
        ST &= uint16_t(~(ST_C | ST_OV));
        if (d >= s)
            ST |= ST_C;
        if ((d ^ s) & (d ^ r) & 0x80)
            ST |= ST_OV;
        CompareByteWithParity(r);
        WriteB<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSOC()
    {
        uint16_t s = ReadRaw<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t r = ReadRaw<D>(da) | s;
        CompareRaw(r);
        WriteRaw<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSOCB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        uint8_t r = ReadB<D>(da) | s;
        CompareByteWithParity(r);
        WriteB<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSZC()
    {
        uint16_t s = ReadRaw<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t r = ReadRaw<D>(da) & uint16_t(~s);
        CompareRaw(r);
        WriteRaw<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSZCB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        uint8_t r = ReadB<D>(da) & uint8_t(~s);
        CompareByteWithParity(r);
        WriteB<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opMOV()
    {
        uint16_t s = ReadRaw<S>(Source<S>());
        uint16_t da = Dest<D>();
        CompareRaw(s);
        WriteRaw<D, 8>(da, s);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opMOVB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        CompareByteWithParity(s);
        WriteB<D, 8>(da, s);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opC()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t d = Read<D>(Dest<D>());
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ));
        if (s == d)
            ST |= ST_EQ;
        if (int16_t(s) > int16_t(d))
            ST |= ST_AGT;
        if (s > d)
            ST |= ST_LGT;
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opCB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint8_t d = ReadB<D>(DestB<D>());
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_OP));
        if (s == d)
            ST |= ST_EQ;
        if (int8_t(s) > int8_t(d))
            ST |= ST_AGT;
        if (s > d)
            ST |= ST_LGT;
        ST |= kParity.bit[s];
    }

    // --- format 3: COC, CZC, XOR ----------------------------------------------

    ZEMBRA_INLINE void opCOC()
    {
        uint16_t d = ReadRaw<kRegister>(Reg(FieldD()));
        uint16_t s = ReadRaw<kAnyMode>(Source());
        if ((s & d) == s)
            ST |= ST_EQ;
        else
            ST &= uint16_t(~ST_EQ);
    }
    ZEMBRA_INLINE void opCZC()
    {
        uint16_t d = ReadRaw<kRegister>(Reg(FieldD()));
        uint16_t s = ReadRaw<kAnyMode>(Source());
        if ((s & d) == 0)
            ST |= ST_EQ;
        else
            ST &= uint16_t(~ST_EQ);
    }
    ZEMBRA_INLINE void opXOR()
    {
        uint16_t ra = Reg(FieldD());
        uint16_t d = ReadRaw<kRegister>(ra);
        uint16_t r = d ^ ReadRaw<kAnyMode>(Source());
        CompareRaw(r);
        WriteRaw<kRegister, 4>(ra, r);
    }

    // --- format 6: one operand ------------------------------------------------

    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opB() { PC = Source<S>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opBL()
    {
        uint16_t a = Source<S>();
        WriteReg<8>(Reg(11), PC);
        PC = a;
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opBLWP()
    {
        uint16_t a = Source<S>();
        uint16_t newWP = Read<S>(a);
        uint16_t newPC = ReadWord(uint16_t(a + 2));
        ContextSwitch(newWP, newPC);
    }
    // The word X executes; the run loop runs it as the next instruction
    // without a boundary between. Operand words of the executed instruction
    // come from PC, past X's own.
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE uint16_t opX() { return ReadWord(Source<S>()); }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opCLR() { Write<S, 8>(Source<S>(), 0); }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSETO() { Write<S, 8>(Source<S>(), 0xFFFF); }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opINV()
    {
        uint16_t a = Source<S>();
        uint16_t r = uint16_t(~ReadRaw<S>(a));
        CompareRaw(r);
        WriteRaw<S, 4>(a, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opNEG()
    {
        uint16_t a = Source<S>();
        uint16_t d = Read<S>(a);
        uint16_t r = uint16_t(-d);
        // The carry out of the two's complement (inverted, plus one): only 0 carries.
        ST &= uint16_t(~(ST_OV | ST_C));
        if (d == 0x8000)
            ST |= ST_OV;
        if (d == 0)
            ST |= ST_C;
        Compare(r);
        Write<S, 4>(a, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opABS()
    {
        uint16_t a = Source<S>();
        uint16_t d = Read<S>(a);
        // Only a non-zero negative value is negated, which never carries.
        ST &= uint16_t(~(ST_OV | ST_C));
        Compare(d);
        if (d & 0x8000) {
            ClockCycles += 2;
            if (d == 0x8000)
                ST |= ST_OV;
            Write<S, 4>(a, uint16_t(-d));
        }
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSWPB()
    {
        uint16_t a = Source<S>();
        uint16_t d = ReadRaw<S>(a);
        WriteRaw<S, 4>(a, uint16_t(d << 8 | d >> 8));
    }
    template <int S, int delta>
    ZEMBRA_INLINE void IncDec()
    {
        uint16_t a = Source<S>();
        uint16_t d = Read<S>(a);
        uint16_t r = uint16_t(d + delta);
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_C | ST_OV));
        if (delta > 0) {
            if (r < d)
                ST |= ST_C;
            if (int16_t(d) >= int16_t(0x8000 - delta))
                ST |= ST_OV;
        } else {
            if (d >= uint16_t(-delta))
                ST |= ST_C;
            if (int16_t(d) < int16_t(0x8000 - delta))
                ST |= ST_OV;
        }
        Compare(r);
        Write<S, 4>(a, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opINC() { IncDec<S, 1>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opINCT() { IncDec<S, 2>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opDEC() { IncDec<S, -1>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opDECT() { IncDec<S, -2>(); }

    // --- format 2: jumps and single CRU bits ------------------------------------

    ZEMBRA_INLINE void opJMP() { Jump(true); }
    ZEMBRA_INLINE void opJEQ() { Jump(ST & ST_EQ); }
    ZEMBRA_INLINE void opJNE() { Jump(!(ST & ST_EQ)); }
    ZEMBRA_INLINE void opJGT() { Jump(ST & ST_AGT); }
    ZEMBRA_INLINE void opJLT() { Jump(!(ST & (ST_AGT | ST_EQ))); }
    ZEMBRA_INLINE void opJH() { Jump((ST & ST_LGT) && !(ST & ST_EQ)); }
    ZEMBRA_INLINE void opJL() { Jump(!(ST & (ST_LGT | ST_EQ))); }
    ZEMBRA_INLINE void opJHE() { Jump(ST & (ST_LGT | ST_EQ)); }
    ZEMBRA_INLINE void opJLE() { Jump(!(ST & ST_LGT) || (ST & ST_EQ)); }
    ZEMBRA_INLINE void opJOC() { Jump(ST & ST_C); }
    ZEMBRA_INLINE void opJNC() { Jump(!(ST & ST_C)); }
    ZEMBRA_INLINE void opJNO() { Jump(!(ST & ST_OV)); }
    ZEMBRA_INLINE void opJOP() { Jump(ST & ST_OP); }

    ZEMBRA_INLINE void opSBO() { WriteCRU(CRUBit(), 1, 1); }
    ZEMBRA_INLINE void opSBZ() { WriteCRU(CRUBit(), 1, 0); }
    // EQ takes the value of the bit, as on the real processor.
    ZEMBRA_INLINE void opTB()
    {
        uint16_t bit = CRUBit();
        uint16_t value = ReadCRU(bit, 1);
        if (value & 1)
            ST |= ST_EQ;
        else
            ST &= uint16_t(~ST_EQ);
    }

    // --- format 4: LDCR, STCR ---------------------------------------------------

    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opLDCR()
    {
        unsigned count = (CurrentOpcode >> 6) & 15;
        if (count == 0)
            count = 16;
        uint16_t value;
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_OV | ST_OP));
        if (count <= 8) {
            uint8_t b = ReadB<S>(SourceB<S>());
            CompareB(b);
            ST |= kParity.bit[b];
            value = b;
        } else {
            value = Read<S>(Source<S>());
            Compare(value);
        }
        ClockCycles += 2 * count;
        uint16_t base = (RegWord<(S & kFastWorkspace) != 0>(RegOf<S>(12)) >> 1) & 0x0FFF;
        WriteCRU(base, int(count), value);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    ZEMBRA_INLINE void opSTCR()
    {
        unsigned count = (CurrentOpcode >> 6) & 15;
        if (count == 0)
            count = 16;
        uint16_t a = count <= 8 ? SourceB<S>() : Source<S>();
        ClockCycles += 2 * count + (count > 8 ? 16 : 0);
        uint16_t base = (RegWord<(S & kFastWorkspace) != 0>(RegOf<S>(12)) >> 1) & 0x0FFF;
        uint16_t value = ReadCRU(base, int(count));
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_OV | ST_OP));
        if (count <= 8) {
            uint8_t b = uint8_t(value);
            CompareB(b);
            ST |= kParity.bit[b];
            WriteB<S, 8>(a, b);
        } else {
            Compare(value);
            Write<S, 8>(a, value);
        }
    }

    // --- format 5: shifts -------------------------------------------------------

    template <int R = kRegister>
    ZEMBRA_INLINE void opSRA()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = RegOf<R>(FieldW());
        uint16_t v = Read<R>(a);
        uint16_t r = uint16_t(int32_t(int16_t(v)) >> c);
        ST &= uint16_t(~ST_C);
        if ((v >> (c - 1)) & 1)
            ST |= ST_C;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opSRL()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = RegOf<R>(FieldW());
        uint16_t v = Read<R>(a);
        uint16_t r = uint16_t(uint32_t(v) >> c);
        ST &= uint16_t(~ST_C);
        if ((v >> (c - 1)) & 1)
            ST |= ST_C;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opSRC()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = RegOf<R>(FieldW());
        uint16_t v = Read<R>(a);
        uint16_t r = uint16_t((uint32_t(v) >> (c & 15)) | (uint32_t(v) << ((16 - c) & 15)));
        ST &= uint16_t(~ST_C);  // OV is left alone, as by SRA and SRL
        if (r & 0x8000)
            ST |= ST_C;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opSLA()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = RegOf<R>(FieldW());
        uint16_t v = Read<R>(a);
        uint32_t t = uint32_t(v) << c;
        // The sign at every step: bits 15 + c down to 15 of the shifted value.
        uint32_t mask = ((2u << c) - 1) << 15;
        uint32_t sign = t & mask;
        ST &= uint16_t(~(ST_C | ST_OV));
        if (t & 0x10000)
            ST |= ST_C;
        if (sign != 0 && sign != mask)
            ST |= ST_OV;
        Compare(uint16_t(t));
        Write<R, 4>(a, uint16_t(t));
    }

    // --- format 8: immediates and workspace -------------------------------------

    template <int R = kRegister>
    ZEMBRA_INLINE void opLI()
    {
        uint16_t v = ImmediateRaw();
        CompareRaw(v);
        WriteRaw<R, 4>(RegOf<R>(FieldW()), v);
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opAI()
    {
        uint16_t s = Immediate();
        uint16_t a = RegOf<R>(FieldW());
        uint16_t d = Read<R>(a);
        uint32_t r = uint32_t(d) + s;
        AddStatus(d, s, r);
        Write<R, 4>(a, uint16_t(r));
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opANDI()
    {
        uint16_t s = ImmediateRaw();
        uint16_t a = RegOf<R>(FieldW());
        uint16_t r = ReadRaw<R>(a) & s;
        CompareRaw(r);
        WriteRaw<R, 4>(a, r);
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opORI()
    {
        uint16_t s = ImmediateRaw();
        uint16_t a = RegOf<R>(FieldW());
        uint16_t r = ReadRaw<R>(a) | s;
        CompareRaw(r);
        WriteRaw<R, 4>(a, r);
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opCI()
    {
        uint16_t s = Immediate();
        uint16_t d = Read<R>(RegOf<R>(FieldW()));
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ));
        if (d == s)
            ST |= ST_EQ;
        if (int16_t(d) > int16_t(s))
            ST |= ST_AGT;
        if (d > s)
            ST |= ST_LGT;
    }
    ZEMBRA_INLINE void opLIMI()
    {
        uint16_t mask = Immediate() & ST_MASK;
        ST = uint16_t((ST & ~ST_MASK) | mask);
        cpu->EnabledLevels = uint16_t((2u << mask) - 1);
        // Only a request the new mask lets through brings work forward.
        if (cpu->InterruptPending & cpu->EnabledLevels)
            Recheck();
    }
    ZEMBRA_INLINE void opLWPI()
    {
        WP = Immediate();
        CheckWorkspace();
    }
    template <int R = kRegister>
    ZEMBRA_INLINE void opSTST() { Write<R, 8>(RegOf<R>(FieldW()), ST); }
    template <int R = kRegister>
    ZEMBRA_INLINE void opSTWP() { Write<R, 4>(RegOf<R>(FieldW()), WP); }

    // --- format 9: multiply, divide, extended operation -------------------------

    ZEMBRA_INLINE void opMPY()
    {
        uint16_t s = ReadWord(Source());
        uint16_t ra = Reg(FieldD());
        uint32_t product = uint32_t(s) * ReadReg(ra);
        WriteReg<8>(ra, uint16_t(product >> 16));
        WriteReg<8>(uint16_t(ra + 2), uint16_t(product));
    }
    ZEMBRA_INLINE void opDIV()
    {
        uint16_t s = ReadWord(Source());
        uint16_t ra = Reg(FieldD());
        uint16_t high = ReadReg(ra);
        if (high >= s) {
            ST |= ST_OV;
            return;
        }
        ST &= uint16_t(~ST_OV);
        uint32_t dividend = uint32_t(high) << 16 | ReadReg(uint16_t(ra + 2));
        uint16_t remainder = uint16_t(dividend % s);
        // 92 to 124 cycles in all (16 when it overflows): two more for each
        // significant bit of the remainder, as the hardware measures.
        ClockCycles += 76 + (remainder ? 2 * (32 - __builtin_clz(remainder)) : 0);
        WriteReg<8>(ra, uint16_t(dividend / s));
        WriteReg<8>(uint16_t(ra + 2), remainder);
    }
    ZEMBRA_INLINE void opXOP()
    {
        uint16_t a = Source();
        unsigned n = FieldD();
        uint16_t newWP = ReadWord(uint16_t(0x40 + 4 * n));
        uint16_t newPC = ReadWord(uint16_t(0x42 + 4 * n));
        ContextSwitch(newWP, newPC);
        WriteReg<8>(Reg(11), a);
        ST |= ST_X;
    }

    // --- format 7: control --------------------------------------------------------

    ZEMBRA_INLINE void opRTWP()
    {
        uint16_t st = ReadReg(Reg(15));
        uint16_t pc = ReadReg(Reg(14));
        uint16_t wp = ReadReg(Reg(13));
        ST = st;
        PC = pc;
        WP = wp;
        CheckWorkspace();
        cpu->EnabledLevels = uint16_t((2u << (ST & ST_MASK)) - 1);
        Recheck();
    }
    ZEMBRA_INLINE void opRSET()
    {
        ST &= uint16_t(~ST_MASK);
        cpu->EnabledLevels = 1;
        Recheck();
    }
    ZEMBRA_INLINE void opNOP() {}  // CKON, CKOF, LREX: nothing beyond their base cycles

    // IDLE waits at the next boundary, where time passes until an interrupt.
    ZEMBRA_INLINE void opIDLE()
    {
        cpu->Idling = true;
        Recheck();
    }
    };

    // Fetches the instruction word at PC and moves PC past it: from the code's
    // page entry while PC stays in its page, else through the page entries
    // (taking up the new page) or the attribute bytes. The last page is never
    // the code's page, so PC moves on from it without wrapping.
    static ZEMBRA_INLINE unsigned FetchInstruction(cTMS9900* cpu, sCore& c)
    {
        unsigned opcode;
        if (__builtin_expect((c.PC >> 8) == cpu->CodePage, 1)) {
            uint16_t w;
            std::memcpy(&w, cpu->Code.Bytes(c.PC), sizeof w);
            opcode = BigEndian(w);
            c.ClockCycles += cpu->Code.wait;
            c.PC += 2;
        } else {
            const sPageAccess& page = PageOf(cpu->ReadPages, c.PC);
            if (page.at && (c.PC >> 8) != 0xFF) {
                cpu->CodePage = c.PC >> 8;
                cpu->Code = page;
                opcode = c.FetchWord(uint16_t(c.PC));
            } else {
                const uint32_t before = c.ClockCycles;
                opcode = c.ReadWord(uint16_t(c.PC));
                cpu->CodePage = 0x100;
                cpu->Code.wait = c.ClockCycles - before;
            }
            c.PC = uint16_t(c.PC + 2);
        }
        c.CurrentOpcode = opcode;
        return opcode;
    }

    // The boundary that has nothing to do (the run goes on, no timer expiry is
    // due, no interrupt to take, IDLE is not waiting) done in line, so the
    // registers stay where they are: the timer notes the clock and the next
    // event is scheduled as ScheduleNextEvent would. False where there is
    // more to do.
    static ZEMBRA_INLINE bool QuietBoundary(cTMS9900* cpu, uint32_t clocks)
    {
        if (int32_t(clocks - cpu->Until) >= 0 || cpu->Idling)
            return false;
        cTMS9901* timer = cpu->SystemInterface;
        if (timer) {
            if (int32_t(clocks - timer->NextTimerCheck()) >= 0)
                return false;
            timer->UpdateTimer(clocks);
        }
        if (cpu->InterruptPending & cpu->EnabledLevels)
            return false;
        cpu->NextEvent = cpu->NextCheck();
        return true;
    }

    // The run loop's halves: each runs until the run's end (true) or a
    // change to the other half (false). Resume starts at a boundary's checks,
    // where the other half left off; else with the fetch.
    static bool RunFast(cTMS9900* cpu, bool resume);
    static bool RunGeneral(cTMS9900* cpu, bool resume);
};

using sCore = sTMS9900Ops::sCore;

// The pieces both halves of the loop are made of. Each half is a function
// with cpu, its sCore c, decode (the decode table), its labels at c.Labels,
// and half (its first dispatch entry): every handler is inlined at a label
// of its own that charges its base cycles, counts its use, checks the
// boundary and fetches the next word, jumping straight to the label of that
// word's dispatch entry. X jumps to the label of the word it executes.

#define ZEMBRA_DISPATCH(word) goto* reinterpret_cast<const void* const*>(c.Labels)[decode[word]];
// Every case ends in the boundary's checks and the next fetch, which jumps
// to the next case; rare work goes to the labels after them.
#define ZEMBRA_NEXT                                                         \
    if (__builtin_expect(c.CountInstruction(), 0))                          \
        goto tick;                                                          \
    if (__builtin_expect(int32_t(c.ClockCycles - cpu->NextEvent) >= 0, 0)) \
        goto event;                                                         \
    ZEMBRA_DISPATCH(sTMS9900Ops::FetchInstruction(cpu, c))

// The boundary's clock count is set only where a CRU write may need it; an
// instruction that X runs has X's.
#define ZEMBRA_BOUNDARY(name)                                     \
    if (WritesCRU(k##name)) {                                     \
        if (__builtin_expect(cpu->ExecutedByX, 0))                \
            cpu->ExecutedByX = false;                             \
        else                                                      \
            cpu->BoundaryClock = c.ClockCycles - cpu->Code.wait;  \
    }
#define ZEMBRA_AT(label, entry, name, ...)                 \
    label:                                                 \
        ZEMBRA_BOUNDARY(name)                              \
        c.ClockCycles += OpcodeTable[k##name].baseCycles;  \
        c.__VA_ARGS__;                                     \
        ++cpu->DispatchUsage[half + (entry)];              \
        ZEMBRA_NEXT
// X counts its own use, then runs the word it read.
#define ZEMBRA_AT_X(label, entry, ...)                     \
    label:                                                 \
    {                                                      \
        ZEMBRA_BOUNDARY(X)                                 \
        c.ClockCycles += OpcodeTable[kX].baseCycles;       \
        const uint16_t word = c.__VA_ARGS__;               \
        ++cpu->DispatchUsage[half + (entry)];              \
        c.CurrentOpcode = word;                            \
        if (kDecode.writesCRU[decode[word]])               \
            cpu->ExecutedByX = true;                       \
        ZEMBRA_DISPATCH(word)                              \
    }
// The half's labels, one a dispatch entry: FIRST2 and FIRST0 give the first
// entries of instructions with specialised entries and without, SPEC2 and
// SPEC1 the specialised ones (by two operands, by one).
#define ZEMBRA_LABELS(FIRST2, FIRST0, SPEC2, SPEC1)                                           \
    static const void* const kLabels[] = {                                                    \
        ZEMBRA_OPCODES(FIRST2, FIRST2, FIRST0, FIRST0, FIRST2, FIRST0) && LIllegal,           \
        ZEMBRA_OPCODES(SPEC2, SPEC1, ZEMBRA_NO_LABEL, ZEMBRA_NO_LABEL, SPEC1, ZEMBRA_NO_LABEL)}; \
    static_assert(sizeof kLabels / sizeof *kLabels == kDispatchCount, "a label per dispatch entry");
#define ZEMBRA_NO_LABEL(name, h)
// The start, after the labels, and the rare work at the end.
#define ZEMBRA_LOOP_START                                  \
    const uint8_t* const decode = kDecode.index;           \
    sCore c;                                               \
    c.cpu = cpu;                                           \
    c.Labels = reinterpret_cast<uintptr_t>(kLabels);       \
    c.Load();                                              \
    if (resume)                                            \
        goto event;                                        \
    ZEMBRA_DISPATCH(sTMS9900Ops::FetchInstruction(cpu, c))
#define ZEMBRA_LOOP_END                                                                               \
    LIllegal: /* a word that is no instruction: 6 cycles */                                           \
        c.ClockCycles += 6;                                                                           \
        ++cpu->DispatchUsage[half + kOpcodeCount];                                                    \
        ZEMBRA_NEXT                                                                                   \
    LNever: /* the general entries of specialised instructions are never decoded */                  \
        __builtin_unreachable();                                                                      \
    tick:                                                                                             \
        c.Recheck();                                                                                  \
    event:                                                                                            \
        if (cpu->DispatchBase != half) {                                                              \
            c.Store();                                                                                \
            return false;                                                                             \
        }                                                                                             \
        if (int32_t(c.ClockCycles - cpu->NextEvent) >= 0 && !sTMS9900Ops::QuietBoundary(cpu, c.ClockCycles)) { \
            c.Store();                                                                                \
            if (int32_t(cpu->ClockCycles - cpu->Until) >= 0)                                          \
                return true;                                                                          \
            if (cpu->Idling) {                                                                        \
                if (!cpu->IdleUntilInterrupt())                                                       \
                    return true;                                                                      \
            } else {                                                                                  \
                cpu->TakePendingInterrupt();                                                          \
            }                                                                                         \
            cpu->ScheduleNextEvent();                                                                 \
            c.Load();                                                                                 \
            if (cpu->DispatchBase != half)                                                            \
                return false;                                                                         \
        }                                                                                             \
        ZEMBRA_DISPATCH(sTMS9900Ops::FetchInstruction(cpu, c))
