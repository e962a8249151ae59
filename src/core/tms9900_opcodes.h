// The TMS9900 instruction set as data: one row per instruction, shared by the
// processor's decoder and the assembler's encoder.
#pragma once

#include <cstdint>

struct sOpcodeInfo {
    char     mnemonic[5];   // blank-padded to four characters, zero-terminated
    uint16_t opcode;
    uint16_t mask;          // (word AND mask) == opcode identifies the instruction
    uint16_t format;        // 1..9, the operand layout of the data manual
    int32_t  baseCycles;
    int32_t  profileCount;  // typical usage, orders the decode buckets
};

constexpr int kOpcodeCount = 69;

// Alphabetical, as the data manual lists them.
// mnemonic, opcode, mask, format, base cycles, usage profile
inline constexpr sOpcodeInfo OpcodeTable[kOpcodeCount] = {
    {"A   ", 0xA000, 0xF000, 1,  14,   4},
    {"AB  ", 0xB000, 0xF000, 1,  14,   2},
    {"ABS ", 0x0740, 0xFFC0, 6,  12,   0},
    {"AI  ", 0x0220, 0xFFE0, 8,  14,  15},
    {"ANDI", 0x0240, 0xFFE0, 8,  14,  31},
    {"B   ", 0x0440, 0xFFC0, 6,   8, 126},
    {"BL  ", 0x0680, 0xFFC0, 6,  12,  36},
    {"BLWP", 0x0400, 0xFFC0, 6,  26,   0},
    {"C   ", 0x8000, 0xF000, 1,  14,  14},
    {"CB  ", 0x9000, 0xF000, 1,  14,   1},
    {"CI  ", 0x0280, 0xFFE0, 8,  14,  47},
    {"CKOF", 0x03C0, 0xFFFF, 7,  12,   0},
    {"CKON", 0x03A0, 0xFFFF, 7,  12,   0},
    {"CLR ", 0x04C0, 0xFFC0, 6,  10,  21},
    {"COC ", 0x2000, 0xFC00, 3,  14,   0},
    {"CZC ", 0x2400, 0xFC00, 3,  14,   0},
    {"DEC ", 0x0600, 0xFFC0, 6,  10,  60},
    {"DECT", 0x0640, 0xFFC0, 6,  10,   1},
    {"DIV ", 0x3C00, 0xFC00, 9,  16,   0},
    {"IDLE", 0x0340, 0xFFFF, 7,  12,   0},
    {"INC ", 0x0580, 0xFFC0, 6,  10,  53},
    {"INCT", 0x05C0, 0xFFC0, 6,  10,   9},
    {"INV ", 0x0540, 0xFFC0, 6,  10,   2},
    {"JEQ ", 0x1300, 0xFF00, 2,   8,  39},
    {"JGT ", 0x1500, 0xFF00, 2,   8,  19},
    {"JH  ", 0x1B00, 0xFF00, 2,   8,   0},
    {"JHE ", 0x1400, 0xFF00, 2,   8,   4},
    {"JL  ", 0x1A00, 0xFF00, 2,   8,  18},
    {"JLE ", 0x1200, 0xFF00, 2,   8,   0},
    {"JLT ", 0x1100, 0xFF00, 2,   8,  70},
    {"JMP ", 0x1000, 0xFF00, 2,   8, 200},
    {"JNC ", 0x1700, 0xFF00, 2,   8,  27},
    {"JNE ", 0x1600, 0xFF00, 2,   8,  93},
    {"JNO ", 0x1900, 0xFF00, 2,   8,   0},
    {"JOC ", 0x1800, 0xFF00, 2,   8,   3},
    {"JOP ", 0x1C00, 0xFF00, 2,   8,   0},
    {"LDCR", 0x3000, 0xFC00, 4,  20,   1},
    {"LI  ", 0x0200, 0xFFE0, 8,  12,  21},
    {"LIMI", 0x0300, 0xFFE0, 8,  16,  60},
    {"LREX", 0x03E0, 0xFFFF, 7,  12,   0},
    {"LWPI", 0x02E0, 0xFFE0, 8,  10,   1},
    {"MOV ", 0xC000, 0xF000, 1,  14, 144},
    {"MOVB", 0xD000, 0xF000, 1,  14, 420},
    {"MPY ", 0x3800, 0xFC00, 9,  52,   0},
    {"NEG ", 0x0500, 0xFFC0, 6,  12,   0},
    {"ORI ", 0x0260, 0xFFE0, 8,  14,  25},
    {"RSET", 0x0360, 0xFFFF, 7,  12,   0},
    {"RTWP", 0x0380, 0xFFFF, 7,  14,   0},
    {"S   ", 0x6000, 0xF000, 1,  14,   2},
    {"SB  ", 0x7000, 0xF000, 1,  14,   0},
    {"SBO ", 0x1D00, 0xFF00, 2,  12,   0},
    {"SBZ ", 0x1E00, 0xFF00, 2,  12,   0},
    {"SETO", 0x0700, 0xFFC0, 6,  10,   5},
    {"SLA ", 0x0A00, 0xFF00, 5,  12,  55},
    {"SOC ", 0xE000, 0xF000, 1,  14,   2},
    {"SOCB", 0xF000, 0xF000, 1,  14,   0},
    {"SRA ", 0x0800, 0xFF00, 5,  12,  16},
    {"SRC ", 0x0B00, 0xFF00, 5,  12,   0},
    {"SRL ", 0x0900, 0xFF00, 5,  12,  60},
    {"STCR", 0x3400, 0xFC00, 4,  42,   1},
    {"STST", 0x02C0, 0xFFE0, 8,   8,   3},
    {"STWP", 0x02A0, 0xFFE0, 8,   8,   0},
    {"SWPB", 0x06C0, 0xFFC0, 6,  10,  24},
    {"SZC ", 0x4000, 0xF000, 1,  14,   1},
    {"SZCB", 0x5000, 0xF000, 1,  14,  16},
    {"TB  ", 0x1F00, 0xFF00, 2,  12,   0},
    {"X   ", 0x0480, 0xFFC0, 6,   8,   0},
    {"XOP ", 0x2C00, 0xFC00, 9,  36,   0},
    {"XOR ", 0x2800, 0xFC00, 3,  14,   0},
};

// Index into OpcodeTable of a mnemonic (case-insensitive, trailing blanks
// ignored), or -1.
int FindOpcode(const char* mnemonic);
