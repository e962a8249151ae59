// The system interface seen from its CRU bits: timer, interrupt inputs,
// keyboard matrix, ALPHA LOCK, joysticks and the host-key bookkeeping.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "chips/tms9901.h"
#include "core/tms9900.h"

namespace {

constexpr int kTimerMaskBit = 3;

class TMS9901Test : public ::testing::Test {
protected:
    cTMS9900 cpu;  // a fresh processor for every test
    cTMS9901 pic{&cpu};

    int Read(int bit) { return pic.ReadCRU(bit); }
    void Write(int bit, int value) { pic.WriteCRU(bit, value); }

    bool Level1Pending() const { return cpu.GetInterruptPending() & 2; }

    void SelectColumn(int column)
    {
        for (int i = 0; i < 3; ++i)
            Write(18 + i, (column >> i) & 1);
    }

    // Clock mode, clock register loaded through bits 1-14; stays in clock mode.
    void LoadClockRegister(int value)
    {
        Write(0, 1);
        for (int bit = 1; bit <= 14; ++bit)
            Write(bit, (value >> (bit - 1)) & 1);
    }

    // Bits 1-14 in clock mode: the read register.
    int ReadRegister()
    {
        int value = 0;
        for (int bit = 1; bit <= 14; ++bit)
            value |= Read(bit) << (bit - 1);
        return value;
    }

    // Starts the timer with the given clock register at clock count base.
    void StartTimer(int clockRegister, uint32_t base)
    {
        LoadClockRegister(clockRegister);
        pic.UpdateTimer(base);
        Write(0, 0);
    }

    // The decrementer, latched by entering clock mode.
    int LatchDecrementer()
    {
        Write(0, 1);
        return ReadRegister();
    }
};

// ---------------------------------------------------------------------------
// Interval timer

TEST_F(TMS9901Test, TimerExpiresOnce6400ClocksAfterItsBase)
{
    const uint32_t base = 1000;
    StartTimer(100, base);
    Write(kTimerMaskBit, 1);

    for (uint32_t clock = base; clock < base + 6400; ++clock) {
        pic.UpdateTimer(clock);
        ASSERT_FALSE(Level1Pending()) << "at " << clock - base << " clocks past the base";
    }
    pic.UpdateTimer(base + 6400);
    EXPECT_TRUE(Level1Pending());

    // The processor takes the request; the timer keeps counting but does not
    // interrupt again.
    cpu.ClearInterrupt(1);
    for (uint32_t clock = base + 6400; clock < base + 200000; clock += 7)
        pic.UpdateTimer(clock);
    EXPECT_FALSE(Level1Pending());

    // Another switch to interrupt mode re-arms it.
    const uint32_t rearm = base + 200000;
    pic.UpdateTimer(rearm);
    Write(0, 1);
    Write(0, 0);
    pic.UpdateTimer(rearm + 6399);
    EXPECT_FALSE(Level1Pending());
    pic.UpdateTimer(rearm + 6400);
    EXPECT_TRUE(Level1Pending());
}

// The state block carries the timer, the lines and the pins: a fresh chip
// that loads it counts down and interrupts as the one that saved it, and
// holds processor level 1 as that one did.
TEST_F(TMS9901Test, ALoadedStateGoesOnAsTheSavedOne)
{
    StartTimer(300, 1000);
    Write(kTimerMaskBit, 1);
    Write(2, 1);
    pic.SignalInterrupt(2);
    SelectColumn(5);
    Write(21, 1);
    Write(30, 0);
    pic.UpdateTimer(1000 + 64 * 120 + 17);
    FILE* block = std::tmpfile();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(pic.SaveImage(block));
    EXPECT_EQ(std::ftell(block), long(cTMS9901::kImageSize));

    cTMS9901 loaded(&cpu);
    cpu.ClearInterrupt(1);
    std::rewind(block);
    ASSERT_TRUE(loaded.LoadImage(block));
    std::fclose(block);
    EXPECT_TRUE(Level1Pending());
    EXPECT_EQ(loaded.ReadCRU(2), 0);  // the video input, active (pins are active low)
    EXPECT_EQ(loaded.ReadCRU(30), pic.ReadCRU(30));
    pic.VKeyDown(1, TI_A);
    loaded.VKeyDown(1, TI_A);
    EXPECT_EQ(loaded.ReadCRU(8), 0);  // A, at column 5
    EXPECT_EQ(loaded.ReadCRU(7), 1);  // ALPHA LOCK selected off the row

    // Both pass zero at the same clock and interrupt at level 3 once.
    for (uint32_t clock = 1000 + 64 * 290; clock < 1000 + 64 * 310; clock += 64) {
        pic.UpdateTimer(clock);
        loaded.UpdateTimer(clock);
        ASSERT_EQ(loaded.ReadCRU(3), pic.ReadCRU(3)) << clock;
    }
    EXPECT_EQ(loaded.ReadCRU(3), 1);
    pic.WriteCRU(0, 1);
    loaded.WriteCRU(0, 1);
    for (int bit = 1; bit <= 15; ++bit)
        EXPECT_EQ(loaded.ReadCRU(bit), pic.ReadCRU(bit)) << bit;
}

// What the chip never holds is refused before anything is loaded.
TEST_F(TMS9901Test, AStateBlockOfTheWrongSizeOrValuesIsRefused)
{
    FILE* block = std::tmpfile();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(pic.SaveImage(block));
    std::vector<uint8_t> bytes(cTMS9901::kImageSize);
    std::rewind(block);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), block), bytes.size());
    std::fclose(block);
    EXPECT_TRUE(pic.CanLoadImage(bytes.data(), bytes.size()));
    EXPECT_TRUE(pic.CanLoadImage(nullptr, 0));  // an image without the block
    EXPECT_FALSE(pic.CanLoadImage(bytes.data(), bytes.size() - 1));
    const struct {
        int at;
        uint8_t value;
    } damages[] = {{0, 2}, {5, 0x40}, {8 + 2 * 3, 0x01}, {8 + 2 * 3 + 1, 0xFF}, {8 + 2 * 20, 0xFF}, {85, 8}};
    for (const auto& damage : damages) {
        std::vector<uint8_t> damaged = bytes;
        damaged[size_t(damage.at)] = damage.value;
        EXPECT_FALSE(pic.CanLoadImage(damaged.data(), damaged.size())) << damage.at;
    }
}

