// The host console: pacing against the host clock, frames and the front
// end's loop, the key and joystick feed, the cartridge loader and the Gram
// Kracker.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chips/tms9901.h"
#include "core/cartridge.h"
#include "core/console_fixture.h"
#include "handheld/host_clock.h"
#include "host/program_start.h"
#include "host/sdl_ti994a.h"
#include "support/scratch_dir.h"

namespace {

class HostConsoleTest : public ::testing::Test {
protected:
    HostConsoleTest()
    {
        home = std::make_unique<cScopedEnv>("HOME", (scratch / "home").c_str());
        use_virtual_clock(0);
        cSdlTI994A::InputPoll = nullptr;
    }
    ~HostConsoleTest() override
    {
        console.reset();
        cSdlTI994A::InputPoll = nullptr;
        use_sdl_clock();
    }
    void Start() { console = std::make_unique<cSdlTI994A>(MakeConsoleImage(), nullptr, nullptr, nullptr); }

    cTMS9900& cpu() const { return *console->GetCPU(); }
    uint16_t Word(uint16_t address) const
    {
        return uint16_t(cpu().Peek(address) << 8 | cpu().Peek(uint16_t(address + 1)));
    }

    // One pacing after the processor ran `cycles` and the host was busy for
    // `busy` ms; returns how long it waited.
    uint32_t Pace(uint32_t cycles, uint32_t busy)
    {
        advance_virtual_clock(busy);
        cpu().AddClocks(int32_t(cycles));
        uint32_t before = host_ticks();
        console->Pace();
        return host_ticks() - before;
    }

    // Joystick 1's lines as the keyboard scan reads them (0 = active).
    int JoystickLine(int bit)
    {
        cTMS9901* pic = console->GetPIC();
        pic->WriteCRU(18, 0);
        pic->WriteCRU(19, 1);
        pic->WriteCRU(20, 1);
        return pic->ReadCRU(bit);
    }

    cScratchDir scratch;
    std::unique_ptr<cScopedEnv> home;
    std::unique_ptr<cSdlTI994A> console;
};

// The front end's loop for n frames, without pacing.
int gFramesLeft;
bool CountDown() { return --gFramesLeft > 0; }
void RunFor(cSdlTI994A& console, int n)
{
    gFramesLeft = n;
    RunFrames(console, false, CountDown);
}

// Emulated time 4 ms ahead for each 1 ms the host was busy: every pacing
// waits out the 3 ms it is ahead.
TEST_F(HostConsoleTest, FourTimesRealSpeedWaitsAtEveryPacing)
{
    Start();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Pace(12000, 1), 3u) << "pacing " << i;
}

TEST_F(HostConsoleTest, RealSpeedDoesNotWait)
{
    Start();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Pace(3000, 1), 0u) << "pacing " << i;
}

TEST_F(HostConsoleTest, AfterAStallNoWaitUntilCaughtUp)
{
    Start();
    for (int i = 0; i < 100; ++i)
        Pace(3000, 1);
    advance_virtual_clock(10000);  // the menu was open for ten seconds
    // 30,000,000 cycles are owed; running 9,000 cycles ahead per pacing pays
    // them back, in whole milliseconds of emulated time, at pacing 3,334.
    int k = 1;
    while (k < 10000 && Pace(12000, 1) == 0)
        ++k;
    EXPECT_EQ(k, 3334);
}

// The cycles from the start to frame boundary j: j exact frames of
// 50,064.46 cycles, to the nearest cycle.
uint32_t FrameBoundary(int j)
{
    return uint32_t((uint64_t(j) * cTI994A::kFrameCyclesNumerator + cTI994A::kFrameCyclesDenominator / 2) /
                    cTI994A::kFrameCyclesDenominator);
}

