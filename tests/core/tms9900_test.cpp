// The processor core: decode order, memory rules, traps, interrupts, run
// control, CRU instructions and the state block.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tms9900_fixture.h"

namespace {

TEST_F(ProcessorTest, BucketOrderIsTheStoredUsageOrder)
{
    const char* expected =
        "B LIMI DEC SRL SLA INC CI BL ANDI ORI SWPB LI CLR SRA AI INCT SETO STST INV LWPI DECT STWP IDLE "
        "RSET RTWP CKON CKOF LREX BLWP X NEG ABS SRC JMP JNE JLT JEQ JNC JGT JL JHE JOC JLE JNO JH JOP SBO "
        "SBZ TB COC CZC XOR XOP LDCR STCR MPY DIV SZC SZCB S SB C CB A AB MOV MOVB SOC SOCB";
    std::string order;
    for (int i = 0; i < kOpcodeCount; ++i) {
        std::string m = cpu.Instructions()[i].mnemonic;
        m.erase(m.find_last_not_of(' ') + 1);
        order += (i ? " " : "") + m;
        EXPECT_EQ(cpu.Instructions()[i].usageCount, 0);
        EXPECT_EQ(cpu.Instructions()[i].unused, 0xFFFF);
    }
    EXPECT_EQ(order, expected);
}

TEST_F(ProcessorTest, EveryWordDecodesToTheOneEntryItMatches)
{
    int legal = 0;
    for (uint32_t w = 0; w < 0x10000; ++w) {
        int matches = 0;
        for (int i = 0; i < kOpcodeCount; ++i)
            matches += (w & OpcodeTable[i].mask) == OpcodeTable[i].opcode;
        ASSERT_LE(matches, 1) << std::hex << w;
        const sInstruction* entry = cpu.Decode(uint16_t(w));
        ASSERT_EQ(entry != nullptr, matches == 1) << std::hex << w;
        if (entry) {
            EXPECT_EQ(w & entry->mask, entry->opcode);
            ++legal;
        }
    }
    EXPECT_GT(legal, 60000);
}

TEST_F(ProcessorTest, ScratchpadAnswersAtItsMirrors)
{
    Poke(0x8300, 0xBEEF);
    EXPECT_EQ(cpu.ReadWord(0x8000), 0xBEEF);
    EXPECT_EQ(cpu.ReadWord(0x8200), 0xBEEF);
    cpu.WriteByte<8>(0x81FF, 0x5A);
    EXPECT_EQ(cpu.Memory[0x83FF], 0x5A);
    EXPECT_EQ(cpu.Memory[0x81FF], 0);
    EXPECT_EQ(cpu.GetClocks(), 0u);
}

TEST_F(ProcessorTest, WaitStatesCostFourPerReadAndTheWriteCost)
{
    cpu.ReadWord(0xA000);
    EXPECT_EQ(cpu.GetClocks(), 4u);
    cpu.WriteWord<8>(0xA000, 1);
    EXPECT_EQ(cpu.GetClocks(), 12u);
    cpu.WriteByte<4>(0xA001, 1);
    EXPECT_EQ(cpu.GetClocks(), 16u);
    cpu.ReadWord(0x8300);  // fast
    EXPECT_EQ(cpu.GetClocks(), 16u);
}

// A memory port that notes its last access and answers with `answer`, or
// with what it was given while answers is false.
struct TrapLog : iMemoryPort {
    explicit TrapLog(bool answers = true) : answers(answers) {}
    uint16_t Read(uint16_t a, uint16_t v) override { return Note(1, a, v); }
    uint16_t Write(uint16_t a, uint16_t v) override { return Note(0, a, v); }
    uint16_t Note(int read, uint16_t a, uint16_t v)
    {
        ++calls;
        isRead = read;
        address = a;
        value = v;
        return answers ? answer : v;
    }
    bool answers;
    int calls = 0;
    int isRead = -1;
    uint16_t address = 0, value = 0;
    uint16_t answer = 0;
};

// Only the read-only bit changes, and a range past 0xFFFF goes on at 0.
TEST_F(ProcessorTest, MemoryTypeChangesTheReadOnlyBitOnly)
{
    std::memset(cpu.MemoryFlags, 0, 4);
    cpu.MemoryFlags[0xFFFE] = MEM_WAIT_STATE | MEM_WRITE_TRAP | 0x30;
    cpu.SetMemoryType(false, 0xFFFE, 4);
    EXPECT_EQ(cpu.MemoryFlags[0xFFFE], MEM_WAIT_STATE | MEM_WRITE_TRAP | 0x30 | MEM_READ_ONLY);
    for (uint16_t a : {0xFFFF, 0x0000, 0x0001})
        EXPECT_TRUE(cpu.MemoryFlags[a] & MEM_READ_ONLY) << a;
    EXPECT_FALSE(cpu.MemoryFlags[0x0002] & MEM_READ_ONLY);
    cpu.SetMemoryType(true, 0xFFFE, 3);
    EXPECT_EQ(cpu.MemoryFlags[0xFFFE], MEM_WAIT_STATE | MEM_WRITE_TRAP | 0x30);
    EXPECT_FALSE(cpu.MemoryFlags[0x0000] & MEM_READ_ONLY);
    EXPECT_TRUE(cpu.MemoryFlags[0x0001] & MEM_READ_ONLY);
    cpu.SetMemoryType(true, 0x1000, 0);
    cpu.SetMemoryType(true, 0x1000, -5);
}

TEST_F(ProcessorTest, WriteTrapOnReadOnlyWordRunsOnceAndStoresNothing)
{
    TrapLog log(false);
    int slot = cpu.AttachPort(&log);
    ASSERT_EQ(slot, 0);
    cpu.SetMemoryType(false, 0x6000, 2);
    ASSERT_EQ(cpu.SetTrap(0x6000, MEM_WRITE_TRAP, false, slot), 0);
    Poke(0x6000, 0x1111);
    cpu.WriteWord<8>(0x6000, 0xABCD);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.isRead, 0);
    EXPECT_EQ(log.value, 0xCDAB);  // bytes exchanged: the even byte is in the low 8 bits
    EXPECT_EQ(Peek(0x6000), 0x1111);
}