// The count is worked out when it is latched or when it expires, so the
// processor has nothing to do for the timer until the expiry; each expiry
// reloads the decrementer, and the next is one period on.
TEST_F(TMS9901Test, TheProcessorIsCalledOnlyForTheExpiry)
{
    const uint32_t base = 1000;
    StartTimer(100, base);
    EXPECT_EQ(pic.NextTimerCheck(), base + 6400);
    pic.UpdateTimer(base + 3200);
    EXPECT_EQ(pic.NextTimerCheck(), base + 6400);
    Write(0, 0);  // interrupt mode again: nothing restarts
    EXPECT_EQ(pic.NextTimerCheck(), base + 6400);
    EXPECT_EQ(LatchDecrementer(), 100 - 51) << "ticks 1 to 51 have passed";
    Write(0, 0);  // back from clock mode: restarted at base + 3200
    EXPECT_EQ(pic.NextTimerCheck(), base + 3200 + 6400);
    pic.UpdateTimer(base + 3200 + 6400);
    EXPECT_EQ(pic.NextTimerCheck(), base + 3200 + 2 * 6400) << "expired and reloaded";
    pic.UpdateTimer(base + 3200 + 5 * 6400 + 100);
    EXPECT_EQ(pic.NextTimerCheck(), base + 3200 + 6 * 6400) << "three periods passed at once";
}

// The timer runs freely: with its interrupt acknowledged after each expiry
// (a write to its mask bit), it interrupts again every period, as long as
// nothing restarts it.
TEST_F(TMS9901Test, TheTimerInterruptsEveryPeriod)
{
    StartTimer(100, 0);
    Write(kTimerMaskBit, 1);
    int expiries = 0;
    for (uint32_t clock = 0; clock <= 10 * 6400; clock += 16) {
        pic.UpdateTimer(clock);
        if (Level1Pending()) {
            ++expiries;
            EXPECT_EQ(clock % 6400, 0u) << "expiry " << expiries;
            Write(kTimerMaskBit, 1);  // acknowledge
            EXPECT_FALSE(Level1Pending());
        }
    }
    EXPECT_EQ(expiries, 10);
}

TEST_F(TMS9901Test, ExpiryMarksLevel3ActiveUntilTheTimerRestarts)
{
    StartTimer(100, 0);
    pic.UpdateTimer(6400);
    EXPECT_FALSE(Level1Pending()) << "level 3 is masked";
    Write(0, 1);
    EXPECT_EQ(Read(15), 1) << "bit 15 in clock mode: an input is active";
    Write(0, 0);
    Write(0, 1);
    EXPECT_EQ(Read(15), 0);
}