// Frame k comes at the first instruction boundary at or after the first
// deadline plus k - 1 exact frames, so the frames never drift; the input
// poll comes before each, and pacing raises none.
TEST_F(HostConsoleTest, FramesComeOnTheirDeadlines)
{
    Start();
    const uint32_t first = console->FrameDeadline();
    EXPECT_EQ(first, cpu().GetClocks() + 50064u);
    for (int call = 1; call <= 33; ++call)
        Pace(5000, 0);
    EXPECT_EQ(console->FrameDeadline(), first) << "pacing raises no frame";
    cpu().ResetClocks();

    static int polls;
    static std::vector<uint32_t> frameClocks, pollsBefore;
    static cSdlTI994A* running;
    polls = 0;
    frameClocks.clear();
    pollsBefore.clear();
    running = console.get();
    cSdlTI994A::InputPoll = [] { ++polls; };
    RunFrames(*console, false, [] {
        frameClocks.push_back(running->GetCPU()->GetClocks());
        pollsBefore.push_back(uint32_t(polls));
        return frameClocks.size() < 30;
    });
    ASSERT_EQ(frameClocks.size(), 30u);
    for (size_t k = 0; k < frameClocks.size(); ++k) {
        uint32_t due = first + FrameBoundary(int(k) + 1) - FrameBoundary(1);
        EXPECT_GE(frameClocks[k], due) << "frame " << k + 1;
        EXPECT_LT(frameClocks[k], due + 100) << "frame " << k + 1 << " is later than one instruction";
        EXPECT_EQ(pollsBefore[k], k + 1) << "one poll before frame " << k + 1;
    }
    EXPECT_EQ(console->FrameDeadline(), first + FrameBoundary(31) - FrameBoundary(1));
}

TEST_F(HostConsoleTest, KeyEventsPressAndRelease)
{
    Start();
    cTMS9901* pic = console->GetPIC();
    auto held = [pic](int bit) {  // column 0: SHIFT on bit 8, ENTER on bit 5
        pic->WriteCRU(18, 0);
        pic->WriteCRU(19, 0);
        pic->WriteCRU(20, 0);
        return pic->ReadCRU(bit) == 0;
    };
    Console().KeyEvent(3, TI_ENTER, TI_SHIFT, true);
    EXPECT_TRUE(held(5));
    EXPECT_TRUE(held(8));
    Console().KeyEvent(3, TI_Q, 0, false);  // the release ignores the keys it names
    EXPECT_FALSE(held(5));
    EXPECT_FALSE(held(8));
    Console().KeyEvent(4, TI_ENTER, 0, true);
    Console().ReleaseAllKeys();
    EXPECT_FALSE(held(5));
}

TEST_F(HostConsoleTest, JoystickStateFromFiveBits)
{
    Start();
    Console().SetJoystickState(0x04 | 0x08);  // left and right: right wins
    EXPECT_EQ(JoystickLine(5), 0);
    EXPECT_EQ(JoystickLine(4), 1);
    Console().SetJoystickState(0x01 | 0x02 | 0x10);  // up and down: down wins; fire
    EXPECT_EQ(JoystickLine(6), 0);
    EXPECT_EQ(JoystickLine(7), 1);
    EXPECT_EQ(JoystickLine(3), 0);
    Console().SetJoystickState(0);
    for (int bit = 3; bit <= 7; ++bit)
        EXPECT_EQ(JoystickLine(bit), 1);
}

bool gLoaded;
std::string gImagePath;
void LoadFromTheMenuOnce()
{
    if (!gLoaded)
        gLoaded = Console().LoadMemoryImage(gImagePath.c_str()) == 0;
}