TEST_F(ProcessorTest, ReadTrapOnAPortGivesItsByteToByteAndWordReads)
{
    TrapLog log;
    log.answer = 0x0042;
    int slot = cpu.AttachPort(&log);
    cpu.SetTrap(0x8800, MEM_READ_TRAP, false, slot);
    Poke(0x8800, 0x1234);
    EXPECT_EQ(cpu.ReadByte(0x8800), 0x42);
    EXPECT_EQ(log.value, 0x12);
    EXPECT_EQ(cpu.ReadWord(0x8800), 0x4200);
    EXPECT_EQ(log.value, 0x3412);
    EXPECT_EQ(Peek(0x8800), 0x1234);  // reads never change memory
    EXPECT_EQ(log.calls, 2);
}

// Instruction words and immediates follow every change of the attribute
// bytes: a read trap set on a code address, removed again, the scratchpad's
// mirrors and a page made read-only.
TEST_F(ProcessorTest, FetchesSeeTrapsWaitStatesAndTheScratchpadFold)
{
    TrapLog log;
    log.answer = 0x0010;  // read as 0x1000, JMP $+2
    int slot = cpu.AttachPort(&log);
    // LI R1,>1234 ; LI R2,5 ; LI R3,6
    Start(0xA100, 0x8380, {0x0201, 0x1234, 0x0202, 0x0005, 0x0203, 0x0006});
    EXPECT_EQ(StepCycles(), 12u + 4 + 4);
    EXPECT_EQ(Reg(1), 0x1234);
    ASSERT_EQ(cpu.SetTrap(0xA104, MEM_READ_TRAP, false, slot), 0);
    EXPECT_EQ(StepCycles(), 8u + 2 + 4);  // the trap's word, not LI R2
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.address, 0xA104);
    EXPECT_EQ(Reg(2), 0);
    cpu.DetachPort(slot);
    cpu.SetPC(0xA104);
    EXPECT_EQ(StepCycles(), 12u + 4 + 4);
    EXPECT_EQ(Reg(2), 5);
    cpu.SetMemoryType(false, 0xA100, 0x100);
    EXPECT_EQ(StepCycles(), 12u + 4 + 4);
    EXPECT_EQ(Reg(3), 6);

    Poke(0x8310, {0x0204, 0x0007});  // LI R4,7, run at its mirror 0x8110
    cpu.SetPC(0x8110);
    EXPECT_EQ(StepCycles(), 12u);
    EXPECT_EQ(Reg(4), 7);
    EXPECT_EQ(cpu.GetPC(), 0x8114);
}

