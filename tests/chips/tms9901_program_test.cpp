// TMS9900 programs reading the system interface through the CRU
// instructions: what software sees of keys, ALPHA LOCK, joysticks and the
// timer interrupt.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

#include "chips/tms9901.h"
#include "core/tms9900.h"
#include "core/tms9900_fixture.h"

namespace {

// The console's CRU bus reduced to device slot 0: bit numbers wrap at 13
// bits, the system interface answers bits 0-127, nothing else is there.
class cSlot0Bus : public iCRUBus {
public:
    explicit cSlot0Bus(cTMS9901& pic) : m_PIC(pic) {}

    void WriteCRUBits(uint16_t bitAddress, int count, uint16_t value) override
    {
        for (int i = 0; i < count; ++i) {
            int bit = (bitAddress + i) & 0x1FFF;
            if (bit < 128)
                m_PIC.WriteCRU(bit, (value >> i) & 1);
        }
    }
    uint16_t ReadCRUBits(uint16_t bitAddress, int count) override
    {
        uint16_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            int bit = (bitAddress + i) & 0x1FFF;
            int v = bit < 128 ? m_PIC.ReadCRU(bit) & 1 : 1;
            value = uint16_t(value | v << i);
        }
        return value;
    }

private:
    cTMS9901& m_PIC;
};

class TMS9901ProgramTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        cpu.SetSystemInterface(&pic);
        cpu.SetCRUBus(&bus);
    }

    // Loads code at 0x0100 with its workspace at 0x8300; the code ends in
    // JMP $ and runs until it gets there.
    void RunProgram(std::initializer_list<uint16_t> code)
    {
        Start(0x0100, 0x8300, code);
        RunTo(uint16_t(0x0100 + 2 * (code.size() - 1)));
    }

    // Steps of IDLE's wait are counted apart from instructions: a program
    // that never wakes from IDLE ends the test instead of hanging it.
    void RunTo(uint16_t pc)
    {
        int steps = 0, idleSteps = 0;
        while (cpu.GetPC() != pc) {
            ASSERT_LT(steps, 1000) << "PC " << std::hex << cpu.GetPC();
            ASSERT_LT(idleSteps, 100000) << "still idle at PC " << std::hex << cpu.GetPC();
            ++(cpu.IsIdle() ? idleSteps : steps);
            cpu.Step();
        }
    }

    cTMS9901 pic{&cpu};
    cSlot0Bus bus{pic};
};

struct sKeyProbe {
    int key;
    uint16_t r1, r2;  // 1 where the program found SHIFT, CTRL held
};

class TMS9901KeyProgram : public TMS9901ProgramTest, public ::testing::WithParamInterface<sKeyProbe> {};

// TB puts the bit's value into EQ, so a held key (reading 0) leaves EQ clear.
TEST_P(TMS9901KeyProgram, TBReadsAHeldKeyAsEQClear)
{
    const sKeyProbe& c = GetParam();
    pic.VKeyDown(0, c.key);
    RunProgram({
        0x020C, 0x0000,  //       LI   R12,0
        0x1E12,          //       SBZ  18
        0x1E13,          //       SBZ  19
        0x1E14,          //       SBZ  20         keyboard column 0
        0x1D15,          //       SBO  21         ALPHA LOCK not selected
        0x04C1,          //       CLR  R1
        0x04C2,          //       CLR  R2
        0x1F08,          //       TB   8          SHIFT
        0x02C3,          //       STST R3
        0x1301,          //       JEQ  NOSHFT
        0x0581,          //       INC  R1
        0x1F09,          // NOSHFT TB  9          CTRL
        0x1301,          //       JEQ  DONE
        0x0582,          //       INC  R2
        0x10FF,          // DONE  JMP  $
    });
    EXPECT_EQ(Reg(1), c.r1);
    EXPECT_EQ(Reg(2), c.r2);
    EXPECT_EQ((Reg(3) & ST_EQ) != 0, c.r1 == 0) << "EQ after TB 8";
}

INSTANTIATE_TEST_SUITE_P(Keys, TMS9901KeyProgram, ::testing::Values(
    sKeyProbe{TI_NONE, 0, 0}, sKeyProbe{TI_SHIFT, 1, 0}, sKeyProbe{TI_CTRL, 0, 1}),
    [](const ::testing::TestParamInfo<sKeyProbe>& info) {
        return std::string(info.param.key == TI_SHIFT ? "Shift" : info.param.key == TI_CTRL ? "Ctrl" : "NoKey");
    });