TEST_F(TMS9901Test, ClockModeLatchesTheDecrementer)
{
    StartTimer(100, 0);
    pic.UpdateTimer(64 * 10);  // 11 ticks: 100 - 11
    Write(0, 1);
    EXPECT_EQ(ReadRegister(), 89);

    // The timer stands still in clock mode.
    pic.UpdateTimer(64 * 1000);
    EXPECT_EQ(ReadRegister(), 89);
    EXPECT_EQ(Read(0), 1);
    EXPECT_EQ(Read(15), 0);
    EXPECT_EQ(Read(20), 1);
}

TEST_F(TMS9901Test, ClockModeBit15ShowsAnyActiveInput)
{
    Write(0, 1);
    EXPECT_EQ(Read(15), 0);
    pic.SignalInterrupt(2);  // masked, still an active input
    EXPECT_EQ(Read(15), 1);
    pic.ClearInterrupt(2);
    EXPECT_EQ(Read(15), 0);
}

TEST_F(TMS9901Test, ClockBitsAreNotMasksInClockMode)
{
    LoadClockRegister(0x0004);  // bit 3 set: clock register, not the level-3 mask
    Write(21, 1);               // ignored in clock mode
    Write(0, 0);
    pic.SignalInterrupt(3);
    EXPECT_FALSE(Level1Pending());
    pic.VKeyDown(0, TI_ALPHA);
    EXPECT_EQ(Read(7), 0) << "alpha lock select is still 0";
}

TEST_F(TMS9901Test, StoppedTimerStaysStopped)
{
    StartTimer(0, 0);
    Write(kTimerMaskBit, 1);
    for (uint32_t clock = 0; clock < 0xF0000000u; clock += 0x100000)
        pic.UpdateTimer(clock);
    EXPECT_FALSE(Level1Pending());
    EXPECT_EQ(LatchDecrementer(), 0);
}

// The count after t ticks of a timer started with clock register c: from
// c - 1 down to zero, reloaded at each expiry (a period of c ticks).
int ExpectedCount(int c, int64_t t)
{
    if (c <= 0)
        return 0;
    return int(c - 1 - (t - 1) % c);
}

struct sTimerCase {
    int      clockRegister;
    uint32_t clocks;  // past the base
};

class TMS9901TimerCount : public TMS9901Test, public ::testing::WithParamInterface<sTimerCase> {};

// Updates before every instruction and one late update agree; a count that
// passes zero several times between updates stays within its period.
TEST_P(TMS9901TimerCount, CountDoesNotDependOnUpdateSpacing)
{
    const sTimerCase& c = GetParam();
    const uint32_t base = 0x12345;
    int64_t ticks = (c.clocks >> 6) + 1;

    StartTimer(c.clockRegister, base);
    for (uint32_t clock = 0; clock < c.clocks; clock += 10)
        pic.UpdateTimer(base + clock);
    pic.UpdateTimer(base + c.clocks);
    EXPECT_EQ(LatchDecrementer(), ExpectedCount(c.clockRegister, ticks)) << "fine updates";

    StartTimer(c.clockRegister, base);
    pic.UpdateTimer(base + c.clocks);
    EXPECT_EQ(LatchDecrementer(), ExpectedCount(c.clockRegister, ticks)) << "one update";
}

INSTANTIATE_TEST_SUITE_P(Cases, TMS9901TimerCount, ::testing::Values(
    sTimerCase{100, 0}, sTimerCase{100, 6399}, sTimerCase{100, 6400}, sTimerCase{100, 20000},
    sTimerCase{0x3FFF, 64 * 0x3FFF}, sTimerCase{0x3FFF, 3000000},
    sTimerCase{1, 500}, sTimerCase{2, 500}, sTimerCase{3, 5000}, sTimerCase{7, 100000}),
    [](const ::testing::TestParamInfo<sTimerCase>& info) {
        return "Register" + std::to_string(info.param.clockRegister) + "After" + std::to_string(info.param.clocks);
    });

