// The 69 instruction handlers: what each computes, the status bits it sets and
// the cycles it charges beyond its base cost. Operand fields come from
// CurrentOpcode; every memory access goes through the processor's access
// rules (wait states, traps, read-only bytes, the scratchpad fold).

#include "chips/tms9901.h"
#include "core/tms9900.h"

struct sTMS9900Ops : cTMS9900 {
    // Register n of the current workspace; word accesses ignore bit 0.
    static uint16_t Reg(unsigned n) { return uint16_t((WP + 2 * n) & 0xFFFE); }

    // Register accesses: the workspace is nearly always in the scratchpad,
    // so that case stays inline and the rest goes out of line, which keeps
    // the handlers small. Same rules as ReadWord and WriteWord.
    static inline __attribute__((always_inline)) uint16_t ReadReg(uint16_t a)
    {
        if (__builtin_expect(!(MemoryFlags[a] & (MEM_WAIT_STATE | MEM_READ_ONLY)), 1))
            return ScratchpadWord(a | 0x8300);
        return ReadWordOutOfLine(a);
    }
    template <int WriteCost>
    static inline __attribute__((always_inline)) void WriteReg(uint16_t a, uint16_t w)
    {
        if (__builtin_expect(!(MemoryFlags[a] & (MEM_WAIT_STATE | MEM_READ_ONLY)), 1))
            SetScratchpadWord(a | 0x8300, w);
        else
            WriteWordOutOfLine<WriteCost>(a, w);
    }
    static inline __attribute__((always_inline)) uint8_t ReadRegByte(uint16_t a)
    {
        if (__builtin_expect(!(MemoryFlags[a] & (MEM_WAIT_STATE | MEM_READ_ONLY)), 1))
            return Memory[a | 0x8300];
        return ReadByteOutOfLine(a);
    }
    template <int WriteCost>
    static inline __attribute__((always_inline)) void WriteRegByte(uint16_t a, uint8_t b)
    {
        if (__builtin_expect(!(MemoryFlags[a] & (MEM_WAIT_STATE | MEM_READ_ONLY)), 1))
            Memory[a | 0x8300] = b;
        else
            WriteByteOutOfLine<WriteCost>(a, b);
    }
    static __attribute__((noinline)) uint16_t ReadWordOutOfLine(uint16_t a) { return ReadWord(a); }
    static __attribute__((noinline)) uint8_t ReadByteOutOfLine(uint16_t a) { return ReadByte(a); }
    template <int WriteCost>
    static __attribute__((noinline)) void WriteWordOutOfLine(uint16_t a, uint16_t w) { WriteWord<WriteCost>(a, w); }
    template <int WriteCost>
    static __attribute__((noinline)) void WriteByteOutOfLine(uint16_t a, uint8_t b) { WriteByte<WriteCost>(a, b); }

    // An operand's access by what is known of its mode.
    // A register access where the workspace is known to be fast RAM (the
    // scratchpad itself) or not known to be.
    template <bool FastWorkspace>
    static inline __attribute__((always_inline)) uint16_t RegWord(uint16_t a)
    {
        return FastWorkspace ? ScratchpadWord(a | 0x8300) : ReadReg(a);
    }
    template <bool FastWorkspace, int WriteCost>
    static inline __attribute__((always_inline)) void SetRegWord(uint16_t a, uint16_t w)
    {
        if (FastWorkspace)
            SetScratchpadWord(a | 0x8300, w);
        else
            WriteReg<WriteCost>(a, w);
    }

