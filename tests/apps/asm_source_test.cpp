// Source language of the assembler: expressions, directives, forward
// references, COPY, the listing and the symbol table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using WordList = std::vector<uint16_t>;

TEST(AsmExpressions, OperatorsApplyFromLeftToRight)
{
    const struct {
        const char* expression;
        uint16_t value;
    } cases[] = {
        {"2+3*4", 20},          // not 14: no precedence
        {"10-2-3", 5},
        {"2*(3+4)", 14},        // parentheses group
        {"(((1)))", 1},
        {"-5+1", 0xFFFC},
        {"1+-1", 0},
        {"--3", 3},
        {"7/2", 3},
        {"-7/2", 0xFFFD},       // signed division truncates towards zero
        {">8000/2", 0xC000},
        {"65535+1", 0},         // 16-bit words wrap
        {">ff*2", 0x01FE},
        {"'A'", 0x0041},
        {"'AB'", 0x4142},
        {"''''", 0x0027},       // a doubled quote is a quote
        {"$", 0x2000},
        {"$+2*2", 0x4004},
        {"SEVEN*2-1", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        sAsmResult result = AssembleText("SEVEN  EQU  7\n"
                                         "       AORG >2000\n"
                                         "       DATA " + std::string(c.expression) + "\n");
        ASSERT_TRUE(result.ok()) << result.errors[0];
        EXPECT_EQ(Words(result), WordList{c.value});
    }
}

TEST(AsmForwardReferences, ResolveInInstructionsDataEquAndBss)
{
    sAsmResult result = AssembleText("       AORG >A000\n"
                                     "       B    @LATER\n"
                                     "       DATA LATER,SIZE\n"
                                     "BUF    BSS  SIZE\n"         // layout depends on a later EQU
                                     "LATER  LI   R1,TOTAL\n"
                                     "TOTAL  EQU  SIZE*2+1\n"     // chained forward EQUs
                                     "SIZE   EQU  COUNT+1\n"
                                     "COUNT  EQU  3\n");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(SymbolValue(result, "BUF"), 0xA008);
    EXPECT_EQ(SymbolValue(result, "LATER"), 0xA00C);
    EXPECT_EQ(SymbolValue(result, "TOTAL"), 9);
    EXPECT_EQ(Words(result), (WordList{0x0460, 0xA00C, 0xA00C, 4, 0, 0, 0x0201, 9}));
}

TEST(AsmDirectives, DollarInADataListIsTheWordBeingAssembled)
{
    // After an odd BYTE the DATA aligns first: its words are at >1002, >1004, >1006.
    sAsmResult result = AssembleText("       AORG >1000\n"
                                     "       BYTE 7\n"
                                     "D1     DATA 1,$,$+2\n"
                                     "       DATA $\n"
                                     "       JMP  $\n");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(SymbolValue(result, "D1"), 0x1002);
    EXPECT_EQ(Words(result), (WordList{0x0700, 0x0001, 0x1004, 0x1008, 0x1008, 0x10FF}));
}

TEST(AsmDirectives, DataByteAndTextWithWordAlignment)
{
    sAsmResult result = AssembleText("       AORG >1000\n"
                                     "B1     BYTE 1,-1,>80,'Z'\n"
                                     "T1     TEXT 'IT''S'\n"
                                     "D1     DATA >1234,-2\n"
                                     "T2     TEXT -'AB'\n"
                                     "I1     CLR  R0\n");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(result.image, (Bytes{0x01, 0xFF, 0x80, 'Z', 'I', 'T', '\'', 'S',
                                   0x12, 0x34, 0xFF, 0xFE, 'A', 0x100 - 'B', 0x04, 0xC0}));
    EXPECT_EQ(SymbolValue(result, "T1"), 0x1004);
    EXPECT_EQ(SymbolValue(result, "D1"), 0x1008);
    EXPECT_EQ(SymbolValue(result, "I1"), 0x100E);

    result = AssembleText("       AORG >1000\n"
                          "       BYTE 7\n"
                          "W      DATA 9\n"       // a label on aligned DATA names the even address
                          "       BYTE 8\n"
                          "E      EVEN\n"
                          "       BYTE 6\n"
                          "I      INC  R1\n");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(result.image, (Bytes{7, 0, 0, 9, 8, 0, 6, 0, 0x05, 0x81}));
    EXPECT_EQ(SymbolValue(result, "W"), 0x1002);
    EXPECT_EQ(SymbolValue(result, "E"), 0x1006);
    EXPECT_EQ(SymbolValue(result, "I"), 0x1008);
}

TEST(AsmDirectives, OriginsReservationsAndDummySections)
{
    sAsmResult result = AssembleText("       AORG >3000\n"
                                     "       DATA 1\n"
                                     "BUF    BSS  3\n"
                                     "BEND   BES  2\n"          // the label names the end
                                     "       EVEN\n"
                                     "       DATA 2\n"
                                     "       DORG >8300\n"       // symbols only, no bytes
                                     "WS     BSS  32\n"
                                     "FLAG   DATA 0\n"
                                     "       AORG >3010\n"
                                     "       DATA 3\n");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(result.origin, 0x3000);
    EXPECT_EQ(Words(result), (WordList{1, 0, 0, 0, 2, 0, 0, 0, 3}));
    EXPECT_EQ(SymbolValue(result, "BUF"), 0x3002);
    EXPECT_EQ(SymbolValue(result, "BEND"), 0x3007);
    EXPECT_EQ(SymbolValue(result, "WS"), 0x8300);
    EXPECT_EQ(SymbolValue(result, "FLAG"), 0x8320);
}

TEST(AsmDirectives, ImageStartsAtTheLowestAddressOrTheBase)
{
    const std::string source = "       AORG >6004\n"
                               "       DATA >AA55\n"
                               "       AORG >6000\n"
                               "       DATA >1111\n";
    sAsmResult result = AssembleText(source);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.origin, 0x6000);
    EXPECT_EQ(Words(result), (WordList{0x1111, 0, 0xAA55}));

    result = AssembleText(source, 0x5FFC);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.origin, 0x5FFC);
    EXPECT_EQ(Words(result), (WordList{0, 0, 0x1111, 0, 0xAA55}));

    // A program that starts with reserved space still starts at its base.
    result = AssembleText("       AORG >8000\nBUF    BSS 4\n       DATA 1\n");
    EXPECT_EQ(result.origin, 0x8004);
    result = AssembleText("       AORG >8000\nBUF    BSS 4\n       DATA 1\n", 0x8000);
    EXPECT_EQ(Words(result), (WordList{0, 0, 1}));
}