// 2^32 clocks after its base the timer keeps its count; the count passes
// zero several times on the way past the wrap.
TEST_F(TMS9901Test, TimerCountSurvivesTheClockDifferenceWrapping)
{
    const int c = 100;
    StartTimer(c, 0);
    uint32_t clock = 0;
    for (; clock < 0xFF000000u; clock += 0x01000000)
        pic.UpdateTimer(clock);
    for (uint64_t total = clock; total <= 0x100010000ull; total += 64)
        pic.UpdateTimer(uint32_t(total));
    const uint64_t total = 0x100010000ull;
    EXPECT_EQ(LatchDecrementer(), ExpectedCount(c, int64_t(total >> 6) + 1));
}

// ---------------------------------------------------------------------------
// Interrupt inputs and masks

TEST_F(TMS9901Test, MaskedInputReadsActiveWithoutInterrupting)
{
    EXPECT_EQ(Read(2), 1);
    pic.SignalInterrupt(2);
    EXPECT_EQ(Read(2), 0) << "inputs are active low";
    EXPECT_FALSE(Level1Pending());
    pic.ClearInterrupt(2);
    EXPECT_EQ(Read(2), 1);
}

TEST_F(TMS9901Test, EnabledInputsDriveProcessorLevel1)
{
    Write(1, 1);
    Write(2, 1);
    pic.SignalInterrupt(2);
    EXPECT_TRUE(Level1Pending());
    EXPECT_EQ(Read(2), 0);
    pic.SignalInterrupt(1);
    EXPECT_EQ(Read(1), 0);

    pic.ClearInterrupt(2);
    EXPECT_TRUE(Level1Pending()) << "level 1 still has an active input";
    EXPECT_EQ(Read(2), 1);
    pic.ClearInterrupt(1);
    EXPECT_FALSE(Level1Pending());
    EXPECT_EQ(Read(1), 1);
}

// The processor consumes its request when it takes it; the chip's output is
// a level, so the request is back while an enabled input stays active: after
// the take, and after one of two active inputs is cleared or masked.
TEST_F(TMS9901Test, TheRequestStandsWhileAnEnabledInputIsActive)
{
    auto take = [this] {
        cpu.ClearInterrupt(1);
        pic.InterruptTaken();
    };
    Write(2, 1);
    Write(3, 1);
    pic.SignalInterrupt(2);
    pic.SignalInterrupt(3);
    take();
    EXPECT_TRUE(Level1Pending()) << "neither input has been cleared";
    pic.ClearInterrupt(2);
    EXPECT_TRUE(Level1Pending()) << "the timer's input is still active";
    take();
    pic.ClearInterrupt(3);
    EXPECT_FALSE(Level1Pending());
    take();
    EXPECT_FALSE(Level1Pending()) << "nothing active: nothing comes back";

    pic.SignalInterrupt(2);
    pic.SignalInterrupt(3);
    cpu.ClearInterrupt(1);  // consumed, and nothing has changed since
    Write(3, 0);
    EXPECT_TRUE(Level1Pending()) << "input 2 is still enabled and active";
    pic.ClearInterrupt(2);
    EXPECT_FALSE(Level1Pending());

    // A write to the timer's mask bit, either value, acknowledges the timer.
    for (int value : {1, 0}) {
        Write(3, 1);
        pic.SignalInterrupt(3);
        EXPECT_TRUE(Level1Pending());
        Write(3, value);
        EXPECT_FALSE(Level1Pending()) << value;
        Write(0, 1);
        EXPECT_EQ(Read(15), 0) << "no input is active";
        Write(0, 0);
    }
}

TEST_F(TMS9901Test, SignallingTwiceAndClearingInactiveAreHarmless)
{
    Write(2, 1);
    pic.SignalInterrupt(2);
    pic.SignalInterrupt(2);
    pic.ClearInterrupt(2);
    EXPECT_FALSE(Level1Pending());
    pic.ClearInterrupt(2);
    pic.ClearInterrupt(1);
    EXPECT_FALSE(Level1Pending());
    pic.SignalInterrupt(2);
    EXPECT_TRUE(Level1Pending());
}

TEST_F(TMS9901Test, AMaskChangedWhileTheInputIsActiveTakesEffectAtOnce)
{
    // Enabled later: the active input interrupts at once (a program that
    // enables the video interrupt mid-frame still gets its frames).
    pic.SignalInterrupt(2);
    EXPECT_FALSE(Level1Pending());
    Write(2, 1);
    EXPECT_TRUE(Level1Pending());
    pic.ClearInterrupt(2);
    EXPECT_FALSE(Level1Pending());

    // Disabled while active: the request is withdrawn, and stays balanced.
    pic.SignalInterrupt(2);
    pic.SignalInterrupt(1);
    Write(1, 1);
    Write(2, 0);
    EXPECT_TRUE(Level1Pending()) << "input 1 is still enabled and active";
    Write(1, 0);
    EXPECT_FALSE(Level1Pending());
    pic.ClearInterrupt(2);
    pic.ClearInterrupt(1);
    Write(1, 1);
    Write(2, 1);
    EXPECT_FALSE(Level1Pending());
    pic.SignalInterrupt(2);
    EXPECT_TRUE(Level1Pending());
    pic.ClearInterrupt(2);
    EXPECT_FALSE(Level1Pending());
}

