// Every instruction and addressing mode: results, status bits and cycle
// counts, once with everything on the fast bus (code in ROM, workspace and
// data in the scratchpad) and once with everything in slow memory, each by
// Step and by Run (whose loop has the instructions' code of its own).

#include <string>

#include "tms9900_fixture.h"

namespace {

// Places in a case are tagged so one case runs at either memory layout.
constexpr uint32_t R(int n) { return 0x10000u | uint32_t(n); }       // register
constexpr uint32_t D(int off) { return 0x20000u | uint32_t(off); }   // data area
constexpr uint32_t C(int off) { return 0x30000u | uint32_t(off); }   // code
constexpr uint32_t A(int addr) { return 0x40000u | uint32_t(addr); } // absolute
constexpr uint32_t WS(int off) { return 0x50000u | uint32_t(off); }  // workspace

struct Layout {
    const char* name;
    uint16_t code, workspace, data;
    bool slow;
};
const Layout kFast = {"fast", 0x0100, 0x8300, 0x8340, false};
const Layout kSlow = {"slow", 0xA000, 0xB000, 0xB040, true};

struct Case {
    const char* name;
    std::vector<uint32_t> code;
    std::vector<std::pair<uint32_t, uint32_t>> before;  // place, value
    uint16_t st;
    std::vector<std::pair<uint32_t, uint32_t>> after;
    uint16_t stMask, stValue;
    int fastCycles, slowCycles;
    uint32_t pc = 0;  // expected PC; 0 means just past the code
    uint32_t wp = 0;  // expected WP; 0 means unchanged
};

constexpr uint16_t LGT = ST_LGT, AGT = ST_AGT, EQ = ST_EQ, CY = ST_C, OV = ST_OV, OP = ST_OP;
constexpr uint16_t CMP = LGT | AGT | EQ;
constexpr uint16_t ARITH = LGT | AGT | EQ | CY | OV;

const Case kCases[] = {
    // Addressing modes, shown with MOV and MOVB.
    {"MOV R1,R2", {0xC081}, {{R(1), 0x1234}}, 0, {{R(2), 0x1234}}, CMP, LGT | AGT, 14, 30},
    {"MOV *R1,R2", {0xC091}, {{R(1), D(0)}, {D(0), 0x8000}}, 0, {{R(2), 0x8000}}, CMP, LGT, 18, 38},
    {"MOV *R1+,R2", {0xC0B1}, {{R(1), D(0)}, {D(0), 0}, {R(2), 7}}, 0, {{R(2), 0}, {R(1), D(2)}}, CMP, EQ, 22, 46},
    {"MOV @D,R2", {0xC0A0, D(4)}, {{D(4), 0x0042}}, 0, {{R(2), 0x0042}}, CMP, LGT | AGT, 22, 42},
    {"MOV @2(R1),R2", {0xC0A1, 2}, {{R(1), D(0)}, {D(2), 0x5555}}, 0, {{R(2), 0x5555}}, CMP, LGT | AGT, 22, 46},
    {"MOV R1,*R2", {0xC481}, {{R(1), 0x0101}, {R(2), D(0)}}, 0, {{D(0), 0x0101}}, CMP, LGT | AGT, 18, 38},
    {"MOV R1,*R2+", {0xCC81}, {{R(1), 0x0101}, {R(2), D(0)}}, 0, {{D(0), 0x0101}, {R(2), D(2)}}, CMP, LGT | AGT, 22, 46},
    {"MOV R1,@D", {0xC801, D(6)}, {{R(1), 0xFFFF}}, 0, {{D(6), 0xFFFF}}, CMP, LGT, 22, 42},
    {"MOV @D,@D", {0xC820, D(0), D(2)}, {{D(0), 0x0007}}, 0, {{D(2), 0x0007}}, CMP, LGT | AGT, 30, 54},
    {"MOV odd address", {0xC091}, {{R(1), D(1)}, {D(0), 0x2468}}, 0, {{R(2), 0x2468}}, CMP, LGT | AGT, 18, 38},
    {"MOVB R1,R2", {0xD081}, {{R(1), 0x8012}, {R(2), 0x0034}}, 0, {{R(2), 0x8034}}, CMP | OP, LGT | OP, 14, 30},
    {"MOVB *R1+,*R2+", {0xDCB1}, {{R(1), D(1)}, {R(2), D(4)}, {D(0), 0x00AB}, {D(4), 0x1111}}, 0,
     {{D(4), 0xAB11}, {R(1), D(2)}, {R(2), D(5)}}, CMP | OP, LGT | OP, 26, 58},
    {"MOVB @D(R1),R2", {0xD0A1, 3}, {{R(1), D(0)}, {D(2), 0x0000}, {R(2), 0x55AA}}, 0, {{R(2), 0x00AA}}, CMP | OP, EQ, 22, 46},

    // Two-operand arithmetic and logic.
    {"A overflow", {0xA081}, {{R(1), 0x7FFF}, {R(2), 1}}, 0, {{R(2), 0x8000}}, ARITH, LGT | OV, 14, 34},
    {"A carry", {0xA081}, {{R(1), 0xFFFF}, {R(2), 1}}, 0, {{R(2), 0}}, ARITH, EQ | CY, 14, 34},
    {"AB", {0xB081}, {{R(1), 0x8000}, {R(2), 0x8012}}, 0, {{R(2), 0x0012}}, ARITH | OP, EQ | CY | OV, 14, 34},
    {"AB parity", {0xB081}, {{R(1), 0x0100}, {R(2), 0x0600}}, 0, {{R(2), 0x0700}}, ARITH | OP, LGT | AGT | OP, 14, 34},
    {"S overflow", {0x6081}, {{R(1), 1}, {R(2), 0x8000}}, 0, {{R(2), 0x7FFF}}, ARITH, LGT | AGT | CY | OV, 14, 34},
    {"S borrow", {0x6081}, {{R(1), 0xFFFF}, {R(2), 5}}, 0, {{R(2), 6}}, ARITH, LGT | AGT, 14, 34},
    {"SB", {0x7081}, {{R(1), 0x0100}, {R(2), 0x0000}}, 0, {{R(2), 0xFF00}}, ARITH | OP, LGT, 14, 34},
    {"SB equal", {0x7081}, {{R(1), 0x4000}, {R(2), 0x40FF}}, 0, {{R(2), 0x00FF}}, ARITH | OP, EQ | CY, 14, 34},
    {"SOC", {0xE081}, {{R(1), 0x00F0}, {R(2), 0x0F00}}, 0, {{R(2), 0x0FF0}}, CMP, LGT | AGT, 14, 34},
    {"SOCB", {0xF081}, {{R(1), 0x0100}, {R(2), 0x0200}}, OP, {{R(2), 0x0300}}, CMP | OP, LGT | AGT, 14, 34},
    {"SZC", {0x4081}, {{R(1), 0x00FF}, {R(2), 0x0FFF}}, 0, {{R(2), 0x0F00}}, CMP, LGT | AGT, 14, 34},
    {"SZCB", {0x5081}, {{R(1), 0x0100}, {R(2), 0x0134}}, 0, {{R(2), 0x0034}}, CMP | OP, EQ, 14, 34},
    {"C signed", {0x8081}, {{R(1), 1}, {R(2), 0xFFFF}}, 0, {}, CMP, AGT, 14, 26},
    {"C equal", {0x8081}, {{R(1), 0x1234}, {R(2), 0x1234}}, 0, {}, CMP, EQ, 14, 26},
    {"CB", {0x9081}, {{R(1), 0x8000}, {R(2), 0x0100}}, 0, {}, CMP | OP, LGT | OP, 14, 26},
    {"COC", {0x2081}, {{R(1), 0x0F00}, {R(2), 0xFF00}}, 0, {}, EQ, EQ, 14, 26},
    {"COC miss", {0x2081}, {{R(1), 0x0F01}, {R(2), 0xFF00}}, EQ, {}, EQ, 0, 14, 26},
    {"CZC", {0x2481}, {{R(1), 0x00F0}, {R(2), 0x0F0F}}, 0, {}, EQ, EQ, 14, 26},
    {"XOR", {0x2881}, {{R(1), 0xFFFF}, {R(2), 0xFFFF}}, 0, {{R(2), 0}}, CMP, EQ, 14, 30},

    // Single operand.
    {"CLR", {0x04C1}, {{R(1), 0x1234}}, 0, {{R(1), 0}}, 0xFFFF, 0, 10, 22},
    {"SETO *R1", {0x0711}, {{R(1), D(0)}}, 0, {{D(0), 0xFFFF}}, 0xFFFF, 0, 14, 30},
    {"INC overflow", {0x0581}, {{R(1), 0x7FFF}}, 0, {{R(1), 0x8000}}, ARITH, LGT | OV, 10, 22},
    {"INCT carry", {0x05C1}, {{R(1), 0xFFFE}}, 0, {{R(1), 0}}, ARITH, EQ | CY, 10, 22},
    {"INCT overflow", {0x05C1}, {{R(1), 0x7FFE}}, 0, {{R(1), 0x8000}}, ARITH, LGT | OV, 10, 22},
    {"DEC overflow", {0x0601}, {{R(1), 0x8000}}, 0, {{R(1), 0x7FFF}}, ARITH, LGT | AGT | CY | OV, 10, 22},
    {"DEC zero", {0x0601}, {{R(1), 0}}, 0, {{R(1), 0xFFFF}}, ARITH, LGT, 10, 22},
    {"DECT", {0x0641}, {{R(1), 1}}, 0, {{R(1), 0xFFFF}}, ARITH, LGT, 10, 22},
    {"DECT overflow", {0x0641}, {{R(1), 0x8001}}, 0, {{R(1), 0x7FFF}}, ARITH, LGT | AGT | CY | OV, 10, 22},
    {"INV", {0x0541}, {{R(1), 0x00FF}}, 0, {{R(1), 0xFF00}}, CMP, LGT, 10, 22},
    {"NEG 5", {0x0501}, {{R(1), 5}}, OV | CY, {{R(1), 0xFFFB}}, ARITH, LGT, 12, 24},
    {"ABS negative", {0x0741}, {{R(1), 0xFFFE}}, OV, {{R(1), 2}}, ARITH, LGT, 14, 26},
    {"ABS positive", {0x0741}, {{R(1), 5}}, 0, {{R(1), 5}}, ARITH, LGT | AGT, 12, 20},
    {"SWPB", {0x06C1}, {{R(1), 0x1234}}, 0, {{R(1), 0x3412}}, 0xFFFF, 0, 10, 22},

    // Branches and context switches.
    {"B *R11", {0x045B}, {{R(11), C(0x10)}}, 0, {}, 0, 0, 12, 20, C(0x10)},
    {"B @", {0x0460, C(0x20)}, {}, 0, {}, 0, 0, 16, 24, C(0x20)},
    {"BL @", {0x06A0, C(0x20)}, {}, 0, {{R(11), C(4)}}, 0, 0, 20, 36, C(0x20)},
    {"BLWP @", {0x0420, D(0)}, {{D(0), D(0x20)}, {D(2), C(0x30)}}, 0x1234,
     {{D(0x20 + 26), WS(0)}, {D(0x20 + 28), C(4)}, {D(0x20 + 30), 0x1234}}, 0xFFFF, 0x1234, 34, 62, C(0x30), D(0x20)},
    {"XOP @D,1", {0x2C60, D(0)}, {{A(0x44), D(0x20)}, {A(0x46), C(0x40)}}, 0x0003,
     {{D(0x20 + 22), D(0)}, {D(0x20 + 26), WS(0)}, {D(0x20 + 28), C(4)}, {D(0x20 + 30), 0x0003}},
     0xFFFF, 0x0203, 44, 72, C(0x40), D(0x20)},
    {"RTWP", {0x0380}, {{R(13), D(0x20)}, {R(14), C(0x10)}, {R(15), 0xC3F4}}, 0, {}, 0xFFFF, 0xC3F4, 14, 30,
     C(0x10), D(0x20)},
    {"X INC R1", {0x0481}, {{R(1), 0x0581}}, 0, {{R(1), 0x0582}}, CMP, LGT | AGT, 18, 34},
    {"X illegal", {0x0481}, {{R(1), 0x0000}}, 0, {{R(1), 0x0000}}, 0xFFFF, 0, 14, 22},
    {"X LI with operand from PC", {0x0481, 0x5678}, {{R(1), 0x0202}}, 0, {{R(2), 0x5678}}, CMP, LGT | AGT, 20, 36},

    // Immediates and workspace.
    {"LI", {0x0201, 0x1234}, {}, 0, {{R(1), 0x1234}}, CMP, LGT | AGT, 12, 24},
    {"AI carry", {0x0221, 1}, {{R(1), 0xFFFF}}, 0, {{R(1), 0}}, ARITH, EQ | CY, 14, 30},
    {"ANDI", {0x0241, 0x0F0F}, {{R(1), 0xFF00}}, 0, {{R(1), 0x0F00}}, CMP, LGT | AGT, 14, 30},
    {"ORI", {0x0261, 0x8000}, {{R(1), 0x0001}}, 0, {{R(1), 0x8001}}, CMP, LGT, 14, 30},
    {"CI equal", {0x0281, 5}, {{R(1), 5}}, 0, {}, CMP, EQ, 14, 26},
    {"CI unsigned", {0x0281, 1}, {{R(1), 0xFFFF}}, 0, {}, CMP, LGT, 14, 26},
    {"LIMI", {0x0300, 0x0002}, {}, 0xF000, {}, 0xFFFF, 0xF002, 16, 24},
    {"LWPI", {0x02E0, D(0x20)}, {}, 0, {}, 0, 0, 10, 18, 0, D(0x20)},
    {"STST", {0x02C1}, {}, 0x4005, {{R(1), 0x4005}}, 0xFFFF, 0x4005, 8, 20},
    {"STWP", {0x02A1}, {}, 0, {{R(1), WS(0)}}, 0, 0, 8, 16},

    // Shifts.
    {"SLA 1 overflow", {0x0A11}, {{R(1), 0x4000}}, 0, {{R(1), 0x8000}}, ARITH, LGT | OV, 14, 26},
    {"SLA carry", {0x0A21}, {{R(1), 0xC001}}, 0, {{R(1), 0x0004}}, ARITH, LGT | AGT | CY | OV, 16, 28},
    {"SLA count in R0", {0x0A01}, {{R(0), 0xFFF3}, {R(1), 1}}, 0, {{R(1), 8}}, ARITH, LGT | AGT, 26, 42},
    {"SRA 4", {0x0841}, {{R(1), 0x8018}}, OV, {{R(1), 0xF801}}, ARITH, LGT | CY | OV, 20, 32},
    {"SRL 1", {0x0911}, {{R(1), 0x8001}}, 0, {{R(1), 0x4000}}, ARITH, LGT | AGT | CY, 14, 26},
    {"SRL by 16 from R0", {0x0901}, {{R(0), 0}, {R(1), 0xFFFF}}, 0, {{R(1), 0}}, ARITH, EQ | CY, 52, 68},
    {"SRC 4", {0x0B41}, {{R(1), 0x1234}}, 0, {{R(1), 0x4123}}, ARITH, LGT | AGT, 20, 32},
    {"SRC carry", {0x0B11}, {{R(1), 0x0001}}, 0, {{R(1), 0x8000}}, ARITH, LGT | CY, 14, 26},

    // NEG, ABS, SRC and SLA at the edges of their operands, from a status of
    // all bits clear and of all bits set. NEG carries only from 0; ABS never
    // carries; SRC keeps OV; SLA sets OV when the sign changes at any step,
    // the last of 16 included.
    {"NEG 0 from clear", {0x0501}, {{R(1), 0}}, 0, {{R(1), 0}}, ARITH, EQ | CY, 12, 24},
    {"NEG 0 from set", {0x0501}, {{R(1), 0}}, 0xFFFF, {{R(1), 0}}, ARITH, EQ | CY, 12, 24},
    {"NEG 0x8000 from clear", {0x0501}, {{R(1), 0x8000}}, 0, {{R(1), 0x8000}}, ARITH, LGT | OV, 12, 24},
    {"NEG 0x8000 from set", {0x0501}, {{R(1), 0x8000}}, 0xFFFF, {{R(1), 0x8000}}, ARITH, LGT | OV, 12, 24},
    {"NEG 0xFFFF from clear", {0x0501}, {{R(1), 0xFFFF}}, 0, {{R(1), 1}}, ARITH, LGT | AGT, 12, 24},
    {"NEG 0xFFFF from set", {0x0501}, {{R(1), 0xFFFF}}, 0xFFFF, {{R(1), 1}}, ARITH, LGT | AGT, 12, 24},
    {"ABS 0 from clear", {0x0741}, {{R(1), 0}}, 0, {{R(1), 0}}, ARITH, EQ, 12, 20},
    {"ABS 0 from set", {0x0741}, {{R(1), 0}}, 0xFFFF, {{R(1), 0}}, ARITH, EQ, 12, 20},
    {"ABS 0x8000 from clear", {0x0741}, {{R(1), 0x8000}}, 0, {{R(1), 0x8000}}, ARITH, LGT | OV, 14, 26},
    {"ABS 0x8000 from set", {0x0741}, {{R(1), 0x8000}}, 0xFFFF, {{R(1), 0x8000}}, ARITH, LGT | OV, 14, 26},
    {"ABS 0xFFFF from clear", {0x0741}, {{R(1), 0xFFFF}}, 0, {{R(1), 1}}, ARITH, LGT, 14, 26},
    {"ABS 0xFFFF from set", {0x0741}, {{R(1), 0xFFFF}}, 0xFFFF, {{R(1), 1}}, ARITH, LGT, 14, 26},
    {"SRC 0 from clear", {0x0B41}, {{R(1), 0}}, 0, {{R(1), 0}}, ARITH, EQ, 20, 32},
    {"SRC 0 from set", {0x0B41}, {{R(1), 0}}, 0xFFFF, {{R(1), 0}}, ARITH, EQ | OV, 20, 32},
    {"SRC 0x8000 from clear", {0x0B41}, {{R(1), 0x8000}}, 0, {{R(1), 0x0800}}, ARITH, LGT | AGT, 20, 32},
    {"SRC 0x8000 from set", {0x0B41}, {{R(1), 0x8000}}, 0xFFFF, {{R(1), 0x0800}}, ARITH, LGT | AGT | OV, 20, 32},
    {"SRC 0xFFFF from clear", {0x0B41}, {{R(1), 0xFFFF}}, 0, {{R(1), 0xFFFF}}, ARITH, LGT | CY, 20, 32},
    {"SRC 0xFFFF from set", {0x0B41}, {{R(1), 0xFFFF}}, 0xFFFF, {{R(1), 0xFFFF}}, ARITH, LGT | CY | OV, 20, 32},
    {"SLA 0 from set", {0x0A11}, {{R(1), 0}}, 0xFFFF, {{R(1), 0}}, ARITH, EQ, 14, 26},
    {"SLA 0x8000 from clear", {0x0A11}, {{R(1), 0x8000}}, 0, {{R(1), 0}}, ARITH, EQ | CY | OV, 14, 26},
    {"SLA 0xFFFF from set", {0x0A11}, {{R(1), 0xFFFF}}, 0xFFFF, {{R(1), 0xFFFE}}, ARITH, LGT | CY, 14, 26},
    {"SLA 0xFFFF by 16 from R0", {0x0A01}, {{R(0), 0}, {R(1), 0xFFFF}}, 0, {{R(1), 0}}, ARITH, EQ | CY | OV, 52, 68},
    {"SLA 0xFFFF by 16 from set", {0x0A01}, {{R(0), 0}, {R(1), 0xFFFF}}, 0xFFFF, {{R(1), 0}}, ARITH, EQ | CY | OV,
     52, 68},
    {"SLA 0x8000 by 16 from R0", {0x0A01}, {{R(0), 0}, {R(1), 0x8000}}, 0xFFFF, {{R(1), 0}}, ARITH, EQ | OV, 52, 68},
    {"SLA 0x0001 by 16 from R0", {0x0A01}, {{R(0), 0}, {R(1), 0x0001}}, 0, {{R(1), 0}}, ARITH, EQ | CY | OV, 52, 68},

    // Multiply and divide.
    {"MPY", {0x3881}, {{R(1), 0x1000}, {R(2), 0x0100}}, 0, {{R(2), 0x0010}, {R(3), 0x0000}}, 0xFFFF, 0, 52, 80},
    {"MPY full", {0x3881}, {{R(1), 0xFFFF}, {R(2), 0xFFFF}}, 0, {{R(2), 0xFFFE}, {R(3), 0x0001}}, 0xFFFF, 0, 52, 80},
    // DIV takes 92 cycles and two more for each significant bit of the remainder.
    {"DIV", {0x3C81}, {{R(1), 5}, {R(2), 0}, {R(3), 17}}, OV, {{R(2), 3}, {R(3), 2}}, 0xFFFF, 0, 96, 128},
    {"DIV no remainder", {0x3C81}, {{R(1), 5}, {R(2), 0}, {R(3), 15}}, 0, {{R(2), 3}, {R(3), 0}}, 0xFFFF, 0, 92, 124},
    {"DIV largest quotient", {0x3C81}, {{R(1), 0x8000}, {R(2), 0x7FFF}, {R(3), 0xFFFF}}, 0,
     {{R(2), 0xFFFF}, {R(3), 0x7FFF}}, 0xFFFF, 0, 122, 154},
    {"DIV largest remainder", {0x3C81}, {{R(1), 0xFFFF}, {R(2), 0}, {R(3), 0xFFFE}}, 0,
     {{R(2), 0}, {R(3), 0xFFFE}}, 0xFFFF, 0, 124, 156},
    {"DIV overflow", {0x3C81}, {{R(1), 5}, {R(2), 5}, {R(3), 9}}, 0, {{R(2), 5}, {R(3), 9}}, 0xFFFF, OV, 16, 28},
    {"DIV by zero", {0x3C81}, {{R(1), 0}, {R(2), 0}, {R(3), 9}}, 0, {{R(2), 0}, {R(3), 9}}, 0xFFFF, OV, 16, 28},

    // Jumps: taken costs 2 more.
    {"JMP", {0x1001}, {}, 0, {}, 0, 0, 10, 14, C(4)},
    {"JMP back", {0x10FF}, {}, 0, {}, 0, 0, 10, 14, C(0)},
    {"JEQ not taken", {0x1305}, {}, 0, {}, 0, 0, 8, 12, C(2)},
    {"JNE taken", {0x1605}, {}, 0, {}, 0, 0, 10, 14, C(12)},

    // Control.
    {"RSET", {0x0360}, {}, 0xF00F, {}, 0xFFFF, 0xF000, 12, 16},
    {"CKON", {0x03A0}, {}, 0x1234, {}, 0xFFFF, 0x1234, 12, 16},
    {"CKOF", {0x03C0}, {}, 0x1234, {}, 0xFFFF, 0x1234, 12, 16},
    {"LREX", {0x03E0}, {}, 0x1234, {}, 0xFFFF, 0x1234, 12, 16},
    {"illegal", {0x0000}, {}, 0x1234, {}, 0xFFFF, 0x1234, 6, 10},
};

class InstructionTest : public ProcessorTest,
                        public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    uint32_t Resolve(uint32_t v) const
    {
        uint16_t off = uint16_t(v);
        switch (v >> 16) {
        case 2: return uint16_t(layout->data + off);
        case 3: return uint16_t(layout->code + off);
        case 5: return uint16_t(layout->workspace + off);
        default: return v;
        }
    }
    uint16_t Place(uint32_t place) const
    {
        uint16_t off = uint16_t(place);
        switch (place >> 16) {
        case 1: return uint16_t(layout->workspace + 2 * off);
        case 2: return uint16_t(layout->data + off);
        case 3: return uint16_t(layout->code + off);
        case 4: return off;
        default: return uint16_t(layout->workspace + off);
        }
    }
    const Layout* layout = nullptr;
};