// Register costs follow the workspace wherever it moves: into slow RAM by
// LWPI, across the end of the scratchpad, and onto a scratchpad made
// read-only.
TEST_F(ProcessorTest, RegisterAccessesFollowTheWorkspace)
{
    // A R1,R2 ; LWPI >A000 ; A R1,R2 ; LWPI >83F0 ; MOV R1,R9 ; MOV R1,R2
    Start(0x0100, 0x8300, {0xA081, 0x02E0, 0xA000, 0xA081, 0x02E0, 0x83F0, 0xC241, 0xC081});
    SetReg(1, 3);
    Poke(0xA002, 5);
    Poke(0x83F2, 7);
    EXPECT_EQ(StepCycles(), 14u);
    EXPECT_EQ(Peek(0x8304), 3);
    EXPECT_EQ(StepCycles(), 10u);
    EXPECT_EQ(StepCycles(), 14u + 4 + 4 + 8);
    EXPECT_EQ(Peek(0xA004), 5);  // R2 = 0 + R1
    EXPECT_EQ(StepCycles(), 10u);
    EXPECT_EQ(StepCycles(), 14u + 8);  // R9 is 0x8402, past the scratchpad
    EXPECT_EQ(Peek(0x8402), 7);

    cpu.SetMemoryType(false, 0x8000, 0x400);
    EXPECT_EQ(StepCycles(), 14u);  // read-only: R2 keeps its value
    EXPECT_EQ(Peek(0x83F4), 0);
    cpu.SetMemoryType(true, 0x8000, 0x400);
    cpu.SetPC(0x010E);
    EXPECT_EQ(StepCycles(), 14u);
    EXPECT_EQ(Peek(0x83F4), 7);

    // MOV *R1+,R2 ; LWPI >A000 ; MOV *R1+,R2: the register's read and
    // write-back cost only in slow RAM
    Start(0x0200, 0x8300, {0xC0B1, 0x02E0, 0xA000, 0xC0B1});
    SetReg(1, 0x8320);
    Poke(0xA002, 0x8320);
    Poke(0x8320, 0x1111);
    EXPECT_EQ(StepCycles(), 14u + 8);
    EXPECT_EQ(Peek(0x8302), 0x8322);
    EXPECT_EQ(Peek(0x8304), 0x1111);
    EXPECT_EQ(StepCycles(), 10u);
    EXPECT_EQ(StepCycles(), 14u + 8 + 4 + 4 + 8);
    EXPECT_EQ(Peek(0xA002), 0x8322);
    EXPECT_EQ(Peek(0xA004), 0x1111);
}