// ---------------------------------------------------------------------------
// Keyboard, ALPHA LOCK, joysticks

struct sKeyCase {
    int key;
    int column;
    int bit;
};

class TMS9901Matrix : public TMS9901Test, public ::testing::WithParamInterface<sKeyCase> {};

// A held key reads 0 at its own row and column and nowhere else.
TEST_P(TMS9901Matrix, HeldKeyReadsZeroOnlyAtItsCell)
{
    const sKeyCase& c = GetParam();
    Write(21, 1);  // bit 7 reads the matrix
    pic.VKeyDown(5, c.key);
    for (int column = 0; column < 8; ++column) {
        SelectColumn(column);
        for (int bit = 3; bit <= 10; ++bit) {
            int expected = column == c.column && bit == c.bit ? 0 : 1;
            EXPECT_EQ(Read(bit), expected) << "column " << column << " bit " << bit;
        }
    }
    pic.VKeyUp(5);
    SelectColumn(c.column);
    EXPECT_EQ(Read(c.bit), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, TMS9901Matrix, ::testing::Values(
    sKeyCase{TI_EQUALS, 0, 3}, sKeyCase{TI_SPACE, 0, 4}, sKeyCase{TI_ENTER, 0, 5},
    sKeyCase{TI_FCTN, 0, 7}, sKeyCase{TI_SHIFT, 0, 8}, sKeyCase{TI_CTRL, 0, 9},
    sKeyCase{TI_PERIOD, 1, 3}, sKeyCase{TI_9, 1, 6}, sKeyCase{TI_X, 1, 10},
    sKeyCase{TI_COMMA, 2, 3}, sKeyCase{TI_3, 2, 7}, sKeyCase{TI_E, 2, 9},
    sKeyCase{TI_J, 3, 4}, sKeyCase{TI_F, 3, 8}, sKeyCase{TI_V, 3, 10},
    sKeyCase{TI_Y, 4, 5}, sKeyCase{TI_6, 4, 6}, sKeyCase{TI_B, 4, 10},
    sKeyCase{TI_SLASH, 5, 3}, sKeyCase{TI_SEMICOLON, 5, 4}, sKeyCase{TI_P, 5, 5},
    sKeyCase{TI_0, 5, 6}, sKeyCase{TI_1, 5, 7}, sKeyCase{TI_A, 5, 8},
    sKeyCase{TI_Q, 5, 9}, sKeyCase{TI_Z, 5, 10}),
    [](const ::testing::TestParamInfo<sKeyCase>& info) {
        return "Column" + std::to_string(info.param.column) + "Bit" + std::to_string(info.param.bit);
    });

// A transfer of several bits reads what the bits read one by one, in every
// column, with ALPHA LOCK selected or not, keys, a joystick and both
// interrupt inputs in play, in interrupt mode and in clock mode.
TEST_F(TMS9901Test, MultiBitReadsMatchSingleBits)
{
    pic.VKeysDown(0, TI_SHIFT, TI_S);
    pic.VKeysDown(1, TI_ALPHA, TI_9);
    pic.VKeyDown(2, TI_ENTER);
    pic.SetJoystickButton(1, true);
    pic.SetJoystickX(2, 1);
    pic.SetJoystickY(2, -1);
    pic.SignalInterrupt(2);
    for (int clockMode = 0; clockMode <= 1; ++clockMode) {
        for (int alpha = 0; alpha <= 1; ++alpha) {
            for (int column = 0; column < 8; ++column) {
                Write(0, 0);
                Write(21, alpha);
                SelectColumn(column);
                if (clockMode)
                    LoadClockRegister(0x1234);
                for (int bit = 0; bit < 40; ++bit) {
                    for (int count = 1; count <= 16; ++count) {
                        int expected = 0;
                        for (int i = 0; i < count; ++i)
                            expected |= Read(bit + i) << i;
                        ASSERT_EQ(pic.ReadCRUBits(bit, count), expected)
                            << "clock mode " << clockMode << " alpha " << alpha << " column " << column << " bits "
                            << bit << "+" << count;
                    }
                }
            }
        }
    }
}

// The chip's state block, as bytes.
std::vector<uint8_t> StateBlock(cTMS9901& chip)
{
    std::vector<uint8_t> bytes(cTMS9901::kImageSize);
    FILE* file = std::tmpfile();
    if (!file)
        return {};
    bool saved = chip.SaveImage(file);
    std::rewind(file);
    bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return saved && read ? bytes : std::vector<uint8_t>{};
}

// The processor's level 1 as a chip drives it.
struct sLevel1 : iInterruptLine {
    bool raised = false;
    void RaiseInterrupt(int) override { raised = true; }
    void LowerInterrupt(int) override { raised = false; }
};

// A transfer of several bits leaves the chip as the same bits written one by
// one from the lowest: the mode switched part way, clock register bits,
// interrupt masks (the timer's acknowledging it), the column and ALPHA LOCK
// select among the other pins, bits past 31, and value bits beyond the
// count. A block saved after each one loads into a fresh chip that saves it
// again unchanged.
TEST_F(TMS9901Test, AMultiBitWriteLeavesWhatSingleBitsLeave)
{
    const struct {
        int bit, count, value;
    } transfers[] = {
        {18, 4, 0x0D},  {18, 4, 0xF3},   {16, 16, 0xA5C3}, {20, 3, 0x5},  {28, 8, 0xFF},   {24, 8, 0x00},
        {0, 1, 1},      {1, 14, 0x1234}, {0, 16, 0x0FFE},  {14, 4, 0xF},  {0, 4, 0x6},     {1, 8, 0xFF},
        {3, 1, 0},      {2, 2, 0x3},     {9, 16, 0x8001},  {31, 2, 0x1},  {40, 16, 0xFFFF}, {16, 1, 1},
    };
    sLevel1 wholeLevel1, bitwiseLevel1;
    cTMS9901 whole(&wholeLevel1), bitwise(&bitwiseLevel1);
    for (cTMS9901* chip : {&whole, &bitwise}) {
        chip->VKeysDown(0, TI_SHIFT, TI_S);
        chip->SetJoystickY(1, 1);
    }
    uint32_t clock = 100;
    for (const auto& t : transfers) {
        SCOPED_TRACE(testing::Message() << "bits " << t.bit << "+" << t.count << " = " << t.value);
        for (cTMS9901* chip : {&whole, &bitwise}) {
            chip->UpdateTimer(clock);
            chip->SignalInterrupt(2);
            chip->SignalInterrupt(3);
        }
        whole.WriteCRUBits(t.bit, t.count, t.value);
        for (int i = 0; i < t.count; ++i)
            bitwise.WriteCRU(t.bit + i, (t.value >> i) & 1);
        EXPECT_EQ(wholeLevel1.raised, bitwiseLevel1.raised);
        for (int bit = 0; bit < 40; ++bit)
            ASSERT_EQ(whole.ReadCRU(bit), bitwise.ReadCRU(bit)) << "bit " << bit;
        std::vector<uint8_t> block = StateBlock(whole);
        ASSERT_EQ(block, StateBlock(bitwise));

        cTMS9901 loaded(nullptr);
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(block.data(), 1, block.size(), file);
        std::rewind(file);
        ASSERT_TRUE(loaded.LoadImage(file));
        std::fclose(file);
        EXPECT_EQ(StateBlock(loaded), block);
        clock += 1000;
    }
}

// The block holds each output pin's line as written, 0xFF for one never
// written.
TEST_F(TMS9901Test, TheBlockHoldsThePinsAsWritten)
{
    auto pinByte = [](const std::vector<uint8_t>& block, int bit) { return int(block.at(size_t(8 + 2 * bit + 1))); };
    std::vector<uint8_t> fresh = StateBlock(pic);
    for (int bit = 16; bit < 32; ++bit)
        EXPECT_EQ(pinByte(fresh, bit), 0xFF) << bit;
    pic.WriteCRUBits(18, 4, 0x5);
    Write(30, 0);
    std::vector<uint8_t> block = StateBlock(pic);
    const int expected[16] = {0xFF, 0xFF, 1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF};
    for (int bit = 16; bit < 32; ++bit)
        EXPECT_EQ(pinByte(block, bit), expected[bit - 16]) << bit;
    EXPECT_EQ(block[84], 0) << "ALPHA LOCK select";
    EXPECT_EQ(block[85], 5) << "keyboard column";
}

// The rows a column reads follow the keys and joysticks at once, read after
// read with the same column selected.
TEST_F(TMS9901Test, RowsFollowKeysAndJoysticksBetweenReads)
{
    pic.WriteCRUBits(18, 4, 0x8);  // column 0, ALPHA LOCK not selected
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFF);
    pic.VKeyDown(0, TI_SHIFT);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xDF);
    pic.VKeyDown(1, TI_ENTER);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xDB);
    pic.VKeyUp(0);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFB);
    pic.VKeyDown(2, TI_ALPHA);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFB) << "ALPHA LOCK is not selected";
    pic.WriteCRUBits(18, 4, 0x0);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xEB);

    pic.WriteCRUBits(18, 4, 0xF);  // column 7: joystick 2
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFF);
    pic.SetJoystickButton(2, true);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFE);
    pic.SetJoystickX(2, 1);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFA);
    pic.ResetInputs();
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFF);
    pic.WriteCRUBits(18, 4, 0x0);
    EXPECT_EQ(pic.ReadCRUBits(3, 8), 0xFF) << "ALPHA LOCK released too";
}