    // An operand's access by what is known of its mode.
    template <int Kind>
    static inline __attribute__((always_inline)) uint16_t Read(uint16_t a)
    {
        return (Kind & kModeKinds) == kRegister ? RegWord<(Kind & kFastWorkspace) != 0>(a) : ReadWord(a);
    }
    template <int Kind>
    static inline __attribute__((always_inline)) uint8_t ReadB(uint16_t a)
    {
        if ((Kind & kModeKinds) != kRegister)
            return ReadByte(a);
        return (Kind & kFastWorkspace) ? Memory[a | 0x8300] : ReadRegByte(a);
    }
    template <int Kind, int WriteCost>
    static inline __attribute__((always_inline)) void Write(uint16_t a, uint16_t w)
    {
        if ((Kind & kModeKinds) == kRegister)
            SetRegWord<(Kind & kFastWorkspace) != 0, WriteCost>(a, w);
        else
            WriteWord<WriteCost>(a, w);
    }
    template <int Kind, int WriteCost>
    static inline __attribute__((always_inline)) void WriteB(uint16_t a, uint8_t b)
    {
        if ((Kind & kModeKinds) != kRegister)
            WriteByte<WriteCost>(a, b);
        else if (Kind & kFastWorkspace)
            Memory[a | 0x8300] = b;
        else
            WriteRegByte<WriteCost>(a, b);
    }

    // Effective address of a mode/register field. Byte operands keep bit 0
    // (a register's byte is its most significant one); word operands clear it.
    // Kind is what the decoder already knows of the field's mode: kRegister
    // (Rr), kIndirect (*Rr), kMemory (symbolic, indexed or *Rr+), or
    // kAnyMode, which looks at the mode here; with kFastWorkspace the
    // registers are the scratchpad's words.
    template <bool Byte, int Kind>
    static inline __attribute__((always_inline)) uint16_t Address(unsigned field)
    {
        constexpr int mode = Kind & kModeKinds;
        constexpr bool fast = Kind & kFastWorkspace;
        unsigned r = field & 15;
        if (mode == kRegister || (mode == kAnyMode && !(field & 0x30)))
            return Byte ? uint16_t(WP + 2 * r) : Reg(r);
        if (mode == kIndirect) {
            ClockCycles += 4;
            uint16_t a = RegWord<fast>(Reg(r));
            return Byte ? a : uint16_t(a & 0xFFFE);
        }
        if (mode == kMemory)
            return IndexedOrIncrement<Byte, fast>(field);
        return MemoryAddress<Byte>(field);
    }

    // Modes 1 to 3, out of line for the handlers that decode at run time.
    template <bool Byte>
    static __attribute__((noinline)) uint16_t MemoryAddress(unsigned field)
    {
        if (((field >> 4) & 3) == 1)
            return Address<Byte, kIndirect>(field);
        return IndexedOrIncrement<Byte, false>(field);
    }

    // Symbolic or indexed (mode 2), or *Rr+ (mode 3).
    template <bool Byte, bool FastWorkspace>
    static inline __attribute__((always_inline)) uint16_t IndexedOrIncrement(unsigned field)
    {
        unsigned r = field & 15;
        uint16_t a;
        if (((field >> 4) & 3) == 2) {
            ClockCycles += 8;
            a = r ? RegWord<FastWorkspace>(Reg(r)) : 0;
            a = uint16_t(a + FetchWord(PC));
            PC = uint16_t(PC + 2);
        } else {
            ClockCycles += Byte ? 6 : 8;
            uint16_t ra = Reg(r);
            a = RegWord<FastWorkspace>(ra);
            SetRegWord<FastWorkspace, 4>(ra, uint16_t(a + (Byte ? 1 : 2)));
        }
        return Byte ? a : uint16_t(a & 0xFFFE);
    }

    // Always inlined, so each specialised handler is one straight function.
    template <int Kind = kAnyMode> static inline __attribute__((always_inline)) uint16_t Source() { return Address<false, Kind>(CurrentOpcode & 0x3F); }
    template <int Kind = kAnyMode> static inline __attribute__((always_inline)) uint16_t SourceB() { return Address<true, Kind>(CurrentOpcode & 0x3F); }
    template <int Kind = kAnyMode> static inline __attribute__((always_inline)) uint16_t Dest() { return Address<false, Kind>((CurrentOpcode >> 6) & 0x3F); }
    template <int Kind = kAnyMode> static inline __attribute__((always_inline)) uint16_t DestB() { return Address<true, Kind>((CurrentOpcode >> 6) & 0x3F); }
    static unsigned FieldD() { return (CurrentOpcode >> 6) & 15; }
    static unsigned FieldW() { return CurrentOpcode & 15; }

    static uint16_t Immediate()
    {
        uint16_t v = FetchWord(PC);
        PC = uint16_t(PC + 2);
        return v;
    }