// The console ROM tests ALPHA LOCK with TB and sees EQ clear while it is held.
TEST_F(TMS9901ProgramTest, TBReadsAlphaLock)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "released");
        pic.ResetInputs();
        if (held)
            pic.VKeyDown(9, TI_ALPHA);
        RunProgram({
            0x020C, 0x0000,  // LI   R12,0
            0x1E15,          // SBZ  21      select ALPHA LOCK
            0x1F07,          // TB   7
            0x02C3,          // STST R3
            0x10FF,          // JMP  $
        });
        EXPECT_EQ((Reg(3) & ST_EQ) != 0, !held);
    }
}

// The console ROM tests the video interrupt input with TB: EQ clear while it
// is active.
TEST_F(TMS9901ProgramTest, TBReadsAnActiveInterruptInput)
{
    pic.SignalInterrupt(2);
    RunProgram({
        0x020C, 0x0000,  // LI   R12,0
        0x1F02,          // TB   2
        0x02C3,          // STST R3
        0x1F01,          // TB   1
        0x02C4,          // STST R4
        0x10FF,          // JMP  $
    });
    EXPECT_EQ(Reg(3) & ST_EQ, 0);
    EXPECT_EQ(Reg(4) & ST_EQ, ST_EQ);
}

TEST_F(TMS9901ProgramTest, STCRReadsTheJoystickColumn)
{
    pic.SetJoystickButton(1, true);
    pic.SetJoystickX(1, -1);
    RunProgram({
        0x020C, 0x0024,  // LI   R12,>24     CRU bit 18
        0x0201, 0x0600,  // LI   R1,>0600
        0x30C1,          // LDCR R1,3        column 6: joystick 1
        0x1D03,          // SBO  3           bit 21: ALPHA LOCK not selected
        0x020C, 0x0006,  // LI   R12,>6      CRU bit 3
        0x04C2,          // CLR  R2
        0x3602,          // STCR R2,8        bits 3-10 into the high byte
        0x10FF,          // JMP  $
    });
    EXPECT_EQ(Reg(2), 0xFC00) << "fire (bit 3) and left (bit 4) read 0";
}

// The processor advances the timer while it idles and wakes on its interrupt
// 6,400 clocks after the program started it.
TEST_F(TMS9901ProgramTest, IdleWakesOnTheTimerInterrupt)
{
    Poke(0x0004, {0x8320, 0x0200});  // level 1 vector
    Poke(0x0200, 0x10FF);            // JMP $
    Start(0x0100, 0x8300, {
        0x020C, 0x0000,  // 0100  LI   R12,0
        0x1D00,          // 0104  SBO  0           clock mode
        0x0201, 0x0064,  // 0106  LI   R1,100
        0x020C, 0x0002,  // 010A  LI   R12,2       CRU bit 1
        0x3381,          // 010E  LDCR R1,14       clock register 100
        0x020C, 0x0000,  // 0110  LI   R12,0
        0x1E00,          // 0114  SBZ  0           interrupt mode: the timer starts
        0x1D03,          // 0116  SBO  3           enable level 3
        0x0300, 0x0001,  // 0118  LIMI 1
        0x0340,          // 011C  IDLE
        0x10FF,          // 011E  JMP  $
    });
    RunTo(0x0114);
    uint32_t base = cpu.GetClocks();
    RunTo(0x0200);
    uint32_t elapsed = cpu.GetClocks() - base;
    EXPECT_GE(elapsed, 6400u + 22);  // the timer's 100 ticks, then the interrupt's context switch
    EXPECT_LT(elapsed, 6404u + 22) << "IDLE checks every 4 clocks";
    EXPECT_EQ(Peek(0x8320 + 28), 0x011E) << "returns after the IDLE";
}

// What a program that waits for the timer's interrupt found when it came:
// its loop counts and where the interrupt left it.
struct sTimerOutcome {
    uint16_t loops, loopsAfterEnable, returnPC;
    bool operator==(const sTimerOutcome& o) const
    {
        return loops == o.loops && loopsAfterEnable == o.loopsAfterEnable && returnPC == o.returnPC;
    }
};

struct sTimerCase {
    int clockRegister;
    bool enableLate;  // the interrupt is enabled only after the timer expired
};