TEST_F(TMS9901Test, ColumnZeroWithShiftHeld)
{
    pic.VKeyDown(0, TI_SHIFT);
    SelectColumn(0);
    EXPECT_EQ(Read(8), 0);
    EXPECT_EQ(Read(9), 1);
}

TEST_F(TMS9901Test, AlphaLockReadsOnBit7WhileSelected)
{
    Write(21, 0);
    for (int column = 0; column < 8; ++column) {
        SelectColumn(column);
        EXPECT_EQ(Read(7), 1) << "released, column " << column;
    }
    pic.VKeyDown(3, TI_ALPHA);
    for (int column = 0; column < 8; ++column) {
        SelectColumn(column);
        EXPECT_EQ(Read(7), 0) << "held, column " << column;
        EXPECT_EQ(Read(31), 0) << "folded, column " << column;
    }

    // Deselected, bit 7 is the matrix again and ALPHA LOCK is not in it.
    Write(21, 1);
    for (int column = 0; column < 8; ++column) {
        SelectColumn(column);
        for (int bit = 3; bit <= 10; ++bit)
            EXPECT_EQ(Read(bit), 1) << "column " << column << " bit " << bit;
    }
    pic.VKeyDown(4, TI_FCTN);
    SelectColumn(0);
    EXPECT_EQ(Read(7), 0);
}

