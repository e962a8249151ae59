// The settings, joystick and cheat menus through zembra-run: their pictures as
// they open, what their lines change (seen in --dump after the commit) and
// the files they write. The main menu opens on "Load Cartridge" (line 6);
// LTRIGGER there opens the settings menu on "Load settings" (line 9).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartridge.h"
#include "core/test_programs.h"
#include "support/menu_run_fixture.h"

namespace {

class SubMenus : public MenuRunTest {
protected:
    // A run from the main menu with the given presses, dumped `after` ticks
    // past the last press.
    int RunPresses(const std::string& presses, long after = 20, const std::string& extra = "")
    {
        return Run("--menu --frames " + std::to_string(next + after + 2) + presses + " --dump " +
                   std::to_string(next + after) + ":state.json" + extra);
    }
    std::string Value(const std::string& key) const { return DumpValue("state.json", key); }
};

TEST_F(SubMenus, EachMenuAsItOpens)
{
    struct Opening {
        std::initializer_list<const char*> presses;
        const char* picture;
    };
    const Opening openings[] = {
        {{"LTRIGGER"}, "settings_menu_open"},
        {{"DOWN", "DOWN", "DOWN", "DOWN", "A"}, "joystick_menu_open"},
        {{"DOWN", "DOWN", "A"}, "cheat_menu_open"},
    };
    for (const Opening& o : openings) {
        std::string presses = Presses(o.presses, 10);
        ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 22) + presses + " --screen " +
                      std::to_string(next + 20) + ":open.png"),
                  0)
            << errors;
        ExpectScreen("open.png", o.picture);
    }
}

// The runner starts with the limiter off ("no", 0).
TEST_F(SubMenus, SpeedLimiterWrapsBetweenNoAnd60)
{
    std::string presses = Presses({"LTRIGGER", "UP", "UP", "UP", "UP", "UP", "UP", "UP", "LEFT", "SELECT"}, 10);
    ASSERT_EQ(RunPresses(presses), 0) << errors;
    EXPECT_EQ(Value("limiter"), "60");
    presses = Presses({"LTRIGGER", "UP", "UP", "UP", "UP", "UP", "UP", "UP", "LEFT", "RIGHT", "SELECT"}, 10);
    ASSERT_EQ(RunPresses(presses), 0) << errors;
    EXPECT_EQ(Value("limiter"), "0");
}

// Line 3, six above "Load settings": below 0 comes "auto", the last value.
TEST_F(SubMenus, SkipFrameGoesFromZeroToAutoAndStopsThere)
{
    std::string presses = Presses({"LTRIGGER", "UP", "UP", "UP", "UP", "UP", "UP", "LEFT", "LEFT", "SELECT"}, 10);
    ASSERT_EQ(RunPresses(presses), 0) << errors;
    EXPECT_EQ(Value("skip"), "-1");
    presses = Presses({"LTRIGGER", "UP", "UP", "UP", "UP", "UP", "UP", "LEFT", "RIGHT", "RIGHT", "SELECT"}, 10);
    ASSERT_EQ(RunPresses(presses), 0) << errors;
    EXPECT_EQ(Value("skip"), "1");
}

TEST_F(SubMenus, ClockStopsAtItsEndsAndIsAppliedOnlyByACommit)
{
    // Line 7, two above "Load settings". LEFT and A at 200 keep 200.
    std::string presses = Presses({"LTRIGGER", "UP", "UP", "LEFT", "A", "SELECT"}, 10);
    ASSERT_EQ(RunPresses(presses), 0) << errors;
    EXPECT_EQ(Value("clock"), "200");

    std::string to_top = Presses({"LTRIGGER", "UP", "UP"}, 10);
    std::string rights;
    for (int i = 0; i < 25; ++i)
        rights += Presses({"RIGHT"}, next);
    std::string leave_y = Presses({"Y"}, next);
    ASSERT_EQ(RunPresses(to_top + rights + leave_y), 0) << errors;
    EXPECT_EQ(Value("clock"), "200");
    EXPECT_EQ(Value("device_clock"), "200");

    to_top = Presses({"LTRIGGER", "UP", "UP"}, 10);
    rights.clear();
    for (int i = 0; i < 25; ++i)
        rights += Presses({"RIGHT"}, next);
    std::string leave_select = Presses({"SELECT"}, next);
    ASSERT_EQ(RunPresses(to_top + rights + leave_select), 0) << errors;
    EXPECT_EQ(Value("clock"), "430");
    EXPECT_EQ(Value("device_clock"), "430");
}

TEST_F(SubMenus, SavedSettingsComeBackInANewRun)
{
    // Vsync (line 6) on, then "Save settings" (line 10).
    std::string presses = Presses({"LTRIGGER", "UP", "UP", "UP", "RIGHT", "DOWN", "DOWN", "DOWN", "DOWN", "A", "Y"}, 10);
    ASSERT_EQ(RunPresses(presses, 80), 0) << errors;
    EXPECT_EQ(Value("vsync"), "1");
    EXPECT_NE(Text("home/set/default.set").find("ti99_vsync=1"), std::string::npos) << Text("home/set/default.set");
    ASSERT_EQ(Run("--menu --frames 5 --dump 3:state.json"), 0) << errors;
    EXPECT_EQ(Value("vsync"), "1");
}