void PrintTo(const sTimerCase& c, std::ostream* os)
{
    *os << "clock register " << c.clockRegister << (c.enableLate ? ", enabled late" : "");
}

class TMS9901TimerProgram : public ::testing::TestWithParam<sTimerCase> {};

// Starts the timer with the case's clock register and counts loop passes in
// R2 (and in R3 once LIMI 1 ran) until the interrupt, whose routine waits in
// JMP $: a step at a time, or running freely.
sTimerOutcome RunTimerProgram(const sTimerCase& c, bool stepped)
{
    // On the heap: the processor holds its 64 KiB of memory and more.
    auto owned = std::make_unique<cTMS9900>();
    cTMS9900& cpu = *owned;
    cTMS9901 pic{&cpu};
    cSlot0Bus bus{pic};
    cpu.SetMemoryType(false, 0x0000, 0x2000);
    cpu.ClearInterrupt(0);
    cpu.SetSystemInterface(&pic);
    cpu.SetCRUBus(&bus);
    auto poke = [&cpu](uint16_t a, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            cpu.Memory[a] = uint8_t(w >> 8);
            cpu.Memory[a + 1] = uint8_t(w);
            a = uint16_t(a + 2);
        }
    };
    auto peek = [&cpu](uint16_t a) { return uint16_t(cpu.Memory[a] << 8 | cpu.Memory[a + 1]); };
    poke(0x0004, {0x8320, 0x0200});  // level 1 vector
    poke(0x0200, {0x10FF});          // JMP $
    poke(0x8300, {0, 0, 0, 0});      // R0-R3
    poke(0x0100, {
        0x020C, 0x0000,                      // 0100  LI   R12,0
        0x1D00,                              // 0104  SBO  0           clock mode
        0x0201, uint16_t(c.clockRegister),   // 0106  LI   R1,n
        0x020C, 0x0002,                      // 010A  LI   R12,2
        0x3381,                              // 010E  LDCR R1,14       clock register n
        0x020C, 0x0000,                      // 0110  LI   R12,0
        0x1E00,                              // 0114  SBZ  0           the timer starts
        0x1D03,                              // 0116  SBO  3           enable level 3
        0x0300, uint16_t(c.enableLate ? 0 : 1),  // 0118  LIMI
        0x0582,                              // 011C  INC  R2
        0x0282, 0x0200,                      // 011E  CI   R2,>200
        0x16FC,                              // 0122  JNE  >011C
        0x0300, 0x0001,                      // 0124  LIMI 1
        0x0583,                              // 0128  INC  R3
        0x10FE,                              // 012A  JMP  >0128
    });
    cpu.SetPC(0x0100);
    cpu.SetWP(0x8300);
    if (stepped) {
        for (int steps = 0; cpu.GetPC() != 0x0200 && steps < 1000000; ++steps)
            cpu.Step();
    } else {
        // One run, long past the slowest case's interrupt (its routine then
        // waits in JMP $, which changes nothing).
        cpu.Run(cpu.GetClocks() + 2000000);
    }
    return {peek(0x8304), peek(0x8306), peek(0x8320 + 28)};
}

// Free running checks the timer only when its expiry is due, which a CRU
// write that starts it brings forward; LIMI lets a request already pending
// in at the next boundary. Both take the interrupt where stepping does.
TEST_P(TMS9901TimerProgram, TheInterruptComesWhereSteppingTakesIt)
{
    const sTimerOutcome stepped = RunTimerProgram(GetParam(), true);
    const sTimerOutcome running = RunTimerProgram(GetParam(), false);
    ASSERT_NE(stepped.returnPC, 0) << "the interrupt came";
    EXPECT_TRUE(running == stepped) << "running: " << running.loops << " + " << running.loopsAfterEnable
                                    << " passes, back to " << std::hex << running.returnPC << "; stepped: "
                                    << std::dec << stepped.loops << " + " << stepped.loopsAfterEnable
                                    << ", back to " << std::hex << stepped.returnPC;
}

INSTANTIATE_TEST_SUITE_P(Cases, TMS9901TimerProgram, ::testing::Values(
    sTimerCase{1, false}, sTimerCase{2, false}, sTimerCase{37, false}, sTimerCase{100, false},
    sTimerCase{1000, false}, sTimerCase{3, true}, sTimerCase{100, true}));

}  // namespace
