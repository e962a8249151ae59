// The host console: pacing against the host clock, frames, the key and
// joystick feed, stop requests, the cartridge loader and the Gram Kracker.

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

int gFrames;
void CountFrame() { ++gFrames; }

class HostConsoleTest : public ::testing::Test {
protected:
    HostConsoleTest()
    {
        home = std::make_unique<cScopedEnv>("HOME", (scratch / "home").c_str());
        UseVirtualClock(0);
        cSdlTI994A::InputPoll = nullptr;
        cSdlTI994A::FrameHook = CountFrame;
        cSdlTI994A::Pacing = true;
        gFrames = 0;
    }
    ~HostConsoleTest() override
    {
        console.reset();
        cSdlTI994A::FrameHook = nullptr;
        UseSdlClock();
    }
    void Start() { console = std::make_unique<cSdlTI994A>(MakeConsoleImage(), nullptr, nullptr, nullptr); }

    // One periodic callback after the processor ran `cycles` and the host
    // was busy for `busy` ms; returns how long the callback slept.
    uint32_t Callback(uint32_t cycles, uint32_t busy)
    {
        AdvanceVirtualClock(busy);
        cTMS9900::AddClocks(int32_t(cycles));
        uint32_t before = HostTicks();
        cSdlTI994A::FrameTick();
        return HostTicks() - before;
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

TEST_F(HostConsoleTest, FourTimesRealSpeedSleepsOnEveryCallback)
{
    Start();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Callback(12000, 1), 1u) << "callback " << i;
}

TEST_F(HostConsoleTest, RealSpeedDoesNotSleep)
{
    Start();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Callback(3000, 1), 0u) << "callback " << i;
}

TEST_F(HostConsoleTest, AfterAStallNoSleepUntilCaughtUp)
{
    Start();
    for (int i = 0; i < 100; ++i)
        Callback(3000, 1);
    AdvanceVirtualClock(10000);  // the menu was open for ten seconds
    // 30,000,000 cycles are owed; running 9,000 cycles ahead per callback
    // pays them back, in whole cycles per millisecond, at callback 3,335.
    int k = 1;
    while (k < 10000 && Callback(12000, 1) == 0)
        ++k;
    EXPECT_EQ(k, 3335);
}

// Frames used to come from the periodic callback, strictly more than a
// frame's cycles after the previous one, so each was late by up to 256
// instructions and the lateness added up. They come on their deadlines now:
// the callback raises none, and frame k comes at the first instruction
// boundary at or after k x 50,000 cycles.
TEST_F(HostConsoleTest, FramesComeOnTheirDeadlines)
{
    Start();
    cSdlTI994A::Pacing = false;
    for (int call = 1; call <= 33; ++call)
        Callback(5000, 0);
    EXPECT_EQ(gFrames, 0);

    cTMS9900::ResetClocks();
    cTMS9900::SetDeadline(50000);
    static std::vector<uint32_t> frameClocks;
    frameClocks.clear();
    cSdlTI994A::FrameHook = [] {
        frameClocks.push_back(cTMS9900::GetClocks());
        if (frameClocks.size() == 30)
            cTI994A::Console->Stop();
    };
    console->Run();
    ASSERT_EQ(frameClocks.size(), 30u);
    for (size_t k = 0; k < frameClocks.size(); ++k) {
        uint32_t due = 50000 * uint32_t(k + 1);
        EXPECT_GE(frameClocks[k], due) << "frame " << k + 1;
        EXPECT_LT(frameClocks[k], due + 100) << "frame " << k + 1 << " is later than one instruction";
    }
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
    KeyEvent(3, TI_ENTER, TI_SHIFT, true);
    EXPECT_TRUE(held(5));
    EXPECT_TRUE(held(8));
    KeyEvent(3, TI_Q, 0, false);  // the release ignores the keys it names
    EXPECT_FALSE(held(5));
    EXPECT_FALSE(held(8));
    KeyEvent(4, TI_ENTER, 0, true);
    ReleaseAllKeys();
    EXPECT_FALSE(held(5));
}

TEST_F(HostConsoleTest, JoystickStateFromFiveBits)
{
    Start();
    SetJoystickState(0x04 | 0x08);  // left and right: right wins
    EXPECT_EQ(JoystickLine(5), 0);
    EXPECT_EQ(JoystickLine(4), 1);
    SetJoystickState(0x01 | 0x02 | 0x10);  // up and down: down wins; fire
    EXPECT_EQ(JoystickLine(6), 0);
    EXPECT_EQ(JoystickLine(7), 1);
    EXPECT_EQ(JoystickLine(3), 0);
    SetJoystickState(0);
    for (int bit = 3; bit <= 7; ++bit)
        EXPECT_EQ(JoystickLine(bit), 1);
}