// An image loaded from the menu between frames replaces the state: the next
// frame runs on from the image's clock to the frame it had due.
TEST_F(HostConsoleTest, AnImageLoadedBetweenFramesRunsOnFromItsState)
{
    Start();
    RunFor(*console, 2);
    const uint32_t savedClock = cpu().GetClocks();
    const uint32_t savedDeadline = console->FrameDeadline();
    const uint32_t savedFraction = console->FrameFraction();
    const uint16_t savedR9 = Word(0x8300 + 18);
    EXPECT_EQ(Console().SaveMemoryImage((scratch / "state.img").c_str()), 0);
    EXPECT_NE(Console().LoadMemoryImage((scratch / "missing.img").c_str()), 0);
    EXPECT_EQ(cpu().GetClocks(), savedClock) << "a refused image changes nothing";
    RunFor(*console, 3);
    ASSERT_NE(Word(0x8300 + 18), savedR9) << "the program counts the frames in R9";

    gImagePath = scratch / "state.img";
    gLoaded = false;
    cSdlTI994A::InputPoll = LoadFromTheMenuOnce;
    RunFor(*console, 1);
    EXPECT_TRUE(gLoaded);
    EXPECT_GE(cpu().GetClocks(), savedDeadline);
    EXPECT_LT(cpu().GetClocks(), savedDeadline + 100) << "the frame the image had due, within one instruction";
    // The frame after it is as long as it was after the save: the fraction came back too.
    const uint32_t carried = savedFraction + uint32_t(cTI994A::kFrameCyclesNumerator % cTI994A::kFrameCyclesDenominator);
    EXPECT_EQ(console->FrameDeadline(), savedDeadline + uint32_t(console->CyclesPerFrame()) +
                                            (carried >= cTI994A::kFrameCyclesDenominator ? 1 : 0));
    EXPECT_EQ(Word(0x8300 + 18), uint16_t(savedR9 + 1)) << "one frame counted on from the image";
}

bool gReset;
void ResetFromTheMenuOnce()
{
    if (!gReset)
        cSdlTI994A::HostConsole->Reset();
    gReset = true;
}

// A reset from the menu between frames starts the program over, and the
// loop goes on with it.
TEST_F(HostConsoleTest, AResetBetweenFramesStartsTheProgramOver)
{
    Start();
    RunFor(*console, 10);
    ASSERT_EQ(Word(0x8310), 0xBEEF) << "the program got to DONE";
    for (uint16_t a : {0x8310, 0x8311, 0x8312, 0x8313})  // the mark and R9
        cpu().Memory[a] = 0;

    gReset = false;
    cSdlTI994A::InputPoll = ResetFromTheMenuOnce;
    RunFor(*console, 10);
    EXPECT_TRUE(gReset);
    EXPECT_EQ(Word(0x8310), 0xBEEF) << "run from the reset vector to DONE again";
    EXPECT_EQ(Word(0x8300 + 18), 3) << "R9 counted three frames again";
}

TEST_F(HostConsoleTest, LoadCartridgeReplacesTheGameAndWritesItsBattery)
{
    Start();
    {
        cCartridge cart;
        cart.DefineRegion(6, 1, BANK_ROM)->banks[0].data[0] = 0x42;
        cart.DefineRegion(7, 1, BANK_BATTERY_RAM);
        cart.SetTitle("FIRST");
        ASSERT_TRUE(cart.SaveImage((scratch / "first.ctg").c_str()));
    }
    EXPECT_EQ(Console().LoadCartridge((scratch / "first.ctg").c_str()), 0);
    EXPECT_EQ(cpu().Peek(0x6000), 0x42);
    cpu().WriteByte<8>(0x7010, 0x99);
    cCartridge* first = current_cartridge;

    // A file that does not load changes nothing.
    const Bytes image = ReadBytes(scratch / "first.ctg");
    ASSERT_TRUE(WriteBytes(scratch / "cut.ctg", Bytes(image.begin(), image.begin() + 90)));
    std::string error;
    EXPECT_EQ(Console().LoadCartridge((scratch / "cut.ctg").c_str(), &error), 1);
    EXPECT_EQ(error.rfind(scratch / "cut.ctg: cut short: the file ends at offset 90, ", 0), 0u) << error;
    EXPECT_EQ(Console().LoadCartridge((scratch / "no-such.ctg").c_str()), 1);
    EXPECT_EQ(current_cartridge, first);
    EXPECT_EQ(cpu().Peek(0x6000), 0x42);
    EXPECT_EQ(cpu().Peek(0x7010), 0x99);
    EXPECT_FALSE(FileExists(scratch / "first.ram"));

    // The next one that loads replaces it, and the battery file is written.
    ASSERT_TRUE(WriteBytes(scratch / "second.ctg", ReadBytes(scratch / "first.ctg")));
    EXPECT_EQ(Console().LoadCartridge((scratch / "second.ctg").c_str()), 0);
    EXPECT_TRUE(FileExists(scratch / "first.ram"));
    EXPECT_EQ(cpu().Peek(0x7010), 0);
    EXPECT_EQ(cpu().GetInterruptPending() & 1, 1);
    EXPECT_FALSE(Console().GameBatteryUnreadable());

    // A battery file that does not read is named once, at the load, and kept.
    ASSERT_TRUE(WriteBytes(scratch / "third.ctg", ReadBytes(scratch / "first.ctg")));
    const Bytes unreadable = {0x01, 0x90, 0x77};  // a run past the bank's end
    ASSERT_TRUE(WriteBytes(scratch / "third.ram", unreadable));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Console().LoadCartridge((scratch / "third.ctg").c_str()), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "zembra: the battery file ./third.ram does not read; it is kept, but this game's saves will not "
                    "be kept until it is mended or removed\n");
    EXPECT_TRUE(Console().GameBatteryUnreadable());
    cpu().WriteByte<8>(0x7010, 0x55);
    EXPECT_EQ(Console().LoadCartridge((scratch / "second.ctg").c_str()), 0);
    EXPECT_EQ(ReadBytes(scratch / "third.ram"), unreadable);

    console.reset();  // the console destroys the cartridge it holds
    current_cartridge = nullptr;
}