TEST(AsmDirectives, LinesCommentsEndAndIgnoredDirectives)
{
    sAsmResult result = AssembleText("* a comment line\n"
                                     "\n"
                                     "       IDT  'DEMO'\n"
                                     "       TITL 'A TITLE WITH BLANKS'\n"
                                     "       DEF  START,OTHER\n"
                                     "       REF  KSCAN\n"
                                     "       PAGE\n"
                                     "       UNL\n"
                                     "       LIST\n"
                                     "\tAORG\t>2000\tcomment after a tab\n"
                                     "AVeryLongSymbolName\n"             // a label on its own line
                                     "START  TEXT 'A B'  a comment after quoted blanks\n"
                                     "       RTWP  no operands, so all of this is comment\n"
                                     "       DATA averylongsymbolname\n"  // case-insensitive
                                     "       END  START\n"
                                     "       this line is after END and not assembled\n");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(result.image, (Bytes{'A', ' ', 'B', 0, 0x03, 0x80, 0x20, 0x00}));
    EXPECT_EQ(SymbolValue(result, "AVERYLONGSYMBOLNAME"), 0x2000);
}

TEST(AsmCopy, FilesAreFoundBesideTheFileThatCopiesThem)
{
    sAsmFiles files;
    files.files["src/main.a99"] = "       AORG >4000\n"
                                  "       COPY \"lib/inc.a99\"\n"
                                  "       DATA FROMINC,FROMDEEP\n";
    files.files["src/lib/inc.a99"] = "FROMINC DATA >1111\n"
                                     "       COPY \"deeper.a99\"\n"
                                     "       DATA >2222\n";
    files.files["src/lib/deeper.a99"] = "FROMDEEP DATA >3333\n";
    files.files["src/deeper.a99"] = "       DATA >BAD0\n";  // not beside inc.a99
    sAsmResult result = AssembleFiles(files, "src/main.a99");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(Words(result), (WordList{0x1111, 0x3333, 0x2222, 0x4000, 0x4002}));
}

TEST(AsmOutput, ListingAndSymbolTable)
{
    sAsmFiles files;
    files.files["main.a99"] = "* demo\n"
                              "       AORG >A000\n"
                              "START  LI   R1,>1234\n"
                              "       MOV  @TAB(R1),@TAB+2\n"
                              "N      EQU  5\n"
                              "       COPY \"tab.a99\"\n"
                              "MSG    TEXT 'HELLO'\n";
    files.files["tab.a99"] = "TAB    DATA 1,2\n";
    sAsmResult result = AssembleFiles(files, "main.a99");
    ASSERT_TRUE(result.ok()) << result.errors[0];
    EXPECT_EQ(result.listing,
              "    1                      * demo\n"
              "    2 A000                        AORG >A000\n"
              "    3 A000 0201 1234       START  LI   R1,>1234\n"
              "    4 A004 C821 A00A A00C         MOV  @TAB(R1),@TAB+2\n"
              "    5 0005                 N      EQU  5\n"
              "    6                             COPY \"tab.a99\"\n"
              "---- tab.a99\n"
              "    1 A00A 0001 0002       TAB    DATA 1,2\n"
              "---- main.a99\n"
              "    7 A00E 4845 4C4C 4F    MSG    TEXT 'HELLO'\n");
    EXPECT_EQ(result.symbolTable,
              "MSG             >A00E\n"
              "N               >0005\n"
              "START           >A000\n"
              "TAB             >A00A\n");
}

}  // namespace