bool gLoadedDuringRun;
std::string gImagePath;
void LoadFromTheMenu()
{
    gLoadedDuringRun = LoadMemoryImage(gImagePath.c_str()) == 0;
}

TEST_F(HostConsoleTest, LoadingAnImageStopsTheRun)
{
    Start();
    EXPECT_EQ(SaveMemoryImage((scratch / "state.img").c_str()), 0);
    EXPECT_NE(LoadMemoryImage((scratch / "missing.img").c_str()), 0);
    cTMS9900::StopRequests = 0;

    gImagePath = scratch / "state.img";
    cSdlTI994A::InputPoll = LoadFromTheMenu;
    gLoadedDuringRun = false;
    console->Run();  // returns: the load posted a stop request
    EXPECT_TRUE(gLoadedDuringRun);
    EXPECT_FALSE(console->IsRunning());
}

void ResetFromTheMenu() { cSdlTI994A::HostConsole->Reset(); }

TEST_F(HostConsoleTest, ResetWhileRunningStopsTheRun)
{
    Start();
    console->Reset();  // not running: no stop request
    EXPECT_EQ(cTMS9900::StopRequests, 0);
    cSdlTI994A::InputPoll = ResetFromTheMenu;
    console->Run();
    EXPECT_EQ(cTMS9900::StopRequests, 0);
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
    EXPECT_EQ(LoadCartridge((scratch / "first.ctg").c_str()), 0);
    EXPECT_EQ(cTMS9900::Memory[0x6000], 0x42);
    cTMS9900::WriteByte<8>(0x7010, 0x99);
    cCartridge* first = current_cartridge;

    // A file that does not load changes nothing.
    const Bytes image = ReadBytes(scratch / "first.ctg");
    ASSERT_TRUE(WriteBytes(scratch / "cut.ctg", Bytes(image.begin(), image.begin() + 90)));
    std::string error;
    EXPECT_EQ(LoadCartridge((scratch / "cut.ctg").c_str(), &error), 1);
    EXPECT_EQ(error.rfind(scratch / "cut.ctg: cut short: the file ends at offset 90, ", 0), 0u) << error;
    EXPECT_EQ(LoadCartridge((scratch / "no-such.ctg").c_str()), 1);
    EXPECT_EQ(current_cartridge, first);
    EXPECT_EQ(cTMS9900::Memory[0x6000], 0x42);
    EXPECT_EQ(cTMS9900::Memory[0x7010], 0x99);
    EXPECT_FALSE(FileExists(scratch / "first.ram"));

    // The next one that loads replaces it, and the battery file is written.
    ASSERT_TRUE(WriteBytes(scratch / "second.ctg", ReadBytes(scratch / "first.ctg")));
    EXPECT_EQ(LoadCartridge((scratch / "second.ctg").c_str()), 0);
    EXPECT_TRUE(FileExists(scratch / "first.ram"));
    EXPECT_EQ(cTMS9900::Memory[0x7010], 0);
    EXPECT_EQ(cTMS9900::InterruptPending & 1, 1);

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
    EXPECT_EQ(cTMS9900::Memory[0x6000], 0x10);
    EXPECT_TRUE(cTMS9900::MemoryFlags[0x6000] & MEM_READ_ONLY);
    cTMS9900::WriteByte<8>(0x6002, 0);  // bank switching in its module space
    EXPECT_EQ(cTMS9900::Memory[0x6000], 0x20);
    // Write protected: GROM writes are dropped.
    cTMS9900::WriteByte<8>(0x9C02, 0x60);
    cTMS9900::WriteByte<8>(0x9C02, 0x00);
    cTMS9900::WriteByte<8>(0x9C00, 0x00);
    EXPECT_EQ(console->GetGromMemory()[0x6000], 0x33);

    auto* game = new cCartridge;
    FillBanks(game->DefineRegion(6, 1, BANK_ROM));
    console->InsertCartridge(game, false);
    cTMS9900::WriteByte<8>(0x6002, 0);  // no bank switch traps under a cartridge
    EXPECT_EQ(cTMS9900::Memory[0x6000], 0x10);
    console->RemoveCartridge(game, false);
    delete game;
    EXPECT_TRUE(cTMS9900::MemoryFlags[0x6000] & MEM_WRITE_TRAP);
    EXPECT_TRUE(cTMS9900::MemoryFlags[0x7FFF] & MEM_READ_ONLY);
    cTMS9900::WriteByte<8>(0x6002, 0);  // the console has no region there: ignored
    EXPECT_EQ(cTMS9900::Memory[0x6000], 0);
}

}  // namespace
