// zembra-run's --button: the handheld's buttons as key events through the
// whole input path (button reading, the mapping, the hotkeys, the save
// slots) driving the button_input program of ours, seen in its dumps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartridge.h"
#include "core/test_programs.h"
#include "support/scratch_dir.h"

namespace {

std::string Text(const std::string& path)
{
    Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The workspace registers R0-R15 of a --dump file.
std::vector<uint32_t> DumpRegisters(const std::string& path)
{
    std::string text = Text(path);
    std::vector<uint32_t> registers;
    size_t at = text.find("\"r\": [");
    if (at == std::string::npos)
        return registers;
    const char* p = text.c_str() + at + 6;
    for (int n = 0; n < 16; ++n) {
        char* end = nullptr;
        registers.push_back(uint32_t(std::strtoul(p, &end, 10)));
        if (end == p)
            return {};
        p = end + (*end == ',' ? 1 : 0);
    }
    return registers;
}

class RunButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        // The program as the console's ROM, pages 0-1, with the scratchpad.
        cCartridge image;
        std::vector<uint8_t> rom = ReadTestProgram("button_input");
        ASSERT_FALSE(rom.empty());
        Region* region = image.DefineRegion(0, 1, BANK_ROM);
        std::memcpy(region->banks[0].data.get(), rom.data(), std::min<size_t>(rom.size(), 0x1000));
        image.DefineRegion(1, 1, BANK_ROM);
        image.DefineRegion(8, 1, BANK_RAM);
        ASSERT_TRUE(image.SaveImage((dir / "console.ctg").c_str()));
        ASSERT_EQ(mkdir((dir / "home").c_str(), 0777), 0);
        ASSERT_EQ(mkdir((dir / "home/save").c_str(), 0777), 0);
    }

    int Run(const std::string& args)
    {
        std::string command = "HOME=. '" ZEMBRA_RUN "' --rom console.ctg --turbo --home home " + args +
                              " >stdout.txt 2>stderr.txt";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    cScratchDir dir;  // the working directory while the test runs
    cScopedEnv home{"HOME", dir.Path().c_str()};
};

// Held-since-start bits of the program (see button_input.a99).
constexpr uint32_t KEY_1 = 0x0010;        // R6 low byte, column 5 row 4
constexpr uint32_t KEY_2 = 0x0010;        // R4 low byte, column 1 row 4
constexpr uint32_t KEY_FCTN = 0x1000;     // R4 high byte, column 0 row 4
constexpr uint32_t KEY_E = 0x4000;        // R5 high byte, column 2 row 6
constexpr uint32_t JOYSTICK_UP = 0x1000;    // R7 high byte, joystick row 4
constexpr uint32_t JOYSTICK_FIRE = 0x0100;  // R7 and R9 high byte, joystick row 0

TEST_F(RunButtons, ButtonsTypeMoveSaveAndLoad)
{
    const std::string buttons =
        "--button 5:A:3 --button 15:UP:3 --button 30:LTRIGGER+B:3 --button 40:y:3 --button 100:LTRIGGER+X:3 "
        "--frames 130 --dump 25:typed.json --dump 60:before.json --dump 120:loaded.json";
    ASSERT_EQ(Run(buttons), 0) << Text(dir / "stderr.txt");

    // A typed "1"; UP moved the joystick up (not the cursor) and let go.
    std::vector<uint32_t> typed = DumpRegisters(dir / "typed.json");
    ASSERT_EQ(typed.size(), 16u);
    EXPECT_TRUE(typed[6] & KEY_1);
    EXPECT_TRUE(typed[7] & JOYSTICK_UP);
    EXPECT_EQ(typed[9], 0u);
    EXPECT_FALSE(typed[4] & KEY_FCTN);
    EXPECT_FALSE(typed[5] & KEY_E);
    EXPECT_FALSE(typed[4] & KEY_2);

    // LTRIGGER with B saved the machine into slot 0, with its thumbnail.
    EXPECT_TRUE(FileExists(dir / "home/save/sav_default_0.img"));
    EXPECT_TRUE(FileExists(dir / "home/save/sav_default_0.png"));

    // Y typed "2" after the save ...
    std::vector<uint32_t> before = DumpRegisters(dir / "before.json");
    ASSERT_EQ(before.size(), 16u);
    EXPECT_TRUE(before[4] & KEY_2);

    // ... and LTRIGGER with X, more than a second later, loaded the state
    // saved before it: the scans counted since are fewer, and "2" was never
    // typed.
    std::vector<uint32_t> loaded = DumpRegisters(dir / "loaded.json");
    ASSERT_EQ(loaded.size(), 16u);
    EXPECT_FALSE(loaded[4] & KEY_2);
    EXPECT_TRUE(loaded[6] & KEY_1);
    EXPECT_TRUE(loaded[7] & JOYSTICK_UP);
    EXPECT_LT(loaded[8], before[8]);

    // The same buttons give the same run.
    ASSERT_EQ(Run(buttons + " --dump 120:again.json"), 0);
    EXPECT_EQ(ReadBytes(dir / "again.json"), ReadBytes(dir / "loaded.json"));
}

// Auto-fire switched on in the joystick menu: the program sees fire change
// ten times a second with the default period (one change every 90,909 us).
TEST_F(RunButtons, AutoFireFromTheJoystickMenuTogglesFireAtThePeriodsRate)
{
    // Main menu line 6 -> "Joystick" (10); its line 2 "Auto fire mode"; SELECT
    // commits; "Back to TI99" (13).
    std::string args = "--menu --frames 400";
    long tick = 10;
    for (const char* button : {"DOWN", "DOWN", "DOWN", "DOWN", "A", "DOWN", "DOWN", "A", "SELECT", "DOWN", "DOWN",
                               "DOWN", "A"}) {
        args += " --button " + std::to_string(tick) + ":" + button + ":2";
        tick += 16;
    }
    const long first = tick + 30;
    for (long frame = first; frame < first + 120; ++frame)
        args += " --dump " + std::to_string(frame) + ":f" + std::to_string(frame) + ".json";
    ASSERT_EQ(Run(args), 0) << Text(dir / "stderr.txt");
    int changes = 0;
    bool previous = false;
    for (long frame = first; frame < first + 120; ++frame) {
        std::vector<uint32_t> r = DumpRegisters(dir / ("f" + std::to_string(frame) + ".json"));
        ASSERT_EQ(r.size(), 16u);
        const bool fire = (r[9] & JOYSTICK_FIRE) != 0;
        if (frame > first && fire != previous)
            ++changes;
        previous = fire;
    }
    // Two seconds: about 22 changes.
    EXPECT_GE(changes, 20);
    EXPECT_LE(changes, 23);
}

TEST_F(RunButtons, RefusesBadButtonsAndHomes)
{
    for (const char* args : {"--button 5:Z", "--button 5:A:0", "--button A", "--button 5:JOY_UP", "--home missing"})
        EXPECT_EQ(Run(args), 2) << args;
}

}  // namespace