    // Compare to zero: L> and A> for positive, L> for negative, EQ for zero.
    static void Compare(uint16_t v)
    {
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ));
        if (v == 0)
            ST |= ST_EQ;
        else if (v & 0x8000)
            ST |= ST_LGT;
        else
            ST |= ST_LGT | ST_AGT;
    }
    static void CompareB(uint8_t v)
    {
        Compare(uint16_t(int16_t(int8_t(v))));
    }
    static void CompareByteWithParity(uint8_t v)
    {
        ST &= uint16_t(~ST_OP);
        CompareB(v);
        ST |= ParityTable[v];
    }

    // Status of an addition r = d + s (and of a subtraction through its
    // complement); the three compare bits come from the result.
    static void AddStatus(uint32_t d, uint32_t s, uint32_t r)
    {
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_C | ST_OV));
        if (r & 0x10000)
            ST |= ST_C;
        if ((r ^ s) & (r ^ d) & 0x8000)
            ST |= ST_OV;
        Compare(uint16_t(r));
    }
    static void SubStatus(uint16_t d, uint16_t s, uint16_t r)
    {
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_C | ST_OV));
        if (d >= s)
            ST |= ST_C;
        if ((d ^ s) & (d ^ r) & 0x8000)
            ST |= ST_OV;
        Compare(r);
    }

    static void ContextSwitch(uint16_t newWP, uint16_t newPC)
    {
        uint16_t oldWP = WP, oldPC = PC;
        WP = newWP;
        PC = newPC;
        CheckWorkspace();
        WriteReg<4>(Reg(13), oldWP);
        WriteReg<4>(Reg(14), oldPC);
        WriteReg<4>(Reg(15), ST);
    }

    static void Jump(bool taken)
    {
        if (taken) {
            PC = uint16_t(PC + 2 * int8_t(CurrentOpcode & 0xFF));
            ClockCycles += 2;
        }
    }

    static uint16_t CRUBit()
    {
        return uint16_t((ReadReg(Reg(12)) >> 1) + int8_t(CurrentOpcode & 0xFF));
    }

    // Shift count: C from the opcode, else the low nibble of R0 (0 means 16).
    template <int R>
    static unsigned ShiftCount()
    {
        unsigned c = (CurrentOpcode >> 4) & 15;
        if (c == 0) {
            ClockCycles += 8;
            c = Read<R>(Reg(0)) & 15;
            if (c == 0)
                c = 16;
        }
        ClockCycles += 2 * c;
        return c;
    }

    // --- format 1: two operands ---------------------------------------------

    template <int S = kAnyMode, int D = kAnyMode>
    static void opA()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t d = Read<D>(da);
        uint32_t r = uint32_t(d) + s;
        AddStatus(d, s, r);
        Write<D, 8>(da, uint16_t(r));
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opAB()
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
    static void opS()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t d = Read<D>(da);
        uint16_t r = uint16_t(d - s);
        SubStatus(d, s, r);
        Write<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opSB()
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
    static void opSOC()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t r = Read<D>(da) | s;
        Compare(r);
        Write<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opSOCB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        uint8_t r = ReadB<D>(da) | s;
        CompareByteWithParity(r);
        WriteB<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opSZC()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t da = Dest<D>();
        uint16_t r = Read<D>(da) & uint16_t(~s);
        Compare(r);
        Write<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opSZCB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        uint8_t r = ReadB<D>(da) & uint8_t(~s);
        CompareByteWithParity(r);
        WriteB<D, 8>(da, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opMOV()
    {
        uint16_t s = Read<S>(Source<S>());
        uint16_t da = Dest<D>();
        Compare(s);
        Write<D, 8>(da, s);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opMOVB()
    {
        uint8_t s = ReadB<S>(SourceB<S>());
        uint16_t da = DestB<D>();
        CompareByteWithParity(s);
        WriteB<D, 8>(da, s);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opC()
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
    static void opCB()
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
        ST |= ParityTable[s];
    }

    // --- format 3: COC, CZC, XOR ----------------------------------------------

    static void opCOC()
    {
        uint16_t d = ReadReg(Reg(FieldD()));
        uint16_t s = ReadWord(Source());
        if ((s & d) == s)
            ST |= ST_EQ;
        else
            ST &= uint16_t(~ST_EQ);
    }
    static void opCZC()
    {
        uint16_t d = ReadReg(Reg(FieldD()));
        uint16_t s = ReadWord(Source());
        if ((s & d) == 0)
            ST |= ST_EQ;
        else
            ST &= uint16_t(~ST_EQ);
    }
    static void opXOR()
    {
        uint16_t ra = Reg(FieldD());
        uint16_t d = ReadReg(ra);
        uint16_t r = d ^ ReadWord(Source());
        Compare(r);
        WriteReg<4>(ra, r);
    }

    // --- format 6: one operand ------------------------------------------------

    template <int S = kAnyMode, int D = kAnyMode>
    static void opB() { PC = Source<S>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opBL()
    {
        uint16_t a = Source<S>();
        WriteReg<8>(Reg(11), PC);
        PC = a;
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opBLWP()
    {
        uint16_t a = Source<S>();
        uint16_t newWP = Read<S>(a);
        uint16_t newPC = ReadWord(uint16_t(a + 2));
        ContextSwitch(newWP, newPC);
    }
    // Operand words of the executed instruction come from PC, past X's own.
    template <int S = kAnyMode, int D = kAnyMode>
    static void opX() { Dispatch(ReadWord(Source<S>())); }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opCLR() { WriteWord<8>(Source<S>(), 0); }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opSETO() { WriteWord<8>(Source<S>(), 0xFFFF); }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opINV()
    {
        uint16_t a = Source<S>();
        uint16_t r = uint16_t(~Read<S>(a));
        Compare(r);
        Write<S, 4>(a, r);
    }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opNEG()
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
    static void opABS()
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
    static void opSWPB()
    {
        uint16_t a = Source<S>();
        uint16_t d = Read<S>(a);
        Write<S, 4>(a, uint16_t(d << 8 | d >> 8));
    }
    template <int S, int delta>
    static inline __attribute__((always_inline)) void IncDec()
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
    static void opINC() { IncDec<S, 1>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opINCT() { IncDec<S, 2>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opDEC() { IncDec<S, -1>(); }
    template <int S = kAnyMode, int D = kAnyMode>
    static void opDECT() { IncDec<S, -2>(); }

    // --- format 2: jumps and single CRU bits ------------------------------------

    static void opJMP() { Jump(true); }
    static void opJEQ() { Jump(ST & ST_EQ); }
    static void opJNE() { Jump(!(ST & ST_EQ)); }
    static void opJGT() { Jump(ST & ST_AGT); }
    static void opJLT() { Jump(!(ST & (ST_AGT | ST_EQ))); }
    static void opJH() { Jump((ST & ST_LGT) && !(ST & ST_EQ)); }
    static void opJL() { Jump(!(ST & (ST_LGT | ST_EQ))); }
    static void opJHE() { Jump(ST & (ST_LGT | ST_EQ)); }
    static void opJLE() { Jump(!(ST & ST_LGT) || (ST & ST_EQ)); }
    static void opJOC() { Jump(ST & ST_C); }
    static void opJNC() { Jump(!(ST & ST_C)); }
    static void opJNO() { Jump(!(ST & ST_OV)); }
    static void opJOP() { Jump(ST & ST_OP); }

    static void opSBO() { WriteCRU(CRUBit(), 1, 1); }
    static void opSBZ() { WriteCRU(CRUBit(), 1, 0); }
    // EQ takes the value of the bit, as on the real processor.
    static void opTB()
    {
        uint16_t bit = CRUBit();
        uint16_t value = CRUBus ? CRUBus->ReadCRUBits(bit, 1) : 1;
        if (value & 1)
            ST |= ST_EQ;
        else
            ST &= uint16_t(~ST_EQ);
    }

    // --- format 4: LDCR, STCR ---------------------------------------------------

    static void opLDCR()
    {
        unsigned count = (CurrentOpcode >> 6) & 15;
        if (count == 0)
            count = 16;
        uint16_t value;
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_OV | ST_OP));
        if (count <= 8) {
            uint8_t b = ReadByte(SourceB());
            CompareB(b);
            ST |= ParityTable[b];
            value = b;
        } else {
            value = ReadWord(Source());
            Compare(value);
        }
        ClockCycles += 2 * count;
        uint16_t base = (ReadReg(Reg(12)) >> 1) & 0x0FFF;
        WriteCRU(base, int(count), value);
    }
    static void opSTCR()
    {
        unsigned count = (CurrentOpcode >> 6) & 15;
        if (count == 0)
            count = 16;
        uint16_t a = count <= 8 ? SourceB() : Source();
        ClockCycles += 2 * count + (count > 8 ? 16 : 0);
        uint16_t base = (ReadReg(Reg(12)) >> 1) & 0x0FFF;
        uint16_t value = CRUBus ? CRUBus->ReadCRUBits(base, int(count)) : uint16_t((1u << count) - 1);
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ | ST_OV | ST_OP));
        if (count <= 8) {
            uint8_t b = uint8_t(value);
            CompareB(b);
            ST |= ParityTable[b];
            WriteByte<8>(a, b);
        } else {
            Compare(value);
            WriteWord<8>(a, value);
        }
    }

    // --- format 5: shifts -------------------------------------------------------

    template <int R = kRegister>
    static void opSRA()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = Reg(FieldW());
        uint16_t v = Read<R>(a);
        uint16_t r = uint16_t(int32_t(int16_t(v)) >> c);
        ST &= uint16_t(~ST_C);
        if ((v >> (c - 1)) & 1)
            ST |= ST_C;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    static void opSRL()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = Reg(FieldW());
        uint16_t v = Read<R>(a);
        uint16_t r = uint16_t(uint32_t(v) >> c);
        ST &= uint16_t(~ST_C);
        if ((v >> (c - 1)) & 1)
            ST |= ST_C;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    static void opSRC()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = Reg(FieldW());
        uint16_t v = Read<R>(a);
        uint16_t r = uint16_t((uint32_t(v) >> (c & 15)) | (uint32_t(v) << ((16 - c) & 15)));
        ST &= uint16_t(~ST_C);  // OV is left alone, as by SRA and SRL
        if (r & 0x8000)
            ST |= ST_C;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    static void opSLA()
    {
        unsigned c = ShiftCount<R>();
        uint16_t a = Reg(FieldW());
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
    static void opLI()
    {
        uint16_t v = Immediate();
        Compare(v);
        Write<R, 4>(Reg(FieldW()), v);
    }
    template <int R = kRegister>
    static void opAI()
    {
        uint16_t s = Immediate();
        uint16_t a = Reg(FieldW());
        uint16_t d = Read<R>(a);
        uint32_t r = uint32_t(d) + s;
        AddStatus(d, s, r);
        Write<R, 4>(a, uint16_t(r));
    }
    template <int R = kRegister>
    static void opANDI()
    {
        uint16_t s = Immediate();
        uint16_t a = Reg(FieldW());
        uint16_t r = Read<R>(a) & s;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    static void opORI()
    {
        uint16_t s = Immediate();
        uint16_t a = Reg(FieldW());
        uint16_t r = Read<R>(a) | s;
        Compare(r);
        Write<R, 4>(a, r);
    }
    template <int R = kRegister>
    static void opCI()
    {
        uint16_t s = Immediate();
        uint16_t d = Read<R>(Reg(FieldW()));
        ST &= uint16_t(~(ST_LGT | ST_AGT | ST_EQ));
        if (d == s)
            ST |= ST_EQ;
        if (int16_t(d) > int16_t(s))
            ST |= ST_AGT;
        if (d > s)
            ST |= ST_LGT;
    }
    static void opLIMI()
    {
        uint16_t mask = Immediate() & ST_MASK;
        ST = uint16_t((ST & ~ST_MASK) | mask);
        EnabledLevels = uint16_t((2u << mask) - 1);
        Recheck();
    }
    static void opLWPI()
    {
        WP = Immediate();
        CheckWorkspace();
    }
    template <int R = kRegister>
    static void opSTST() { Write<R, 8>(Reg(FieldW()), ST); }
    template <int R = kRegister>
    static void opSTWP() { Write<R, 4>(Reg(FieldW()), WP); }

    // --- format 9: multiply, divide, extended operation -------------------------

    static void opMPY()
    {
        uint16_t s = ReadWord(Source());
        uint16_t ra = Reg(FieldD());
        uint32_t product = uint32_t(s) * ReadReg(ra);
        WriteReg<8>(ra, uint16_t(product >> 16));
        WriteReg<8>(uint16_t(ra + 2), uint16_t(product));
    }
    static void opDIV()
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
        ClockCycles += 92;
        WriteReg<8>(ra, uint16_t(dividend / s));
        WriteReg<8>(uint16_t(ra + 2), uint16_t(dividend % s));
    }
    static void opXOP()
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

    static void opRTWP()
    {
        uint16_t st = ReadReg(Reg(15));
        uint16_t pc = ReadReg(Reg(14));
        uint16_t wp = ReadReg(Reg(13));
        ST = st;
        PC = pc;
        WP = wp;
        CheckWorkspace();
        EnabledLevels = uint16_t((2u << (ST & ST_MASK)) - 1);
        Recheck();
    }
    static void opRSET()
    {
        ST &= uint16_t(~ST_MASK);
        EnabledLevels = 1;
        Recheck();
    }
    static void opNOP() {}  // CKON, CKOF, LREX: nothing beyond their base cycles

    // IDLE waits inside the instruction, each step of 4 cycles a boundary for
    // the deadline; the host's periodic callback advances input meanwhile. A
    // stop request ends the wait with PC back on the IDLE, so the run that is
    // entered next waits again.
    static void opIDLE()
    {
        for (;;) {
            if (SystemInterface)
                SystemInterface->UpdateTimer(ClockCycles);
            DeadlineCheck();
            if (InterruptPending & EnabledLevels)
                break;
            if (Callback)
                Callback();
            if (StopRequests) {
                PC = uint16_t(PC - 2);
                return;
            }
            ClockCycles += 4;
        }
        TakeInterrupt();
        Recheck();
    }
};

// In the alphabetical order of OpcodeTable.
extern void (*const InstructionHandlers[kOpcodeCount])();
void (*const InstructionHandlers[kOpcodeCount])() = {
    sTMS9900Ops::opA<>,    sTMS9900Ops::opAB<>,   sTMS9900Ops::opABS<>,  sTMS9900Ops::opAI<>,
    sTMS9900Ops::opANDI<>, sTMS9900Ops::opB<>,    sTMS9900Ops::opBL<>,   sTMS9900Ops::opBLWP<>,
    sTMS9900Ops::opC<>,    sTMS9900Ops::opCB<>,   sTMS9900Ops::opCI<>,   sTMS9900Ops::opNOP,
    sTMS9900Ops::opNOP,  sTMS9900Ops::opCLR<>,  sTMS9900Ops::opCOC,  sTMS9900Ops::opCZC,
    sTMS9900Ops::opDEC<>,  sTMS9900Ops::opDECT<>, sTMS9900Ops::opDIV,  sTMS9900Ops::opIDLE,
    sTMS9900Ops::opINC<>,  sTMS9900Ops::opINCT<>, sTMS9900Ops::opINV<>,  sTMS9900Ops::opJEQ,
    sTMS9900Ops::opJGT,  sTMS9900Ops::opJH,   sTMS9900Ops::opJHE,  sTMS9900Ops::opJL,
    sTMS9900Ops::opJLE,  sTMS9900Ops::opJLT,  sTMS9900Ops::opJMP,  sTMS9900Ops::opJNC,
    sTMS9900Ops::opJNE,  sTMS9900Ops::opJNO,  sTMS9900Ops::opJOC,  sTMS9900Ops::opJOP,
    sTMS9900Ops::opLDCR, sTMS9900Ops::opLI<>,   sTMS9900Ops::opLIMI, sTMS9900Ops::opNOP,
    sTMS9900Ops::opLWPI, sTMS9900Ops::opMOV<>,  sTMS9900Ops::opMOVB<>, sTMS9900Ops::opMPY,
    sTMS9900Ops::opNEG<>,  sTMS9900Ops::opORI<>,  sTMS9900Ops::opRSET, sTMS9900Ops::opRTWP,
    sTMS9900Ops::opS<>,    sTMS9900Ops::opSB<>,   sTMS9900Ops::opSBO,  sTMS9900Ops::opSBZ,
    sTMS9900Ops::opSETO<>, sTMS9900Ops::opSLA<>,  sTMS9900Ops::opSOC<>,  sTMS9900Ops::opSOCB<>,
    sTMS9900Ops::opSRA<>,  sTMS9900Ops::opSRC<>,  sTMS9900Ops::opSRL<>,  sTMS9900Ops::opSTCR,
    sTMS9900Ops::opSTST<>, sTMS9900Ops::opSTWP<>, sTMS9900Ops::opSWPB<>, sTMS9900Ops::opSZC<>,
    sTMS9900Ops::opSZCB<>, sTMS9900Ops::opTB,   sTMS9900Ops::opX<>,    sTMS9900Ops::opXOP,
    sTMS9900Ops::opXOR,
};

// The handlers specialised by what the decoder knows of the operand modes, in
// the order of InstructionHandlers: two-operand instructions by source kind
// x 3 + destination kind, one-operand instructions by source kind; the
// others decode their operands at run time.
#define Modes1(op)                                                                               \
    {{sTMS9900Ops::op<kRegister>, sTMS9900Ops::op<kIndirect>, sTMS9900Ops::op<kMemory>},          \
     {sTMS9900Ops::op<kRegister | kFastWorkspace>, sTMS9900Ops::op<kIndirect | kFastWorkspace>,   \
      sTMS9900Ops::op<kMemory | kFastWorkspace>}}
#define Modes2Of(op, f)                                                                          \
    {sTMS9900Ops::op<kRegister | f, kRegister | f>, sTMS9900Ops::op<kRegister | f, kIndirect | f>, \
     sTMS9900Ops::op<kRegister | f, kMemory | f>,   sTMS9900Ops::op<kIndirect | f, kRegister | f>, \
     sTMS9900Ops::op<kIndirect | f, kIndirect | f>, sTMS9900Ops::op<kIndirect | f, kMemory | f>,   \
     sTMS9900Ops::op<kMemory | f, kRegister | f>,   sTMS9900Ops::op<kMemory | f, kIndirect | f>,   \
     sTMS9900Ops::op<kMemory | f, kMemory | f>}
#define Modes2(op) {Modes2Of(op, 0), Modes2Of(op, kFastWorkspace)}
#define Registers(op) {{}, {sTMS9900Ops::op<kRegister | kFastWorkspace>}}
extern const sModeHandlers ModeHandlers[kOpcodeCount];
const sModeHandlers ModeHandlers[kOpcodeCount] = {
    Modes2(opA),
    Modes2(opAB),
    Modes1(opABS),
    Registers(opAI),
    Registers(opANDI),
    Modes1(opB),
    Modes1(opBL),
    Modes1(opBLWP),
    Modes2(opC),
    Modes2(opCB),
    Registers(opCI),
    {},
    {},
    Modes1(opCLR),
    {},
    {},
    Modes1(opDEC),
    Modes1(opDECT),
    {},
    {},
    Modes1(opINC),
    Modes1(opINCT),
    Modes1(opINV),
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    Registers(opLI),
    {},
    {},
    {},
    Modes2(opMOV),
    Modes2(opMOVB),
    {},
    Modes1(opNEG),
    Registers(opORI),
    {},
    {},
    Modes2(opS),
    Modes2(opSB),
    {},
    {},
    Modes1(opSETO),
    Registers(opSLA),
    Modes2(opSOC),
    Modes2(opSOCB),
    Registers(opSRA),
    Registers(opSRC),
    Registers(opSRL),
    {},
    Registers(opSTST),
    Registers(opSTWP),
    Modes1(opSWPB),
    Modes2(opSZC),
    Modes2(opSZCB),
    {},
    Modes1(opX),
    {},
    {},
};
#undef Modes1
#undef Modes2
#undef Modes2Of
#undef Registers