struct sJoystickCase {
    const char* name;
    bool fire;
    int  x, y;
    int  bit;  // the one bit that reads 0
};

class TMS9901Joystick : public TMS9901Test, public ::testing::WithParamInterface<sJoystickCase> {};

TEST_P(TMS9901Joystick, EachJoystickHasItsOwnColumn)
{
    const sJoystickCase& c = GetParam();
    Write(21, 1);
    for (int joystick = 1; joystick <= 2; ++joystick) {
        pic.ResetInputs();
        pic.SetJoystickButton(joystick, c.fire);
        pic.SetJoystickX(joystick, c.x);
        pic.SetJoystickY(joystick, c.y);
        for (int column = 6; column <= 7; ++column) {
            SelectColumn(column);
            for (int bit = 3; bit <= 10; ++bit) {
                int expected = column == 5 + joystick && bit == c.bit ? 0 : 1;
                EXPECT_EQ(Read(bit), expected)
                    << "joystick " << joystick << " column " << column << " bit " << bit;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, TMS9901Joystick, ::testing::Values(
    sJoystickCase{"fire", true, 0, 0, 3}, sJoystickCase{"left", false, -1, 0, 4},
    sJoystickCase{"right", false, 1, 0, 5}, sJoystickCase{"down", false, 0, -1, 6},
    sJoystickCase{"up", false, 0, 1, 7}),
    [](const ::testing::TestParamInfo<sJoystickCase>& info) { return info.param.name; });

TEST_F(TMS9901Test, JoystickDiagonalAndKeysDoNotMix)
{
    Write(21, 1);
    pic.SetJoystickX(1, -1);
    pic.SetJoystickY(1, 1);
    pic.VKeyDown(0, TI_2);  // column 1, bit 7
    SelectColumn(6);
    EXPECT_EQ(Read(4), 0);
    EXPECT_EQ(Read(7), 0);
    EXPECT_EQ(Read(5), 1);
    SelectColumn(1);
    EXPECT_EQ(Read(4), 1);
    EXPECT_EQ(Read(7), 0);

    pic.ResetInputs();
    SelectColumn(6);
    EXPECT_EQ(Read(4), 1);
    EXPECT_EQ(Read(7), 1);
    SelectColumn(1);
    EXPECT_EQ(Read(7), 1);
}

TEST_F(TMS9901Test, UpperPinsFoldOntoTheInterruptInputs)
{
    Write(21, 1);
    pic.VKeyDown(0, TI_FCTN);   // column 0, bit 7
    pic.VKeyDown(1, TI_CTRL);   // column 0, bit 9
    SelectColumn(0);
    EXPECT_EQ(Read(31), Read(7));
    EXPECT_EQ(Read(31), 0);
    EXPECT_EQ(Read(29), 0);
    EXPECT_EQ(Read(30), 1);
    EXPECT_EQ(Read(28), 1);
    pic.SignalInterrupt(12);
    for (int bit = 23; bit <= 27; ++bit)
        EXPECT_EQ(Read(bit), 1) << bit;
    for (int bit = 11; bit <= 22; ++bit)
        EXPECT_EQ(Read(bit), 1) << bit;
    EXPECT_EQ(Read(0), 0);
}

TEST_F(TMS9901Test, BitsBeyond31AreNotConnected)
{
    Write(21, 1);
    pic.VKeyDown(0, TI_SHIFT);
    for (int bit = 32; bit < 128; ++bit)
        Write(bit, 1);
    EXPECT_EQ(Read(0), 0) << "still in interrupt mode";
    EXPECT_EQ(Read(8), 0) << "still column 0";
    pic.SignalInterrupt(2);
    EXPECT_FALSE(Level1Pending()) << "no mask was set";
    for (int bit = 32; bit < 128; ++bit)
        EXPECT_EQ(Read(bit), 1) << bit;
}

// ---------------------------------------------------------------------------
// Host keys

TEST_F(TMS9901Test, KeyHeldByTwoHostKeysStaysDownUntilBothRelease)
{
    SelectColumn(5);
    pic.VKeyDown(10, TI_A);
    pic.VKeyDown(20, TI_A);
    pic.VKeyUp(10);
    EXPECT_EQ(Read(8), 0);
    pic.VKeyUp(20);
    EXPECT_EQ(Read(8), 1);
    pic.VKeyUp(20);  // nothing left to release
    pic.VKeyDown(10, TI_A);
    EXPECT_EQ(Read(8), 0);
}

TEST_F(TMS9901Test, OneHostKeyHoldsShiftAndALetter)
{
    pic.VKeysDown(7, TI_A, TI_SHIFT);
    SelectColumn(5);
    EXPECT_EQ(Read(8), 0);
    SelectColumn(0);
    EXPECT_EQ(Read(8), 0);
    pic.VKeyUp(7);
    EXPECT_EQ(Read(8), 1);
    SelectColumn(5);
    EXPECT_EQ(Read(8), 1);
}

TEST_F(TMS9901Test, HostKeyHoldsAtMostTwoKeys)
{
    Write(21, 1);
    pic.VKeyDown(1, TI_Q);
    pic.VKeyDown(1, TI_Q);       // already held by this host key
    pic.VKeysDown(1, TI_W, TI_E);
    SelectColumn(5);
    EXPECT_EQ(Read(9), 0) << "Q";
    SelectColumn(1);
    EXPECT_EQ(Read(9), 0) << "W";
    SelectColumn(2);
    EXPECT_EQ(Read(9), 1) << "E found both slots taken";

    pic.VKeyDown(2, TI_Q);
    pic.VKeyUp(1);
    SelectColumn(1);
    EXPECT_EQ(Read(9), 1) << "W released once";
    SelectColumn(5);
    EXPECT_EQ(Read(9), 0) << "Q still held by host key 2";
}

TEST_F(TMS9901Test, KeyNoneIsNeverHeld)
{
    pic.VKeysDown(3, TI_NONE, TI_SHIFT);
    pic.VKeyDown(3, TI_NONE);
    pic.VKeyDown(3, TI_A);  // slot 1 is still free
    SelectColumn(0);
    EXPECT_EQ(Read(6), 1);
    EXPECT_EQ(Read(8), 0);
    SelectColumn(5);
    EXPECT_EQ(Read(8), 0);
}

}  // namespace
