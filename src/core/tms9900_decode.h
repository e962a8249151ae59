// The decoder's tables, worked out at compile time: which dispatch entry an
// instruction word runs, and which instruction each entry stands for.
#pragma once

#include <cstdint>

#include "core/tms9900.h"
#include "core/tms9900_opcodes.h"

// The instruction set in the alphabetical order of OpcodeTable, each with
// what its handlers are specialised for: both operands (OPS2: source kind x 3
// + destination kind), its one operand (OPS1), nothing but a workspace in
// fast RAM (OPSR, all-register instructions) or nothing (OPS0); X (OPSX)
// is specialised as one operand, and runs the word it reads. Instructions
// with operands that programs seldom run (OPSG) have one case that looks at
// the modes itself: their specialised cases would cost the build more than
// they save. The second name is the handler's.
#define ZEMBRA_OPCODES(OPS2, OPS1, OPSR, OPS0, OPSX, OPSG)                                        \
    OPS2(A, A) OPSG(AB, AB) OPSG(ABS, ABS) OPSR(AI, AI) OPSR(ANDI, ANDI) OPS1(B, B) OPS1(BL, BL)  \
    OPSG(BLWP, BLWP) OPS2(C, C) OPS2(CB, CB) OPSR(CI, CI) OPS0(CKOF, NOP) OPS0(CKON, NOP)         \
    OPS1(CLR, CLR) OPS0(COC, COC) OPS0(CZC, CZC) OPS1(DEC, DEC) OPS1(DECT, DECT) OPS0(DIV, DIV)   \
    OPS0(IDLE, IDLE) OPS1(INC, INC) OPS1(INCT, INCT) OPS1(INV, INV) OPS0(JEQ, JEQ)                \
    OPS0(JGT, JGT) OPS0(JH, JH) OPS0(JHE, JHE) OPS0(JL, JL) OPS0(JLE, JLE) OPS0(JLT, JLT)         \
    OPS0(JMP, JMP) OPS0(JNC, JNC) OPS0(JNE, JNE) OPS0(JNO, JNO) OPS0(JOC, JOC) OPS0(JOP, JOP)     \
    OPS1(LDCR, LDCR) OPSR(LI, LI) OPS0(LIMI, LIMI) OPS0(LREX, NOP) OPS0(LWPI, LWPI)             \
    OPS2(MOV, MOV) OPS2(MOVB, MOVB) OPS0(MPY, MPY) OPSG(NEG, NEG) OPSR(ORI, ORI)                  \
    OPS0(RSET, RSET) OPS0(RTWP, RTWP) OPS2(S, S) OPSG(SB, SB) OPS0(SBO, SBO) OPS0(SBZ, SBZ)       \
    OPS1(SETO, SETO) OPSR(SLA, SLA) OPSG(SOC, SOC) OPSG(SOCB, SOCB) OPSR(SRA, SRA)                \
    OPSR(SRC, SRC) OPSR(SRL, SRL) OPS1(STCR, STCR) OPSR(STST, STST) OPSR(STWP, STWP)             \
    OPS1(SWPB, SWPB) OPS2(SZC, SZC) OPS2(SZCB, SZCB) OPS0(TB, TB) OPSX(X, X) OPS0(XOP, XOP)       \
    OPS0(XOR, XOR)

#define ZEMBRA_NAME(name, handler) k##name,
enum eAlphabetical { ZEMBRA_OPCODES(ZEMBRA_NAME, ZEMBRA_NAME, ZEMBRA_NAME, ZEMBRA_NAME, ZEMBRA_NAME, ZEMBRA_NAME) kAlphabeticalCount };
#undef ZEMBRA_NAME
static_assert(kAlphabeticalCount == kOpcodeCount, "one row per instruction");

// How many specialised dispatch entries each instruction has.
#define ZEMBRA_KINDS2(name, handler) 9,
#define ZEMBRA_KINDS1(name, handler) 3,
#define ZEMBRA_KINDS0(name, handler) 0,
inline constexpr int kKinds[kOpcodeCount] = {ZEMBRA_OPCODES(ZEMBRA_KINDS2, ZEMBRA_KINDS1, ZEMBRA_KINDS0, ZEMBRA_KINDS0, ZEMBRA_KINDS1, ZEMBRA_KINDS0)};
#undef ZEMBRA_KINDS2
#undef ZEMBRA_KINDS1
#undef ZEMBRA_KINDS0

// The instructions that may write to the CRU (X through the one it runs),
// whose boundary's clock count the timer needs.
constexpr bool WritesCRU(int alphabetical)
{
    return alphabetical == kLDCR || alphabetical == kSBO || alphabetical == kSBZ || alphabetical == kX;
}