TEST_F(HostConsoleTest, GramKrackerGivesItsModuleSpace)
{
    ASSERT_EQ(mkdir((scratch / "roms").c_str(), 0755), 0);
    {
        cCartridge gk;
        for (int page = 6; page < 8; ++page) {
            Region* banked = gk.DefineRegion(page, 2, BANK_ROM);
            FillBanks(banked);
        }
        for (int g = 3; g < 8; ++g)
            std::memset(gk.DefineRegion(16 + g, 1, BANK_BATTERY_RAM)->banks[0].data.get(), 0x30 + g, 0x2000);
        gk.SetTitle("GK");
        ASSERT_TRUE(gk.SaveImage((scratch / "roms/Gram Kracker.ctg").c_str()));
    }
    Start();
    ASSERT_NE(console->GetGramKracker(), nullptr);
    EXPECT_EQ(console->GetGromMemory()[0x6000], 0x33);
    EXPECT_EQ(console->GetGromMemory()[0xE000], 0x37);
    EXPECT_EQ(cpu().Peek(0x6000), 0x10);
    EXPECT_TRUE(cpu().MemoryFlags[0x6000] & MEM_READ_ONLY);
    cpu().WriteByte<8>(0x6002, 0);  // bank switching in its module space
    EXPECT_EQ(cpu().Peek(0x6000), 0x20);
    // Write protected: GROM writes are dropped.
    cpu().WriteByte<8>(0x9C02, 0x60);
    cpu().WriteByte<8>(0x9C02, 0x00);
    cpu().WriteByte<8>(0x9C00, 0x00);
    EXPECT_EQ(console->GetGromMemory()[0x6000], 0x33);

    auto* game = new cCartridge;
    FillBanks(game->DefineRegion(6, 1, BANK_ROM));
    console->InsertCartridge(game, false);
    cpu().WriteByte<8>(0x6002, 0);  // no bank switch traps under a cartridge
    EXPECT_EQ(cpu().Peek(0x6000), 0x10);
    console->RemoveCartridge(game, false);
    delete game;
    EXPECT_TRUE(cpu().MemoryFlags[0x6000] & MEM_WRITE_TRAP);
    EXPECT_TRUE(cpu().MemoryFlags[0x7FFF] & MEM_READ_ONLY);
    cpu().WriteByte<8>(0x6002, 0);  // the console has no region there: ignored
    EXPECT_EQ(cpu().Peek(0x6000), 0);
}

}  // namespace
