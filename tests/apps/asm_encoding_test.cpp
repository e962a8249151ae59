// Every instruction form against the operand layouts of the TMS9900 data
// manual. Each case is assembled alone at >1000, after
//   ADDR EQU >1234  and  WR EQU 3.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "asm_fixture.h"
#include "core/tms9900_opcodes.h"

namespace {

struct sEncodingCase {
    const char* line;
    std::vector<uint16_t> words;
};

const sEncodingCase kCases[] = {
    // Format 1: opcode | Td<<10 | D<<6 | Ts<<4 | S, source word before destination word.
    {"A    R1,R2",                  {0xA081}},
    {"AB   *R1,@ADDR",              {0xB811, 0x1234}},
    {"C    *R3+,R4",                {0x8133}},
    {"CB   @ADDR(R5),R6",           {0x91A5, 0x1234}},
    {"MOV  @ADDR,@>2000",           {0xC820, 0x1234, 0x2000}},
    {"MOVB R15,*R15",               {0xD7CF}},
    {"S    R0,R0",                  {0x6000}},
    {"SB   *R2+,*R3+",              {0x7CF2}},
    {"SOC  @ADDR(R1),@>5678(R2)",   {0xE8A1, 0x1234, 0x5678}},
    {"SOCB 5,R6",                   {0xF185}},
    {"SZC  *R7,R8",                 {0x4217}},
    {"SZCB R9,@ADDR(R10)",          {0x5A89, 0x1234}},
    // Registers as numbers, symbols and in lower case; address expressions.
    {"mov  wr,@addr(wr)",           {0xC8C3, 0x1234}},
    {"movb *r1+,r2",                {0xD0B1}},
    {"A    @ADDR+2(R1),R2",         {0xA0A1, 0x1236}},
    {"B    @(ADDR+2)",              {0x0460, 0x1236}},
    {"B    @ADDR*(2)",              {0x0460, 0x2468}},
    // Formats 3 and 9: opcode | D<<6 | Ts<<4 | S.
    {"COC  @ADDR,R1",               {0x2060, 0x1234}},
    {"CZC  *R2,R3",                 {0x24D2}},
    {"XOR  R4,R5",                  {0x2944}},
    {"MPY  *R6+,R7",                {0x39F6}},
    {"DIV  @ADDR(R8),R9",           {0x3E68, 0x1234}},
    {"XOP  @ADDR,2",                {0x2CA0, 0x1234}},
    {"XOP  *R1,15",                 {0x2FD1}},
    // Format 4: opcode | C<<6 | Ts<<4 | S, a count of 16 or 0 encoded as 0.
    {"LDCR R1,8",                   {0x3201}},
    {"LDCR @ADDR,16",               {0x3020, 0x1234}},
    {"LDCR *R2,0",                  {0x3012}},
    {"STCR *R2+,1",                 {0x3472}},
    {"STCR R3,16",                  {0x3403}},
    {"STCR R2,0",                   {0x3402}},
    // Format 5: opcode | C<<4 | W.
    {"SLA  R1,4",                   {0x0A41}},
    {"SRA  R2,0",                   {0x0802}},
    {"SRC  R3,15",                  {0x0BF3}},
    {"SRL  R15,1",                  {0x091F}},
    // Format 6: opcode | Ts<<4 | S.
    {"ABS  R1",                     {0x0741}},
    {"B    @ADDR",                  {0x0460, 0x1234}},
    {"BL   *R11",                   {0x069B}},
    {"BLWP @ADDR(R1)",              {0x0421, 0x1234}},
    {"CLR  *R2+",                   {0x04F2}},
    {"DEC  R3",                     {0x0603}},
    {"DECT R4",                     {0x0644}},
    {"INC  12",                     {0x058C}},
    {"INCT R6",                     {0x05C6}},
    {"INV  R7",                     {0x0547}},
    {"NEG  R8",                     {0x0508}},
    {"SETO R9",                     {0x0709}},
    {"SWPB R10",                    {0x06CA}},
    {"X    R11",                    {0x048B}},
    // Format 7.
    {"CKOF",                        {0x03C0}},
    {"CKON",                        {0x03A0}},
    {"IDLE",                        {0x0340}},
    {"LREX",                        {0x03E0}},
    {"RSET",                        {0x0360}},
    {"RTWP",                        {0x0380}},
    // Format 8: register and immediate, immediate only, register only.
    {"AI   R1,>10",                 {0x0221, 0x0010}},
    {"ANDI R2,>FF00",               {0x0242, 0xFF00}},
    {"CI   R3,-1",                  {0x0283, 0xFFFF}},
    {"LI   R4,ADDR",                {0x0204, 0x1234}},
    {"ORI  R5,1",                   {0x0265, 0x0001}},
    {"LIMI 2",                      {0x0300, 0x0002}},
    {"LWPI >8300",                  {0x02E0, 0x8300}},
    {"STST R6",                     {0x02C6}},
    {"STWP R7",                     {0x02A7}},
    // Format 2 jumps: displacement = (target - ($+2)) / 2 with $ = >1000.
    {"JMP  $",                      {0x10FF}},
    {"JEQ  $+2",                    {0x1300}},
    {"JGT  $+256",                  {0x157F}},
    {"JH   $-254",                  {0x1B80}},
    {"JHE  $+4",                    {0x1401}},
    {"JL   $-2",                    {0x1AFE}},
    {"JLE  $+10",                   {0x1204}},
    {"JLT  >1000",                  {0x11FF}},
    {"JNC  $+2",                    {0x1700}},
    {"JNE  $+6",                    {0x1602}},
    {"JNO  $+8",                    {0x1903}},
    {"JOC  $+12",                   {0x1805}},
    {"JOP  $-4",                    {0x1CFD}},
    // Format 2 CRU bits: signed displacement byte.
    {"SBO  0",                      {0x1D00}},
    {"SBO  -1",                     {0x1DFF}},
    {"SBZ  127",                    {0x1E7F}},
    {"SBZ  -128",                   {0x1E80}},
    {"TB   >10",                    {0x1F10}},
    // Pseudo-instructions.
    {"NOP",                         {0x1000}},
    {"RT",                          {0x045B}},
};

TEST(AsmEncoding, EveryInstructionFormMatchesTheDataManual)
{
    for (const sEncodingCase& c : kCases) {
        SCOPED_TRACE(c.line);
        sAsmResult result = AssembleText("ADDR   EQU  >1234\n"
                                         "WR     EQU  3\n"
                                         "       AORG >1000\n"
                                         "       " + std::string(c.line) + "   comment\n");
        ASSERT_TRUE(result.ok()) << result.errors[0];
        EXPECT_EQ(result.origin, 0x1000);
        EXPECT_EQ(Words(result), c.words);
    }
}

TEST(AsmEncoding, CasesCoverAllInstructionsOfTheTable)
{
    std::set<std::string> covered;
    for (const sEncodingCase& c : kCases) {
        std::string mnemonic;
        for (const char* p = c.line; *p && *p != ' '; ++p)
            mnemonic += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        covered.insert(mnemonic);
    }
    for (const sOpcodeInfo& info : OpcodeTable) {
        std::string mnemonic(info.mnemonic);
        mnemonic.erase(mnemonic.find_last_not_of(' ') + 1);
        EXPECT_TRUE(covered.count(mnemonic)) << mnemonic;
    }
}

TEST(AsmEncoding, JumpsReachLabelsBothWays)
{
    sAsmResult result = AssembleText("       AORG >6000\n"
                                     "BACK   JMP  FORTH\n"
                                     "       DATA 0,0\n"
                                     "FORTH  JNE  BACK\n");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    // >6000: to >6006 is +2 words; >6006: back to >6000 is -4 words.
    EXPECT_EQ(Words(result), (std::vector<uint16_t>{0x1002, 0, 0, 0x16FC}));
}

}  // namespace