TEST_F(SubMenus, RenderModeNormalCentresThePresentedPicture)
{
    // Render mode (line 4) from fit to normal, then "Back to TI99" (line 13).
    std::string presses = Presses({"LTRIGGER", "UP", "UP", "UP", "UP", "UP", "RIGHT", "SELECT", "DOWN", "DOWN", "DOWN",
                                   "DOWN", "DOWN", "DOWN", "DOWN", "A"},
                                  10);
    ASSERT_EQ(RunPresses(presses, 60, " --screen " + std::to_string(next + 60) + ":normal.png"), 0) << errors;
    EXPECT_EQ(Value("render_mode"), "0");
    EXPECT_EQ(Value("menu_open"), "false");
    EXPECT_EQ(PixelsOfColour("normal.png", 0, 0, 32, 240, 0, 0, 0), 32 * 240);

    // The change is kept for the next start; without the defaults file the
    // picture fits the screen again.
    presses = Presses({"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}, 10);
    ASSERT_EQ(RunPresses(presses, 60), 0) << errors;
    EXPECT_EQ(Value("render_mode"), "0");
    EXPECT_NE(Text("home/set/default.set").find("ti99_render_mode=0"), std::string::npos);
    ASSERT_EQ(std::remove((dir / "home/set/default.set").c_str()), 0);
    ASSERT_EQ(RunPresses(presses, 60, " --screen " + std::to_string(next + 60) + ":fit.png"), 0) << errors;
    EXPECT_EQ(Value("render_mode"), "1");
    EXPECT_LT(PixelsOfColour("fit.png", 0, 0, 32, 240, 0, 0, 0), 32 * 240 / 2);
}

// The joystick menu is line 10 of the main menu.
TEST_F(SubMenus, JoystickPeriodShowsPlusOneAndALowersIt)
{
    std::string presses = Presses({"DOWN", "DOWN", "DOWN", "DOWN", "A", "DOWN", "A", "SELECT"}, 10);
    ASSERT_EQ(RunPresses(presses), 0) << errors;
    EXPECT_EQ(Value("auto_fire_period"), "9");
}

TEST_F(SubMenus, JoystickRTriggerRestoresTheDefaultsAndReturnsToTheMainMenu)
{
    // Swap on, period up, auto-fire on, committed; then RTRIGGER in the menu.
    std::string change = Presses({"DOWN", "DOWN", "DOWN", "DOWN", "A", "A", "DOWN", "RIGHT", "DOWN", "A", "SELECT"}, 10);
    ASSERT_EQ(RunPresses(change), 0) << errors;
    EXPECT_EQ(Value("swap"), "1");
    EXPECT_EQ(Value("auto_fire_period"), "11");
    EXPECT_EQ(Value("auto_fire"), "1");

    std::string reset = Presses({"A", "UP", "UP", "RTRIGGER"}, next);
    long reopened = next + 60;
    std::string reopen = Presses({"A"}, reopened);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 30) + change + reset + " --dump " +
                  std::to_string(reopened - 2) + ":state.json" + reopen + " --screen " + std::to_string(next + 20) +
                  ":reopened.png"),
              0)
        << errors;
    EXPECT_EQ(Value("swap"), "0");
    EXPECT_EQ(Value("auto_fire_period"), "10");
    EXPECT_EQ(Value("auto_fire"), "0");
    EXPECT_EQ(Value("menu_open"), "true");
    EXPECT_EQ(Value("menu_line"), "10");
    // The period shows 11 again, as at the first opening.
    ExpectScreen("reopened.png", "joystick_menu_open");
}

// The cheat menu is line 8 of the main menu; its highlight starts on
// "Load cheat" (line 11).
TEST_F(SubMenus, ImportedCheatHoldsItsByteWhileTheConsoleRuns)
{
    const std::string list = "Cheats of our own\r\n\r\n8379-5A frame counter\r\n0100-A5 rom byte\r\n";
    ASSERT_TRUE(WriteBytes(dir / "home/cheat.txt", Bytes(list.begin(), list.end())));
    // Import (line 8): the viewer opens on its first line; DOWN to the counter.
    std::string presses = Presses({"DOWN", "DOWN", "A", "UP", "UP", "UP", "A", "DOWN", "A", "RIGHT", "A", "DOWN",
                                   "DOWN", "A", "Y", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"},
                                  10);
    long running = next;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(running + 92) + presses + " --dump " +
                  std::to_string(running + 30) + ":state.json --dump-memory " + std::to_string(running + 30) +
                  ":a.bin --dump-memory " + std::to_string(running + 90) + ":b.bin"),
              0)
        << errors;
    EXPECT_EQ(Value("cheats"),
              "[\"1 8379 5A\", \"1 0100 A5\", \"0 0000 00\", \"0 0000 00\", \"0 0000 00\", \"0 0000 00\", "
              "\"0 0000 00\", \"0 0000 00\", \"0 0000 00\", \"0 0000 00\"]");
    EXPECT_EQ(Value("menu_open"), "false");
    Bytes a = ReadBytes(dir / "a.bin"), b = ReadBytes(dir / "b.bin");
    ASSERT_EQ(a.size(), 65536u);
    ASSERT_EQ(b.size(), 65536u);
    // The frame counter stands at the cheat's value (or one count past it,
    // when a frame's interrupt came after the last poll).
    EXPECT_LE(uint8_t(a[0x8379] - 0x5A), 1);
    EXPECT_LE(uint8_t(b[0x8379] - 0x5A), 1);
    // A ROM byte is overwritten in the memory array too.
    EXPECT_EQ(a[0x0100], 0xA5);
}

