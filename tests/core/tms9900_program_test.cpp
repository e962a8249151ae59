// Programs assembled by zembra-asm at build time, run on the processor.

#include <cstring>

#include "test_programs.h"
#include "tms9900_fixture.h"

namespace {

TEST_F(ProcessorTest, AssembledSmokeProgramRunsToItsEnd)
{
    std::vector<uint8_t> image = ReadTestProgram("asm_smoke");
    auto symbols = ReadTestSymbols("asm_smoke");
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(symbols.count("DONE") && symbols.count("START") && symbols.count("WS"));
    std::memcpy(cpu.Memory + 0xA000, image.data(), image.size());
    cpu.SetPC(symbols["START"]);

    for (int i = 0; i < 10000 && cpu.GetPC() != symbols["DONE"]; ++i)
        cpu.Step();
    ASSERT_EQ(cpu.GetPC(), symbols["DONE"]);
    EXPECT_EQ(cpu.GetWP(), symbols["WS"]);
    EXPECT_EQ(Reg(0), 55);
    EXPECT_EQ(Reg(1), 0);
    EXPECT_EQ(Reg(3), 20);
    EXPECT_EQ(Reg(5), 110);
    EXPECT_EQ(Reg(6), 0x004F);
    EXPECT_EQ(Peek(symbols["SUM1"]), 55);
    EXPECT_EQ(Peek(symbols["SUM2"]), 55);
    EXPECT_EQ(Peek(symbols["SUM3"]), 55);
}

}  // namespace