TEST_F(ProcessorTest, TrapWritesStoreTheHandlersValue)
{
    TrapLog log;
    log.answer = 0x0077;
    int slot = cpu.AttachPort(&log);
    cpu.SetTrap(0xA000, MEM_WRITE_TRAP, true, slot);
    cpu.WriteByte<8>(0xA000, 0x11);
    EXPECT_EQ(cpu.Memory[0xA000], 0x77);
    cpu.WriteByte<8>(0xA001, 0x11);  // byte-only trap: the next address is plain RAM
    EXPECT_EQ(cpu.Memory[0xA001], 0x11);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(ProcessorTest, PortSlotsAndTheirRefusals)
{
    TrapLog log;
    int first = cpu.AttachPort(&log);

    EXPECT_EQ(cpu.SetTrap(0xA000, MEM_READ_TRAP, false, first), 0);
    EXPECT_EQ(cpu.SetTrap(0xA000, MEM_WRITE_TRAP, false, 3), -1);  // already trapped
    EXPECT_EQ(cpu.MemoryFlags[0xA000], MEM_WAIT_STATE | MEM_READ_TRAP | first << 4);
    EXPECT_EQ(cpu.SetTrap(0xA010, 0, false, first), -1);
    EXPECT_EQ(cpu.SetTrap(0xA010, MEM_READ_TRAP, false, 16), -1);
    EXPECT_EQ(cpu.MemoryFlags[0xA010], MEM_WAIT_STATE);

    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(cpu.AttachPort(&log), i);
    EXPECT_EQ(cpu.AttachPort(&log), 255);

    cpu.SetMemoryType(false, 0xA000, 1);
    cpu.DetachPort(first);
    EXPECT_EQ(cpu.MemoryFlags[0xA000], MEM_WAIT_STATE | MEM_READ_ONLY);
    EXPECT_EQ(cpu.MemoryFlags[0xA001], MEM_WAIT_STATE);
    EXPECT_EQ(cpu.AttachPort(&log), first);
}

TEST_F(ProcessorTest, IllegalOpcodeCostsSixAndMovesOn)
{
    Start(0x0100, 0x8300, {0x0000, 0x0201, 0x0005});
    EXPECT_EQ(StepCycles(), 6u);
    EXPECT_EQ(cpu.GetPC(), 0x0102);
    cpu.Step();
    EXPECT_EQ(Reg(1), 5);
    EXPECT_EQ(cpu.GetCounter(), 2u);
}

// --- interrupts -----------------------------------------------------------

class InterruptTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        for (int level = 0; level < 4; ++level)
            Poke(uint16_t(4 * level), {uint16_t(0x8380), uint16_t(0x0200 + 0x10 * level)});
        Poke(0x0200, {0x1000, 0x1000, 0x1000, 0x1000});  // NOPs at every handler
        Poke(0x0210, {0x1000});
        Poke(0x0220, {0x1000});
        Poke(0x0230, {0x1000});
        Start(0x0100, 0x8300, {0x1000, 0x1000, 0x1000, 0x1000});
    }
};

TEST_F(InterruptTest, ResetLoadsTheVectorAtTheNextBoundary)
{
    cpu.Reset();
    EXPECT_EQ(cpu.GetPC(), 0);
    cpu.Step();  // the interrupt ends the step
    EXPECT_EQ(cpu.GetWP(), 0x8380);
    EXPECT_EQ(cpu.GetPC(), 0x0200);
    EXPECT_EQ(cpu.GetEnabledLevels(), 0);
    EXPECT_EQ(cpu.GetCounter(), 0u);
}

TEST_F(InterruptTest, LevelZeroFirstThenNothingUntilLevelsAreEnabled)
{
    cpu.SetEnabledLevels(0xFFFF);
    cpu.SignalInterrupt(1);
    cpu.SignalInterrupt(0);
    cpu.Step();
    EXPECT_EQ(cpu.GetPC(), 0x0200);
    EXPECT_EQ(cpu.GetInterruptPending(), 0x0002);
    cpu.Step();
    cpu.Step();
    EXPECT_EQ(cpu.GetPC(), 0x0204);  // level 1 still waits
    Poke(0x0204, {0x0300, 0x0001});         // LIMI 1
    cpu.Step();
    cpu.Step();
    EXPECT_EQ(cpu.GetPC(), 0x0210);
}

TEST_F(InterruptTest, LevelOneWithMaskTwo)
{
    cpu.SetST(0x0002);
    cpu.SetEnabledLevels(0x0007);
    cpu.SignalInterrupt(1);
    cpu.Step();
    EXPECT_EQ(cpu.GetPC(), 0x0210);
    EXPECT_EQ(cpu.GetWP(), 0x8380);
    EXPECT_EQ(cpu.GetEnabledLevels(), 0x0001);
    EXPECT_EQ(cpu.GetST() & ST_MASK, 0);
    EXPECT_EQ(Reg(13), 0x8300);
    EXPECT_EQ(Reg(14), 0x0100);
    EXPECT_EQ(Reg(15), 0x0002);
    EXPECT_EQ(cpu.GetInterruptPending(), 0);  // consumed
}