TEST_F(SubMenus, SavedCheatsComeBackInANewRun)
{
    const std::string list = "8300-12 first\r\n";
    ASSERT_TRUE(WriteBytes(dir / "home/cheat.txt", Bytes(list.begin(), list.end())));
    // Import into entry 0, then "Save cheat" (line 12).
    std::string presses = Presses({"DOWN", "DOWN", "A", "UP", "UP", "UP", "A", "A", "DOWN", "DOWN", "DOWN", "DOWN",
                                   "A", "Y"},
                                  10);
    ASSERT_EQ(RunPresses(presses, 80), 0) << errors;
    EXPECT_NE(Text("home/cht/default.cht").find("8300"), std::string::npos) << Text("home/cht/default.cht");
    ASSERT_EQ(Run("--menu --frames 5 --dump 3:state.json"), 0) << errors;
    EXPECT_EQ(Value("cheats").substr(0, 12), "[\"1 8300 12\"");
}

TEST_F(SubMenus, ScanOldWrapsFromZeroToFF)
{
    // Line 0 is eleven lines up from "Load cheat".
    std::string presses = Presses({"DOWN", "DOWN", "A", "UP", "UP", "UP", "UP", "UP", "UP", "UP", "UP", "UP", "UP",
                                   "UP", "LEFT"},
                                  10);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 22) + presses + " --screen " +
                  std::to_string(next + 20) + ":ff.png"),
              0)
        << errors;
    ExpectScreen("ff.png", "cheat_menu_scan_old_ff");
}

// "Load settings" opens the file requester in set/ of the working directory.
TEST_F(SubMenus, LoadSettingsTakesTheChosenFile)
{
    ASSERT_EQ(mkdir((dir / "set").c_str(), 0777), 0);
    const std::string file = "ti99_vsync=1\n";
    ASSERT_TRUE(WriteBytes(dir / "set/mine.set", Bytes(file.begin(), file.end())));
    std::string presses = Presses({"LTRIGGER", "A", "DOWN", "A"}, 10);
    std::string leave = Presses({"SELECT"}, next + 70);
    ASSERT_EQ(RunPresses(presses + leave), 0) << errors;
    EXPECT_EQ(Value("vsync"), "1");
}

// The 32 KiB memory expansion is the machine's: with a console image that
// has none, expansion_check finds it while the setting is on (by default,
// and in a file from before the key), and not once it is off, in a file or
// from the menu (line 8), where the change is kept for the next start.
TEST_F(SubMenus, TheMemoryExpansionIsASettingOnByDefault)
{
    cCartridge image;
    const std::vector<uint8_t> rom = ReadTestProgram("expansion_check");
    ASSERT_FALSE(rom.empty());
    std::memcpy(image.DefineRegion(0, 1, BANK_ROM)->banks[0].data.get(), rom.data(),
                std::min<size_t>(rom.size(), 0x1000));
    image.DefineRegion(8, 1, BANK_RAM);
    ASSERT_TRUE(image.SaveImage((dir / "bare.ctg").c_str()));
    auto found = [&](const std::string& options, long frames = 40) {
        const std::string end = std::to_string(frames);
        EXPECT_EQ(Run("--rom bare.ctg --frames " + end + " --dump-memory " + end + ":memory.bin" + options), 0)
            << errors;
        Bytes memory = ReadBytes(dir / "memory.bin");
        return memory.size() == 0x10000 ? memory[0x8320] << 8 | memory[0x8321] : -1;
    };
    EXPECT_EQ(found(""), 3);
    auto settings = [&](const std::string& text) {
        ASSERT_TRUE(WriteBytes(dir / "home/set/default.set", Bytes(text.begin(), text.end())));
    };
    settings("ti99_vsync=1\n");
    EXPECT_EQ(found(""), 3);
    settings("ti99_memory_expansion=0\n");
    EXPECT_EQ(found(""), 0);

    // Turned on in the menu: LTRIGGER, UP to the line, RIGHT, SELECT leaves
    // the settings menu and Y the main menu.
    const std::string presses = Presses({"LTRIGGER", "UP", "RIGHT", "SELECT", "Y"}, 10);
    EXPECT_EQ(found(" --menu" + presses, next + 40), 3);
    EXPECT_NE(Text("home/set/default.set").find("ti99_memory_expansion=1"), std::string::npos)
        << Text("home/set/default.set");
    EXPECT_EQ(found(""), 3);
}

}  // namespace