struct sDecodeTables {
    // Where each instruction's specialised entries begin (the last one: where
    // they end).
    int firstSpecialised[kOpcodeCount + 1];
    // The instructions in bucket order (by their top four opcode bits, then by
    // typical use, so the usage counts in memory image files follow that
    // order): the alphabetical index of each.
    uint8_t bucketRow[kOpcodeCount];
    // Dispatch entry -> bucket position (kOpcodeCount for the illegal word).
    uint8_t instruction[kDispatchCount];
    // Dispatch entry -> the instruction's alphabetical index (kOpcodeCount for
    // the illegal word), and whether it writes to the CRU.
    uint8_t alphabetical[kDispatchCount];
    bool writesCRU[kDispatchCount];
    // Instruction word -> dispatch entry.
    uint8_t index[0x10000];

    constexpr sDecodeTables() : firstSpecialised(), bucketRow(), instruction(), alphabetical(), writesCRU(), index()
    {
        int next = kOpcodeCount + 1;
        for (int i = 0; i < kOpcodeCount; ++i) {
            firstSpecialised[i] = next;
            next += kKinds[i];
        }
        firstSpecialised[kOpcodeCount] = next;

        for (int i = 0; i < kOpcodeCount; ++i)
            bucketRow[i] = uint8_t(i);
        // A stable insertion sort: bucket, then usage (most first), then opcode.
        for (int i = 1; i < kOpcodeCount; ++i) {
            for (int j = i; j > 0 && Before(bucketRow[j], bucketRow[j - 1]); --j) {
                uint8_t t = bucketRow[j];
                bucketRow[j] = bucketRow[j - 1];
                bucketRow[j - 1] = t;
            }
        }
        int position[kOpcodeCount] = {};
        for (int i = 0; i < kOpcodeCount; ++i)
            position[bucketRow[i]] = i;

        for (int a = 0; a < kOpcodeCount; ++a) {
            instruction[a] = uint8_t(position[a]);
            alphabetical[a] = uint8_t(a);
            for (int k = 0; k < kKinds[a]; ++k) {
                instruction[firstSpecialised[a] + k] = uint8_t(position[a]);
                alphabetical[firstSpecialised[a] + k] = uint8_t(a);
            }
        }
        instruction[kOpcodeCount] = kOpcodeCount;
        alphabetical[kOpcodeCount] = kOpcodeCount;
        for (int e = 0; e < kDispatchCount; ++e)
            writesCRU[e] = alphabetical[e] < kOpcodeCount && WritesCRU(alphabetical[e]);

        // The entries never overlap, so each one claims every word that
        // matches it: its opcode with any value in the bits its mask leaves free.
        for (int w = 0; w < 0x10000; ++w)
            index[w] = kOpcodeCount;
        for (int a = 0; a < kOpcodeCount; ++a) {
            const uint16_t opcode = OpcodeTable[a].opcode;
            const uint16_t free = uint16_t(~OpcodeTable[a].mask);
            uint16_t bits = free;
            do {
                const uint16_t word = uint16_t(opcode | bits);
                int entry = a;
                if (kKinds[a] == 9)
                    entry = firstSpecialised[a] + 3 * OperandKind(word & 0x3F) + OperandKind((word >> 6) & 0x3F);
                else if (kKinds[a] == 3)
                    entry = firstSpecialised[a] + OperandKind(word & 0x3F);
                index[word] = uint8_t(entry);
                bits = uint16_t((bits - 1) & free);
            } while (bits != free);
        }
    }

private:
    static constexpr bool Before(int a, int b)
    {
        const sOpcodeInfo& x = OpcodeTable[a];
        const sOpcodeInfo& y = OpcodeTable[b];
        if ((x.opcode >> 12) != (y.opcode >> 12))
            return (x.opcode >> 12) < (y.opcode >> 12);
        if (x.profileCount != y.profileCount)
            return x.profileCount > y.profileCount;
        return x.opcode < y.opcode;
    }
};

inline constexpr sDecodeTables kDecode{};

// Even parity of a byte as the status bit OP.
struct sParityTable {
    uint16_t bit[256];
    constexpr sParityTable() : bit()
    {
        for (int i = 0; i < 256; ++i) {
            int ones = 0;
            for (int b = i; b; b >>= 1)
                ones += b & 1;
            bit[i] = (ones & 1) ? ST_OP : 0;
        }
    }
};
inline constexpr sParityTable kParity{};
static_assert(kDecode.firstSpecialised[kOpcodeCount] == kDispatchCount, "dispatch entries");
