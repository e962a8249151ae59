// The run loop's half for a workspace anywhere else (slow memory, an odd
// address, across the scratchpad's fold), which programs seldom use: one
// case an instruction, which looks at the operand modes itself. Then the
// loop that joins the halves, and the accesses the page entries do not
// serve.

#include "core/tms9900_instructions.h"

bool sTMS9900Ops::RunGeneral(cTMS9900* cpu, bool resume)
{
    constexpr uint32_t half = 0;

    // Every entry of an instruction leads to its one case.
#define ZEMBRA_FIRST2(name, h) &&LNever,
#define ZEMBRA_FIRST0(name, h) &&L_##name,
#define ZEMBRA_SPEC2(name, h) &&L_##name, &&L_##name, &&L_##name, &&L_##name, &&L_##name, &&L_##name, \
    &&L_##name, &&L_##name, &&L_##name,
#define ZEMBRA_SPEC1(name, h) &&L_##name, &&L_##name, &&L_##name,
    ZEMBRA_LABELS(ZEMBRA_FIRST2, ZEMBRA_FIRST0, ZEMBRA_SPEC2, ZEMBRA_SPEC1)
#undef ZEMBRA_FIRST2
#undef ZEMBRA_FIRST0
#undef ZEMBRA_SPEC2
#undef ZEMBRA_SPEC1

    ZEMBRA_LOOP_START

    // Each counts its use at the instruction's own entry.
#define ZEMBRA_CASES2(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h<kAnyMode, kAnyMode>())
#define ZEMBRA_CASES1(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h<kAnyMode>())
#define ZEMBRA_CASESR(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h<kRegister>())
#define ZEMBRA_CASES0(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h())
#define ZEMBRA_CASESG(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h<>())
#define ZEMBRA_CASES_X(name, h) ZEMBRA_AT_X(L_X, kX, opX<kAnyMode>())

    ZEMBRA_OPCODES(ZEMBRA_CASES2, ZEMBRA_CASES1, ZEMBRA_CASESR, ZEMBRA_CASES0, ZEMBRA_CASES_X, ZEMBRA_CASESG)
#undef ZEMBRA_CASES2
#undef ZEMBRA_CASES1
#undef ZEMBRA_CASESR
#undef ZEMBRA_CASES0
#undef ZEMBRA_CASESG
#undef ZEMBRA_CASES_X

    ZEMBRA_LOOP_END
}

void cTMS9900::Loop()
{
    bool resume = false;
    while (!(DispatchBase ? sTMS9900Ops::RunFast(this, resume) : sTMS9900Ops::RunGeneral(this, resume)))
        resume = true;
}

// ---------------------------------------------------------------------------
// The accesses the page entries do not serve, out of line.

uint16_t cTMS9900::ReadWordOutOfLine(uint16_t a)
{
    return ReadWord(a);
}

uint8_t cTMS9900::ReadByteOutOfLine(uint16_t a)
{
    return ReadByte(a);
}

template <int WriteCost>
void cTMS9900::WriteWordOutOfLine(uint16_t a, uint16_t w)
{
    WriteWord<WriteCost>(a, w);
}

template <int WriteCost>
void cTMS9900::WriteByteOutOfLine(uint16_t a, uint8_t b)
{
    WriteByte<WriteCost>(a, b);
}

template void cTMS9900::WriteWordOutOfLine<4>(uint16_t, uint16_t);
template void cTMS9900::WriteWordOutOfLine<8>(uint16_t, uint16_t);
template void cTMS9900::WriteByteOutOfLine<4>(uint16_t, uint8_t);
template void cTMS9900::WriteByteOutOfLine<8>(uint16_t, uint8_t);
