// The run loop's half for a workspace in fast RAM, where the registers are
// plain bytes in a row: each instruction with operands has a case for every
// kind of operand mode.

#include "core/tms9900_instructions.h"

// Loop() calls this half while DispatchBase is nonzero. A return of true ends Loop(); false sends
// it back to choose between the halves again, and from then on resume is true. The function first
// lists its label addresses, then expands one case for each label, so the two lists have to agree
// entry by entry: a label out of place would run another instruction's handler.
bool sTMS9900Ops::RunFast(cTMS9900* cpu, bool resume)
{
    // Added to the operand kinds in the handlers' template arguments below; RunGeneral passes the
    // same kinds without it.
    constexpr int f = kFastWorkspace;
    constexpr uint32_t half = kDispatchCount;

    // Label names: L_<instruction>_<kinds>.
#define ZEMBRA_L2(name) \
    &&L_##name##_0, &&L_##name##_1, &&L_##name##_2, &&L_##name##_3, &&L_##name##_4, &&L_##name##_5, \
    &&L_##name##_6, &&L_##name##_7, &&L_##name##_8,
// One operand gives three entries, in the order register, indirect, memory, as ZEMBRA_CASES1
// numbers them.
#define ZEMBRA_L1(name) &&L_##name##_0, &&L_##name##_1, &&L_##name##_2,
    // The first entries: the handler where the instruction has no
    // specialised ones, else one that is never decoded.
#define ZEMBRA_GS(name, h) &&LNever,
#define ZEMBRA_GR(name, h) &&L_##name,
// Two operands give nine entries, numbered 3 * source kind + destination kind. Indirect (1) to
// memory (2) is 3 * 1 + 2 = 5, which is case 5 in ZEMBRA_CASES2.
#define ZEMBRA_SPEC2(name, h) ZEMBRA_L2(name)
#define ZEMBRA_SPEC1(name, h) ZEMBRA_L1(name)
    ZEMBRA_LABELS(ZEMBRA_GS, ZEMBRA_GR, ZEMBRA_SPEC2, ZEMBRA_SPEC1)
#undef ZEMBRA_L2
#undef ZEMBRA_L1
#undef ZEMBRA_GS
#undef ZEMBRA_GR
#undef ZEMBRA_SPEC2
#undef ZEMBRA_SPEC1

    ZEMBRA_LOOP_START

#define ZEMBRA_CASE2(name, h, n, s, d) ZEMBRA_AT(L_##name##_##n, kDecode.firstSpecialised[k##name] + n, name, op##h<s | f, d | f>())
#define ZEMBRA_CASES2(name, h)                                                                                    \
    ZEMBRA_CASE2(name, h, 0, kRegister, kRegister) ZEMBRA_CASE2(name, h, 1, kRegister, kIndirect)                \
    ZEMBRA_CASE2(name, h, 2, kRegister, kMemory) ZEMBRA_CASE2(name, h, 3, kIndirect, kRegister)                  \
    ZEMBRA_CASE2(name, h, 4, kIndirect, kIndirect) ZEMBRA_CASE2(name, h, 5, kIndirect, kMemory)                  \
    ZEMBRA_CASE2(name, h, 6, kMemory, kRegister) ZEMBRA_CASE2(name, h, 7, kMemory, kIndirect)                    \
    ZEMBRA_CASE2(name, h, 8, kMemory, kMemory)
#define ZEMBRA_CASE1(name, h, n, s) ZEMBRA_AT(L_##name##_##n, kDecode.firstSpecialised[k##name] + n, name, op##h<s | f>())
#define ZEMBRA_CASES1(name, h) \
    ZEMBRA_CASE1(name, h, 0, kRegister) ZEMBRA_CASE1(name, h, 1, kIndirect) ZEMBRA_CASE1(name, h, 2, kMemory)
#define ZEMBRA_CASESR(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h<kRegister | f>())
#define ZEMBRA_CASES0(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h())
#define ZEMBRA_CASESG(name, h) ZEMBRA_AT(L_##name, k##name, name, op##h<kAnyMode | f, kAnyMode | f>())
#define ZEMBRA_CASES_X(name, h)                                                \
    ZEMBRA_AT_X(L_X_0, kDecode.firstSpecialised[kX] + 0, opX<kRegister | f>()) \
    ZEMBRA_AT_X(L_X_1, kDecode.firstSpecialised[kX] + 1, opX<kIndirect | f>()) \
    ZEMBRA_AT_X(L_X_2, kDecode.firstSpecialised[kX] + 2, opX<kMemory | f>())

    ZEMBRA_OPCODES(ZEMBRA_CASES2, ZEMBRA_CASES1, ZEMBRA_CASESR, ZEMBRA_CASES0, ZEMBRA_CASES_X, ZEMBRA_CASESG)
#undef ZEMBRA_CASE2
#undef ZEMBRA_CASES2
#undef ZEMBRA_CASE1
#undef ZEMBRA_CASES1
#undef ZEMBRA_CASESR
#undef ZEMBRA_CASES0
#undef ZEMBRA_CASESG
#undef ZEMBRA_CASES_X

    ZEMBRA_LOOP_END
}