TEST_P(InstructionTest, ResultStatusAndCycles)
{
    const Case& c = kCases[std::get<0>(GetParam())];
    layout = std::get<1>(GetParam()) ? &kSlow : &kFast;
    SCOPED_TRACE(std::string(c.name) + " on " + layout->name + " memory");

    uint16_t pc = layout->code;
    for (uint32_t w : c.code) {
        Poke(pc, uint16_t(Resolve(w)));
        pc = uint16_t(pc + 2);
    }
    for (auto& [place, value] : c.before)
        Poke(Place(place), uint16_t(Resolve(value)));
    cpu.SetPC(layout->code);
    cpu.SetWP(layout->workspace);
    cpu.SetST(c.st);

    EXPECT_EQ(StepCycles(), uint32_t(layout->slow ? c.slowCycles : c.fastCycles));
    EXPECT_EQ(cpu.GetCounter(), 1u);
    for (auto& [place, value] : c.after)
        EXPECT_EQ(Peek(Place(place)), Resolve(value)) << "at " << std::hex << Place(place);
    EXPECT_EQ(cpu.GetST() & c.stMask, c.stValue) << std::hex << cpu.GetST();
    EXPECT_EQ(cpu.GetPC(), c.pc ? Resolve(c.pc) : pc);
    EXPECT_EQ(cpu.GetWP(), c.wp ? Resolve(c.wp) : layout->workspace);
}