TEST_F(InterruptTest, MaskedLevelsWaitAndLowestPendingWins)
{
    cpu.SetEnabledLevels(0x0003);  // levels 0 and 1
    cpu.SignalInterrupt(3);
    cpu.Step();
    EXPECT_EQ(cpu.GetPC(), 0x0102);
    cpu.SetEnabledLevels(0x000F);
    cpu.SignalInterrupt(2);
    cpu.Step();
    EXPECT_EQ(cpu.GetPC(), 0x0220);
    EXPECT_EQ(cpu.GetInterruptPending(), 0x0008);
}

TEST_F(InterruptTest, RtwpRestoresContextAndEnabledLevels)
{
    cpu.SetST(0x0002);
    cpu.SetEnabledLevels(0x0007);
    cpu.SignalInterrupt(2);
    cpu.Step();
    Poke(0x0220, {0x0380});  // RTWP
    cpu.Step();
    EXPECT_EQ(cpu.GetPC(), 0x0100);
    EXPECT_EQ(cpu.GetWP(), 0x8300);
    EXPECT_EQ(cpu.GetST(), 0x0002);
    EXPECT_EQ(cpu.GetEnabledLevels(), 0x0007);
}

TEST_F(InterruptTest, IdleWaitsForAnEnabledInterrupt)
{
    cpu.SetEnabledLevels(0x0003);
    Poke(0x0100, {0x0340});  // IDLE
    EXPECT_EQ(StepCycles(), 12u);
    EXPECT_TRUE(cpu.IsIdle());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StepCycles(), 4u);  // each step of the wait
    cpu.SignalInterrupt(2);           // masked: the wait goes on
    EXPECT_EQ(StepCycles(), 4u);
    EXPECT_EQ(cpu.GetPC(), 0x0102);
    cpu.SignalInterrupt(1);
    EXPECT_EQ(StepCycles(), 22u);  // the interrupt's context switch
    EXPECT_FALSE(cpu.IsIdle());
    EXPECT_EQ(cpu.GetPC(), 0x0210);
    EXPECT_EQ(Reg(14), 0x0102);
    EXPECT_EQ(cpu.GetCounter(), 1u);
}

TEST_F(InterruptTest, IdleWaitsToTheRunsEndAndOnInTheNextRun)
{
    cpu.SetEnabledLevels(0x0003);
    Poke(0x0100, {0x0340});  // IDLE
    cpu.Run(1000);
    EXPECT_EQ(cpu.GetClocks(), 1000u);  // 12, then steps of four
    EXPECT_TRUE(cpu.IsIdle());
    EXPECT_EQ(cpu.GetCounter(), 1u);
    cpu.SignalInterrupt(1);
    cpu.Run(1001);  // the interrupt at 1000 (22 cycles), then one NOP of the handler
    EXPECT_FALSE(cpu.IsIdle());
    EXPECT_EQ(cpu.GetPC(), 0x0212);
    EXPECT_EQ(Reg(14), 0x0102);
    EXPECT_EQ(cpu.GetClocks(), 1032u);
}

TEST_F(InterruptTest, AnImageTakenWhileIdleWaitsAgainWhenLoaded)
{
    cpu.SetEnabledLevels(0x0003);
    Poke(0x0100, {0x0340});  // IDLE
    cpu.Step();
    ASSERT_TRUE(cpu.IsIdle());
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    cpu.SaveImage(file);
    std::rewind(file);
    auto other = std::make_unique<cTMS9900>();
    ASSERT_TRUE(other->LoadImage(file));
    std::fclose(file);
    EXPECT_EQ(other->GetPC(), 0x0100);
    EXPECT_FALSE(other->IsIdle());
}

// --- run control ------------------------------------------------------------

TEST_F(ProcessorTest, RunEndsAtTheFirstBoundaryAtOrAfterItsCycle)
{
    Start(0x0100, 0x8300, {0x10FF});  // JMP $: 10 cycles
    cpu.Run(95);
    EXPECT_EQ(cpu.GetClocks(), 100u);
    EXPECT_EQ(cpu.GetCounter(), 10u);
    cpu.Run(100);  // already there: nothing runs
    EXPECT_EQ(cpu.GetCounter(), 10u);
    cpu.Step();
    EXPECT_EQ(cpu.GetCounter(), 11u);
    cpu.Run(5000);
    EXPECT_EQ(cpu.GetClocks(), 5000u);
    EXPECT_EQ(cpu.GetCounter(), 500u);
}

