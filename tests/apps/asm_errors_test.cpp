// Error messages name the file and the line; every error of a run is
// reported and a run with errors produces no image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"

namespace {

using Messages = std::vector<std::string>;

struct sErrorCase {
    const char* source;  // demo.a99, after "       AORG >1000" on line 1
    Messages errors;
};

const sErrorCase kCases[] = {
    // Symbols and labels
    {"       JMP  LOOP2\n",                         {"demo.a99:2: undefined symbol LOOP2"}},
    {"X      DATA 1\nX      DATA 2\n",              {"demo.a99:3: duplicate symbol X"}},
    {"R3     DATA 1\n",                             {"demo.a99:2: duplicate symbol R3 (a register name)"}},
    {"1ABC   DATA 1\n",                             {"demo.a99:2: invalid label 1ABC"}},
    {"A      EQU  B\nB      EQU  A\n",             {"demo.a99:2: unresolved symbol B",
                                                     "demo.a99:3: unresolved symbol A"}},
    {"       BSS  >3000-L\nL      DATA 0\n",         {"demo.a99:3: value of L does not settle"}},
    {"       EQU  5\n",                             {"demo.a99:2: EQU needs a label"}},
    // Mnemonics and operands
    {"       MOVE R1,R2\n",                         {"demo.a99:2: unknown mnemonic MOVE"}},
    {"       MOV  R1\n",                            {"demo.a99:2: MOV takes 2 operands, found 1"}},
    {"       INC  R1,R2\n",                         {"demo.a99:2: INC takes 1 operand, found 2"}},
    {"       MOV  R1,\n",                           {"demo.a99:2: missing operand"}},
    {"       CLR  R16\n",                           {"demo.a99:2: undefined symbol R16"}},
    {"       CLR  16\n",                            {"demo.a99:2: register out of range: 16"}},
    {"       CLR  @>100(R0)\n",                     {"demo.a99:2: R0 cannot be an index register: @>100(R0)"}},
    {"       CLR  @>100()\n",                       {"demo.a99:2: missing index register in @>100()"}},
    {"       CLR  @\n",                             {"demo.a99:2: missing address after @"}},
    {"       JMP  $+258\n",                         {"demo.a99:2: jump out of range: $+258 is 128 words away (-128..127)"}},
    {"       JMP  $-256\n",                         {"demo.a99:2: jump out of range: $-256 is -129 words away (-128..127)"}},
    {"       JMP  $+3\n",                           {"demo.a99:2: jump to an odd address: $+3"}},
    {"       SBO  128\n",                           {"demo.a99:2: CRU displacement out of range: 128 (-128..127)"}},
    {"       SLA  R1,16\n",                         {"demo.a99:2: shift count out of range: 16 (0..15)"}},
    {"       LDCR R1,-1\n",                         {"demo.a99:2: CRU bit count out of range: -1 (0..16)"}},
    {"       STCR R1,17\n",                         {"demo.a99:2: CRU bit count out of range: 17 (0..16)"}},
    {"       XOP  R1,16\n",                         {"demo.a99:2: XOP number out of range: 16 (0..15)"}},
    // Expressions
    {"       DATA 65536\n",                         {"demo.a99:2: number out of range: 65536"}},
    {"       DATA >10000\n",                        {"demo.a99:2: number out of range: >10000"}},
    {"       DATA >FG\n",                           {"demo.a99:2: bad hexadecimal number: >FG"}},
    {"       DATA 12AB\n",                          {"demo.a99:2: bad number: 12AB"}},
    {"       DATA 1/0\n",                           {"demo.a99:2: division by zero in 1/0"}},
    {"       DATA (1+2\n",                          {"demo.a99:2: missing ) in expression (1+2"}},
    {"       DATA 1)\n",                            {"demo.a99:2: unexpected ')' in expression 1)"}},
    {"       DATA 1+\n",                            {"demo.a99:2: missing value at the end of expression 1+"}},
    {"       DATA 'ABC'\n",                         {"demo.a99:2: character constant must hold one or two characters: 'ABC'"}},
    {"       DATA 1,,2\n",                          {"demo.a99:2: missing operand"}},
    {"       DATA\n",                               {"demo.a99:2: DATA needs at least one value"}},
    {"       BYTE 256\n",                           {"demo.a99:2: byte value out of range: 256 (-128..255)"}},
    {"       BYTE\n",                               {"demo.a99:2: BYTE needs at least one value"}},
    // Strings and files
    {"       TEXT 'AB\n",                           {"demo.a99:2: unterminated string in 'AB"}},
    {"       TEXT AB\n",                            {"demo.a99:2: TEXT needs one quoted string: AB"}},
    {"       TEXT -''\n",                           {"demo.a99:2: TEXT -'' has no byte to negate"}},
    {"       COPY inc.a99\n",                       {"demo.a99:2: COPY needs a quoted file name: inc.a99"}},
    {"       COPY \"nothere.a99\"\n",               {"demo.a99:2: cannot read COPY file nothere.a99"}},
    {"       AORG\n",                               {"demo.a99:2: AORG takes 1 operand, found 0"}},
    // Output
    {"       AORG >FFFE\n       DATA 1,2\n",        {"demo.a99:3: location counter passes >FFFF"}},
    {"       BSS  >F001\n",                         {"demo.a99:2: location counter passes >FFFF"}},
    {"       DATA 1\n       AORG >1000\n       DATA 2\n", {"demo.a99:4: address >1000 is assembled twice"}},
};

TEST(AsmErrors, EachMessageNamesFileAndLine)
{
    for (const sErrorCase& c : kCases) {
        SCOPED_TRACE(c.source);
        sAsmResult result = AssembleText("       AORG >1000\n" + std::string(c.source));
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_FALSE(result.ok());
    }
}

TEST(AsmErrors, AllErrorsOfARunAreReportedInSourceOrder)
{
    sAsmFiles files;
    files.files["dir/demo.a99"] = "       AORG >A000\n"
                                  "LOOP   INC  R1\n"
                                  "       COPY \"inc.a99\"\n"
                                  "       JMP  LOOP2\n"
                                  "       LI   R1,UNDEF1+UNDEF2\n"
                                  "LOOP   DEC  R1\n";
    files.files["dir/inc.a99"] = "* included\n"
                                 "       SLA  R1,20\n";
    sAsmResult result = AssembleFiles(files, "dir/demo.a99");
    EXPECT_EQ(result.errors, (Messages{
                                 "dir/inc.a99:2: shift count out of range: 20 (0..15)",
                                 "dir/demo.a99:4: undefined symbol LOOP2",
                                 "dir/demo.a99:5: undefined symbol UNDEF1",
                                 "dir/demo.a99:5: undefined symbol UNDEF2",
                                 "dir/demo.a99:6: duplicate symbol LOOP",
                             }));
}

TEST(AsmErrors, CodeBelowTheImageBase)
{
    sAsmResult result = AssembleText("       AORG >5FFE\n       DATA 1,2\n", 0x6000);
    EXPECT_EQ(result.errors, Messages{"demo.a99:2: address >5FFE is below the image base >6000"});
}

TEST(AsmErrors, ACopyOfItselfStopsAtTheNestingLimit)
{
    sAsmFiles files;
    files.files["self.a99"] = "       COPY \"self.a99\"\n";
    sAsmResult result = AssembleFiles(files, "self.a99");
    EXPECT_EQ(result.errors, Messages{"self.a99:1: COPY nested too deeply: self.a99"});
}

TEST(AsmErrors, AMissingSourceFile)
{
    sAsmResult result = AssembleFiles(sAsmFiles(), "nofile.a99");
    EXPECT_EQ(result.errors, Messages{"nofile.a99: cannot read source file"});
    EXPECT_TRUE(result.image.empty());
}

}  // namespace