INSTANTIATE_TEST_SUITE_P(AllForms, InstructionTest,
                         ::testing::Combine(::testing::Range(0, int(sizeof kCases / sizeof kCases[0])),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             std::string name = kCases[std::get<0>(info.param)].name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name + (std::get<1>(info.param) ? "_slow" : "_fast");
                         });

// Which jumps each status value takes, as the data manual defines them.
TEST_F(ProcessorTest, JumpConditions)
{
    // Bit order of the expectation: JMP JLT JLE JEQ JHE JGT JNE JNC JOC JNO JL JH JOP
    const uint16_t opcodes[] = {0x1000, 0x1100, 0x1200, 0x1300, 0x1400, 0x1500, 0x1600,
                                0x1700, 0x1800, 0x1900, 0x1A00, 0x1B00, 0x1C00};
    struct {
        uint16_t st;
        const char* taken;
    } rows[] = {
        {0, "1110001101100"},
        {ST_EQ, "1011100101000"},
        {ST_LGT, "1100101101010"},
        {ST_LGT | ST_AGT, "1000111101010"},
        {ST_C | ST_OV | ST_OP, "1110001010101"},
    };
    for (auto& row : rows) {
        for (int j = 0; j < 13; ++j) {
            Start(0x0100, 0x8300, {uint16_t(opcodes[j] | 0x10)});
            cpu.SetST(row.st);
            cpu.Step();
            bool taken = cpu.GetPC() == 0x0122;
            EXPECT_EQ(taken, row.taken[j] == '1') << "jump " << std::hex << opcodes[j] << " st " << row.st;
        }
    }
}

}  // namespace