TEST_F(ProcessorTest, TwoProcessorsKeepTheirOwnState)
{
    auto other = std::make_unique<cTMS9900>();
    other->SetMemoryType(false, 0x0000, 0x2000);
    other->ClearInterrupt(0);
    Start(0x0100, 0x8300, {0x0581, 0x10FE});  // INC R1, JMP back
    Poke(0x8302, 0);
    other->Memory[0x0200] = 0x05;  // INC R2, JMP back
    other->Memory[0x0201] = 0x82;
    other->Memory[0x0202] = 0x10;
    other->Memory[0x0203] = 0xFE;
    other->SetPC(0x0200);
    other->SetWP(0x8320);
    for (int i = 0; i < 4; ++i) {
        cpu.Run(cpu.GetClocks() + 100);
        other->Run(other->GetClocks() + 50);
    }
    EXPECT_EQ(Reg(1), 20);
    EXPECT_EQ(Reg(2), 0);
    EXPECT_EQ(other->Memory[0x8325], 10);
    EXPECT_EQ(other->Memory[0x8303], 0);
}

// --- CRU instructions ---------------------------------------------------------

class CRUTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        cpu.SetCRUBus(&bus);
    }
    RecordingCRUBus bus;
};

TEST_F(CRUTest, SingleBitsUseR12AndTheDisplacement)
{
    Start(0x0100, 0x8300, {0x1DFF, 0x1E05, 0x1F02, 0x1F03});  // SBO -1 / SBZ 5 / TB 2 / TB 3
    SetReg(12, 0x0100);
    bus.bits[0x82] = 1;
    EXPECT_EQ(StepCycles(), 12u);
    cpu.Step();
    ASSERT_EQ(bus.writes.size(), 2u);
    EXPECT_EQ(bus.writes[0].bit, 0x7F);
    EXPECT_EQ(bus.writes[0].value, 1);
    EXPECT_EQ(bus.writes[1].bit, 0x85);
    EXPECT_EQ(bus.writes[1].value, 0);
    cpu.Step();
    EXPECT_TRUE(cpu.GetST() & ST_EQ);  // EQ takes the bit's value
    cpu.Step();
    EXPECT_FALSE(cpu.GetST() & ST_EQ);
}

TEST_F(CRUTest, SlowWorkspaceCostsTheR12Read)
{
    Start(0x0100, 0xB000, {0x1D00});
    EXPECT_EQ(StepCycles(), 16u);
}

TEST_F(CRUTest, LdcrBytesAndWords)
{
    // LDCR R1,8 ; LDCR R2,0 (16 bits)
    Start(0x0100, 0x8300, {0x3201, 0x3002});
    SetReg(12, 0x2040);
    SetReg(1, 0x8100);
    SetReg(2, 0x1234);
    EXPECT_EQ(StepCycles(), 20u + 16);
    EXPECT_EQ(cpu.GetST() & (ST_LGT | ST_AGT | ST_EQ | ST_OP), ST_LGT);  // 0x81: negative, even parity
    EXPECT_EQ(StepCycles(), 20u + 32);
    EXPECT_EQ(cpu.GetST() & (ST_LGT | ST_AGT | ST_EQ), ST_LGT | ST_AGT);
    ASSERT_EQ(bus.writes.size(), 2u);
    EXPECT_EQ(bus.writes[0].bit, 0x1020 & 0x0FFF);
    EXPECT_EQ(bus.writes[0].count, 8);
    EXPECT_EQ(bus.writes[0].value, 0x81);
    EXPECT_EQ(bus.writes[1].count, 16);
    EXPECT_EQ(bus.writes[1].value, 0x1234);
}

TEST_F(CRUTest, StcrStoresByteOrWord)
{
    // STCR R1,8 ; STCR R2,0 (16 bits) ; STCR R3,3
    Start(0x0100, 0x8300, {0x3601, 0x3402, 0x34C3});
    SetReg(12, 0x0006);
    SetReg(1, 0x00FF);
    SetReg(3, 0xFFFF);
    for (int i = 0; i < 16; ++i)
        bus.bits[3 + i] = uint8_t((0xA00B >> i) & 1);
    EXPECT_EQ(StepCycles(), 42u + 16);
    EXPECT_EQ(Reg(1), 0x0BFF);  // only the register's high byte
    EXPECT_EQ(cpu.GetST() & (ST_LGT | ST_AGT | ST_EQ | ST_OP), ST_LGT | ST_AGT | ST_OP);
    EXPECT_EQ(StepCycles(), 42u + 32 + 16);
    EXPECT_EQ(Reg(2), 0xA00B);
    EXPECT_EQ(cpu.GetST() & (ST_LGT | ST_AGT | ST_EQ), ST_LGT);
    cpu.Step();
    EXPECT_EQ(Reg(3), 0x03FF);
    EXPECT_EQ(bus.reads.back().count, 3);
}

// --- state block ----------------------------------------------------------------

TEST_F(ProcessorTest, StateBlockRoundTrip)
{
    Start(0x0100, 0x8300, {0x0201, 0x0001, 0x1000});  // LI R1,1 ; JMP $+2
    cpu.Step();
    cpu.Step();
    cpu.SetST(0x81F3);
    cpu.SignalInterrupt(5);

    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    cpu.SaveImage(f);
    EXPECT_EQ(ftell(f), 12 + 4 * kOpcodeCount);

    rewind(f);
    uint8_t head[12];
    ASSERT_EQ(fread(head, 1, 12, f), 12u);
    const uint8_t expected[12] = {0x00, 0x83, 0x06, 0x01, 0xF3, 0x81, 0x20, 0x00, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(head, expected, 12), 0);

    cTMS9900 fresh;
    rewind(f);
    ASSERT_TRUE(cpu.LoadImage(f));
    EXPECT_EQ(cpu.GetWP(), 0x8300);
    EXPECT_EQ(cpu.GetPC(), 0x0106);
    EXPECT_EQ(cpu.GetST(), 0x81F3);
    EXPECT_EQ(cpu.GetInterruptPending(), 0x0020);
    EXPECT_EQ(cpu.GetCounter(), 2u);
    EXPECT_EQ(cpu.Decode(0x1000)->usageCount, 1);
    EXPECT_EQ(cpu.Decode(0x0201)->usageCount, 1);
    EXPECT_EQ(cpu.GetEnabledLevels(), 1);  // not part of the block

    fclose(f);

    // A short block changes nothing.
    FILE* shortBlock = tmpfile();
    ASSERT_NE(shortBlock, nullptr);
    fwrite(expected, 1, sizeof expected, shortBlock);
    rewind(shortBlock);
    cpu.SetPC(0x4444);
    EXPECT_FALSE(cpu.LoadImage(shortBlock));
    EXPECT_EQ(cpu.GetPC(), 0x4444);
    fclose(shortBlock);
}

// MOV in every operand mode and INC on a register and through one are each
// one instruction to count, in the state block too.
TEST_F(ProcessorTest, UsageCountsCoverEveryOperandMode)
{
    // MOV R1,R2 ; MOV *R1,R2 ; MOV *R1+,R2 ; MOV @>8310,*R1 ; INC R3 ; INC *R3
    Start(0x0100, 0x8300, {0xC081, 0xC091, 0xC0B1, 0xC460, 0x8310, 0x0583, 0x0593});
    SetReg(1, 0x8320);
    SetReg(3, 0x8330);
    for (int i = 0; i < 6; ++i)
        cpu.Step();
    EXPECT_EQ(cpu.Decode(0xC000)->usageCount, 4);
    EXPECT_EQ(cpu.Decode(0x0580)->usageCount, 2);

    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    cpu.SaveImage(f);
    cpu.SetPC(0x0100);
    cpu.Step();  // one MOV R1,R2 more, which the load takes back
    EXPECT_EQ(cpu.Decode(0xC000)->usageCount, 5);
    rewind(f);
    ASSERT_TRUE(cpu.LoadImage(f));
    fclose(f);
    EXPECT_EQ(cpu.Decode(0xC0B1)->usageCount, 4);
    cpu.SetPC(0x0100);
    cpu.Step();
    EXPECT_EQ(cpu.Decode(0xC000)->usageCount, 5);
    EXPECT_EQ(cpu.Decode(0x0593)->usageCount, 2);
}

}  // namespace
